/*
 * Records drawing calls as a flat list of path elements and scales a face's metrics to a font
 * size. Each path call appends to one vector, and the open flag decides whether it continues the
 * current subpath or has to start one. A font looks its face up by name once, when it is made, and
 * keeps a pointer to that shared face.
 */
#include "pennix/BasicObjects.h"

#include <cmath>
#include <numbers>

#include "pennix/InterfaceFonts.h"

namespace teskui::pennix {

void Path::MoveTo(Point p) {
  elements_.push_back({PathVerb::kMove, {p, {}, {}}});
  open_ = true;
}

// With no subpath open the point becomes a move, so two calls on a new path give a move and one
// line. The same holds after Close.
void Path::LineTo(Point p) {
  if (!open_) {
    MoveTo(p);
    return;
  }
  elements_.push_back({PathVerb::kLine, {p, {}, {}}});
}

void Path::CubicTo(Point control1, Point control2, Point end) {
  // A cubic needs a start point, so with none open its first control point serves as one.
  if (!open_) MoveTo(control1);
  elements_.push_back({PathVerb::kCubic, {control1, control2, end}});
}

void Path::Close() {
  if (!open_) return;
  elements_.push_back({PathVerb::kClose, {}});
  open_ = false;
}

// Arcs are kept as cubic pieces of at most a quarter turn each, so every
// consumer sees only moves, lines and cubics.
void Path::Arc(Point centre, float radius, float start_degrees, float sweep_degrees) {
  const double start = start_degrees * std::numbers::pi / 180.0;
  const double sweep = sweep_degrees * std::numbers::pi / 180.0;
  const auto at = [&](double angle) {
    return Point{static_cast<float>(centre.x + radius * std::cos(angle)),
                 static_cast<float>(centre.y + radius * std::sin(angle))};
  };
  const Point first = at(start);
  if (open_) {
    LineTo(first);
  } else {
    MoveTo(first);
  }
  if (sweep == 0.0 || radius <= 0.0f) return;
  // The 1e-9 keeps rounding from adding a piece to an exact multiple of a quarter turn: 270
  // degrees gives 3. The lower bound of 1 covers tiny sweeps.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Handle length for a cubic tangent to the circle at both ends; a quarter turn at radius 10
  // gives about 5.52. A negative sweep makes it negative, which turns the handles round.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0) * radius;
  for (int i = 0; i < pieces; ++i) {
    const double a0 = start + i * step;
    const double a1 = a0 + step;
    const Point p0 = at(a0);
    const Point p1 = at(a1);
    const Point c1{static_cast<float>(p0.x - k * std::sin(a0)), static_cast<float>(p0.y + k * std::cos(a0))};
    const Point c2{static_cast<float>(p1.x + k * std::sin(a1)), static_cast<float>(p1.y - k * std::cos(a1))};
    elements_.push_back({PathVerb::kCubic, {c1, c2, p1}});
  }
}

// The face lookup reads the member, as the parameter has been moved from; name_ must therefore
// stay declared before face_.
Font::Font(teskcore::utility::UTF16String name, int style, float size)
    : name_(std::move(name)), face_(&GetInterfaceFace(name_)), style_(style), size_(size) {}

float Font::GetAscent() const { return face_->GetAscender() / face_->GetUnitsPerEm() * size_; }
float Font::GetDescent() const { return face_->GetDescender() / face_->GetUnitsPerEm() * size_; }

}  // namespace teskui::pennix
