// Internal: composition handles carry ids. Stream references, stream-value
// text documents and keyframe batches are host records checked before use.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <string>

#include "lumora/host/Composition.h"
#include "lumora/host/Host.h"

namespace lumora::host::detail {

inline QXGP_LayerH LayerHandle(int32_t id) { return reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(id)); }
inline int32_t LayerId(QXGP_LayerH h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }
inline QXGP_ItemH ItemHandle(int32_t id) { return reinterpret_cast<QXGP_ItemH>(static_cast<intptr_t>(id)); }
inline int32_t ItemId(QXGP_ItemH h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }
inline QXGP_CompH CompHandle(int32_t id) { return reinterpret_cast<QXGP_CompH>(static_cast<intptr_t>(id)); }
inline int32_t CompId(QXGP_CompH h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }

inline Layer* FindLayer(QXGP_LayerH h) { return Host::Current().Comp().FindLayer(LayerId(h)); }

struct StreamRefRecord {
  int32_t layer_id;
  int32_t stream;
};

struct TextDocumentRecord {
  std::u16string text;
};

// Keeps the records the plug-in holds, so a stale handle is recognised.
template <typename Record>
class RecordSet {
 public:
  Record* Add(Record r) {
    auto owned = std::make_unique<Record>(std::move(r));
    Record* p = owned.get();
    const std::lock_guard lock(mutex_);
    records_.emplace(p, std::move(owned));
    return p;
  }
  bool Contains(const void* p) const {
    const std::lock_guard lock(mutex_);
    return records_.count(static_cast<Record*>(const_cast<void*>(p))) > 0;
  }
  bool Remove(const void* p) {
    const std::lock_guard lock(mutex_);
    return records_.erase(static_cast<Record*>(const_cast<void*>(p))) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Record*, std::unique_ptr<Record>> records_;  // what a plug-in never gave back goes at exit
};

RecordSet<StreamRefRecord>& StreamRefs();
RecordSet<TextDocumentRecord>& TextDocuments();

inline std::string Key(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// Time mode 1 is composition time, 0 the layer's own time.
inline Rational ToCompTime(const Layer& layer, int32_t time_mode, const Rational& t) {
  return time_mode == 1 ? t : t + layer.time_offset;
}
inline Rational ToLayerTime(const Layer& layer, int32_t time_mode, const Rational& t) {
  return time_mode == 1 ? t - layer.time_offset : t;
}

// The stream's value at a layer time: keys interpolate linearly and hold
// before the first and after the last key.
Stream StreamAt(const Stream& stream, const Rational& layer_time);

}  // namespace lumora::host::detail
