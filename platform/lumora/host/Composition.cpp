#include "lumora/host/Composition.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

Rational FromHostTime(const LF_Time& t) {
  return t.scale == 0 ? Rational(0) : Rational(t.value, static_cast<int64_t>(t.scale));
}

LF_Time ToHostTime(const Rational& r, uint32_t preferred_scale) {
  if (r.denominator() <= INT32_MAX && std::abs(r.numerator()) <= INT32_MAX && preferred_scale == 0)
    return {static_cast<int32_t>(r.numerator()), static_cast<uint32_t>(r.denominator())};
  const uint32_t scale = preferred_scale ? preferred_scale : 1000000;
  const double v = boost::rational_cast<double>(r) * scale;
  return {static_cast<int32_t>(std::llround(v)), scale};
}

Layer* Composition::FindLayer(int32_t layer_id) {
  for (auto& l : layers)
    if (l.id == layer_id) return &l;
  return nullptr;
}

const Layer* Composition::FindLayer(int32_t layer_id) const {
  for (const auto& l : layers)
    if (l.id == layer_id) return &l;
  return nullptr;
}

FootageItem* Composition::FindItem(int32_t item_id) {
  for (auto& i : items)
    if (i.id == item_id) return &i;
  return nullptr;
}

Layer& Composition::AddLayer(Layer layer) {
  layer.id = next_id++;
  layers.push_front(std::move(layer));
  return layers.front();
}

FootageItem& Composition::AddItem(FootageItem item) {
  item.id = next_id++;
  items.push_back(std::move(item));
  return items.back();
}

bool Composition::RemoveLayer(int32_t layer_id) {
  const auto it = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == layer_id; });
  if (it == layers.end()) return false;
  layers.erase(it);
  return true;
}

void UndoJournal::Begin(const std::string& name, const Composition& now) {
  if (depth_++ == 0) open_ = Entry{name, now};
}

bool UndoJournal::End() {
  if (depth_ == 0) return false;
  if (--depth_ == 0 && open_) {
    done_.push_back(std::move(*open_));
    open_.reset();
  }
  return true;
}

bool UndoJournal::Undo(Composition& composition) {
  if (done_.empty()) return false;
  composition = std::move(done_.back().before);
  done_.pop_back();
  return true;
}

std::vector<std::string> UndoJournal::History() const {
  std::vector<std::string> names;
  for (const auto& e : done_) names.push_back(e.name);
  return names;
}

void MergeKeys(Stream& stream, const std::vector<Keyframe>& keys) {
  const auto earlier = [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; };
  // The batch in time order, one key per time: of keys at one time the one
  // added last wins. A batch made in time order needs neither step.
  std::vector<Keyframe> batch(keys);
  if (std::adjacent_find(batch.begin(), batch.end(), [](const Keyframe& a, const Keyframe& b) {
        return !(a.time < b.time);
      }) != batch.end()) {
    std::stable_sort(batch.begin(), batch.end(), earlier);
    std::vector<Keyframe> once;
    once.reserve(batch.size());
    for (Keyframe& k : batch) {
      if (!once.empty() && once.back().time == k.time) once.back() = std::move(k);
      else once.push_back(std::move(k));
    }
    batch = std::move(once);
  }
  std::vector<Keyframe>& kept = stream.keys;
  if (batch.empty()) return;
  if (kept.empty() || kept.back().time < batch.front().time) {
    kept.insert(kept.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    return;
  }
  // Both in time order: one pass, the batch's key replacing one at its time.
  std::vector<Keyframe> merged;
  merged.reserve(kept.size() + batch.size());
  auto old_key = kept.begin();
  auto new_key = batch.begin();
  while (old_key != kept.end() || new_key != batch.end()) {
    if (new_key == batch.end() || (old_key != kept.end() && old_key->time < new_key->time)) {
      merged.push_back(std::move(*old_key++));
    } else {
      if (old_key != kept.end() && old_key->time == new_key->time) ++old_key;
      merged.push_back(std::move(*new_key++));
    }
  }
  kept = std::move(merged);
}

}  // namespace lumora::host
