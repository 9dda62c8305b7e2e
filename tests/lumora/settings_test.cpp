// Answers a test chooses: render wait, storage, supplier, Vistrel host
// values, panel tool; temporary projects; the counted connection manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "HostFixture.h"
#include "lumora/host/HostText.h"
#include "lumora/suites/AnalysisSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "teskcore/utility/RefCountedObject.h"

namespace lumora::testing {
namespace {

// The two settings are given opposite values in both rounds, so an answer taken from the wrong
// setting would show.
TEST_F(HostTest, AnalysisHostAnswersFollowTheSettings) {
  const auto* suite = Acquire<AnalysisHostSuite2>(ANALYSISHOSTSUITE2_NAME, 2);
  for (const bool on : {false, true}) {
    host_.GetSettings().render_must_wait = on;
    host_.GetSettings().store_uncompressed = !on;
    // 9 is neither answer, so a call that returns success without writing is caught as well.
    uint8_t wait = 9, uncompressed = 9;
    ASSERT_EQ(suite->render_must_wait(&wait), LF_Err_NONE);
    ASSERT_EQ(suite->store_uncompressed(&uncompressed), LF_Err_NONE);
    EXPECT_EQ(wait, on ? 1 : 0);
    EXPECT_EQ(uncompressed, on ? 0 : 1);
  }
  // Starts as a non-null dummy to prove that the call writes null. With the default supplier
  // setting, having none is a success; asking for the raster supplier with no hook installed is
  // LF_Err_NOT_IMPLEMENTED.
  void* supplier = reinterpret_cast<void*>(1);
  EXPECT_EQ(suite->get_drawing_supplier(&supplier), LF_Err_NONE);
  EXPECT_EQ(supplier, nullptr);
  host_.GetSettings().supplier = host::SupplierMode::kRaster;
  EXPECT_EQ(suite->get_drawing_supplier(&supplier), LF_Err_NOT_IMPLEMENTED);
  EXPECT_EQ(suite->render_must_wait(nullptr), LF_Err_BAD_PARAMETER);
  Release(ANALYSISHOSTSUITE2_NAME, 2);
}

TEST_F(HostTest, VistrelHostAndPanelToolDefaults) {
  const auto* vistrel = Acquire<VistrelHostSuite1>(VISTRELHOSTSUITE1_NAME, 1);
  double divisor = 0.0;
  ASSERT_EQ(vistrel->get_text_scale_divisor(&divisor), LF_Err_NONE);
  EXPECT_EQ(divisor, 1.0);
  // The starting -1 shows that the 0 checked below was written by the call. The context may be
  // null here.
  int32_t ignore = -1;
  LF_Matrix4 m[3] = {};
  ASSERT_EQ(vistrel->get_overlay_ignore(nullptr, &ignore, &m[0], &m[1], &m[2]), LF_Err_NONE);
  EXPECT_EQ(ignore, 0);
  const auto* helper = Acquire<QX_PluginHelperSuite1>(QX_PLUGINHELPERSUITE1_NAME, 1);
  int32_t tool = 0;
  ASSERT_EQ(helper->get_current_tool(&tool), LF_Err_NONE);
  EXPECT_EQ(tool, 1);
  Release(QX_PLUGINHELPERSUITE1_NAME, 1);
  Release(VISTRELHOSTSUITE1_NAME, 1);
}

TEST_F(HostTest, TemporaryProjectsAreFilesUntilDeleted) {
  host_.temp_directory = ::testing::TempDir();
  const auto* suite = Acquire<AnalysisHostSuite2>(ANALYSISHOSTSUITE2_NAME, 2);
  // The unnamed bytes are zero. The project's file name holds these bytes as lower-case hex, which
  // is why the test looks for ab010203 in it.
  const uint8_t source[16] = {0xAB, 1, 2, 3};
  LF_Handle path_handle = nullptr;
  ASSERT_EQ(suite->make_temp_project(source, &path_handle), LF_Err_NONE);
  ASSERT_NE(path_handle, nullptr);
  const auto* path = static_cast<const char16_t*>(host_.Utils()->lock_handle(path_handle));
  // The text is copied while the handle is locked, because the later calls need it after the
  // unlock.
  const std::u16string text(path);
  host_.Utils()->unlock_handle(path_handle);
  const std::string file = host::Utf16ToUtf8(text);
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_NE(file.find("ab010203"), std::string::npos);
  // EndRun only reports what is outstanding. The three things can still be given back afterwards,
  // and the second EndRun below must then be empty.
  EXPECT_EQ(host_.EndRun().size(), 3u);  // the suite, the handle and the project

  ASSERT_EQ(suite->delete_temp_project(reinterpret_cast<const uint16_t*>(text.c_str())), LF_Err_NONE);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The file is already gone, so a repeated delete is an error of its own kind and not a silent
  // success.
  EXPECT_EQ(suite->delete_temp_project(reinterpret_cast<const uint16_t*>(text.c_str())), LF_Err_NOT_FOUND);
  // Deleting the project doesn't free the handle that carried its path; the caller has to dispose
  // of that separately.
  host_.Utils()->dispose_handle(path_handle);
  Release(ANALYSISHOSTSUITE2_NAME, 2);
  EXPECT_TRUE(host_.EndRun().empty());
}

// Counts references without ever deleting itself, so it can live on the test's stack and its count
// can still be read after a release.
class CountedManager : public teskcore::utility::RefCountedInterface {
 public:
  void AddRef() override { ++count; }
  void Release() override { --count; }
  int count = 1;  // the test's own reference
};

// With no factory the call succeeds and hands out null, so callers have to check the pointer as
// well as the error.
TEST_F(HostTest, ConnectionManagerIsNoneUntilAFactoryIsInstalled) {
  const auto* suite = Acquire<AnalysisServerHostSuite1>(ANALYSISSERVERHOSTSUITE1_NAME, 1);
  void* manager = reinterpret_cast<void*>(1);
  ASSERT_EQ(suite->get_connection_manager(1, &manager), LF_Err_NONE);
  EXPECT_EQ(manager, nullptr);

  CountedManager counted;
  bool asked_to_create = false;
  // The factory returns the object without adding a reference. The count of 2 checked below
  // therefore comes from the suite, and the caller owes one Release.
  host_.connection_manager_factory = [&](bool create) -> teskcore::utility::RefCountedInterface* {
    asked_to_create = create;
    return &counted;
  };
  ASSERT_EQ(suite->get_connection_manager(1, &manager), LF_Err_NONE);
  EXPECT_TRUE(asked_to_create);
  // The pointer travels as void*, so both sides must agree on the interface type. Casting to the
  // base first makes the addresses comparable and the cast back for Release valid.
  ASSERT_EQ(manager, static_cast<teskcore::utility::RefCountedInterface*>(&counted));
  EXPECT_EQ(counted.count, 2);  // the caller's reference, taken before handing out
  static_cast<teskcore::utility::RefCountedInterface*>(manager)->Release();
  EXPECT_EQ(counted.count, 1);
  Release(ANALYSISSERVERHOSTSUITE1_NAME, 1);
}

// Each entry has the form key=default text, and get_string returns the part after the equals sign.
// The count of 3 includes the closing entry with the null text, which reads as an empty string at
// index 2.
TEST_F(HostTest, StringTableGivesTheDefaultTextsByIndex) {
  LF_StringTableEntry entries[] = {{"$$$/QX/Vistrel/LStr/0007=Advanced", {0, 0, 0}},
                                   {"$$$/QX/Vistrel/LStr/00012=Method Used: -", {0, 0, 0}},
                                   {nullptr, {-1, -1, 0}}};
  LF_StringTableDescriptor descriptor{{'F', 'X'}, 3, entries};
  // The pointer is used both ways: it goes in as the descriptor and comes back as the handle that
  // get_string and release_string_table take.
  void* table = &descriptor;
  ASSERT_EQ(host_.Callbacks().register_string_table(&table, 4700), LF_Err_NONE);
  ASSERT_NE(table, static_cast<void*>(&descriptor));
  const auto handle = static_cast<LF_StringTableH>(table);
  EXPECT_STREQ(host_.Callbacks().get_string(handle, 0), "Advanced");
  EXPECT_STREQ(host_.Callbacks().get_string(handle, 1), "Method Used: -");
  EXPECT_STREQ(host_.Callbacks().get_string(handle, 2), "");
  EXPECT_EQ(host_.Callbacks().release_string_table(handle), LF_Err_NONE);
  // The handle is used up by the first release, so a second one must be refused.
  EXPECT_NE(host_.Callbacks().release_string_table(handle), LF_Err_NONE);
}

}  // namespace
}  // namespace lumora::testing

namespace lumora::testing {
namespace {

// The addresses of five local ints serve as opaque tokens. Nothing dereferences them in this test;
// a distinct address for each hook shows that no suite returns another hook's object.
TEST_F(HostTest, InterfaceHooksReachThePlugIn) {
  int supplier = 0, reference = 0, panel = 0, mouse = 0, node = 0;
  // Starts at a different mode from the one set below, so the check proves that the hook was
  // called with the current setting.
  host::SupplierMode asked = host::SupplierMode::kNone;
  host_.hooks.drawing_supplier = [&](host::SupplierMode mode) -> void* {
    asked = mode;
    return &supplier;
  };
  host_.hooks.drawing_reference = [&](LF_ContextH) -> void* { return &reference; };
  host_.hooks.event_objects = [&](void** p, void** m) {
    *p = &panel;
    *m = &mouse;
  };
  host_.hooks.ui_node = [&]() -> void* { return &node; };
  host_.GetSettings().supplier = host::SupplierMode::kRecording;

  const auto* analysis = Acquire<AnalysisHostSuite2>(ANALYSISHOSTSUITE2_NAME, 2);
  void* out = nullptr;
  ASSERT_EQ(analysis->get_drawing_supplier(&out), LF_Err_NONE);
  EXPECT_EQ(out, &supplier);
  EXPECT_EQ(asked, host::SupplierMode::kRecording);
  const auto* custom = Acquire<LF_EffectCustomUISuite1>(LF_EFFECTCUSTOMUISUITE1_NAME, 1);
  ASSERT_EQ(custom->get_drawing_reference(nullptr, &out), LF_Err_NONE);
  EXPECT_EQ(out, &reference);
  const auto* ui = Acquire<QX_PrivateEffectUISuite1>(QX_PRIVATEEFFECTUISUITE1_NAME, 1);
  void* p = nullptr;
  void* m = nullptr;
  ASSERT_EQ(ui->get_event_objects(&p, &m), LF_Err_NONE);
  EXPECT_EQ(p, &panel);
  EXPECT_EQ(m, &mouse);
  const auto* tesk = Acquire<QX_TESKSuite1>(QX_TESKSUITE1_NAME, 1);
  ASSERT_EQ(tesk->get_ui_node(&out), LF_Err_NONE);
  EXPECT_EQ(out, &node);
  // The same hook serves a second suite, so both routes must hand out the same supplier.
  ASSERT_EQ(tesk->get_drawing_supplier(&out), LF_Err_NONE);
  EXPECT_EQ(out, &supplier);
  // Gives the four suites back in the reverse order of their acquisition.
  for (const auto& [name, version] : {std::pair{QX_TESKSUITE1_NAME, 1}, std::pair{QX_PRIVATEEFFECTUISUITE1_NAME, 1},
                                      std::pair{LF_EFFECTCUSTOMUISUITE1_NAME, 1}, std::pair{ANALYSISHOSTSUITE2_NAME, 2}})
    Release(name, version);
}

// The two missing hooks behave differently: a missing drawing reference is an error, while missing
// event objects are a success with null pointers. In both cases the outputs are overwritten, which
// the dummy value 1 makes visible.
TEST_F(HostTest, WithoutHooksThereIsNoDrawingReferenceAndNoEventObjects) {
  const auto* custom = Acquire<LF_EffectCustomUISuite1>(LF_EFFECTCUSTOMUISUITE1_NAME, 1);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_NE(custom->get_drawing_reference(nullptr, &out), LF_Err_NONE);
  EXPECT_EQ(out, nullptr);
  const auto* ui = Acquire<QX_PrivateEffectUISuite1>(QX_PRIVATEEFFECTUISUITE1_NAME, 1);
  void* p = reinterpret_cast<void*>(1);
  void* m = reinterpret_cast<void*>(1);
  ASSERT_EQ(ui->get_event_objects(&p, &m), LF_Err_NONE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(m, nullptr);
  Release(QX_PRIVATEEFFECTUISUITE1_NAME, 1);
  Release(LF_EFFECTCUSTOMUISUITE1_NAME, 1);
}

}  // namespace
}  // namespace lumora::testing
