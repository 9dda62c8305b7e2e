/*
 * Writes each operation on a surface to a log that several surfaces can share, and touches no
 * pixels. State changes, clip tests and text measuring still go through SurfaceBase, so the
 * transform and the answers callers get come from the same base code as on a drawing surface.
 * Geometry and text origins are mapped with the transform current at the time of the call, so a
 * log entry can be read without replaying the earlier ones. The log takes its mutex in each
 * method, and entries stand in the order in which that lock was won.
 */
#include "pennix/RecordingSurface.h"

#include <algorithm>
#include <cmath>

namespace teskui::pennix {

void RecordingLog::Add(RecordedOp op) {
  std::lock_guard lock(mutex_);
  ops_.push_back(std::move(op));
}

// Returns a copy made under the lock, so the caller can walk it while surfaces go on adding.
std::vector<RecordedOp> RecordingLog::Ops() const {
  std::lock_guard lock(mutex_);
  return ops_;
}

// The surface counter is kept, so numbers given out before and after a clear do not collide.
void RecordingLog::Clear() {
  std::lock_guard lock(mutex_);
  ops_.clear();
}

// The first surface gets 0; taking the number under the lock keeps it unique across threads.
int RecordingLog::NextSurfaceNumber() {
  std::lock_guard lock(mutex_);
  return surfaces_++;
}

// log_ is declared before number_ and so is initialised first, which lets number_ be drawn from
// it. The log must not be null.
RecordingSurface::RecordingSurface(int width, int height, std::shared_ptr<RecordingLog> log)
    : SurfaceBase(width, height), log_(std::move(log)), number_(log_->NextSurfaceNumber()) {}

// Fields that do not belong to the kind keep their defaults; the caller fills in the rest.
RecordedOp RecordingSurface::Op(RecordedKind kind) const {
  RecordedOp op;
  op.kind = kind;
  op.surface = number_;
  return op;
}

// Point slots that a verb does not use are mapped too, so a reader must go by the verb and ignore
// them.
std::vector<PathElement> RecordingSurface::Mapped(const std::vector<PathElement>& elements) const {
  std::vector<PathElement> out = elements;
  const Affine& m = State().transform;
  for (PathElement& e : out) {
    for (Point& p : e.pt) p = m.Apply(p);
  }
  return out;
}

void RecordingSurface::SetPolicies(int first, int second) {
  SurfaceBase::SetPolicies(first, second);
  RecordedOp op = Op(RecordedKind::kSetPolicies);
  op.values[0] = first;
  op.values[1] = second;
  log_->Add(std::move(op));
}

// The base runs first here and in the other state calls, so if it throws, no entry is logged.
void RecordingSurface::PushState() {
  SurfaceBase::PushState();
  log_->Add(Op(RecordedKind::kPushState));
}

void RecordingSurface::PopState() {
  SurfaceBase::PopState();
  log_->Add(Op(RecordedKind::kPopState));
}

void RecordingSurface::SaveState() {
  SurfaceBase::SaveState();
  log_->Add(Op(RecordedKind::kSaveState));
}

void RecordingSurface::RestoreState() {
  SurfaceBase::RestoreState();
  log_->Add(Op(RecordedKind::kRestoreState));
}

// Unlike the raster surface, this keeps no coverage mask. Only the bounds shrink, and around a
// curve they may be larger than the curve itself.
void RecordingSurface::ClipToPath(const PathInterface& path, int fill_rule) {
  RecordedOp op = Op(RecordedKind::kClip);
  op.geometry = Mapped(path.Elements());
  op.fill_rule = fill_rule;
  // The clip bounds become the control-point box of the path, which holds it.
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const PathElement& e : op.geometry) {
    // Counts the points the verb really uses; leftover slots would otherwise widen the box.
    const int used = e.verb == PathVerb::kCubic ? 3 : (e.verb == PathVerb::kClose ? 0 : 1);
    for (int i = 0; i < used; ++i) {
      min_x = std::min(min_x, e.pt[i].x);
      min_y = std::min(min_y, e.pt[i].y);
      max_x = std::max(max_x, e.pt[i].x);
      max_y = std::max(max_y, e.pt[i].y);
    }
  }
  // Rounds outwards: x from 1.2 to 3.4 gives left 1 and right 4. A path without points leaves
  // min_x above max_x and gets an empty box, which also avoids casting infinity to int.
  const IntRect box = min_x <= max_x ? IntRect{static_cast<int>(std::floor(min_x)), static_cast<int>(std::floor(min_y)),
                                               static_cast<int>(std::ceil(max_x)), static_cast<int>(std::ceil(max_y))}
                                     : IntRect{};
  State().clip_bounds = Intersect(State().clip_bounds, box);
  log_->Add(std::move(op));
}

// The test itself is logged although the method is const, since the log is reached through a
// pointer.
bool RecordingSurface::IsRectInClipBounds(int left, int top, int width, int height) const {
  RecordedOp op = Op(RecordedKind::kClipBoundsTest);
  op.values[0] = left;
  op.values[1] = top;
  op.values[2] = width;
  op.values[3] = height;
  op.answer = SurfaceBase::IsRectInClipBounds(left, top, width, height);
  const bool answer = op.answer;
  log_->Add(std::move(op));
  return answer;
}

// Logs only the newly applied map, not the accumulated one; geometry logged later already includes
// it.
void RecordingSurface::Transform(const Affine& m) {
  SurfaceBase::Transform(m);
  RecordedOp op = Op(RecordedKind::kTransform);
  op.transform = m;
  log_->Add(std::move(op));
}

void RecordingSurface::Fill(const PathInterface& path, const BrushInterface& brush, int fill_rule) {
  RecordedOp op = Op(RecordedKind::kFill);
  op.geometry = Mapped(path.Elements());
  op.color = brush.GetColor();
  op.fill_rule = fill_rule;
  log_->Add(std::move(op));
}

// Width and dashes stay in user units while the points are in device units: under a scale of 2, a
// pen of 1.5 is still logged as 1.5.
void RecordingSurface::Stroke(const PathInterface& path, const PenInterface& pen) {
  RecordedOp op = Op(RecordedKind::kStroke);
  op.geometry = Mapped(path.Elements());
  op.color = pen.GetColor();
  op.pen_width = pen.GetWidth();
  op.dashes = pen.GetDashes();
  log_->Add(std::move(op));
}

// Logged as a closed outline of five elements, a move, three lines and a close, so that a rotated
// rectangle keeps its true shape.
void RecordingSurface::PaintRect(const Rect& rect, const Color& color) {
  RecordedOp op = Op(RecordedKind::kPaintRect);
  const Point corners[4] = {{rect.x, rect.y}, {rect.x + rect.width, rect.y},
                            {rect.x + rect.width, rect.y + rect.height}, {rect.x, rect.y + rect.height}};
  std::vector<PathElement> outline;
  outline.push_back({PathVerb::kMove, {corners[0], {}, {}}});
  for (int i = 1; i < 4; ++i) outline.push_back({PathVerb::kLine, {corners[i], {}, {}}});
  outline.push_back({PathVerb::kClose, {}});
  op.geometry = Mapped(outline);
  op.color = color;
  log_->Add(std::move(op));
}

float RecordingSurface::MeasureText(const FontInterface& font, const teskcore::utility::UTF16String& text,
                                    int length) const {
  RecordedOp op = Op(RecordedKind::kMeasureText);
  op.text = text;
  op.font_size = font.GetSize();
  op.values[0] = length;
  op.measured = SurfaceBase::MeasureText(font, text, length);
  const float measured = op.measured;
  log_->Add(std::move(op));
  return measured;
}

// Only the origin is mapped; the font size is logged as the font gives it, without the transform's
// scale.
void RecordingSurface::DrawText(const teskcore::utility::UTF16String& text, const FontInterface& font,
                                const BrushInterface& brush, Point origin, int alignment, int reserved1,
                                int reserved2) {
  RecordedOp op = Op(RecordedKind::kDrawText);
  op.text = text;
  op.font_size = font.GetSize();
  op.color = brush.GetColor();
  op.origin = State().transform.Apply(origin);
  op.alignment = alignment;
  op.values[0] = reserved1;
  op.values[1] = reserved2;
  log_->Add(std::move(op));
}

void RecordingSurface::Flush() { log_->Add(Op(RecordedKind::kFlush)); }

}  // namespace teskui::pennix
