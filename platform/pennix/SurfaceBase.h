// What both back ends' surfaces share: size, policies, the state stack with
// transform and clip bounds, and text measuring.
#pragma once

#include <memory>
#include <vector>

#include "pennix/PennixInterfaces.h"

namespace teskui::pennix {

struct SurfaceState {
  Affine transform;
  IntRect clip_bounds;  // device pixels
  // Per-pixel clip coverage (width × height), null while only the bounds clip.
  std::shared_ptr<const std::vector<float>> clip_mask;
};

class SurfaceBase : public SurfaceInterface, public teskcore::utility::RefCountedObject {
 public:
  SurfaceBase(int width, int height);

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void SetPolicies(int first, int second) override;
  void PushState() override { Save(); }
  void PopState() override { Restore(); }
  void SaveState() override { Save(); }
  void RestoreState() override { Restore(); }
  bool IsRectInClipBounds(int left, int top, int width, int height) const override;
  void Transform(const Affine& m) override;
  Affine GetTransform() const override { return state_.transform; }
  float MeasureText(const FontInterface& font, const teskcore::utility::UTF16String& text,
                    int length) const override;

  int GetFirstPolicy() const { return policies_[0]; }
  int GetSecondPolicy() const { return policies_[1]; }
  std::size_t GetStateDepth() const { return saved_.size(); }

 protected:
  SurfaceState& State() { return state_; }
  const SurfaceState& State() const { return state_; }

 private:
  void Save();
  void Restore();

  int width_;
  int height_;
  int policies_[2] = {0, 0};
  SurfaceState state_;
  std::vector<SurfaceState> saved_;
};

// Bounding box, rounded outward, of a user-space rectangle under `m`.
IntRect DeviceBounds(const Affine& m, double x, double y, double width, double height);
IntRect Intersect(const IntRect& a, const IntRect& b);

}  // namespace teskui::pennix
