/*
 * Saves a VistrelState as one sequence of tagged items, zlib-compressed or plain, and restores it.
 * WriteBody sets the order of the items; PlainSize counts them and ReadState takes them back in
 * that same order, so a change to one has to be made in the others. Writing produces the current
 * layout, while reading also takes older versions by testing the version number before items that
 * came later. Damage leaves ReadState as an exception, and TryReadState turns it into a return
 * value of true. ReadState fills the caller's state as it goes, so after a failure that state may
 * be partly overwritten.
 */
#include "plugin/effect/Vistrel/state/StateBinaryConverter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "kibo/M_MatrixOps.h"
#include "plugin/effect/Vistrel/state/JobDescriptionJson.h"
#include "plugin/effect/Vistrel/state/PayloadChunks.h"
#include "plugin/effect/Vistrel/state/SavedStateTags.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/analysis/src/HugePageAdvice.h"
#include "qel/analysis/src/TrackedFeatures.h"
#include "qel/client/VariantForms.h"
#include "qel/effect/EffectNames.h"
#include "qel/effect/LayerGeometry.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/filesupport/StreamOperators.h"
#include "teskcore/filesupport/StringByteStream.h"
#include "teskcore/filesupport/ZipByteStream.h"
#include "teskcore/serialization/Json.h"

namespace vistrel {
namespace {

using teskcore::filesupport::IByteStream;
using teskcore::filesupport::OByteStream;
using teskcore::filesupport::operator<<;
using teskcore::filesupport::operator>>;

// Bodies below this version carry no tags and no source size or pixel aspect; ExpectTag then
// consumes nothing.
constexpr std::int32_t kFirstTaggedVersion = 12;
constexpr int kCompressionLevel = 1;
constexpr std::int32_t kTraceLevel = 5;
constexpr std::string_view kTraceCategory = "StateBinaryConverter";
// The slot count is stored in 64 bits but handed to the track table reader as an int32, which sets
// this limit.
constexpr std::uint64_t kLargestSlotCount = std::numeric_limits<std::int32_t>::max();
// Records read before the stream is asked again whether it failed.
constexpr std::uint64_t kRecordsPerCheck = 4096;
// Room a compressed payload may take up front beyond four times its size.
constexpr std::uint64_t kUnpackSlack = 64ull << 20;

// Common exit for damage found while reading. TryReadState recognises the exception type and does
// not report the same damage a second time.
[[noreturn]] void ReportDamage() {
  qel::analysis::ReportAnalysisStateError(nullptr, nullptr, qel::analysis::kBadSerializedDataKey, true);
  throw qel::analysis::StateDeserializationFailed();  // not reached: the report throws
}

// The JSON texts of a state, made before anything is written.
struct Texts {
  std::u16string job_input;
  // Empty when the state has no job; the body then holds just a false flag in its place.
  std::optional<std::u16string> job;
  // Filled for a solved state only, the one case in which WriteBody writes it.
  std::u16string deleted_points;
};

// Building the texts first lets the compressed attempt, the plain fallback and the size count
// share one set, and a failure here happens before the payload is touched.
Texts TextsOf(const VistrelState& state) {
  using teskcore::serialization::GetJSONString;
  Texts texts;
  texts.job_input = GetJSONString(qel::client::WriteJobInputParameters(state.GetJobInput()), false);
  if (const auto& job = state.GetJob()) texts.job = GetJSONString(WriteJobDescriptionJson(job->GetRecord()), false);
  if (state.GetStoredSolveStatus() == kSolverSolved) {
    texts.deleted_points = WriteGuidJson(state.GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsSolved));
  }
  return texts;
}

// Item 4: the table's width when it has cells, else the slots the analysis
// asked for; the reader takes it as the width of the cells that follow.
std::uint64_t SlotsPerFrame(const VistrelState& state) {
  const qel::analysis::AllFeatures& table = state.GetFeatures();
  // A table of 100 frames by 500 features gives 500 whatever the capacity says; an empty table
  // with a capacity of 800 gives 800, so the requested capacity survives a save.
  if (table.NumFrames > 0 && table.NumFeatures > 0) return static_cast<std::uint64_t>(table.NumFeatures);
  return state.GetFeatureCapacity();
}

// Sixteen raw bytes without a length in front; PlainSize counts them as such.
void WriteGuid(OByteStream& out, const teskcore::utility::Guid& guid) {
  const std::array<std::uint8_t, 16> bytes = guid.GuidToBytes();
  out.WriteBlock(bytes.data(), bytes.size());
}

teskcore::utility::Guid ReadGuid(IByteStream& in) {
  std::array<std::uint8_t, 16> bytes{};
  in.ReadBlock(bytes.data(), bytes.size());
  return teskcore::utility::Guid::GuidFromBytes(bytes);
}

// A code other than the false and true ones becomes indeterminate, so an unknown value does not
// pass for a decision.
boost::logic::tribool TriboolOf(std::uint32_t detailed) {
  if (detailed == qel::analysis::kDetailedFalse) return false;
  if (detailed == qel::analysis::kDetailedTrue) return true;
  return boost::logic::indeterminate;
}

std::uint32_t DetailedOf(boost::logic::tribool value) {
  // This test has to come first: an indeterminate tribool converts to false in a condition and
  // would be saved as a definite no.
  if (boost::logic::indeterminate(value)) return qel::analysis::kDetailedIndeterminate;
  return value ? qel::analysis::kDetailedTrue : qel::analysis::kDetailedFalse;
}

// Takes the texts ready-made and writes the latest layout regardless of any version the caller
// asked for. An item added here needs a version gate in ReadState and its bytes in PlainSize.
void WriteBody(OByteStream& out, const VistrelState& state, const Texts& texts) {
  out << kTagVistrel;
  out << state.GetSourceWidth() << state.GetSourceHeight() << state.GetPixelAspectNumerator()
      << state.GetPixelAspectDenominator();
  out << state.GetFeatures().NumFrames;
  out << SlotsPerFrame(state);
  out << texts.job_input;
  WriteGuid(out, state.GetTrackerIdentifier());
  out << state.GetStartTime();
  out << kTagGuid;
  WriteGuid(out, state.GetAnalyzedSourceIdentity());
  // These three flags and the job flag after them take one byte apiece, the last 4 in the opening
  // sum of PlainSize.
  out << state.IsRestartRequested() << state.IsSolvePending() << TriboolOf(state.GetDetailedAnalysis());
  out << texts.job.has_value();
  if (texts.job) out << *texts.job;

  out << kTagSolve << state.GetStoredSolveStatus();
  // The reader decides from the status just written whether this block follows, so the block must
  // be present exactly when the status is solved.
  if (state.GetStoredSolveStatus() == kSolverSolved) {
    const boost::shared_ptr<CameraTransformMap> cameras = state.GetCameras();
    // A missing map and an empty one are both written as count 0, and the reader sets no cameras
    // for either.
    out << kTagCameras << static_cast<std::uint64_t>(cameras ? cameras->size() : 0);
    if (cameras) {
      for (const auto& [frame, c] : *cameras) {
        // The bytes written per camera must equal kCameraRecordBytes, which PlainSize multiplies
        // by and CheckCount divides by. The same holds for kScenePointRecordBytes and the points
        // below.
        out << frame << c.positionX << c.positionY << c.positionZ << c.rotationX << c.rotationY << c.rotationZ
            << c.focalLength;
      }
    }
    const boost::shared_ptr<ScenePointVector> points = state.GetScenePoints();
    out << kTagScenePoints << static_cast<std::uint64_t>(points ? points->size() : 0);
    if (points) {
      for (const ScenePoint& p : *points) out << p.x << p.y << p.z << p.firstFrame << p.endFrame << p.trackColumn;
    }
    out << kTagShotType << state.GetShotTypeUsed();
    out << kTagDeletedPoints << texts.deleted_points;
    out << kTagSolveMethod << state.GetSolveMethodSetting();
    out << kTagSolveMethodUsed << state.GetSolveMethodUsed();
    out << kTagOptMaxIterations << state.GetOptMaxIterations();
    out << kTagOptKeyframeMaxIterations << state.GetOptKeyframeMaxIterations();
    out << kTagOptKeyframeSize << state.GetOptKeyframeSize();
    out << kTagSolveErrors << state.GetAverageReprojectionError() << state.GetMaxReprojectionError();
    out << kTagKnownFocalLength << state.GetKnownFocalLength();
  }
  // Written as signed and cast back to unsigned by the reader, so the bit pattern survives the
  // round trip.
  out << static_cast<std::int32_t>(state.GetCameraLayerId());
  out << kTagTracks << state.GetFirstAnalyzedFrame();
  qel::analysis::WriteTrackedFeatures(static_cast<std::int32_t>(kSavedStateVersion), out, state.GetFeatures());
  out << kTagPup << kTagGroundPlane;

  M_Matrix4 origin;
  // The identity call's error code is thrown as an int32, not as a std::exception, so handlers
  // further up need a catch-all to see it.
  if (const int error = M_IdentityMatrix4(origin); error != 0) throw static_cast<std::int32_t>(error);
  Matrix4 stored;
  state.GetOriginMatrix(stored);
  // Copies 16 values in one run, which relies on the rows of the matrix lying back to back in
  // memory.
  std::copy(stored.begin(), stored.end(), &origin.m[0][0]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out << origin[i][j];
  out << kTagPup2;
}

// A 4-byte length, then two bytes per UTF-16 unit: 10 units take 24 bytes.
std::uint64_t TextBytes(const std::u16string& text) { return 4 + 2 * static_cast<std::uint64_t>(text.size()); }

// The plain body's size, item by item as WriteBody writes them.
std::uint64_t PlainSize(const VistrelState& state, const Texts& texts) {
  const qel::analysis::AllFeatures& table = state.GetFeatures();
  // Without the text this comes to 80 bytes: tag 4, size and aspect 16, frames 4, slots 8, tracker
  // identifier 16, start time 8, tag 4, source identity 16, four flags 4.
  std::uint64_t bytes = 4 + 16 + 4 + 8 + TextBytes(texts.job_input) + 16 + 8 + 4 + 16 + 4;
  if (texts.job) bytes += TextBytes(*texts.job);
  bytes += 8;  // "Solv" and the status
  if (state.GetStoredSolveStatus() == kSolverSolved) {
    const auto cameras = state.GetCameras();
    const auto points = state.GetScenePoints();
    bytes += 12 + kCameraRecordBytes * (cameras ? cameras->size() : 0);
    bytes += 12 + kScenePointRecordBytes * (points ? points->size() : 0);
    // Shot type 8, the deleted-points tag 4 and its text, five tagged 32-bit settings at 8 apiece,
    // the two errors with their tag 20, the focal length with its tag 12.
    bytes += 8 + 4 + TextBytes(texts.deleted_points) + 8 * 5 + 20 + 12;
  }
  bytes += 4 + 8;  // the camera layer, "StrF" and the first frame
  if (table.NumFrames > 0 && table.NumFeatures > 0) {
    // The casts make the product 64-bit: 20000 frames by 10000 features need 2,400,000,000 bytes,
    // more than an int32 holds.
    bytes += 12 * static_cast<std::uint64_t>(table.NumFrames) * static_cast<std::uint64_t>(table.NumFeatures);
  }
  return bytes + 8 + 128 + 4;  // "Pup ", "GndP", the matrix, "Pup2"
}

// Whether "StateBinaryConverter" is traced at level 5, asked again only
// after the trace settings changed.
bool TraceWanted() {
  // Starts at -1 so that the first call normally finds a different count and asks.
  static std::atomic<std::int32_t> seen_change_count{-1};
  static std::atomic<bool> wanted{false};
  const std::int32_t count = teskcore::debug::TraceChangeCount();
  if (count != seen_change_count.load()) {
    // The answer is stored before the count, so a thread that sees the new count also reads the
    // new answer.
    wanted.store(teskcore::debug::TraceEnabled(kTraceCategory, kTraceLevel, true));
    seen_change_count.store(count);
  }
  return wanted.load();
}

// Receives the status as read from the payload, so a solved status from before version 16 is
// traced as 1 although its solve is not kept.
void TraceSolveComplete(std::int32_t status) {
  if (!TraceWanted()) return;
  std::string line;
  line.append("<").append(std::to_string(teskcore::debug::GetCurrentThreadID())).append("> ");
  line.append("<").append(kTraceCategory).append("> ");
  line.append("<").append(std::to_string(kTraceLevel)).append("> ");
  line.append("solveCompleteB = ").append(status == kSolverSolved ? "1" : "0").append("\r\n");
  teskcore::debug::Trace(line);
}

// A count of records of `record_bytes` each: a plain payload must hold them.
void CheckCount(IByteStream& in, bool plain, std::uint64_t count, std::uint64_t record_bytes) {
  // Dividing avoids the overflow that count times record size could cause. With 1000 bytes left
  // and 64-byte records, a count of 15 passes and 16 is damage. The remaining size of a compressed
  // stream says nothing about the unpacked records, so it is not compared.
  if (plain && count > in.GetRemainingSize() / record_bytes) ReportDamage();
}

// Records are keyed by frame; if a frame occurs twice, the later record replaces the earlier one.
boost::shared_ptr<CameraTransformMap> ReadCameras(IByteStream& in, bool plain, std::uint64_t count) {
  CheckCount(in, plain, count, kCameraRecordBytes);
  auto cameras = boost::make_shared<CameraTransformMap>();
  for (std::uint64_t i = 0; i < count; ++i) {
    // Runs at records 0, 4096, 8192 and so on, so a huge false count in a compressed body ends
    // soon after the data does instead of looping to the end.
    if (i % kRecordsPerCheck == 0 && in.Failed()) ReportDamage();
    std::uint64_t frame = 0;
    CameraTransform c;
    in >> frame >> c.positionX >> c.positionY >> c.positionZ >> c.rotationX >> c.rotationY >> c.rotationZ >>
        c.focalLength;
    (*cameras)[frame] = c;
  }
  // Catches a failure after the last periodic check; without it, records that were never really
  // read would be returned as cameras.
  if (in.Failed()) ReportDamage();
  return cameras;
}

boost::shared_ptr<ScenePointVector> ReadScenePoints(IByteStream& in, bool plain, std::uint64_t count) {
  CheckCount(in, plain, count, kScenePointRecordBytes);
  auto points = boost::make_shared<ScenePointVector>();
  // A compressed count is believed only as far as records arrive.
  points->reserve(static_cast<std::size_t>(plain ? count : std::min(count, kRecordsPerCheck)));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i % kRecordsPerCheck == 0 && in.Failed()) ReportDamage();
    ScenePoint p;
    in >> p.x >> p.y >> p.z >> p.firstFrame >> p.endFrame >> p.trackColumn;
    // Beyond the reserved 4096 points the vector of a compressed body grows as records arrive, so
    // memory follows the data and not the stated count.
    points->push_back(p);
  }
  if (in.Failed()) ReportDamage();
  return points;
}

}  // namespace

// Returns true when the payload ended up plain, which can happen even if compression was asked
// for. The caller has to keep this result with the payload, since reading needs it as
// stored_uncompressed.
bool StateBinaryConverter::WriteState(std::int32_t /*format_version*/, const VistrelState& state,
                                      bool store_uncompressed, std::string& payload) {
  const Texts texts = TextsOf(state);
  if (!store_uncompressed) {
    // Compressed output collects here, so the caller's payload stays untouched until compression
    // has succeeded.
    PayloadChunks chunks;
    int finished = teskcore::filesupport::kZipOk;
    {
      teskcore::filesupport::OZipByteStream zip(chunks, kCompressionLevel);
      try {
        WriteBody(zip, state, texts);
      } catch (...) {
        // Only a failing zlib is answered by writing the body plain.
        if (zip.Finish() == teskcore::filesupport::kZipStreamEnd) throw;
      }
      finished = zip.Finish();
    }
    // Any other result means the compressed stream is incomplete; its chunks are dropped and the
    // body is written again below.
    if (finished == teskcore::filesupport::kZipStreamEnd) {
      chunks.MoveInto(payload);
      return false;
    }
  }
  payload.clear();
  payload.reserve(static_cast<std::size_t>(PlainSize(state, texts)));
  // Comes after the reservation, which fixes the buffer's address, and before the body is written
  // into it.
  qel::analysis::AdviseHugePages(payload.data(), payload.capacity());
  teskcore::filesupport::OStringByteStream plain(payload);
  WriteBody(plain, state, texts);
  return true;
}

// Builds the texts anew, as WritePlainBody does; the size fits the body only if the state does not
// change between the two calls.
std::uint64_t StateBinaryConverter::PlainBodySize(const VistrelState& state) {
  return PlainSize(state, TextsOf(state));
}

void StateBinaryConverter::WritePlainBody(const VistrelState& state, OByteStream& out) {
  WriteBody(out, state, TextsOf(state));
}

// Returns true on failure and false on success, and lets no exception from ReadState through.
bool StateBinaryConverter::TryReadState(std::int32_t format_version, const RestoreContext& context,
                                        std::string_view payload, bool stored_uncompressed, VistrelState& state) {
  try {
    ReadState(format_version, context, payload, stored_uncompressed, state);
    return false;
  } catch (const qel::analysis::StateDeserializationFailed&) {
    return true;  // reported already
  } catch (...) {
  }
  try {
    // Reached for other exceptions, such as a thrown matrix error code. The report may itself
    // throw, hence its own catch.
    qel::analysis::ReportAnalysisStateError(nullptr, nullptr, qel::analysis::kBadSerializedDataKey, false);
  } catch (...) {
  }
  return true;
}

bool StateBinaryConverter::TryReadState(std::int32_t format_version, LF_InData* in_data, LF_OutData* out_data,
                                        std::string_view payload, bool stored_uncompressed, VistrelState& state) {
  RestoreContext context;
  qel::effect::GetLayerSize(in_data, &context.layer_width, &context.layer_height);
  context.in_data = in_data;
  context.out_data = out_data;
  return TryReadState(format_version, context, payload, stored_uncompressed, state);
}

// A mismatch shows that reader and payload have lost step, and stops the read before the following
// bytes are taken for values.
void StateBinaryConverter::ExpectTag(std::int32_t format_version, IByteStream& stream, std::int32_t tag) {
  if (format_version < kFirstTaggedVersion) return;
  std::int32_t read = 0;
  stream >> read;
  if (read != tag) ReportDamage();
}

void StateBinaryConverter::ReadState(std::int32_t version, const RestoreContext& context, std::string_view payload,
                                     bool stored_uncompressed, VistrelState& state) {
  // Declared before the zip stream, which reads through it and must therefore be destroyed first.
  teskcore::filesupport::IStringByteStream plain(payload);
  std::optional<teskcore::filesupport::IZipByteStream> zip;
  if (!stored_uncompressed) zip.emplace(plain);
  IByteStream& in = zip ? static_cast<IByteStream&>(*zip) : plain;
  const bool is_plain = !zip;

  ExpectTag(version, in, kTagVistrel);
  // Versions below 12 store no size, so they take the layer's own with a 1/1 aspect and can never
  // mismatch below.
  std::int32_t width = context.layer_width, height = context.layer_height, numerator = 1;
  std::uint32_t denominator = 1;
  if (version >= kFirstTaggedVersion) in >> width >> height >> numerator >> denominator;
  std::int32_t frames = 0;
  in >> frames;
  // Sizes read past the payload's end are no sizes to compare.
  if (in.Failed()) ReportDamage();
  const bool one_by_one = context.layer_width == 1 && context.layer_height == 1;
  // A 1920x1080 save on a 1280x720 layer is reported if it has frames. With no frames, or on a 1x1
  // layer, the difference is ignored.
  if (frames != 0 && (width != context.layer_width || height != context.layer_height) && !one_by_one) {
    const teskcore::utility::UTF16String name =
        context.in_data != nullptr ? qel::effect::GetEffectLayerName(context.in_data, context.out_data)
                                   : teskcore::utility::UTF16String();
    state.ReportSizeMismatch(context.in_data, context.out_data, true, name, width, height, context.layer_width,
                             context.layer_height);
  }
  state.SetSourceSize(width, height);
  state.SetPixelAspect(numerator, denominator);

  std::uint64_t slots = 0;
  in >> slots;
  // The limit applies only when cells follow; without frames the count is merely recorded.
  if (frames > 0 && slots > kLargestSlotCount) ReportDamage();
  state.SetFeatureCapacity(slots);
  std::u16string job_input;
  in >> job_input;
  state.SetJobInput(ParseJobInputParamsJson(job_input));
  // The version gates follow the order of the items in the stream, not the order of the numbers.
  // An item that is absent leaves the state's value as it was.
  if (version >= 14) state.SetTrackerIdentifier(ReadGuid(in));
  if (version >= 8) {
    std::uint64_t start = 0;
    in >> start;
    state.SetStartTime(start);
  }
  ExpectTag(version, in, kTagGuid);
  if (version >= 5) state.SetAnalyzedSourceIdentity(ReadGuid(in));
  if (version >= 6) {
    bool restart = false;
    in >> restart;
    state.SetRestartRequested(restart);
  }
  if (version >= 11) {
    bool pending = false;
    in >> pending;
    state.SetSolvePending(pending);
  }
  if (version >= 15) {
    boost::logic::tribool detailed;
    in >> detailed;
    state.SetDetailedAnalysis(DetailedOf(detailed));
  }
  bool has_job = false;
  in >> has_job;
  if (has_job) {
    // Starts from the defaults, which stand for whatever the parse does not set.
    AnalyzerRecord record = DefaultJobDescription();
    ParseJobDescriptionJson(in, record);
    state.SetJob(qel::analysis::AnalyzerServer::CreateFromRecord(record));
  }

  ExpectTag(version, in, kTagSolve);
  std::int32_t status = 0;
  in >> status;
  // A solve the format cannot carry (before 16) is not kept as collected:
  // saved again, it would come back as a solve without results.
  state.SetSolveStatus(status == kSolverSolved && version < 16 ? kNoCollectedSolve : status);
  TraceSolveComplete(status);
  if (status == kSolverSolved && version >= 16) {
    ExpectTag(version, in, kTagCameras);
    std::uint64_t count = 0;
    in >> count;
    // The count is checked against the payload inside the readers, before they allocate or loop.
    if (count > 0) state.SetCameras(ReadCameras(in, is_plain, count));
    ExpectTag(version, in, kTagScenePoints);
    in >> count;
    if (count > 0) state.SetScenePoints(ReadScenePoints(in, is_plain, count));
    ExpectTag(version, in, kTagShotType);
    std::int32_t value = 0;
    in >> value;
    state.SetShotTypeUsed(value);
    state.MarkChanged();
    // From here the optional items must stay in the order WriteBody uses. A version 20 body, for
    // example, has the deleted points, the solve method and the errors, but no method used,
    // optimizer settings or focal length.
    if (version >= 18) {
      ExpectTag(version, in, kTagDeletedPoints);
      std::u16string text;
      in >> text;
      // One identifier is stored, the one for the solved kind; it is applied to every kind.
      state.SetDeletedPointsIdentifiers(qel::analysis::kDeletedPointsEveryKind, ParseWrappedGuidJson(text));
    }
    if (version >= 19) {
      ExpectTag(version, in, kTagSolveMethod);
      in >> value;
      state.SetSolveMethodSetting(value);
      state.MarkChanged();
    }
    if (version >= 23) {
      ExpectTag(version, in, kTagSolveMethodUsed);
      in >> value;
      state.SetSolveMethodUsed(value);
    }
    std::uint32_t setting = 0;
    if (version >= 22) {
      ExpectTag(version, in, kTagOptMaxIterations);
      in >> setting;
      state.SetOptMaxIterations(setting);
      state.MarkChanged();
    }
    if (version >= 24) {
      ExpectTag(version, in, kTagOptKeyframeMaxIterations);
      in >> setting;
      state.SetOptKeyframeMaxIterations(setting);
      state.MarkChanged();
      ExpectTag(version, in, kTagOptKeyframeSize);
      in >> setting;
      state.SetOptKeyframeSize(setting);
      state.MarkChanged();
    }
    if (version >= 20) {
      ExpectTag(version, in, kTagSolveErrors);
      double average = 0.0, maximum = 0.0;
      in >> average >> maximum;
      state.SetReprojectionErrors(average, maximum);
    }
    if (version >= 21) {
      ExpectTag(version, in, kTagKnownFocalLength);
      double focal = 0.0;
      in >> focal;
      state.SetKnownFocalLength(focal);
      state.MarkChanged();
    }
    // Overrides the pending flag read earlier, because the results have now been restored.
    state.SetSolvePending(false);
  } else if (status != kSolverFailed) {
    // Covers statuses such as posted, running and cancelled, and a solved one from before version
    // 16, so a solve is wanted again. A failed solve keeps the flag as read.
    state.SetSolvePending(true);
  }
  if (version >= 17) {
    std::int32_t layer = 0;
    in >> layer;
    state.SetCameraLayerId(static_cast<std::uint32_t>(layer));
  }

  ExpectTag(version, in, kTagTracks);
  std::int32_t first = 0;
  in >> first;
  state.SetFirstAnalyzedFrame(first);
  std::int32_t points = static_cast<std::int32_t>(static_cast<std::uint32_t>(slots));
  // A positive frame count has already limited the slots. Without frames, 3,000,000,000 slots
  // would wrap to -1,294,967,296 and become 0 here.
  if (frames == 0 && points < 0) points = 0;  // no cells: the width is only recorded
  qel::analysis::AllFeatures table;
  // A compressed table gets its room up front, as far as a payload of this
  // size may plausibly unpack.
  const std::uint64_t reserve = is_plain ? 0 : (4 * payload.size() + kUnpackSlack) / sizeof(solvix::tracking::tracking_feature<float>);
  // The last argument counts cells, not bytes: a compressed payload of 1 MiB allows 4 + 64 = 68
  // MiB worth of them, a plain one passes 0.
  qel::analysis::ReadTrackedFeatures(version, in, first, frames, points, table, reserve);
  state.SetFeatures(table);

  ExpectTag(version, in, kTagPup);
  // A body may end right after the tag above; the state's origin matrix is then left alone.
  if (!in.AtEnd()) {
    ExpectTag(version, in, kTagGroundPlane);
    M_Matrix4 origin;
    if (const int error = M_IdentityMatrix4(origin); error != 0) throw static_cast<std::int32_t>(error);
    // Same row-by-row order as in WriteBody; swapping the loops on one side alone would transpose
    // the matrix.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) in >> origin[i][j];
    Matrix4 matrix;
    std::copy(&origin.m[0][0], &origin.m[0][0] + 16, matrix.begin());
    state.SetOriginMatrix(matrix);
    // The state is completely filled by now, yet the closing check below can still make the whole
    // read a failure.
    ExpectTag(version, in, kTagPup2);
  }
  // A compressed body counts only when zlib reached its end with the check
  // verified; a plain one only when no read ran past it.
  if (zip ? !(zip->AtEnd() && zip->ReachedStreamEnd()) : plain.Failed()) ReportDamage();
}

}  // namespace vistrel
