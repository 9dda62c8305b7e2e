/*
 * Checks how an Analyzer turns the rational start, duration and step of its job input into frame
 * and sample indexes, how it reports a failed job through LF_OutData, and how it is rebuilt from
 * an AnalyzerRecord. InputOnlyAnalyzer answers the job calls with fixed values, so the base class
 * runs without a server; tests set its status and failure members to steer ReportJobFailure.
 * FloorDivide and CeilDivide are also tested directly: they round exact quotients and throw when
 * the result does not fit an int32.
 */
#include "qel/analysis/src/FrameRanges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "qel/analysis/src/Analyzer.h"

namespace qel::analysis {
namespace {

// An analyzer with a given job input and no server behind it.
class InputOnlyAnalyzer final : public Analyzer {
 public:
  // Puts the input in a record whose other fields keep their defaults. Record is static because it
  // runs before the base class is constructed.
  explicit InputOnlyAnalyzer(const JobInputParameters& input) : Analyzer(Record(input)) {}
  explicit InputOnlyAnalyzer(const AnalyzerRecord& record) : Analyzer(record) {}
  bool IsJobValid(const LF_InData*, LF_OutData*) override { return false; }
  qel::client::JobStatus GetJobStatus(const LF_InData*, LF_OutData*, bool) override { return status; }
  void CancelJob(const LF_InData*, LF_OutData*) override {}
  std::string GetJobFailureZString(const LF_InData*, LF_OutData*) override { return failure; }
  boost::shared_ptr<AllFeatures> GetJobResults(const LF_InData*, LF_OutData*, std::uint32_t&,
                                               std::uint32_t&) override {
    return nullptr;
  }
  boost::shared_ptr<AllFeatures> GetJobResults(const LF_InData*, LF_OutData*) override { return nullptr; }

  qel::client::JobStatus status;
  std::string failure;

 private:
  static AnalyzerRecord Record(const JobInputParameters& input) {
    AnalyzerRecord record;
    record.job_input = input;
    return record;
  }
};

// Times are written as {numerator, denominator} in seconds, so {1001, 30000} is one NTSC frame and
// {10} is ten whole seconds.
JobInputParameters Input(RationalTime start, RationalTime duration, RationalTime step, std::int32_t field_type) {
  JobInputParameters input;
  input.StartTime = start;
  input.Duration = duration;
  input.StepTime = step;
  input.FieldType = field_type;
  return input;
}

TEST(FrameRanges, NtscStartAndEnd) {
  const InputOnlyAnalyzer first(Input({1001, 30000}, {1}, {1001, 30000}, 0));
  EXPECT_EQ(first.GetFirstFrame(), 1);
  const InputOnlyAnalyzer ten_seconds(Input(0, {10}, {1001, 30000}, 0));
  EXPECT_EQ(ten_seconds.GetFirstFrame(), 0);
  // The end is exclusive and rounds up, so a last frame that is only partly covered still counts.
  EXPECT_EQ(ten_seconds.GetEndFrame(), 300);  // ceil(299.7)
}

TEST(FrameRanges, FieldsHaveTwoSamplesPerFrame) {
  const JobInputParameters fields = Input({2, 25}, {1}, {1, 25}, 2);
  // Field types 1 and 2 both halve the step, here from 1/25 to 1/50; type 0 leaves it whole.
  EXPECT_EQ(GetSampleDuration(fields), RationalTime(1, 50));
  EXPECT_EQ(GetSampleDuration(Input(0, 1, {1001, 30000}, 1)), RationalTime(1001, 60000));
  EXPECT_EQ(GetSampleDuration(Input(0, 1, {1, 25}, 0)), RationalTime(1, 25));
  const InputOnlyAnalyzer analyzer(fields);
  EXPECT_EQ(analyzer.GetFirstFrame(), 2);
  // The start, 2/25, is frame 2 and, in steps of 1/50, sample 4. The end is 2/25 + 1 = 27/25,
  // which gives frame 27 and sample 54.
  EXPECT_EQ(analyzer.GetFirstSampleIndex(), 4);
  EXPECT_EQ(analyzer.GetEndFrame(), 27);
  EXPECT_EQ(analyzer.GetEndSampleIndex(), 54);
}

TEST(FrameRanges, RoundingOfNonWholeQuotients) {
  // Plain integer division would cut -1/3 to 0, which is right for the ceiling but not for the
  // floor.
  EXPECT_EQ(FloorDivide({-1, 3}, 1), -1);
  EXPECT_EQ(CeilDivide({-1, 3}, 1), 0);
  EXPECT_EQ(FloorDivide({7, 2}, 1), 3);
  EXPECT_EQ(CeilDivide({7, 2}, 1), 4);
}

TEST(FrameRanges, ZeroStepIsABadRational) {
  // Construction does no division, so a zero step only surfaces once an index is asked for.
  const InputOnlyAnalyzer defaults(JobInputParameters{});
  try {
    (void)defaults.GetFirstFrame();
    FAIL() << "no exception";
  } catch (const boost::bad_rational& error) {
    EXPECT_STREQ(error.what(), "bad rational: zero denominator");
  }
  EXPECT_THROW((void)defaults.GetEndSampleIndex(), boost::bad_rational);
}

TEST(FrameRanges, NumbersOutsideInt32Overflow) {
  const RationalTime tiny_step(1, 1000000);
  EXPECT_THROW(FloorDivide({1000000, 1}, tiny_step), std::overflow_error);  // 10^12, whole
  // -3000000 divided by 1/1000 is -3 * 10^9, below the int32 minimum of about -2.1 * 10^9.
  EXPECT_THROW(CeilDivide({-3000000, 1}, {1, 1000}), std::overflow_error);
  EXPECT_THROW(CeilDivide({std::int64_t{1} << 40, 3}, 1), std::overflow_error);  // not whole
  // Both int32 limits are themselves valid results; only numbers beyond them throw.
  EXPECT_EQ(FloorDivide(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(FloorDivide(std::numeric_limits<std::int32_t>::min(), 1), std::numeric_limits<std::int32_t>::min());
}

TEST(Analyzer, ReportJobFailureCopiesTheTextLiterallyAndCutsIt) {
  InputOnlyAnalyzer analyzer(JobInputParameters{});
  LF_OutData out{};
  std::strcpy(out.return_msg, "before");

  // State 1 does not count as a failure, so the waiting text is ignored and the message stays as
  // it was.
  analyzer.status.jobState = 1;
  analyzer.failure = "ignored";
  EXPECT_FALSE(analyzer.ReportJobFailure(nullptr, &out));
  EXPECT_STREQ(out.return_msg, "before");

  // State 3 is a failure and returns true even with no text, but an empty text neither overwrites
  // the message nor sets the 0x100 flag.
  analyzer.status.jobState = 3;
  analyzer.failure = "";
  EXPECT_TRUE(analyzer.ReportJobFailure(nullptr, &out));
  EXPECT_STREQ(out.return_msg, "before");
  EXPECT_EQ(out.out_flags & 0x100, 0);

  // The text contains printf conversions. Used as a format string it would consume arguments that
  // do not exist, so it must arrive character for character.
  analyzer.failure = "disk full at 100%s %d";
  EXPECT_TRUE(analyzer.ReportJobFailure(nullptr, &out));
  EXPECT_STREQ(out.return_msg, "disk full at 100%s %d");
  EXPECT_EQ(out.out_flags & 0x100, 0x100);

  // 254 ASCII bytes then a two-byte letter would end at byte 256: it is dropped whole.
  analyzer.failure = std::string(254, 'a') + "\xC3\xA9" + "tail";
  EXPECT_TRUE(analyzer.ReportJobFailure(nullptr, &out));
  EXPECT_EQ(std::string(out.return_msg), std::string(254, 'a'));
  // 253 letters and the two-byte letter make 255 bytes, the most that is kept, so the letter
  // survives and only the tail is cut.
  analyzer.failure = std::string(253, 'a') + "\xC3\xA9" + "tail";
  EXPECT_TRUE(analyzer.ReportJobFailure(nullptr, &out));
  EXPECT_EQ(std::string(out.return_msg), std::string(253, 'a') + "\xC3\xA9");
}

TEST(Analyzer, RebuiltFromARecordKeepsEveryFieldAsItStands) {
  AnalyzerRecord record;
  record.job_identifier.Data1 = 77;
  record.job_input.FieldType = 1;
  record.job_input.ProjectPath = u"/tmp/x";
  record.selector.max_count = 9;
  record.tracker.max_iterations = 3;
  record.tracker_identifier.Data1 = 5;  // not recomputed
  record.job_stage = kJobFinished;
  // Goes through the constructor that takes a whole record, so GetRecord should give back what
  // went in, including an identifier that does not match the tracker settings.
  InputOnlyAnalyzer analyzer(record);
  const AnalyzerRecord back = analyzer.GetRecord();
  EXPECT_EQ(back.job_identifier, record.job_identifier);
  EXPECT_EQ(back.job_input.ProjectPath, u"/tmp/x");
  EXPECT_EQ(back.job_input.FieldType, 1);
  EXPECT_EQ(back.selector.max_count, 9u);
  EXPECT_EQ(back.tracker.max_iterations, 3u);
  EXPECT_EQ(back.tracker_identifier, record.tracker_identifier);
  EXPECT_EQ(back.job_stage, kJobFinished);
  // End takes a finished job back to kJobCreated, and Start then moves the same analyzer to
  // kJobStarted.
  analyzer.End(nullptr, nullptr);
  EXPECT_EQ(analyzer.GetJobStage(), kJobCreated);
  analyzer.Start(nullptr, nullptr);
  EXPECT_EQ(analyzer.GetJobStage(), kJobStarted);
}

}  // namespace
}  // namespace qel::analysis
