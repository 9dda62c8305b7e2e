/*
 * Builds the job input for the effect's layer from a series of host queries: the layer, its time
 * span, its source item and flags, the frame duration and the field order. The span is read in
 * composition time and converted to layer time before it is stored. Unsuitable layers leave
 * through RejectLayer, and the first failing check picks the message: collapsed, time-remapped, no
 * video, then still. A host error in any query ends the work through ThrowIfError, so a returned
 * input is complete except for ProjectPath, which is not set here.
 */
#include <cstring>
#include <string>
#include <utility>

#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/FrameRanges.h"
#include "qel/analysis/src/HostTime.h"
#include "qel/analysis/src/MessageFormat.h"
#include "qel/effect/EffectNames.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/config/Localizer.h"

namespace qel::analysis {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

constexpr std::string_view kCollapsedLayer =
    "$$$/Plugin/AnalysisServer/Error/CollapsedLayerError=%s analysis doesn#{rsquo}t work with Collapse Transformations";
constexpr std::string_view kTimeRemapLayer =
    "$$$/Plugin/AnalysisServer/Error/TimeRemapLayerError=%s doesn#{rsquo}t work with Time Remapping";
constexpr std::string_view kNoVideoLayer =
    "$$$/Plugin/AnalysisServer/Error/NoVideoLayerError=%s only works with video layers";
constexpr std::string_view kStillFootage =
    "$$$/Plugin/AnalysisServer/Error/StillFootageError=%s analysis only works on moving footage.";

constexpr std::int32_t kCompositionTime = 1;
constexpr std::size_t kHostTextBytes = 256;

// Copies the word out with memcpy because offsets such as 6 and 10 are not multiples of four, so a
// read through an int32 pointer could be misaligned.
std::int32_t WordAt(const QXGP_FootageInterp& interpretation, std::size_t offset) {
  std::int32_t word;
  std::memcpy(&word, interpretation.bytes + offset, sizeof word);
  return word;
}

// Writes the layer message with the effect's name for "%s" and throws 514.
[[noreturn]] void RejectLayer(const LF_InData* in_data, LF_OutData* out_data,
                              const SuiteScoper<LF_QXPrivateEffectSuite3>& private_suite, std::string_view key) {
  // Raised before the calls below, which can throw themselves, so the flag is set whichever error
  // leaves this function.
  out_data->out_flags |= LF_OutFlag_DISPLAY_ERROR_MESSAGE;
  const std::string name = qel::effect::GetEffectNameForMessage(const_cast<LF_InData*>(in_data), out_data);
  const teskcore::utility::UTF16String localized = teskcore::config::Localizer::Get(key);
  char converted[kHostTextBytes] = {};
  ThrowIfError(private_suite->utf16_to_host_text(reinterpret_cast<const std::uint16_t*>(localized.c_str()),
                                                 static_cast<std::int32_t>(kHostTextBytes), converted));
  // Ends the text even if the conversion filled all 256 bytes; at most 255 characters remain.
  converted[kHostTextBytes - 1] = '\0';
  WriteMessageWithText(*in_data, *out_data, ChooseFormat(converted, key, "s"), name);
  throw LF_Err{LF_Err_LAYER_REJECTED};
}

}  // namespace

JobInputParameters AnalyzerServer::GetJobInputFromLayer(const LF_InData* in_data, LF_OutData* out_data,
                                                        bool relax_footage_checks) {
  JobInputParameters input;

  QXGP_LayerH layer = nullptr;
  {
    const SuiteScoper<QXGP_LFInterfaceSuite1> interface_suite(in_data, QXGP_LFINTERFACESUITE1_NAME,
                                                              QXGP_LFINTERFACESUITE1_VERSION, out_data);
    ThrowIfError(interface_suite->get_effect_layer(in_data->effect_ref, &layer));
  }
  const SuiteScoper<QXGP_LayerSuite13> layer_suite(in_data, QXGP_LAYERSUITE13_NAME, QXGP_LAYERSUITE13_VERSION,
                                                   out_data);
  // Scale 1 makes the starting values valid times; a zero scale would make RationalFromHostTime
  // throw.
  LF_Time in_point{0, 1};
  LF_Time duration{0, 1};
  ThrowIfError(layer_suite->get_layer_in_point(layer, kCompositionTime, &in_point));
  ThrowIfError(layer_suite->get_layer_duration(layer, kCompositionTime, &duration));
  // The end has to be worked out while in_point is still in composition time, because the next
  // call overwrites in_point in place. With an in point of 2 s and a duration of 3 s, the points
  // converted are 2 s and 5 s. Converting the duration itself would treat a length as a point in
  // time.
  LF_Time end = ToHostTime(RationalFromHostTime(in_point) + RationalFromHostTime(duration));
  ThrowIfError(layer_suite->convert_comp_to_layer_time(layer, &in_point, &in_point));
  ThrowIfError(layer_suite->convert_comp_to_layer_time(layer, &end, &end));

  QXGP_ItemH item = nullptr;
  std::int32_t layer_flags = 0;
  std::int32_t item_flags = 0;
  ThrowIfError(layer_suite->get_layer_source_item(layer, &item));
  ThrowIfError(layer_suite->get_layer_flags(layer, &layer_flags));
  const SuiteScoper<QXGP_ItemSuite13> item_suite(in_data, QXGP_ITEMSUITE13_NAME, QXGP_ITEMSUITE13_VERSION, out_data);
  if (item != nullptr) {
    ThrowIfError(item_suite->get_item_flags(item, &item_flags));
  } else {
    // Without a source item the layer flags are dropped and item_flags stays 0, so the collapse
    // and time-remap checks pass and the layer is rejected with the no-video message.
    layer_flags = 0;
  }

  const SuiteScoper<LF_QXPrivateEffectSuite3> private_suite(in_data, LF_QXPRIVATEEFFECTSUITE3_NAME,
                                                            LF_QXPRIVATEEFFECTSUITE3_VERSION, out_data);
  if ((layer_flags & QXGP_LayerFlag_COLLAPSE) && !relax_footage_checks) {
    RejectLayer(in_data, out_data, private_suite, kCollapsedLayer);
  }
  if ((layer_flags & QXGP_LayerFlag_TIME_REMAPPING) && !relax_footage_checks) {
    RejectLayer(in_data, out_data, private_suite, kTimeRemapLayer);
  }
  // Holds under relaxed checks too. A missing item always fails here, so item is not null in the
  // calls that follow.
  if (!(item_flags & QXGP_ItemFlag_HAS_VIDEO)) RejectLayer(in_data, out_data, private_suite, kNoVideoLayer);

  LF_Time frame_duration{0, 1};
  {
    const SuiteScoper<QX_PrivateUtilitySuite1> utility_suite(in_data, QX_PRIVATEUTILITYSUITE1_NAME, 1, out_data);
    ThrowIfError(utility_suite->get_item_frame_duration(item, 0, &frame_duration));
  }
  // With relaxed checks a still goes on and gets a StepTime of 0. Dividing by that step, as
  // FloorDivide and CeilDivide do, throws boost::bad_rational, so callers that relax the checks
  // must handle it first.
  if (frame_duration.value == 0 && !relax_footage_checks) {
    RejectLayer(in_data, out_data, private_suite, kStillFootage);
  }

  // Stays 0 for items that are not footage, and for footage that fails the tests below.
  input.FieldType = 0;
  std::int16_t item_type = 0;
  ThrowIfError(item_suite->get_item_type(item, &item_type));
  if (item_type == QXGP_ItemType_FOOTAGE) {
    ThrowIfError(item_suite->get_item_flags(item, &item_flags));
    QXGP_FootageInterp interpretation{};
    const SuiteScoper<QXGP_FootageSuite11> footage_suite(in_data, QXGP_FOOTAGESUITE11_NAME,
                                                         QXGP_FOOTAGESUITE11_VERSION, out_data);
    // The second argument follows the item's proxy flag, so the interpretation asked for matches
    // the source in use.
    ThrowIfError(footage_suite->get_footage_interpretation(item, (item_flags & QXGP_ItemFlag_USE_PROXY) ? 1 : 0,
                                                           &interpretation));
    if (WordAt(interpretation, 6) == 1 && WordAt(interpretation, 28) == 0) {
      const std::int32_t order = WordAt(interpretation, 10);
      // Order 0 becomes type 1 and order 1 becomes type 2; any other order leaves 0.
      // GetSampleDuration halves the step for both types.
      if (order == 0) input.FieldType = 1;
      if (order == 1) input.FieldType = 2;
    }
  }

  RationalTime start = RationalFromHostTime(in_point);
  RationalTime stop = RationalFromHostTime(end);
  // The converted end can come before the start, as on a layer played backwards: 5 s and 2 s
  // become a start of 2 s and a duration of 3 s.
  if (stop < start) std::swap(start, stop);
  // Clamped after the swap and before the duration is taken, so the part before zero is cut off,
  // not shifted: a span from -1 s to 4 s becomes start 0, duration 4 s.
  if (start < 0) start = 0;
  input.StartTime = start;
  input.Duration = stop - start;
  input.StepTime = RationalFromHostTime(frame_duration);

  std::int32_t item_id = 0;
  {
    const SuiteScoper<QXGP_ItemSuite11> item_suite11(in_data, QXGP_ITEMSUITE11_NAME, QXGP_ITEMSUITE11_VERSION,
                                                     out_data);
    ThrowIfError(item_suite11->get_item_id(item, &item_id));
  }
  input.SourceID = teskcore::utility::Guid{};
  // The identity here is just the item's id in the first field of a default Guid. It names the
  // project item, not its content, so layers showing the same item get the same SourceID.
  input.SourceID.Data1 = static_cast<std::uint32_t>(item_id);
  return input;
}

}  // namespace qel::analysis
