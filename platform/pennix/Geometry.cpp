/*
 * Turns path elements into polylines in the mapped space, and polylines with a width into polygons
 * that cover the stroke. FlattenPath replaces curves with chords fine enough for the tolerance.
 * StrokePolygons first has ApplyDashes cut its lines, then emits a quad for each segment and a
 * disc at each bend that needs one. The pieces overlap, so they must all wind the same way and be
 * filled together with the non-zero rule.
 */
#include "pennix/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace teskui::pennix {
namespace {

Vec2 Map(const Affine& m, Point p) {
  Vec2 out;
  m.Apply(p.x, p.y, out.x, out.y);
  return out;
}

double Length(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

void FlattenCubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, double tolerance, std::vector<Vec2>& out) {
  // A chord of 1/n of the curve strays at most max|B''| / (8 n²), and
  // |B''| <= 6 · the largest second difference of the control points.
  const double dd1 = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  const double dd2 = std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
  const double dd = std::max(dd1, dd2);
  // The bound 6 · dd / (8 n²) <= tolerance solves to this root: dd 40 at tolerance 0.1 gives 17.3,
  // so 18 chords. A straight, evenly spaced cubic has dd 0 and still gets one.
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tolerance))), 1, 10000);
  // Starts at 1 because the caller has already stored p0; the last step has t exactly 1 and so
  // lands on p3.
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1.0 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    out.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
  }
}

// Appends a disc of the given radius, wound the same way as the segment
// quads (negative shoelace area), so the non-zero union has no holes.
void AppendDisc(Vec2 c, double radius, double tolerance, std::vector<Polyline>& out) {
  // A chord strays radius · (1 - cos(half its angle)), so the acos is the largest half angle
  // allowed, and pi over it the number of chords. Radius 10 at tolerance 0.1 gives 23. The clamp
  // keeps acos defined when the radius is under half the tolerance.
  const double ratio = std::clamp(1.0 - tolerance / radius, -1.0, 1.0);
  const double step = std::acos(ratio);
  const int n = std::clamp(static_cast<int>(std::ceil(std::numbers::pi / std::max(step, 1e-6))), 8, 256);
  Polyline disc;
  disc.closed = true;
  for (int i = 0; i < n; ++i) {
    const double a = -2.0 * std::numbers::pi * i / n;
    disc.points.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  out.push_back(std::move(disc));
}

}  // namespace

double MaxScale(const Affine& m) {
  const double sx = std::hypot(m.a, m.b);
  const double sy = std::hypot(m.c, m.d);
  return std::max(sx, sy);
}

std::vector<Polyline> FlattenPath(const std::vector<PathElement>& elements, const Affine& m,
                                  double tolerance) {
  std::vector<Polyline> lines;
  Polyline current;
  // Ends the current subpath and resets it, since its contents have been moved away. Empty ones
  // are dropped, so a repeated close adds nothing, while a lone move survives as a single point.
  const auto finish = [&](bool closed) {
    if (!current.points.empty()) {
      current.closed = closed;
      lines.push_back(std::move(current));
    }
    current = Polyline{};
  };
  for (const PathElement& e : elements) {
    switch (e.verb) {
      case PathVerb::kMove:
        finish(false);
        current.points.push_back(Map(m, e.pt[0]));
        break;
      case PathVerb::kLine:
        current.points.push_back(Map(m, e.pt[0]));
        break;
      case PathVerb::kCubic: {
        // A cubic with no current point starts at its first control point, as Path::CubicTo does.
        const Vec2 start = current.points.empty() ? Map(m, e.pt[0]) : current.points.back();
        if (current.points.empty()) current.points.push_back(start);
        FlattenCubic(start, Map(m, e.pt[0]), Map(m, e.pt[1]), Map(m, e.pt[2]), tolerance, current.points);
        break;
      }
      case PathVerb::kClose:
        finish(true);
        break;
    }
  }
  finish(false);
  return lines;
}

std::vector<Polyline> ApplyDashes(const std::vector<Polyline>& lines, const std::vector<float>& dashes) {
  double period = 0.0;
  for (float d : dashes) period += std::max(0.0f, d);
  // Besides passing solid lines through, this guarantees a positive period, without which the
  // cutting loop below would never use up a segment.
  if (dashes.empty() || period <= 0.0) return lines;
  std::vector<Polyline> pieces;
  for (const Polyline& line : lines) {
    std::vector<Vec2> pts = line.points;
    // Repeating the first point makes the walk cover the closing edge. The pieces are open, so a
    // dash running through the start comes out as two.
    if (line.closed && pts.size() > 1) pts.push_back(pts.front());
    std::size_t index = 0;                  // current dash entry
    double left = std::max(0.0f, dashes[0]);  // length left in it
    bool on = true;
    Polyline piece;
    if (pts.size() > 0) piece.points.push_back(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Vec2 a = pts[i - 1];
      const Vec2 b = pts[i];
      double seg = Length(a, b);
      // Dashes 3, 2 along a line of length 10 give the pieces 0 to 3 and 5 to 8. What is left of
      // an entry carries over to the next segment, so dashes run on round corners.
      while (seg > left) {
        const double t = left / seg;
        const Vec2 cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        if (on) {
          piece.points.push_back(cut);
          pieces.push_back(std::move(piece));
        }
        piece = Polyline{};
        piece.points.push_back(cut);
        seg -= left;
        a = cut;
        // Toggled apart from the index, so a pattern with an odd count swaps roles each round: a
        // single 3 means 3 on, 3 off.
        on = !on;
        index = (index + 1) % dashes.size();
        left = std::max(0.0f, dashes[index]);
      }
      left -= seg;
      piece.points.push_back(b);
    }
    if (on && piece.points.size() > 1) pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<Polyline> StrokePolygons(const std::vector<Polyline>& lines, double width,
                                     const std::vector<float>& dashes, double tolerance) {
  std::vector<Polyline> polygons;
  if (width <= 0.0) return polygons;
  const double h = 0.5 * width;
  for (const Polyline& line : ApplyDashes(lines, dashes)) {
    std::vector<Vec2> pts;
    for (const Vec2& p : line.points) {
      // Repeated points are dropped because the normal below divides by the segment length.
      if (pts.empty() || Length(pts.back(), p) > 1e-9) pts.push_back(p);
    }
    const bool closed = line.closed && pts.size() > 2;
    if (closed && Length(pts.back(), pts.front()) <= 1e-9) pts.pop_back();
    // A closed line has one more segment, back to its start. A single point has none and leaves no
    // mark.
    const std::size_t segments = closed ? pts.size() : (pts.size() > 0 ? pts.size() - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
      const Vec2 p = pts[i];
      const Vec2 q = pts[(i + 1) % pts.size()];
      const double len = Length(p, q);
      const Vec2 n{-(q.y - p.y) / len * h, (q.x - p.x) / len * h};
      Polyline quad;
      quad.closed = true;
      // This corner order gives the negative area AppendDisc relies on: from (0,0) to (10,0) with
      // h 1 the shoelace area is -20.
      quad.points = {{p.x + n.x, p.y + n.y}, {q.x + n.x, q.y + n.y}, {q.x - n.x, q.y - n.y}, {p.x - n.x, p.y - n.y}};
      polygons.push_back(std::move(quad));
    }
    // A bend gets a disc unless the gap it closes is under the tolerance.
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (!closed && (i == 0 || i + 1 == pts.size())) continue;
      const Vec2 prev = pts[(i + pts.size() - 1) % pts.size()];
      const Vec2 here = pts[i];
      const Vec2 next = pts[(i + 1) % pts.size()];
      // The cross and dot products of the two directions give the turn, from 0 for straight on to
      // pi for a reversal.
      const double turn = std::abs(std::atan2((here.x - prev.x) * (next.y - here.y) - (here.y - prev.y) * (next.x - here.x),
                                              (here.x - prev.x) * (next.x - here.x) + (here.y - prev.y) * (next.y - here.y)));
      // h · turn is the arc length of the outer gap. With h 2 and tolerance 0.1, a turn of 0.04
      // radians is skipped and one of 0.06 gets a disc.
      if (h * turn > tolerance) AppendDisc(here, h, tolerance, polygons);
    }
  }
  return polygons;
}

}  // namespace teskui::pennix
