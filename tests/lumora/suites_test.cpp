// Every suite the plug-in uses is handed out by its exact name and version
// and nothing else.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "lumora/suites/AnalysisSuites.h"
#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "lumora/suites/PennixSuites.h"

namespace lumora::testing {
namespace {

// One row of the table below: the pair that AcquireSuite and ReleaseSuite match on.
struct SuiteId {
  const char* name;
  int32_t version;
};

// Each row runs through both parameterised tests, so adding a suite here is enough to cover it. A
// suite that is served in several versions needs one row for each of them.
const SuiteId kSuites[] = {
    {LF_WORLDSUITE2_NAME, 2},
    {LF_QXPRIVATEEFFECTSUITE5_NAME, 5},
    {LF_QXPRIVATEEFFECTSUITE3_NAME, 3},
    {LF_PARAMUTILSSUITE3_NAME, 3},
    {LF_QXADVAPPSUITE1_NAME, 1},
    {LF_QXADVTIMESUITE3_NAME, 3},
    {LF_QXAPPSUITE6_NAME, 6},
    {LF_EFFECTCUSTOMUISUITE1_NAME, 1},
    {QX_PRIVATEEFFECTUISUITE1_NAME, 1},
    {QX_PLUGINHELPERSUITE1_NAME, 1},
    {QX_PRIVATEUTILITYSUITE1_NAME, 1},
    {QX_TESKSUITE1_NAME, 1},
    {ANALYSISHOSTSUITE2_NAME, 2},
    {ANALYSISSERVERHOSTSUITE1_NAME, 1},
    {VISTRELHOSTSUITE1_NAME, 1},
    {QXGP_LFINTERFACESUITE1_NAME, 1},
    {QXGP_LAYERSUITE8_NAME, 8},
    {QXGP_LAYERSUITE13_NAME, 13},
    {QXGP_ITEMSUITE13_NAME, 13},
    {QXGP_ITEMSUITE11_NAME, 11},
    {QXGP_FOOTAGESUITE11_NAME, 11},
    {QXGP_MEMORYSUITE1_NAME, 1},
    {QXGP_CAMERASUITE2_NAME, 2},
    {QXGP_LIGHTSUITE2_NAME, 2},
    {QXGP_STREAMSUITE9_NAME, 9},
    {QXGP_COMPSUITE18_NAME, 18},
    {QXGP_COMPSUITE19_NAME, 19},
    {QXGP_UTILITYSUITE11_NAME, 11},
    {QXGP_KEYFRAMESUITE4_NAME, 4},
    {QXGP_TEXTDOCUMENTSUITE1_NAME, 1},
    {PENNIX_DRAWSUITE1_NAME, 1},
    {PENNIX_SUPPLIERSUITE1_NAME, 1},
    {PENNIX_SURFACESUITE2_NAME, 2},
    {PENNIX_PATHSUITE1_NAME, 1},
};

class SuiteTest : public HostTest, public ::testing::WithParamInterface<SuiteId> {};

// Holding the suite must count as exactly one outstanding item, and releasing it with the same
// name and version must bring the count back to none.
TEST_P(SuiteTest, AcquiredAndReleasedByExactNameAndVersion) {
  const SuiteId id = GetParam();
  const void* suite = nullptr;
  ASSERT_EQ(host_.BasicSuite()->AcquireSuite(id.name, id.version, &suite), LF_Err_NONE);
  EXPECT_NE(suite, nullptr);
  EXPECT_EQ(Outstanding().size(), 1u);
  EXPECT_EQ(host_.BasicSuite()->ReleaseSuite(id.name, id.version), LF_Err_NONE);
  EXPECT_TRUE(Outstanding().empty());
}

TEST_P(SuiteTest, OtherVersionsAndNamesAreRefused) {
  const SuiteId id = GetParam();
  // Tries the version below, the version above and 0. A row with version 13 tries 12, 14 and 0.
  for (const int32_t version : {id.version - 1, id.version + 1, 0}) {
    if (version == id.version) continue;
    // Two versions of a suite are two tables; a neighbour may exist.
    const bool neighbour_exists = host_.FindSuite(id.name, version) != nullptr;
    // The dummy value shows that a refused acquire clears the pointer and doesn't leave the caller
    // with a stale one.
    const void* suite = reinterpret_cast<const void*>(1);
    const LF_Err e = host_.BasicSuite()->AcquireSuite(id.name, version, &suite);
    if (neighbour_exists) {
      EXPECT_EQ(e, LF_Err_NONE);
      // A neighbour that was handed out has to be released here, or the check that nothing is
      // outstanding at the end would fail.
      host_.BasicSuite()->ReleaseSuite(id.name, version);
    } else {
      EXPECT_NE(e, LF_Err_NONE) << id.name << " " << version;
      EXPECT_EQ(suite, nullptr);
    }
  }
  std::string lower = id.name;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const void* suite = nullptr;
  EXPECT_NE(host_.BasicSuite()->AcquireSuite(lower.c_str(), id.version, &suite), LF_Err_NONE);
  // One trailing space is enough to be refused, so names are neither trimmed nor matched by
  // prefix.
  EXPECT_NE(host_.BasicSuite()->AcquireSuite((std::string(id.name) + " ").c_str(), id.version, &suite), LF_Err_NONE);
  EXPECT_EQ(suite, nullptr);
  EXPECT_TRUE(Outstanding().empty());
}

// Googletest accepts only letters, digits and underscores in these names, so everything else
// becomes an underscore: LF World Suite with version 2 gives LF_World_Suite_v2. The version suffix
// keeps two versions of one name apart.
INSTANTIATE_TEST_SUITE_P(AllSuites, SuiteTest, ::testing::ValuesIn(kSuites), [](const auto& param_info) {
  std::string name = std::string(param_info.param.name) + "_v" + std::to_string(param_info.param.version);
  for (auto& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The release returns an error and is also recorded in the ledger, so the mistake is noticed even
// if the caller ignores the result.
TEST_F(HostTest, ReleasingASuiteNotHeldIsFlagged) {
  EXPECT_NE(host_.BasicSuite()->ReleaseSuite(LF_WORLDSUITE2_NAME, 2), LF_Err_NONE);
  ASSERT_EQ(host_.GetLedger().Flags().size(), 1u);
}

TEST_F(HostTest, RefusedSuiteIsNotHandedOut) {
  // Refuse takes away a suite that is otherwise served, which lets a test reach the caller's
  // failure path.
  host_.Refuse(LF_WORLDSUITE2_NAME, 2);
  const void* suite = nullptr;
  EXPECT_NE(host_.BasicSuite()->AcquireSuite(LF_WORLDSUITE2_NAME, 2, &suite), LF_Err_NONE);
  EXPECT_EQ(suite, nullptr);
}

// A slot that the host doesn't serve still holds a callable function. It returns an error and logs
// its slot number, so a call to it can be traced.
TEST_F(HostTest, UnservedSlotSaysNotImplemented) {
  const auto* layer = Acquire<QXGP_LayerSuite8>(QXGP_LAYERSUITE8_NAME, 8);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->unused2(), LF_Err_NOT_IMPLEMENTED);
  EXPECT_EQ(host_.Log().Count("not implemented: slot 2"), 1u);
  Release(QXGP_LAYERSUITE8_NAME, 8);
}

}  // namespace
}  // namespace lumora::testing
