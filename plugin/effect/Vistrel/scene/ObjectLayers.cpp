// One 3D object layer of a scene command: a solid, a null (a solid without
// opacity or anchor offset), a text layer, a shadow catcher or a light, made
// in the composition, switched to 3D and placed.
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/scene/HostObjectHolders.h"
#include "plugin/effect/Vistrel/scene/LayerStreams.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/TrackPointColor.h"
#include "qel/effect/Localization.h"
#include "teskcore/utility/ReplaceInString.h"
#include "teskui/ui/UIState.h"

namespace vistrel {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

constexpr std::int32_t kLightType = 2;
constexpr std::int32_t kNullFlag = 0x10000;
constexpr std::int32_t k3DFlag = 0x800;

// Gives null for text, whose layer is created without a name.
const char* NameKey(SceneObjectKind kind) {
  switch (kind) {
    case SceneObjectKind::kSolid: return "$$$/qel/analysis/parameter/name/NewSolidFormatName=Track Solid @0";
    case SceneObjectKind::kNull: return "$$$/qel/analysis/parameter/name/NewNullFormatName=Track Null @0";
    case SceneObjectKind::kShadowCatcher:
      return "$$$/qel/analysis/parameter/name/NewShadowCatcherFormatName=Shadow Catcher @0";
    case SceneObjectKind::kLight: return "$$$/qel/analysis/parameter/name/NewLightFormatName=Light @0";
    case SceneObjectKind::kText: break;
  }
  return nullptr;
}

// Writes one to three components; those left out are sent as 0. The value is built here and not
// fetched from the host, so there is nothing to dispose but the stream reference.
void WriteStream(const StreamSuite& streams, QXGP_LayerH layer, std::int32_t number, double x, double y = 0.0,
                 double z = 0.0) {
  const StreamRefHolder stream(streams, layer, number);
  QXGP_StreamValue value{};
  value.stream = stream.Get();
  value.val.v[0] = x;
  value.val.v[1] = y;
  value.val.v[2] = z;
  ThrowIfError(streams->set_stream_value(0, stream.Get(), &value));
}

// A single text layer reads "Text", or "Snakes" with Shift or Control held;
// one of several its number.
teskcore::utility::UTF16String TextOf(std::uint32_t index, std::uint64_t count) {
  // The index counts from 0 and the text from 1, so the first of several layers reads "1".
  if (count > 1) return FormatUnsigned(index + 1);
  const auto keys = teskui::ui::GetCurrentModKeys().Value();
  if ((keys & (teskui::ui::kModKeyShift | teskui::ui::kModKeyControl)) != 0) return u"Snakes";
  return qel::effect::LocalizeString("$$$/qel/analysis/parameter/name/Create3DObject/NewTextLayerName=Text");
}

}  // namespace

// Works by fetch, edit and write back: the text document comes inside the stream's current value,
// is changed there, and reaches the layer with the final set_stream_value. The value is declared
// after the stream reference and so is disposed before it.
void SetTextLayerText(LF_InData* in_data, LF_OutData* out_data, QXGP_LayerH layer,
                      const teskcore::utility::UTF16String& text) {
  const StreamSuite streams(in_data, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, out_data);
  const StreamRefHolder stream(streams, layer, kSourceTextStream);
  StreamValueHolder value(streams, stream.Get(), 0);
  const SuiteScoper<QXGP_TextDocumentSuite1> documents(in_data, QXGP_TEXTDOCUMENTSUITE1_NAME,
                                                       QXGP_TEXTDOCUMENTSUITE1_VERSION, out_data);
  const teskcore::utility::UTF16String terminated = text;  // c_str() ends it with a zero unit
  // The length is in UTF-16 units and leaves out the closing zero: "Snakes" passes 6.
  ThrowIfError(documents->set_text(value.Get().val.text_document,
                                   reinterpret_cast<const std::uint16_t*>(terminated.c_str()),
                                   static_cast<std::int32_t>(terminated.size())));
  ThrowIfError(streams->set_stream_value(0, stream.Get(), &value.Get()));
}

// Creates the layer by kind first, then applies the settings the kinds share: light switch, time
// span, 3D flag, position, rotation and scale. Returns null when the host reports success but
// makes no layer. Other failures are thrown, and a layer already made by then is not removed here.
// Rotation is in radians and scale is a factor, with 1 meaning unchanged.
QXGP_LayerH VistrelEffect::CreateObjectLayer(std::int32_t width, std::int32_t height,
                                             const std::array<double, 3>& position, const ScenePoint& scene_point,
                                             std::uint32_t index, std::uint64_t count,
                                             const std::array<double, 3>& rotation, const std::array<double, 3>& scale,
                                             QXGP_CompH comp, QXGP_LayerH effect_layer, SceneObjectKind kind) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const StreamSuite streams(in, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, out);
  const SuiteScoper<QXGP_CompSuite19> comps(in, QXGP_COMPSUITE19_NAME, QXGP_COMPSUITE19_VERSION, out);
  const SuiteScoper<QXGP_LayerSuite8> layers(in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION, out);

  teskcore::utility::UTF16String name;
  if (const char* key = NameKey(kind)) {
    name = qel::effect::LocalizeString(key);
    // Index 0 gives "Track Null 1". An empty localized name is left empty.
    if (!name.empty()) name = teskcore::utility::ReplaceInString(name, {FormatUnsigned(index + 1)});
  }
  // Points into name, which must therefore stay alive and unchanged until the create calls below
  // are done.
  const auto* name_units = reinterpret_cast<const std::uint16_t*>(name.c_str());

  // Nothing is written to a layer the host did not make.
  QXGP_LayerH layer = nullptr;
  switch (kind) {
    case SceneObjectKind::kLight: {
      const SuiteScoper<QXGP_LightSuite2> lights(in, QXGP_LIGHTSUITE2_NAME, QXGP_LIGHTSUITE2_VERSION, out);
      ThrowIfError(comps->create_light_in_comp(name_units, {0.0, 0.0}, comp, &layer));
      if (layer == nullptr) return nullptr;
      ThrowIfError(lights->set_light_type(layer, kLightType));
      break;
    }
    case SceneObjectKind::kText:
      ThrowIfError(comps->create_text_layer_in_comp(comp, 0, &layer));
      if (layer == nullptr) return nullptr;
      SetTextLayerText(in, out, layer, TextOf(index, count));
      break;
    case SceneObjectKind::kSolid:
    case SceneObjectKind::kNull:
    case SceneObjectKind::kShadowCatcher: {
      // White is kept for the shadow catcher; solids and nulls take the fill colour of their
      // point's track, so the layer can be matched to the point by eye.
      teskui::pennix::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
      if (kind != SceneObjectKind::kShadowCatcher) {
        colour = qel::analysis::effect::TrackPointColor(in, static_cast<std::uint32_t>(scene_point.trackColumn), false)
                     .fill;
      }
      // The host's colour starts with alpha, so the components are reordered by hand.
      const QXGP_ColorVal argb{colour.alpha, colour.red, colour.green, colour.blue};
      ThrowIfError(comps->create_solid_in_comp(name_units, width, height, &argb, comp, nullptr, &layer));
      if (layer == nullptr) return nullptr;
      // A null goes through the solid's path and is set apart only afterwards, by its flag, zero
      // opacity and an anchor at the layer's own origin.
      if (kind == SceneObjectKind::kNull) {
        ThrowIfError(layers->set_layer_flag(layer, kNullFlag, 1));
        WriteStream(streams, layer, kOpacityStream, 0.0);
        WriteStream(streams, layer, kAnchorStream, 0.0, 0.0, 0.0);
      } else if (kind == SceneObjectKind::kShadowCatcher) {
        WriteStream(streams, layer, kShadowStream, 2.0);
      }
      break;
    }
  }
  // Writes the stream that CheckLightLayer reads, so a light made here counts as switched on.
  // Nulls and shadow catchers keep the value the host gave them.
  if (kind == SceneObjectKind::kSolid || kind == SceneObjectKind::kText || kind == SceneObjectKind::kLight) {
    WriteStream(streams, layer, kLightOnStream, 1.0);
  }

  const StreamRefHolder position_stream(streams, layer, kPositionStream);
  const VistrelState* state = GetVistrelState();
  // One of several text layers is shown only while its point is tracked; a single one keeps the
  // span the host gave it. Track frames count from the first analysed frame: a track from 3 to 10
  // with a first analysed frame of 20 runs from frame 23 up to frame 30.
  if (kind == SceneObjectKind::kText && count > 1 && state != nullptr) {
    const std::int64_t first = state->GetFirstAnalyzedFrame();
    const LF_Time start = CompTimeOfFrame(*layers, effect_layer, *state, scene_point.firstFrame + first);
    const LF_Time end = CompTimeOfFrame(*layers, effect_layer, *state, scene_point.endFrame + first);
    const LF_Time duration = HostTimeSpan(start, end);
    ThrowIfError(layers->set_layer_in_point_and_duration(layer, 1, &start, &duration));
  }
  // Set before the writes below, which carry a z component. Lights do not get the flag.
  if (kind != SceneObjectKind::kLight) ThrowIfError(layers->set_layer_flag(layer, k3DFlag, 1));

  QXGP_StreamValue value{};
  value.stream = position_stream.Get();
  value.val.v[0] = position[0];
  value.val.v[1] = position[1];
  value.val.v[2] = position[2];
  ThrowIfError(streams->set_stream_value(0, position_stream.Get(), &value));
  // Skipped when all three angles are exactly zero, which leaves the host's orientation alone.
  // Otherwise radians become degrees, so a quarter turn is written as 90.
  if (rotation[0] != 0.0 || rotation[1] != 0.0 || rotation[2] != 0.0) {
    WriteStream(streams, layer, kOrientationStream, rotation[0] * kDegreesPerRadian, rotation[1] * kDegreesPerRadian,
                rotation[2] * kDegreesPerRadian);
  }
  // The stream takes percent: a factor of 0.5 is written as 50. One factor other than 1 is enough
  // for all three to be written.
  if (scale[0] != 1.0 || scale[1] != 1.0 || scale[2] != 1.0) {
    WriteStream(streams, layer, kScaleStream, scale[0] * 100.0, scale[1] * 100.0, scale[2] * 100.0);
  }
  return layer;
}

}  // namespace vistrel
