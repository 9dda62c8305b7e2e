// Scoped ends of the host objects scene creation takes besides suites: a
// layer-stream reference, a stream value, a keyframe batch and an undo
// group. Each is taken by its constructor (a failure is thrown and leaves
// nothing to release) and released exactly once by its destructor, which
// swallows the host's answer.
#pragma once

#include <cstdint>
#include <string>

#include "lumora/suites/CompositionSuites.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {

using StreamSuite = qel::effect::SuiteScoper<QXGP_StreamSuite9>;
using KeyframeSuite = qel::effect::SuiteScoper<QXGP_KeyframeSuite4>;
using UtilitySuite = qel::effect::SuiteScoper<QXGP_UtilitySuite11>;

// Stream `number` of the layer (fn3); disposed by fn7.
class StreamRefHolder {
 public:
  StreamRefHolder(const StreamSuite& streams, QXGP_LayerH layer, std::int32_t number);
  ~StreamRefHolder();
  StreamRefHolder(const StreamRefHolder&) = delete;
  StreamRefHolder& operator=(const StreamRefHolder&) = delete;

  QXGP_StreamRefH Get() const { return stream_; }

 private:
  const StreamSuite& streams_;
  QXGP_StreamRefH stream_ = nullptr;
};

// The stream's value at layer time 100/1 (fn13, time mode 0, with the
// host's pre-expression flag as given); disposed by fn14.
class StreamValueHolder {
 public:
  StreamValueHolder(const StreamSuite& streams, QXGP_StreamRefH stream, std::uint8_t pre_expression);
  ~StreamValueHolder();
  StreamValueHolder(const StreamValueHolder&) = delete;
  StreamValueHolder& operator=(const StreamValueHolder&) = delete;

  QXGP_StreamValue& Get() { return value_; }

 private:
  const StreamSuite& streams_;
  QXGP_StreamValue value_{};
};

// A keyframe batch on the stream (Keyframe fn16), ended by fn19: committed
// unless Discard() was called.
class AddKeyframesScope {
 public:
  AddKeyframesScope(const KeyframeSuite& keys, QXGP_StreamRefH stream);
  ~AddKeyframesScope();
  AddKeyframesScope(const AddKeyframesScope&) = delete;
  AddKeyframesScope& operator=(const AddKeyframesScope&) = delete;

  QXGP_AddKeyframesInfoH Get() const { return batch_; }
  void Discard() { discard_ = 1; }

 private:
  std::uint8_t discard_ = 0;
  const KeyframeSuite& keys_;
  QXGP_AddKeyframesInfoH batch_ = nullptr;
};

// An undo group named by the host's 8-bit text (Utility fn6), ended by fn7.
class UndoGroupScope {
 public:
  UndoGroupScope(const UtilitySuite& utility, const std::string& name);
  ~UndoGroupScope();
  UndoGroupScope(const UndoGroupScope&) = delete;
  UndoGroupScope& operator=(const UndoGroupScope&) = delete;

 private:
  const UtilitySuite& utility_;
};

}  // namespace vistrel
