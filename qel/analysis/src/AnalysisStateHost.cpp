// The analysis state's operations that go through the host.
#include <cstdio>
#include <cstring>

#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/MessageFormat.h"
#include "qel/analysis/src/SettingsDump.h"
#include "qel/effect/EffectNames.h"
#include "qel/effect/ProfileTrace.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/config/Localizer.h"
#include "teskcore/time/HighPrecisionTime.h"
#include "teskcore/utility/NumberToString.h"
#include "teskcore/utility/ReplaceInString.h"
#include "teskcore/utility/TextConversion.h"

namespace qel::analysis {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

constexpr std::size_t kHostTextBytes = 256;
// Counted in UTF-16 units, not bytes: the conversion receives this number as its capacity, and the
// buffer takes 1024 bytes.
constexpr std::int32_t kMessageUnits = 512;

constexpr std::string_view kDimensionKey = "$$$/Plugin/AnalysisState/Errors/DimensionSubstring=@0x@1";
constexpr std::string_view kSizeMismatchKey =
    "$$$/Plugin/AnalysisState/Error/SizeMismatch=^1 for layer #{ldquo}^2#{rdquo} requires re-analysis because the "
    "source dimensions have changed from ^3 to ^4";

// @0 takes the width and @1 the height, so with the text after the equals sign as the template,
// 1920 and 1080 give 1920x1080.
teskcore::utility::UTF16String DimensionText(std::int32_t width, std::int32_t height) {
  // The longest int32, -2147483648, needs 11 characters and a NUL, so 16 bytes cannot cut a number
  // short.
  char w[16];
  char h[16];
  std::snprintf(w, sizeof w, "%i", width);
  std::snprintf(h, sizeof h, "%i", height);
  return teskcore::utility::ReplaceInString(teskcore::config::Localizer::Get(kDimensionKey),
                                            {teskcore::utility::AsciiToUTF16(w), teskcore::utility::AsciiToUTF16(h)});
}

// The subtraction is made unsigned and then read as signed, so a start slightly later than now
// gives a small negative time, not a huge one. A difference of 2,500,000,000 nanoseconds gives
// 2.5.
double SecondsSince(std::uint64_t start) {
  const std::uint64_t now = teskcore::utility::HighPrecisionTime::GetCurrentTime();
  return static_cast<double>(
             teskcore::utility::HighPrecisionTime::ConvertToNanos(static_cast<std::int64_t>(now - start))) /
         1e9;
}

}  // namespace

// The checks run from the most general obstacle to the most specific: an unreadable layer, a job
// under way, no features at all, and only then the frame itself. The first that applies decides,
// so existing features are not consulted while a job is pending.
AnalysisStatus AnalysisState::GetAnalysisStatus(const LF_InData* in_data, LF_OutData* out_data, std::int32_t frame,
                                                bool relax_footage_checks) {
  // The job input is read only to learn whether the layer can be used; its value is dropped, and
  // an exception is the negative answer.
  try {
    (void)AnalyzerServer::GetJobInputFromLayer(in_data, out_data, relax_footage_checks);
  } catch (...) {
    // A message the host has flagged for display is taken over: its flag is cleared and its text
    // moves to status_text_. Without such a message status_text_ keeps its former value.
    if (out_data != nullptr && (out_data->out_flags & LF_OutFlag_DISPLAY_ERROR_MESSAGE)) {
      out_data->out_flags &= ~LF_OutFlag_DISPLAY_ERROR_MESSAGE;
      // The host's message is 256 bytes; never read past them.
      out_data->return_msg[sizeof out_data->return_msg - 1] = '\0';
      const SuiteScoper<LF_QXPrivateEffectSuite5> suite(in_data, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                        LF_QXPRIVATEEFFECTSUITE5_VERSION, out_data);
      char16_t text[kMessageUnits] = {};
      ThrowIfError(suite->host_text_to_utf16(out_data->return_msg, reinterpret_cast<std::uint16_t*>(text),
                                             kMessageUnits));
      text[kMessageUnits - 1] = u'\0';
      status_text_ = text;
      // Empties the message now that its text has been copied, so it is not found there again
      // after this call.
      out_data->return_msg[0] = '\0';
    }
    return kStatusLayerUnusable;
  }
  // A requested restart counts as analyzing even while job_ is empty, as it may be between two
  // jobs.
  if (job_ || restart_requested_) return kStatusAnalyzing;
  if (features_.NumFrames == 0) return kStatusNotAnalyzed;
  // An analyzed frame is not enough: its features must also cover the layer's present job input,
  // otherwise the answer is kStatusNotCovered.
  if (IsFrameAnalyzed(frame)) {
    return CoversCurrentJobInput(in_data, out_data, relax_footage_checks) ? kStatusAnalyzed : kStatusNotCovered;
  }
  return relax_footage_checks ? kStatusOutsideRangeRelaxed : kStatusOutsideRange;
}

// Reads the layer anew at each call. An exception from that reading passes to the caller, as no
// try block surrounds it here or at the call in GetAnalysisStatus.
bool AnalysisState::CoversCurrentJobInput(const LF_InData* in_data, LF_OutData* out_data, bool relax_footage_checks) {
  // A FieldType of -1 answers false before the host is asked for anything.
  if (job_input_.FieldType == -1) return false;
  return CoversJobInput(AnalyzerServer::GetJobInputFromLayer(in_data, out_data, relax_footage_checks));
}

void AnalysisState::ResetForSourceSize(LF_InData* in_data, LF_OutData* out_data,
                                       const teskcore::utility::UTF16String& layer_name, std::int32_t width,
                                       std::int32_t height) {
  // Must come before the assignments, since the message names the old size from the same members.
  // Passing false makes the report return, so that the reset below takes place.
  ReportSizeMismatch(in_data, out_data, false, layer_name, source_width_, source_height_, width, height);
  source_width_ = width;
  source_height_ = height;
  feature_capacity_ = 0;
  features_ = AllFeatures{};
}

// The four values fill ^1 to ^4 in order: effect, layer, old size, new size. A source going from
// 1920 by 1080 to 1280 by 720 therefore reads as changed from 1920x1080 to 1280x720; swapping the
// last two would reverse the message.
void AnalysisState::ReportSizeMismatch(LF_InData* in_data, LF_OutData* out_data, bool throw_afterwards,
                                       const teskcore::utility::UTF16String& layer_name, std::int32_t old_width,
                                       std::int32_t old_height, std::int32_t new_width, std::int32_t new_height) {
  // Without host records (a restore checked on its bytes alone) the effect has no name to give.
  const teskcore::utility::UTF16String effect_name =
      in_data != nullptr ? qel::effect::GetEffectNameV3(in_data, out_data) : teskcore::utility::UTF16String();
  ReportAnalysisStateError(in_data, out_data, kSizeMismatchKey, throw_afterwards, effect_name, layer_name,
                           DimensionText(old_width, old_height), DimensionText(new_width, new_height));
}

// Measures from start_time_ to this call. The number is turned into UTF-8 because the label and
// the line it joins are byte strings.
void AnalysisState::LogElapsedTime(LF_InData* in_data, LF_OutData* out_data, std::string_view label) {
  const std::string seconds = teskcore::utility::UTF16to8(teskcore::utility::NumberToString(SecondsSince(start_time_), 1, 2, 0, 31));
  qel::effect::WriteProfileData(in_data, out_data, std::string(label) + " (seconds) : " + seconds);
}

void AnalysisState::StartAnalysis(const LF_InData* in_data, LF_OutData* out_data,
                                  const solvix::tracking::lk_selector_parameters_t& selector,
                                  const TrackerParameters& tracker, bool detailed_analysis) {
  // Drops the former job before the new one is made, so job_ is empty if Create throws. This sends
  // nothing to the server; cancelling is the work of StopAnalysis.
  job_.reset();
  PrintSettingsDump(selector, tracker);
  // Create reads the layer's job input but does not call Start, so the new job stands at
  // kJobCreated until someone does.
  job_ = AnalyzerServer::Create(in_data, out_data, selector, tracker);
  // Set only once Create has succeeded; an exception leaves the earlier choice in place.
  detailed_analysis_ = detailed_analysis ? kDetailedTrue : kDetailedFalse;
  MarkJobCreationTime();
  try {
    const SuiteScoper<LF_QXAdvAppSuite1> suite(in_data, LF_QXADVAPPSUITE1_NAME, LF_QXADVAPPSUITE1_VERSION, out_data);
    suite->info_draw_text("", "");
  } catch (...) {
    // Clearing the info display is a courtesy.
  }
}

// Returns whether there was a job to stop. With none, the text is not shown either.
bool AnalysisState::StopAnalysis(const LF_InData* in_data, LF_OutData* out_data, const char* text, bool show_text) {
  if (!job_) return false;
  // A job that never reached the server has nothing there to cancel or end,
  // and asking would need a server that may be absent.
  const std::int32_t stage = job_->GetJobStage();
  if (stage != kJobCreated && stage != kJobStartFailed) {
    // Cancelling comes first, because End deletes the temporary project the job was created with
    // and sets the stage back to kJobCreated.
    job_->CancelJob(in_data, out_data);
    job_->End(in_data, out_data);
  }
  // Reached only when the calls above return: an exception from either leaves job_ set. The info
  // display follows the reset, so its failure cannot keep the job.
  job_.reset();
  if (show_text) {
    try {
      const SuiteScoper<LF_QXAdvAppSuite1> suite(in_data, LF_QXADVAPPSUITE1_NAME, LF_QXADVAPPSUITE1_VERSION,
                                                 out_data);
      suite->info_draw_text(text, nullptr);
    } catch (...) {
      // The info display is a courtesy.
    }
  }
  return true;
}

std::string AnalysisState::GetProgressText(const LF_InData* in_data, LF_OutData* out_data) {
  // A reference of its own keeps the analyzer alive to the end of the method, even if job_ is
  // reset meanwhile.
  const boost::shared_ptr<Analyzer> job = job_;
  if (!job) return {};
  qel::client::JobStatus status;
  // At kJobCreated the server is not asked, and the default status goes into the choice of text.
  if (job->GetJobStage() > kJobCreated) status = job->GetJobStatus(in_data, out_data, true);
  const ProgressChoice choice =
      ChooseProgressText(status, job->GetFirstFrame(), job->GetEndFrame(), job->GetJobInput().StepTime,
                         teskcore::utility::HighPrecisionTime::GetCurrentTime());

  const SuiteScoper<LF_QXPrivateEffectSuite5> suite(in_data, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                    LF_QXPRIVATEEFFECTSUITE5_VERSION, out_data);
  const teskcore::utility::UTF16String localized = teskcore::config::Localizer::Get(choice.key);
  char format[kHostTextBytes] = {};
  // The localised text is UTF-16, while ansi_sprintf takes a char format, so it passes through the
  // host's encoding first.
  ThrowIfError(suite->utf16_to_host_text(reinterpret_cast<const std::uint16_t*>(localized.c_str()),
                                         static_cast<std::int32_t>(kHostTextBytes), format));
  format[kHostTextBytes - 1] = '\0';
  // Every value is a short number, so a format with the expected conversions
  // stays well within the buffer.
  char line[kHostTextBytes] = {};
  if (choice.IsFrameText()) {
    // The letters mirror the arguments of the call below: two integers, a string, an integer.
    // Change both together, since a conversion that does not match its argument is undefined
    // behaviour in a printf-style call.
    const std::string chosen = ChooseFormat(format, choice.key, "ddsd");
    in_data->utils->ansi_sprintf(line, chosen.c_str(), choice.percent, choice.current, choice.field_suffix,
                                 choice.count);
  } else {
    const std::string chosen = ChooseFormat(format, choice.key, "d");
    in_data->utils->ansi_sprintf(line, chosen.c_str(), choice.value);
  }
  line[kHostTextBytes - 1] = '\0';
  return line;
}

}  // namespace qel::analysis
