#include "pennix/SurfaceBase.h"

#include <algorithm>
#include <cmath>

#include "pennix/InterfaceFonts.h"
#include "pennix/TextMetrics.h"

namespace teskui::pennix {

SurfaceBase::SurfaceBase(int width, int height) : width_(width), height_(height) {
  state_.clip_bounds = {0, 0, width, height};
}

void SurfaceBase::SetPolicies(int first, int second) {
  policies_[0] = first;
  policies_[1] = second;
}

void SurfaceBase::Save() { saved_.push_back(state_); }

void SurfaceBase::Restore() {
  if (saved_.empty()) return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

bool SurfaceBase::IsRectInClipBounds(int left, int top, int width, int height) const {
  if (width <= 0 || height <= 0) return false;
  const IntRect r = DeviceBounds(state_.transform, left, top, width, height);
  return !Intersect(r, state_.clip_bounds).IsEmpty();
}

void SurfaceBase::Transform(const Affine& m) { state_.transform = state_.transform.After(m); }

float SurfaceBase::MeasureText(const FontInterface& font, const teskcore::utility::UTF16String& text,
                               int length) const {
  return MeasureTextAdvance(GetInterfaceFace(font.GetName()), font.GetSize(), text, length);
}

IntRect DeviceBounds(const Affine& m, double x, double y, double width, double height) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  const double xs[2] = {x, x + width};
  const double ys[2] = {y, y + height};
  for (double cx : xs) {
    for (double cy : ys) {
      double dx = 0.0, dy = 0.0;
      m.Apply(cx, cy, dx, dy);
      min_x = std::min(min_x, dx);
      min_y = std::min(min_y, dy);
      max_x = std::max(max_x, dx);
      max_y = std::max(max_y, dy);
    }
  }
  const auto clampi = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };
  return {clampi(std::floor(min_x)), clampi(std::floor(min_y)), clampi(std::ceil(max_x)), clampi(std::ceil(max_y))};
}

IntRect Intersect(const IntRect& a, const IntRect& b) {
  IntRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.IsEmpty()) return {0, 0, 0, 0};
  return r;
}

}  // namespace teskui::pennix
