/*
 * Covers the small supporting parts: the memory layout of M_FloatShortRect, the values of the
 * error codes, the translation of exceptions into codes with a reported message, and the count of
 * live heap objects. The hook and the object count are shared by the whole process, so one test
 * restores the hook and the other measures from a baseline.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "kibo/KiboErrors.h"
#include "kibo/Kibo_MemTrackedObject.h"
#include "kibo/M_Rect.h"

// Code may treat the rectangle as four consecutive floats, so neither padding nor a further member
// may be added.
static_assert(std::is_standard_layout_v<M_FloatShortRect> && sizeof(M_FloatShortRect) == 4 * sizeof(float));

namespace {

// None of the library's codes may be read as one of the effect's own.
TEST(KiboCodes, AvoidTheEffectCodes) {
  // 0 is read as success, and exceptions become 1 or 4; a library code with such a value would be
  // mistaken for one of those.
  for (const int code : {kKibo_SingularMatrix, kKibo_DegenerateInput, kKibo_BadArgument,
                         kKibo_LapackFailure})
    for (const int reserved : {0, 1, 4, 13, 514, 515}) EXPECT_NE(code, reserved);
}

// remember is a plain function with no state of its own, so it hands the text to the test through
// this global.
std::string reported;
void remember(const char* message) { reported = message; }

TEST(TranslateAndReportException, OutOfMemoryIs4AndEverythingElse1) {
  const Kibo_ReportHook previous = Kibo_SetReportHook(&remember);
  struct Case {
    // An exception_ptr keeps the thrown type, so the rethrow below delivers the real one;
    // bad_array_new_length must give 4 because it derives from bad_alloc.
    std::exception_ptr error;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), 4, std::bad_alloc().what()},
      {std::make_exception_ptr(std::bad_array_new_length()), 4, std::bad_array_new_length().what()},
      {std::make_exception_ptr(std::runtime_error("dspev: plane_fitting_ls()")), 1,
       "dspev: plane_fitting_ls()"},
      {std::make_exception_ptr(std::out_of_range("index")), 1, "index"},
  };
  for (const auto& c : cases) {
    // Otherwise a message left from the previous case could hide a missing report.
    reported.clear();
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(Kibo_TranslateAndReportException(e), c.code) << c.text;
    }
    EXPECT_EQ(reported, c.text);
  }
  Kibo_SetReportHook(previous);
}

struct Shape : Kibo_MemTrackedObject {
  double payload[8] = {};
};

TEST(MemTrackedObject, CountsLiveHeapObjects) {
  // Other objects may already be alive, so the checks are relative to this count.
  const std::size_t before = Kibo_MemTrackedObject::LiveObjectCount();
  auto* first = new Shape;
  std::unique_ptr<Shape> second(new Shape);
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), before + 2);
  delete first;
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), before + 1);
  second.reset();
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), before);
  { const Shape on_stack; }
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), before);
}

}  // namespace
