// The recording back end: draws nothing and keeps every operation, in order,
// with its geometry already under the surface's transform, so tests can see
// what was asked for.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "pennix/SurfaceBase.h"

namespace teskui::pennix {

enum class RecordedKind {
  kSetPolicies,
  kPushState,
  kPopState,
  kSaveState,
  kRestoreState,
  kClip,
  kClipBoundsTest,
  kTransform,
  kFill,
  kStroke,
  kPaintRect,
  kMeasureText,
  kDrawText,
  kFlush,
};

struct RecordedOp {
  RecordedKind kind = RecordedKind::kFlush;
  int surface = 0;                     // which surface of the log, in creation order
  std::vector<PathElement> geometry;   // device coordinates (clip, fill, stroke, rectangle)
  Color color;                         // brush, pen or rectangle colour
  int fill_rule = 0;
  float pen_width = 0.0f;              // user units
  std::vector<float> dashes;
  teskcore::utility::UTF16String text;
  float font_size = 0.0f;
  Point origin;                        // text origin, device coordinates
  int alignment = 0;
  int values[4] = {0, 0, 0, 0};        // policies, tested rectangle or text length
  Affine transform;                    // the applied transform (kTransform)
  bool answer = false;                 // clip-bounds test
  float measured = 0.0f;               // measured advance
};

// Shared by every surface of a recording supplier.
class RecordingLog {
 public:
  void Add(RecordedOp op);
  std::vector<RecordedOp> Ops() const;
  void Clear();
  int NextSurfaceNumber();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedOp> ops_;
  int surfaces_ = 0;
};

class RecordingSurface final : public SurfaceBase {
 public:
  RecordingSurface(int width, int height, std::shared_ptr<RecordingLog> log);

  void SetPolicies(int first, int second) override;
  void PushState() override;
  void PopState() override;
  void SaveState() override;
  void RestoreState() override;
  void ClipToPath(const PathInterface& path, int fill_rule) override;
  bool IsRectInClipBounds(int left, int top, int width, int height) const override;
  void Transform(const Affine& m) override;
  void Fill(const PathInterface& path, const BrushInterface& brush, int fill_rule) override;
  void Stroke(const PathInterface& path, const PenInterface& pen) override;
  void PaintRect(const Rect& rect, const Color& color) override;
  float MeasureText(const FontInterface& font, const teskcore::utility::UTF16String& text,
                    int length) const override;
  void DrawText(const teskcore::utility::UTF16String& text, const FontInterface& font,
                const BrushInterface& brush, Point origin, int alignment, int reserved1,
                int reserved2) override;
  void Flush() override;

 private:
  RecordedOp Op(RecordedKind kind) const;
  std::vector<PathElement> Mapped(const std::vector<PathElement>& elements) const;

  std::shared_ptr<RecordingLog> log_;
  int number_;
};

}  // namespace teskui::pennix
