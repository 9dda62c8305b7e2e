// The composition suites: nested undo groups, keyframe batches and the two
// versions of the layer time maps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>

#include "lumora/LF_Constants.h"
#include "lumora/host/Host.h"
#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::testing {
namespace {

// Calls the host's suites as a plug-in would, by name and version, then compares the answers with
// the host's own composition records. Tests put layers and items straight into host_.Comp() or
// create them through a suite, and a layer handle is just the layer's id cast to a pointer, so ids
// and handles convert both ways. The fixture remembers each suite it acquires and gives it back in
// TearDown, where the host's closing reports must be empty. Stream references, stream values and
// keyframe batches are therefore closed inside the test that opened them.
QXGP_LayerH Handle(int32_t id) { return reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(id)); }

// GoogleTest builds a new fixture for each test, so no layer, undo record or setting carries over
// from one test to the next.
class CompositionTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failed
  // acquire the test carries on with what it got. The caller must name the Suite type that fits
  // the name and version, as the cast checks nothing.
  template <typename Suite>
  const Suite* Acquire(const char* name, int32_t version) {
    const void* suite = nullptr;
    EXPECT_EQ(host_.BasicSuite()->AcquireSuite(name, version, &suite), LF_Err_NONE);
    acquired_.emplace_back(name, version);
    return static_cast<const Suite*>(suite);
  }
  // Suites go back first, so that whatever the two closing calls report is not a suite the fixture
  // itself still holds.
  void TearDown() override {
    for (const auto& [name, version] : acquired_) host_.BasicSuite()->ReleaseSuite(name, version);
    EXPECT_TRUE(host_.EndCommand().empty());
    EXPECT_TRUE(host_.EndRun().empty());
  }
  QXGP_CompH Comp() { return reinterpret_cast<QXGP_CompH>(static_cast<intptr_t>(host_.Comp().id)); }

  // Writes a three-component value through the stream suite.
  void WriteStream(const QXGP_StreamSuite9* streams, QXGP_LayerH layer, int32_t number, double x, double y, double z) {
    // A failed ASSERT leaves only this helper, not the test that called it. The fourth component
    // stays zero from the initialiser.
    QXGP_StreamRefH ref = nullptr;
    ASSERT_EQ(streams->get_new_layer_stream(0, layer, number, &ref), LF_Err_NONE);
    QXGP_StreamValue value{};
    value.stream = ref;
    value.val.v[0] = x;
    value.val.v[1] = y;
    value.val.v[2] = z;
    ASSERT_EQ(streams->set_stream_value(0, ref, &value), LF_Err_NONE);
    ASSERT_EQ(streams->dispose_stream(ref), LF_Err_NONE);
  }

  host::Host host_;
  // Names are kept as bare pointers, so they have to be constants that outlive the test. There is
  // one entry per acquire, so a suite acquired twice is released twice.
  std::vector<std::pair<const char*, int32_t>> acquired_;
};

TEST_F(CompositionTest, UndoRevertsTheOutermostOfNestedGroups) {
  host::Layer effect_layer;
  // The value that the undo at the end has to bring back. It is set directly on the record, before
  // any group opens, so it is not part of the undo history.
  effect_layer.streams[1].value = {5, 6, 7, 0};
  const int32_t effect_id = host_.Comp().AddLayer(effect_layer).id;
  const auto* utility = Acquire<QXGP_UtilitySuite11>(QXGP_UTILITYSUITE11_NAME, 11);
  const auto* comp = Acquire<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19);
  const auto* cameras = Acquire<QXGP_CompSuite18>(QXGP_COMPSUITE18_NAME, 18);
  const auto* streams = Acquire<QXGP_StreamSuite9>(QXGP_STREAMSUITE9_NAME, 9);

  ASSERT_EQ(utility->start_undo_group("Create Vistrel Point"), LF_Err_NONE);
  // The inner group covers the camera alone. The solid and the stream write come after it closes
  // but inside the outer group, so they show whether closing the inner one ended the record too
  // early.
  ASSERT_EQ(utility->start_undo_group("Create Vistrel Scene"), LF_Err_NONE);
  QXGP_LayerH camera = nullptr;
  ASSERT_EQ(cameras->create_camera_in_comp(reinterpret_cast<const uint16_t*>(u"Vistrel Camera"), {0, 0}, Comp(), &camera),
            LF_Err_NONE);
  ASSERT_EQ(utility->end_undo_group(), LF_Err_NONE);
  const QXGP_ColorVal white{1, 1, 1, 1};
  QXGP_LayerH solid = nullptr;
  ASSERT_EQ(comp->create_solid_in_comp(reinterpret_cast<const uint16_t*>(u"Track Solid 1"), 20, 20, &white, Comp(),
                                       nullptr, &solid),
            LF_Err_NONE);
  WriteStream(streams, Handle(effect_id), 1, 1, 2, 3);
  ASSERT_EQ(utility->end_undo_group(), LF_Err_NONE);
  // The effect layer, the camera and the solid.
  ASSERT_EQ(host_.Comp().layers.size(), 3u);
  // The inner group leaves no entry of its own: one step, under the outer name.
  EXPECT_EQ(host_.Journal().History(), std::vector<std::string>{"Create Vistrel Point"});

  // This single step must take back two new layers and one changed value.
  ASSERT_TRUE(host_.Undo());
  ASSERT_EQ(host_.Comp().layers.size(), 1u);
  EXPECT_EQ(host_.Comp().layers[0].id, effect_id);
  EXPECT_EQ(host_.Comp().layers[0].streams[1].value, (std::array<double, 4>{5, 6, 7, 0}));
  // Nothing is left to undo: the effect layer was added outside the groups and stays.
  EXPECT_FALSE(host_.Undo());
}

TEST_F(CompositionTest, AnEndWithoutABeginIsAnError) {
  const auto* utility = Acquire<QXGP_UtilitySuite11>(QXGP_UTILITYSUITE11_NAME, 11);
  EXPECT_EQ(utility->end_undo_group(), LF_Err_UNBALANCED);
  // The mistake is also noted as one flag in the ledger. TearDown still expects empty reports, so
  // this flag is not among what they list.
  EXPECT_EQ(host_.GetLedger().Flags().size(), 1u);
}

TEST_F(CompositionTest, OnlyCommittedKeyframeBatchesLeaveKeys) {
  host::Layer camera_layer;
  camera_layer.object_type = QXGP_ObjectType_CAMERA;
  camera_layer.time_offset = host::Rational(2, 25);  // layer time = comp time - 2 frames
  const int32_t id = host_.Comp().AddLayer(camera_layer).id;
  const auto* streams = Acquire<QXGP_StreamSuite9>(QXGP_STREAMSUITE9_NAME, 9);
  const auto* keys = Acquire<QXGP_KeyframeSuite4>(QXGP_KEYFRAMESUITE4_NAME, 4);

  QXGP_StreamRefH refs[3] = {};
  QXGP_AddKeyframesInfoH batches[3] = {};
  const int32_t numbers[3] = {1, 10, 11};  // position, orientation, zoom
  // Three batches are open at the same time on different streams, so keys of one must not end up
  // in another.
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(streams->get_new_layer_stream(0, Handle(id), numbers[s], &refs[s]), LF_Err_NONE);
    ASSERT_EQ(keys->start_add_keyframes(refs[s], &batches[s]), LF_Err_NONE);
  }
  for (int frame = 0; frame < 3; ++frame) {
    for (int s = 0; s < 3; ++s) {
      const LF_Time t{frame, 25};  // layer time
      int32_t index = -1;
      ASSERT_EQ(keys->add_keyframe(batches[s], 0, &t, &index), LF_Err_NONE);
      // Keys are added in time order here, so the index within the batch equals the frame.
      EXPECT_EQ(index, frame);
      QXGP_StreamValue value{};
      // The values tell stream and frame apart: orientation at frame 2 gets x = 100 * 1 + 2 = 102
      // and y = -2.
      value.val.v[0] = 100.0 * s + frame;
      value.val.v[1] = -frame;
      ASSERT_EQ(keys->set_add_keyframe(batches[s], index, &value), LF_Err_NONE);
    }
  }
  // The zoom never changed its value: its batch is discarded.
  ASSERT_EQ(keys->end_add_keyframes(0, batches[2]), LF_Err_NONE);
  // The first argument decides: 1 commits the batch, 0 above drops it. The batches close in the
  // reverse of the order they were opened.
  ASSERT_EQ(keys->end_add_keyframes(1, batches[1]), LF_Err_NONE);
  ASSERT_EQ(keys->end_add_keyframes(1, batches[0]), LF_Err_NONE);
  for (auto* r : refs) ASSERT_EQ(streams->dispose_stream(r), LF_Err_NONE);

  const host::Layer& l = *host_.Comp().FindLayer(id);
  EXPECT_TRUE(l.streams.at(11).keys.empty());
  // These are places in numbers, not stream numbers: 0 is stream 1, position, and 1 is stream 10,
  // orientation.
  for (const int32_t s : {0, 1}) {
    const auto& stream_keys = l.streams.at(numbers[s]).keys;
    ASSERT_EQ(stream_keys.size(), 3u);
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(stream_keys[frame].time, host::Rational(frame, 25));
      EXPECT_EQ(stream_keys[frame].value[0], 100.0 * s + frame);
      EXPECT_EQ(stream_keys[frame].value[1], -frame);
    }
  }
  // Reading between keys interpolates in layer time; comp time 3/25 is layer 1/25.
  QXGP_StreamRefH position = nullptr;
  ASSERT_EQ(streams->get_new_layer_stream(0, Handle(id), 1, &position), LF_Err_NONE);
  QXGP_StreamValue value{};
  const LF_Time comp_time{3, 25};
  // The 1 asks for composition time, so the layer's offset comes off: 3/25 - 2/25 = 1/25. The
  // position key there was written with x = 100 * 0 + 1 = 1.
  ASSERT_EQ(streams->get_new_stream_value(0, position, 1, &comp_time, 0, &value), LF_Err_NONE);
  EXPECT_DOUBLE_EQ(value.val.v[0], 1.0);
  ASSERT_EQ(streams->dispose_stream_value(&value), LF_Err_NONE);
  ASSERT_EQ(streams->dispose_stream(position), LF_Err_NONE);
}

// A batch merges into keys the stream already has: in time order whatever
// order it was made in, its key replacing one at the same time, and of its
// own keys at one time the last made.
TEST_F(CompositionTest, ABatchMergesIntoExistingKeysByTime) {
  host::Layer layer;
  // Keys already present at frames 0, 2 and 4, each with its frame number as x, so a surviving old
  // key is easy to tell from a new one.
  for (const int frame : {0, 2, 4}) layer.streams[1].keys.push_back({host::Rational(frame, 25), {1.0 * frame}, {}});
  const int32_t id = host_.Comp().AddLayer(layer).id;
  const auto* streams = Acquire<QXGP_StreamSuite9>(QXGP_STREAMSUITE9_NAME, 9);
  const auto* keys = Acquire<QXGP_KeyframeSuite4>(QXGP_KEYFRAMESUITE4_NAME, 4);
  QXGP_StreamRefH ref = nullptr;
  ASSERT_EQ(streams->get_new_layer_stream(0, Handle(id), 1, &ref), LF_Err_NONE);
  QXGP_AddKeyframesInfoH batch = nullptr;
  ASSERT_EQ(keys->start_add_keyframes(ref, &batch), LF_Err_NONE);
  // Frames out of order on purpose. Frame 2 meets an existing key, and frame 3 is added twice,
  // first as 30 and then as 31.
  const std::pair<int, double> added[] = {{3, 30}, {1, 10}, {2, 20}, {5, 50}, {3, 31}};
  for (const auto& [frame, x] : added) {
    const LF_Time t{frame, 25};
    // Unlike the test above, the index is not compared with anything, since the keys don't arrive
    // in time order; it only links the value to the key just added.
    int32_t index = -1;
    ASSERT_EQ(keys->add_keyframe(batch, 0, &t, &index), LF_Err_NONE);
    QXGP_StreamValue value{};
    value.val.v[0] = x;
    ASSERT_EQ(keys->set_add_keyframe(batch, index, &value), LF_Err_NONE);
  }
  ASSERT_EQ(keys->end_add_keyframes(1, batch), LF_Err_NONE);

  const auto& merged = host_.Comp().FindLayer(id)->streams.at(1).keys;
  // By frame: 0 and 4 keep their old values, 1 and 5 are new, 2 is replaced by 20, and 3 holds 31,
  // the later of its two.
  const double expected[] = {0, 10, 20, 31, 4, 50};
  ASSERT_EQ(merged.size(), std::size(expected));
  for (std::size_t k = 0; k < merged.size(); ++k) {
    EXPECT_EQ(merged[k].time, host::Rational(static_cast<int>(k), 25));
    EXPECT_EQ(merged[k].value[0], expected[k]) << "frame " << k;
  }
  // Between keys linear, outside them held.
  for (const auto& [time, x] : {std::pair<LF_Time, double>{{7, 50}, 17.5}, {{-1, 25}, 0.0}, {{10, 25}, 50.0}}) {
    // Frame 3.5 lies midway between 31 and 4, so (31 + 4) / 2 = 17.5. A time before the first key
    // gives its 0, and one after the last gives its 50.
    QXGP_StreamValue value{};
    ASSERT_EQ(streams->get_new_stream_value(0, ref, 0, &time, 0, &value), LF_Err_NONE);
    EXPECT_DOUBLE_EQ(value.val.v[0], x) << time.value << "/" << time.scale;
    ASSERT_EQ(streams->dispose_stream_value(&value), LF_Err_NONE);
  }
  ASSERT_EQ(streams->dispose_stream(ref), LF_Err_NONE);
}

TEST_F(CompositionTest, LayerTimeMapsOfBothVersionsInvertEachOther) {
  host::Layer layer;
  // An offset in thirtieths, while some of the times below have other scales, so a map that worked
  // in whole units of one scale would lose precision.
  layer.time_offset = host::Rational(7, 30);
  const QXGP_LayerH h = Handle(host_.Comp().AddLayer(layer).id);
  const auto* v8 = Acquire<QXGP_LayerSuite8>(QXGP_LAYERSUITE8_NAME, 8);
  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  // Zero, a plain frame time, a time before the layer's start, and one whose scale is not a
  // multiple of 25.
  for (const LF_Time layer_time : {LF_Time{0, 1}, LF_Time{3, 25}, LF_Time{-11, 30}, LF_Time{1001, 24000}}) {
    LF_Time comp{};
    ASSERT_EQ(v8->convert_layer_to_comp_time(h, &layer_time, &comp), LF_Err_NONE);
    LF_Time back = comp;  // v13 converts in place
    ASSERT_EQ(v13->convert_comp_to_layer_time(h, &back, &back), LF_Err_NONE);
    // Compared as rationals because value and scale may differ for equal times. For 3/25 the
    // composition time is 3/25 + 7/30 = 53/150, and taking 7/30 off again gives 3/25.
    EXPECT_EQ(host::FromHostTime(back), host::FromHostTime(layer_time));
    LF_Time back8{};
    ASSERT_EQ(v8->convert_comp_to_layer_time(h, &comp, &back8), LF_Err_NONE);
    EXPECT_EQ(host::FromHostTime(back8), host::FromHostTime(layer_time));
    // Checks the map against the offset itself: two maps with the same wrong offset would still
    // invert each other.
    EXPECT_EQ(host::FromHostTime(comp), host::FromHostTime(layer_time) + host::Rational(7, 30));
  }
}

TEST_F(CompositionTest, InPointAndDurationSetInOneVersionReadInTheOther) {
  host::Layer layer;
  layer.time_offset = host::Rational(1, 5);
  const QXGP_LayerH h = Handle(host_.Comp().AddLayer(layer).id);
  const auto* v8 = Acquire<QXGP_LayerSuite8>(QXGP_LAYERSUITE8_NAME, 8);
  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  const LF_Time start{12, 25}, duration{50, 25};
  // Mode 1 means both times are in composition time, although the layer is offset by 1/5 s.
  ASSERT_EQ(v8->set_layer_in_point_and_duration(h, 1, &start, &duration), LF_Err_NONE);
  LF_Time in{}, length{};
  ASSERT_EQ(v13->get_layer_in_point(h, 1, &in), LF_Err_NONE);
  ASSERT_EQ(v13->get_layer_duration(h, 1, &length), LF_Err_NONE);
  EXPECT_EQ(host::FromHostTime(in), host::Rational(12, 25));
  // 50/25 is 2 seconds. A length, unlike a point in time, is not moved by the offset.
  EXPECT_EQ(host::FromHostTime(length), host::Rational(2));
  // Time mode 0 is the layer's own time: the offset of 1/5 s comes off.
  ASSERT_EQ(v13->get_layer_in_point(h, 0, &in), LF_Err_NONE);
  // 12/25 - 5/25 = 7/25.
  EXPECT_EQ(host::FromHostTime(in), host::Rational(7, 25));
}

TEST_F(CompositionTest, SuiteCallsFromTwoThreadsKeepTheCompositionWhole) {
  const auto* comp = Acquire<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19);
  const auto* v8 = Acquire<QXGP_LayerSuite8>(QXGP_LAYERSUITE8_NAME, 8);
  const QXGP_CompH c = Comp();
  // Runs on both threads at once, so it reports trouble through its result and touches the
  // composition through suite calls only.
  const auto work = [&] {
    const QXGP_ColorVal grey{1, 0.5, 0.5, 0.5};
    for (int i = 0; i < 100; ++i) {
      QXGP_LayerH solid = nullptr;
      if (comp->create_solid_in_comp(reinterpret_cast<const uint16_t*>(u"Solid"), 4, 4, &grey, c, nullptr, &solid)) return false;
      int32_t count = 0, id = 0;
      // The count is only checked to be positive, because the other thread may add a layer between
      // the two calls.
      if (v8->get_comp_num_layers(c, &count) || v8->get_layer_id(solid, &id) || count <= 0 || id <= 0) return false;
    }
    return true;
  };
  auto a = std::async(std::launch::async, work);
  auto b = std::async(std::launch::async, work);
  // Watchdog: a deadlock fails the test instead of hanging it.
  ASSERT_EQ(a.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_EQ(b.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  // Read directly from the record, which is only sound now that both threads have finished.
  std::set<int32_t> ids;
  for (const auto& l : host_.Comp().layers) ids.insert(l.id);
  // Two threads made 100 solids each. A lost layer or an id given out twice would make the set
  // smaller.
  EXPECT_EQ(ids.size(), 200u);
}

TEST_F(CompositionTest, TimeTextIsTheHostsOwnDisplay) {
  const auto* time = Acquire<LF_QXAdvTimeSuite3>(LF_QXADVTIMESUITE3_NAME, 3);
  char text[32] = {};
  // 3 + 25 * 61 = 1528 units at 25 a second: 61 seconds and 3 frames, shown as one minute, one
  // second, frame 3.
  ASSERT_EQ(time->time_to_text(nullptr, nullptr, 3 + 25 * 61, 25, 0, 0, text), LF_Err_NONE);
  EXPECT_STREQ(text, "0:01:01:03");
  // A zero scale has to be refused, not divided by.
  EXPECT_EQ(time->time_to_text(nullptr, nullptr, 1, 0, 0, 0, text), LF_Err_BAD_PARAMETER);
}

TEST_F(CompositionTest, LayerNamesAsBuffersAndAsHandles) {
  host::Layer layer;
  layer.name = u"";
  // Each of these characters takes two bytes in UTF-8, so the name needs 600 bytes and can't fit
  // the buffer below.
  layer.source_name = std::u16string(300, u'\u00e9');
  const QXGP_LayerH h = Handle(host_.Comp().AddLayer(layer).id);
  const auto* v8 = Acquire<QXGP_LayerSuite8>(QXGP_LAYERSUITE8_NAME, 8);
  char name[256], source[256];
  ASSERT_EQ(v8->get_layer_name(h, name, source), LF_Err_NONE);
  // An empty layer name comes back empty; the source name is not put in its place.
  EXPECT_STREQ(name, "");
  // The 256 bytes leave 255 for text beside the terminator. 127 characters take 254, and the odd
  // byte stays unused instead of holding half a character.
  EXPECT_EQ(std::strlen(source), 254u);  // whole two-byte characters only

  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  const auto* memory = Acquire<QXGP_MemorySuite1>(QXGP_MEMORYSUITE1_NAME, 1);
  QXGP_MemHandle name_h = nullptr, source_h = nullptr;
  ASSERT_EQ(v13->get_layer_name(0, h, &name_h, &source_h), LF_Err_NONE);
  void* text = nullptr;
  ASSERT_EQ(memory->lock_mem_handle(source_h, &text), LF_Err_NONE);
  // The string is built up to the first zero unit, so this checks both that all 300 characters are
  // there and that the text in the handle is terminated.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(text)), layer.source_name);
  // Freed while locked, as the plug-in does.
  ASSERT_EQ(memory->free_mem_handle(source_h), LF_Err_NONE);
  ASSERT_EQ(memory->free_mem_handle(name_h), LF_Err_NONE);
  // A second free of the same handle must return an error.
  EXPECT_NE(memory->free_mem_handle(name_h), LF_Err_NONE);
}

TEST_F(CompositionTest, CompositionCameraAndItsTransform) {
  const auto* cameras = Acquire<QXGP_CompSuite18>(QXGP_COMPSUITE18_NAME, 18);
  QXGP_LayerH camera = nullptr;
  ASSERT_EQ(cameras->create_camera_in_comp(reinterpret_cast<const uint16_t*>(u"Camera"), {0, 0}, Comp(), &camera),
            LF_Err_NONE);
  // Writes the camera's record directly. Row 3 of the matrix holds the translation, so this moves
  // the camera to z = -500.
  host_.Comp().FindLayer(static_cast<int32_t>(reinterpret_cast<intptr_t>(camera)))->layer_to_world[3][2] = -500;
  // The camera is looked up through an effect reference, so the composition needs an effect to ask
  // from.
  host::EffectInstance& effect = host_.AddEffect(0);
  const auto* interface_suite = Acquire<QXGP_LFInterfaceSuite1>(QXGP_LFINTERFACESUITE1_NAME, 1);
  QXGP_LayerH found = nullptr;
  const LF_Time t{0, 25};
  ASSERT_EQ(interface_suite->get_comp_camera(host_.RefOf(effect), &t, &found), LF_Err_NONE);
  EXPECT_EQ(found, camera);
  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  LF_Matrix4 m{};
  ASSERT_EQ(v13->get_layer_to_world_xform(camera, &t, &m), LF_Err_NONE);
  EXPECT_EQ(m[3][2], -500);
  // The part of the matrix the test did not touch still has the value 1 on its diagonal.
  EXPECT_EQ(m[0][0], 1);
  const auto* camera_suite = Acquire<QXGP_CameraSuite2>(QXGP_CAMERASUITE2_NAME, 2);
  // Starts at -1 so that a call that succeeded without writing anything would not pass for type 0.
  int32_t type = -1;
  ASSERT_EQ(camera_suite->get_camera_type(camera, &type), LF_Err_NONE);
  EXPECT_EQ(type, 0);
}

TEST_F(CompositionTest, NewLayersStartAtFullScaleAndSolidsAnchorAtTheirCentre) {
  const auto* comp = Acquire<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19);
  const auto* cameras = Acquire<QXGP_CompSuite18>(QXGP_COMPSUITE18_NAME, 18);
  const QXGP_ColorVal white{1, 1, 1, 1};
  QXGP_LayerH solid = nullptr, light = nullptr, text = nullptr, camera = nullptr;
  // The odd height is deliberate: its centre falls on a half pixel, which whole-number division
  // would lose.
  ASSERT_EQ(comp->create_solid_in_comp(reinterpret_cast<const uint16_t*>(u"Solid"), 540, 301, &white, Comp(), nullptr,
                                       &solid),
            LF_Err_NONE);
  ASSERT_EQ(comp->create_light_in_comp(reinterpret_cast<const uint16_t*>(u"Light"), {0, 0}, Comp(), &light), LF_Err_NONE);
  ASSERT_EQ(comp->create_text_layer_in_comp(Comp(), 0, &text), LF_Err_NONE);
  ASSERT_EQ(cameras->create_camera_in_comp(reinterpret_cast<const uint16_t*>(u"Camera"), {0, 0}, Comp(), &camera),
            LF_Err_NONE);
  for (const QXGP_LayerH layer : {solid, light, text, camera}) {
    const host::Layer& l = *host_.Comp().FindLayer(static_cast<int32_t>(reinterpret_cast<intptr_t>(layer)));
    // Scale is in percent, so 100 on three axes is full size. A missing stream would make at()
    // throw instead of passing as zero.
    EXPECT_EQ(l.streams.at(host::kScaleStream).value, (std::array<double, 4>{100, 100, 100, 0})) << l.id;
    // Only the solid may have an anchor entry at all; for the others even one holding zeros would
    // fail.
    EXPECT_EQ(l.streams.count(host::kAnchorStream), layer == solid ? 1u : 0u) << l.id;
  }
  const host::Layer& s = *host_.Comp().FindLayer(static_cast<int32_t>(reinterpret_cast<intptr_t>(solid)));
  // 540 / 2 = 270 and 301 / 2 = 150.5.
  EXPECT_EQ(s.streams.at(host::kAnchorStream).value, (std::array<double, 4>{270, 150.5, 0, 0}));
}

// Layer v13 fn38 with the matrix taken from the streams: anchor, scale,
// orientation and position at the time asked, the keys interpolated.
TEST_F(CompositionTest, TheLayerMatrixCanComeFromTheStreams) {
  host::Layer solid;
  solid.time_offset = host::Rational(1);
  solid.streams[host::kAnchorStream].value = {10, 20, 0, 0};
  solid.streams[host::kScaleStream].value = {50, 200, 100, 0};
  solid.streams[host::kOrientationStream].value = {0, 0, 90, 0};
  solid.streams[host::kPositionStream].keys = {{host::Rational(0), {100, 200, 300, 0}, {}},
                                               {host::Rational(2), {300, 200, 100, 0}, {}}};
  // The streams never produce this value, so the first read below shows plainly which source the
  // matrix came from.
  solid.layer_to_world[3][0] = 7;  // what the record holds
  const QXGP_LayerH solid_h = Handle(host_.Comp().AddLayer(solid).id);
  host::Layer camera;
  camera.object_type = QXGP_ObjectType_CAMERA;
  camera.streams[host::kAnchorStream].value = {10, 20, 30, 0};  // a camera has none
  camera.streams[host::kOrientationStream].value = {90, 0, 0, 0};
  camera.streams[host::kPositionStream].value = {1, 2, 3, 0};
  const QXGP_LayerH camera_h = Handle(host_.Comp().AddLayer(camera).id);
  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  const LF_Time t{2, 1};  // layer time 1: halfway between the position keys

  LF_Matrix4 m{};
  ASSERT_EQ(v13->get_layer_to_world_xform(solid_h, &t, &m), LF_Err_NONE);
  EXPECT_EQ(m[3][0], 7);  // off: the record's own matrix
  // The setting is read at the time of the call, so the same handle and time now give the other
  // matrix.
  host_.GetSettings().layer_transform_from_streams = true;
  ASSERT_EQ(v13->get_layer_to_world_xform(solid_h, &t, &m), LF_Err_NONE);
  // Takes a point to world space as a row vector: each row of m is where one local axis goes, and
  // row 3 is added as the translation.
  const auto world = [&m](double x, double y, double z) {
    std::array<double, 3> w{};
    for (int c = 0; c < 3; ++c) w[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c];
    return w;
  };
  // The anchor sits at the position; local x (scaled by 0.5) turns to world
  // y, local y (scaled by 2) to world -x.
  const auto expect_near = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-12) << c;
  };
  // The position keys are at 0 and 2 s, so at 1 s they give (200, 200, 200), and the anchor point
  // must land there exactly.
  expect_near(world(10, 20, 0), {200, 200, 200});
  // Two units along local x shrink to one at 50 percent and turn into +1 in world y.
  expect_near(world(12, 20, 0), {200, 201, 200});
  // One unit along local y grows to two at 200 percent and turns into -2 in world x.
  expect_near(world(10, 21, 0), {198, 200, 200});
  expect_near(world(10, 20, 1), {200, 200, 201});

  ASSERT_EQ(v13->get_layer_to_world_xform(camera_h, &t, &m), LF_Err_NONE);
  // The origin lands on the position itself. Had the anchor of (10, 20, 30) been applied, it would
  // land somewhere else.
  expect_near(world(0, 0, 0), {1, 2, 3});
  expect_near(world(0, 1, 0), {1, 2, 4});  // a quarter turn about x takes y to z
  // The same quarter turn takes z to -y: 2 - 1 = 1.
  expect_near(world(0, 0, 1), {1, 1, 3});
}

TEST_F(CompositionTest, FootageItemsAnswerTypeFlagsDurationAndInterpretation) {
  host::FootageItem moving;
  moving.flags = QXGP_ItemFlag_HAS_VIDEO | QXGP_ItemFlag_USE_PROXY;
  moving.frame_duration = host::Rational(1001, 30000);
  moving.interpretation.bytes[6] = 1;  // interlaced
  moving.interpretation.bytes[10] = 1;
  host::FootageItem still;
  // A frame duration of zero is a valid value that marks a still, and has to pass through the
  // suite without an error.
  still.frame_duration = host::Rational(0);
  const int32_t moving_id = host_.Comp().AddItem(moving).id;
  const int32_t still_id = host_.Comp().AddItem(still).id;
  const auto item = [](int32_t id) { return reinterpret_cast<QXGP_ItemH>(static_cast<intptr_t>(id)); };
  host::Layer layer;
  // The layer refers to its footage by item id, which get_layer_source_item turns into an item
  // handle.
  layer.item_id = moving_id;
  const QXGP_LayerH layer_h = Handle(host_.Comp().AddLayer(layer).id);

  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  QXGP_ItemH source = nullptr;
  ASSERT_EQ(v13->get_layer_source_item(layer_h, &source), LF_Err_NONE);
  EXPECT_EQ(source, item(moving_id));
  const auto* items = Acquire<QXGP_ItemSuite13>(QXGP_ITEMSUITE13_NAME, 13);
  int16_t type = 0;
  int32_t flags = 0;
  ASSERT_EQ(items->get_item_type(source, &type), LF_Err_NONE);
  ASSERT_EQ(items->get_item_flags(source, &flags), LF_Err_NONE);
  EXPECT_EQ(type, 4);
  // The raw number of the two flags set above, as a plug-in reads it.
  EXPECT_EQ(flags, 0x14);
  const auto* items11 = Acquire<QXGP_ItemSuite11>(QXGP_ITEMSUITE11_NAME, 11);
  int32_t id = 0;
  ASSERT_EQ(items11->get_item_id(source, &id), LF_Err_NONE);
  EXPECT_EQ(id, moving_id);
  const auto* footage = Acquire<QXGP_FootageSuite11>(QXGP_FOOTAGESUITE11_NAME, 11);
  QXGP_FootageInterp interp{};
  ASSERT_EQ(footage->get_footage_interpretation(source, 0, &interp), LF_Err_NONE);
  EXPECT_EQ(interp.bytes[6], 1);
  EXPECT_EQ(interp.bytes[10], 1);
  // A byte nobody set stays zero, so the record is passed on without other bytes being filled in.
  EXPECT_EQ(interp.bytes[28], 0);

  const auto* utility = Acquire<QX_PrivateUtilitySuite1>(QX_PRIVATEUTILITYSUITE1_NAME, 1);
  LF_Time duration{0, 1};
  ASSERT_EQ(utility->get_item_frame_duration(source, 0, &duration), LF_Err_NONE);
  EXPECT_EQ(host::FromHostTime(duration), host::Rational(1001, 30000));
  ASSERT_EQ(utility->get_item_frame_duration(item(still_id), 0, &duration), LF_Err_NONE);
  // The variable still held 1001/30000 from the call before, so zero here proves that it was
  // written.
  EXPECT_EQ(duration.value, 0);
  // No item has this id, so the lookup must fail instead of treating the handle as a real item.
  EXPECT_EQ(utility->get_item_frame_duration(item(9999), 0, &duration), LF_Err_NOT_FOUND);
}

TEST_F(CompositionTest, LightsTextLayersAndLayerFlags) {
  const auto* comp = Acquire<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19);
  const auto* lights = Acquire<QXGP_LightSuite2>(QXGP_LIGHTSUITE2_NAME, 2);
  const auto* v8 = Acquire<QXGP_LayerSuite8>(QXGP_LAYERSUITE8_NAME, 8);
  const auto* v13 = Acquire<QXGP_LayerSuite13>(QXGP_LAYERSUITE13_NAME, 13);
  QXGP_LayerH light = nullptr;
  ASSERT_EQ(comp->create_light_in_comp(reinterpret_cast<const uint16_t*>(u"Light 1"), {0, 0}, Comp(), &light), LF_Err_NONE);
  // A type other than the starting value of the variable below, so the read has to deliver it.
  ASSERT_EQ(lights->set_light_type(light, 2), LF_Err_NONE);
  int32_t type = 0, kind = -1, flags = 0;
  ASSERT_EQ(lights->get_light_type(light, &type), LF_Err_NONE);
  EXPECT_EQ(type, 2);
  ASSERT_EQ(v8->get_layer_object_type(light, &kind), LF_Err_NONE);
  EXPECT_EQ(kind, 1);
  ASSERT_EQ(v13->get_layer_flags(light, &flags), LF_Err_NONE);
  EXPECT_EQ(flags & 1, 1);  // new layers are switched on
  ASSERT_EQ(v8->set_layer_flag(light, 0x800, 1), LF_Err_NONE);
  ASSERT_EQ(v8->set_layer_flag(light, 1, 0), LF_Err_NONE);
  ASSERT_EQ(v13->get_layer_flags(light, &flags), LF_Err_NONE);
  // One flag set and one cleared, and the whole word is compared: neither call may disturb other
  // bits, and a new light has no further flags on.
  EXPECT_EQ(flags, 0x800);

  // A text layer's source text goes through its text document.
  const auto* streams = Acquire<QXGP_StreamSuite9>(QXGP_STREAMSUITE9_NAME, 9);
  const auto* documents = Acquire<QXGP_TextDocumentSuite1>(QXGP_TEXTDOCUMENTSUITE1_NAME, 1);
  QXGP_LayerH text = nullptr;
  ASSERT_EQ(comp->create_text_layer_in_comp(Comp(), 0, &text), LF_Err_NONE);
  QXGP_StreamRefH ref = nullptr;
  // Stream 31 is the source text, the same entry the check on the record reads below.
  ASSERT_EQ(streams->get_new_layer_stream(0, text, 31, &ref), LF_Err_NONE);
  QXGP_StreamValue value{};
  const LF_Time t{100, 1};
  ASSERT_EQ(streams->get_new_stream_value(0, ref, 0, &t, 0, &value), LF_Err_NONE);
  const std::u16string words = u"Snakes";
  // The length counts UTF-16 units without the terminator, 6 for this word.
  ASSERT_EQ(documents->set_text(value.val.text_document, reinterpret_cast<const uint16_t*>(words.c_str()), 6), LF_Err_NONE);
  // The edited document reaches the layer through this call, so it has to come before the value
  // that carries the document is disposed.
  ASSERT_EQ(streams->set_stream_value(0, ref, &value), LF_Err_NONE);
  ASSERT_EQ(streams->dispose_stream_value(&value), LF_Err_NONE);
  ASSERT_EQ(streams->dispose_stream(ref), LF_Err_NONE);
  EXPECT_EQ(host_.Comp().FindLayer(static_cast<int32_t>(reinterpret_cast<intptr_t>(text)))->streams[31].text, words);

  int32_t count = 0;
  ASSERT_EQ(v8->get_comp_num_layers(Comp(), &count), LF_Err_NONE);
  // The light and the text layer.
  EXPECT_EQ(count, 2);
  QXGP_LayerH top = nullptr;
  ASSERT_EQ(v8->get_comp_layer_by_index(Comp(), 0, &top), LF_Err_NONE);
  // Index 0 is the top of the stack, and the layer made last goes there.
  EXPECT_EQ(top, text);
  // With two layers the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(v8->get_comp_layer_by_index(Comp(), 2, &top), LF_Err_NOT_FOUND);
}

}  // namespace
}  // namespace lumora::testing
