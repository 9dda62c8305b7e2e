// Names of the effect and of its layer, and the private effect suite's
// notifications.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/effect/EffectNames.h"
#include "tests/effect/host_fixture.h"

namespace vistrel::testing {
namespace {

// These tests read the names of the layer and the effect through the framework's helpers, from a
// host with one layer and one applied effect, and then check that what was acquired, locked or
// handed out has been given back. A failure is injected at a chosen call of a suite function, so
// that a helper can be stopped midway with one handle already in use. The ledger tells what is
// still held, while the call log tells how often a function or suite was asked for. For a
// conversion that writes no NUL, a small basic suite of free functions stands in for the host's.
class NamesTest : public EffectHostTest {
 protected:
  // Suites are a ledger kind of their own, so both questions must come back empty. This looks at
  // what is held now and says nothing about how often something was taken and returned.
  bool Balanced() {
    const lumora::host::Ledger& ledger = host.GetLedger();
    return ledger.Outstanding(lumora::host::Ledger::PerCommandKinds()).empty() &&
           ledger.Outstanding({lumora::host::LedgerKind::kSuite}).empty();
  }
  lumora::host::Layer& TheLayer() { return *host.Comp().FindLayer(layer_id); }
};

TEST_F(NamesTest, TheLayerNameOrElseTheSourceName) {
  EXPECT_EQ(qel::effect::GetEffectLayerName(&in, &out), u"Shot 1");
  // The empty layer name is what selects the source name here; no call has to fail for it.
  TheLayer().name.clear();
  EXPECT_EQ(qel::effect::GetEffectLayerName(&in, &out), u"shot_01.mov");
  EXPECT_TRUE(Balanced());
  for (const char* suite : {"QXGP Layer Suite 13", "QXGP LF Interface Suite 1"}) {
    EXPECT_EQ(Acquires(suite), Releases(suite)) << suite;
  }
  // The two calls above add up to four acquisitions, which fits one for each of the two handles a
  // call receives.
  EXPECT_EQ(Acquires("QXGP Memory Suite 1"), 4u);
  EXPECT_EQ(Releases("QXGP Memory Suite 1"), 4u);
}

// The names' answer is not checked by the host's contract: a failed answer
// gives no handles, which read as empty and are neither locked nor freed.
TEST_F(NamesTest, AFailedNameAnswerGivesAnEmptyName) {
  // The first call of fn7 from here on answers 3. The helper is expected to carry on with two null
  // handles, not to throw the 3.
  host.Injector().Fail("QXGP Layer Suite 13 fn7", 1, 3);
  EXPECT_EQ(qel::effect::GetEffectLayerName(&in, &out), u"");
  // fn2 locks a handle and fn1 frees it, so zero for both shows that the null handles were left
  // alone.
  EXPECT_EQ(log().Count("QXGP Memory Suite 1 fn2"), 0u);
  EXPECT_EQ(log().Count("QXGP Memory Suite 1 fn1"), 0u);
  EXPECT_TRUE(Balanced());
}

TEST_F(NamesTest, AFailedLockIsThrownAndBothHandlesAreStillFreed) {
  // The second lock answers 21, so the first handle has been locked by then and the helper has to
  // clean up both from the middle of its work.
  host.Injector().Fail("QXGP Memory Suite 1 fn2", 2, 21);
  try {
    qel::effect::GetEffectLayerName(&in, &out);
    FAIL() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, 21);
  }
  // Two frees mean that the handle whose lock failed was freed as well.
  EXPECT_EQ(log().Count("QXGP Memory Suite 1 fn1"), 2u);
  EXPECT_TRUE(Balanced());
  EXPECT_EQ(Acquires("QXGP Layer Suite 13"), Releases("QXGP Layer Suite 13"));
  EXPECT_EQ(Acquires("QXGP Memory Suite 1"), Releases("QXGP Memory Suite 1"));
}

// Memory that holds the layer's name but not its source's gives neither
// name and says so, rather than one handle and a success. In a child held to
// a memory limit, so that the second handle cannot be had.
TEST_F(NamesTest, NamesMemoryCannotHoldAreAnErrorWithNoHandleLeft) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators end the process where memory runs out";
#endif
  // 2^27 units of two bytes make 256 MB, twice the 128 MB of room left below. The string is built
  // before the fork and the limit, so only the handle made from it can be refused.
  TheLayer().source_name.assign(std::size_t{1} << 27, u's');  // a handle of 256 MB
  // The limit holds for a whole process, so it is set in a child and the later tests keep their
  // memory. The child leaves through _exit, which skips exit handlers and does not write the
  // parent's buffered output a second time.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    // The first number in statm is the size of the address space in pages. The limit has to be
    // relative to it, since the space already mapped counts too.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // With 50000 pages of 4096 bytes this is 204800000 + 134217728 = 339017728 bytes. Only the
    // soft limit changes; the hard one keeps the value just read.
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{128} << 20);
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const void* interface = nullptr;
    const void* layers = nullptr;
    QXGP_LayerH layer = nullptr;
    // The suites are called directly, because the error code and both handles must be seen and
    // GetEffectLayerName gives only a string.
    if (in.basic_suite->AcquireSuite(QXGP_LFINTERFACESUITE1_NAME, QXGP_LFINTERFACESUITE1_VERSION, &interface) != 0 ||
        in.basic_suite->AcquireSuite(QXGP_LAYERSUITE13_NAME, QXGP_LAYERSUITE13_VERSION, &layers) != 0 ||
        static_cast<const QXGP_LFInterfaceSuite1*>(interface)->get_effect_layer(in.effect_ref, &layer) != 0) {
      _exit(3);
    }
    QXGP_MemHandle name = nullptr;
    QXGP_MemHandle source = nullptr;
    const LF_Err e = static_cast<const QXGP_LayerSuite13*>(layers)->get_layer_name(0, layer, &name, &source);
    const bool refused = e == LF_Err_OUT_OF_MEMORY && name == nullptr && source == nullptr;
    // Only handles are asked for: the two suites acquired above are still held at this point and
    // would count as outstanding.
    const bool none_left = host.GetLedger().Outstanding({lumora::host::LedgerKind::kHandle}).empty();
    _exit(refused && none_left ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal stops the test here, as WEXITSTATUS has a meaning only after a
  // normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a success or a handle left; 2: no limit could be set; 3: no layer";
}

TEST_F(NamesTest, TheEffectNameInUtf16AndInHostText) {
  effect->display_name = u"Vistrel \u00e9t\u00e9";
  EXPECT_EQ(qel::effect::GetEffectNameV3(&in, &out), u"Vistrel \u00e9t\u00e9");
  const std::string host_text = qel::effect::GetEffectNameForMessage(&in, &out);
  EXPECT_FALSE(host_text.empty());
  EXPECT_LE(host_text.size(), 255u);
  // Only the eight ASCII characters before the first accent are compared, so the test does not
  // depend on how the host's text encodes the rest.
  EXPECT_EQ(host_text.substr(0, 8), "Vistrel ");
  EXPECT_TRUE(Balanced());

  effect->display_name.clear();
  EXPECT_EQ(qel::effect::GetEffectNameForMessage(&in, &out), "");
  EXPECT_EQ(Acquires("LF QX Private Effect Suite 3"), Releases("LF QX Private Effect Suite 3"));
}

TEST_F(NamesTest, ALongEffectNameStaysInsideTheBuffer) {
  // 600 characters cannot fit the 256 bytes the conversion may fill, so the text must come back
  // cut.
  effect->display_name = std::u16string(600, u'n');
  const std::string host_text = qel::effect::GetEffectNameForMessage(&in, &out);
  EXPECT_LE(host_text.size(), 255u);
}

// A host whose conversion fills the whole buffer without a NUL.
const LF_UtilityCallbacks* fake_utils = nullptr;
// Makes a real handle with the host's own callbacks: four bytes hold 'V' and a zero unit. The name
// is thus well formed, and the receiver has to free it, which the test's Balanced check covers.
LF_Err NameWithoutEnd(LF_EffectRef, LF_Handle* name) {
  *name = fake_utils->new_handle(4);
  auto* text = static_cast<char16_t*>(fake_utils->lock_handle(*name));
  text[0] = u'V';
  text[1] = 0;
  fake_utils->unlock_handle(*name);
  return LF_Err_NONE;
}
// Fills exactly `capacity` bytes and answers success, so the caller cannot tell from the result
// that the NUL is missing.
LF_Err FillWithoutNul(const uint16_t*, int32_t capacity, char* destination) {
  std::memset(destination, 'x', static_cast<size_t>(capacity));
  return LF_Err_NONE;
}
// The members not set here stay null, so a helper that called another function of this suite would
// crash.
const LF_QXPrivateEffectSuite3 kOverfillingSuite = [] {
  LF_QXPrivateEffectSuite3 s{};
  s.utf16_to_host_text = &FillWithoutNul;
  s.get_effect_name = &NameWithoutEnd;
  return s;
}();
// Name and version are ignored: whatever suite is asked for, this table is the answer. It
// therefore suits only helpers that need no other suite.
LF_Err AcquireOverfilling(const char*, int32_t, const void** suite) {
  *suite = &kOverfillingSuite;
  return LF_Err_NONE;
}
LF_Err ReleaseAny(const char*, int32_t) { return LF_Err_NONE; }
const LF_BasicSuite kOverfillingBasic{&AcquireOverfilling, &ReleaseAny};

TEST_F(NamesTest, AHostTextWithoutItsNulIsReadOnlyToTheBuffersEnd) {
  // Must be set before the call, because NameWithoutEnd is a plain function and reaches the
  // callbacks only through this pointer.
  fake_utils = in.utils;
  LF_InData overfilling = in;
  overfilling.basic_suite = &kOverfillingBasic;
  // With no NUL to stop at, all 256 bytes are text. A host that ends its text leaves at most 255,
  // as the tests above expect.
  EXPECT_EQ(qel::effect::GetEffectNameForMessage(&overfilling, &out), std::string(256, 'x'));
  EXPECT_TRUE(Balanced());
}

TEST_F(NamesTest, NotificationsCallTheirFunctionAndThrowItsFailure) {
  qel::effect::PrivateEffectSuite_Fn0(&in, &out);
  qel::effect::PrivateEffectSuite_Fn1(&in, &out);
  EXPECT_EQ(log().Count("LF QX Private Effect Suite 5 fn0"), 1u);
  EXPECT_EQ(log().Count("LF QX Private Effect Suite 5 fn1"), 1u);
  // fn1 has already succeeded once above, so the 1 counts calls from this line on, not from the
  // start of the log.
  host.Injector().Fail("LF QX Private Effect Suite 5 fn1", 1, 8);
  EXPECT_THROW(qel::effect::PrivateEffectSuite_Fn1(&in, &out), int32_t);
  EXPECT_EQ(Acquires("LF QX Private Effect Suite 5"), Releases("LF QX Private Effect Suite 5"));
}

}  // namespace
}  // namespace vistrel::testing
