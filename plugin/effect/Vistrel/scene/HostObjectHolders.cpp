/*
 * Ties each host object to a C++ scope, so an exception midway through scene work still gives back
 * what was taken. The holders keep a reference to the caller's suite, not a copy, so the suite
 * must be declared before the holder and outlive it.
 */
#include "plugin/effect/Vistrel/scene/HostObjectHolders.h"

namespace vistrel {

using qel::effect::ThrowIfError;

StreamRefHolder::StreamRefHolder(const StreamSuite& streams, QXGP_LayerH layer, std::int32_t number)
    : streams_(streams) {
  ThrowIfError(streams_->get_new_layer_stream(0, layer, number, &stream_));
}

StreamRefHolder::~StreamRefHolder() { streams_->dispose_stream(stream_); }

StreamValueHolder::StreamValueHolder(const StreamSuite& streams, QXGP_StreamRefH stream, std::uint8_t pre_expression)
    : streams_(streams) {
  const LF_Time time{100, 1};
  ThrowIfError(streams_->get_new_stream_value(0, stream, 0, &time, pre_expression, &value_));
}

StreamValueHolder::~StreamValueHolder() { streams_->dispose_stream_value(&value_); }

AddKeyframesScope::AddKeyframesScope(const KeyframeSuite& keys, QXGP_StreamRefH stream) : keys_(keys) {
  ThrowIfError(keys_->start_add_keyframes(stream, &batch_));
}

// The flag is inverted for the host: 1 commits the keyframes, 0 drops them.
AddKeyframesScope::~AddKeyframesScope() { keys_->end_add_keyframes(discard_ == 0 ? 1 : 0, batch_); }

UndoGroupScope::UndoGroupScope(const UtilitySuite& utility, const std::string& name) : utility_(utility) {
  ThrowIfError(utility_->start_undo_group(name.c_str()));
}

UndoGroupScope::~UndoGroupScope() { utility_->end_undo_group(); }

}  // namespace vistrel
