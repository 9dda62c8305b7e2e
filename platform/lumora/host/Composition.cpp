#include "lumora/host/Composition.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

Rational FromHostTime(const A_Time& t) {
  return t.scale == 0 ? Rational(0) : Rational(t.value, static_cast<int64_t>(t.scale));
}

A_Time ToHostTime(const Rational& r, uint32_t preferred_scale) {
  if (r.denominator() <= INT32_MAX && std::abs(r.numerator()) <= INT32_MAX && preferred_scale == 0)
    return {static_cast<int32_t>(r.numerator()), static_cast<uint32_t>(r.denominator())};
  const uint32_t scale = preferred_scale ? preferred_scale : 1000000;
  const double v = boost::rational_cast<double>(r) * scale;
  return {static_cast<int32_t>(std::llround(v)), scale};
}

Layer* Composition::FindLayer(int32_t id) {
  for (auto& l : layers)
    if (l.id == id) return &l;
  return nullptr;
}

const Layer* Composition::FindLayer(int32_t id) const {
  for (const auto& l : layers)
    if (l.id == id) return &l;
  return nullptr;
}

FootageItem* Composition::FindItem(int32_t id) {
  for (auto& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

Layer& Composition::AddLayer(Layer layer) {
  layer.id = next_id++;
  layers.insert(layers.begin(), std::move(layer));
  return layers.front();
}

FootageItem& Composition::AddItem(FootageItem item) {
  item.id = next_id++;
  items.push_back(std::move(item));
  return items.back();
}

bool Composition::RemoveLayer(int32_t id) {
  const auto it = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == id; });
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
  for (const auto& k : keys) {
    const auto it = std::find_if(stream.keys.begin(), stream.keys.end(), [&](const Keyframe& e) { return e.time == k.time; });
    if (it != stream.keys.end()) *it = k;
    else stream.keys.push_back(k);
  }
  std::sort(stream.keys.begin(), stream.keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

}  // namespace lumora::host
