/*
 * Converts shapes between rectangle and Bézier outline, computes their bounds and projects them to
 * the screen. Triples gives both kinds one form, from which the other operations work. Bounds are
 * cached: taking Points() for change marks them stale, and GetBounds refuses until
 * Fenn_RecalcBounds has run. For the screen, AppendSegment first splits curves in object space,
 * then Project maps each resulting point.
 */
#include "fenn/Fenn_Shape.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Orders the edges, so {5, 8, 1, 2} becomes {1, 2, 5, 8}. The rectangle constructor relies on this
// when it takes the result as valid bounds.
M_FloatShortRect Normalised(const M_FloatShortRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

std::vector<Fenn_BezTriple> Triples(const Fenn_Shape& shape) {
  std::vector<Fenn_BezTriple> out;
  if (shape.Kind() == kFenn_KindRect) {
    out.reserve(4);
    const M_FloatShortRect& r = shape.Rect();
    for (const Fenn_Point p : {Fenn_Point{r.left, r.top}, Fenn_Point{r.right, r.top}, Fenn_Point{r.right, r.bottom},
                               Fenn_Point{r.left, r.bottom}}) {
      // Tangents on the vertex make each edge straight for IsStraight.
      out.push_back({p, p, p});
    }
    return out;
  }
  const Chai_Sequence& points = shape.Points();
  out.reserve(static_cast<std::size_t>(std::max(points.Count(), 0)));
  for (std::int32_t i = 0; i < points.Count(); ++i) out.push_back(points.Get<Fenn_BezTriple>(i));
  return out;
}

struct Projected {
  double x, y;
};

// ((x, y, 0, 1)·M)·Q divided by w; none when w <= 0.
std::optional<Projected> Project(const M_Matrix4& M, const M_Matrix4& Q, double x, double y) {
  double r[4];
  // Points are row vectors with z = 0, so row 2 of M drops out and row 3 holds the translation.
  for (int j = 0; j < 4; ++j) r[j] = x * M[0][j] + y * M[1][j] + M[3][j];
  double s[4];
  for (int j = 0; j < 4; ++j) s[j] = r[0] * Q[0][j] + r[1] * Q[1][j] + r[2] * Q[2][j] + r[3] * Q[3][j];
  // Written as a negated test so that a NaN w is refused too.
  if (!(s[3] > 0.0) || !std::isfinite(s[0]) || !std::isfinite(s[1])) return std::nullopt;
  return Projected{s[0] / s[3], s[1] / s[3]};
}

Fenn_Point Lerp(Fenn_Point a, Fenn_Point b) { return {0.5f * (a.x + b.x), 0.5f * (a.y + b.y)}; }

// A straight edge needs no splitting, because a projection maps lines to lines.
bool IsStraight(const Fenn_BezTriple& from, const Fenn_BezTriple& to) {
  return from.out == from.vertex && to.in == to.vertex;
}

// Appends the segment from `from` to `to` split into pieces that map within
// the tolerance; `from` itself is already in `out` and gets its out tangent.
bool AppendSegment(const M_Matrix4& M, const M_Matrix4& Q, double tolerance, Fenn_BezTriple to, int depth,
                   std::vector<Fenn_BezTriple>& out) {
  // This reference dies when `out` grows, so `from` is changed before the recursive calls and not
  // used after them.
  Fenn_BezTriple& from = out.back();
  // The depth limit ends the halving at 1024 pieces for one segment, even if the tolerance isn't
  // met by then.
  if (!IsStraight(from, to) && depth < 10) {
    const Fenn_Point p0 = from.vertex, p1 = from.out, p2 = to.in, p3 = to.vertex;
    // De Casteljau's construction at one half: the curve p0, p1, p2, p3 becomes p0, a, d, mid and
    // mid, e, c, p3.
    const Fenn_Point a = Lerp(p0, p1), b = Lerp(p1, p2), c = Lerp(p2, p3);
    const Fenn_Point d = Lerp(a, b), e = Lerp(b, c), mid = Lerp(d, e);
    const auto true_mid = Project(M, Q, mid.x, mid.y);
    const auto q0 = Project(M, Q, p0.x, p0.y), q1 = Project(M, Q, p1.x, p1.y), q2 = Project(M, Q, p2.x, p2.y),
               q3 = Project(M, Q, p3.x, p3.y);
    // A tangent point behind the camera fails the whole shape, even where the curve itself stays
    // in front.
    if (!true_mid || !q0 || !q1 || !q2 || !q3) return false;
    // The midpoint of the cubic drawn through the mapped points, with weights 1, 3, 3, 1 over 8.
    // It differs from the mapped true midpoint when w varies along the curve; with a constant w
    // the two agree up to rounding and nothing is split.
    const double mx = 0.125 * (q0->x + 3 * q1->x + 3 * q2->x + q3->x);
    const double my = 0.125 * (q0->y + 3 * q1->y + 3 * q2->y + q3->y);
    if (std::hypot(mx - true_mid->x, my - true_mid->y) > tolerance) {
      from.out = a;
      const Fenn_BezTriple half{mid, d, e};
      to.in = c;
      // The first half must go first: it leaves `half` or its last piece at the back of `out`,
      // where the second call takes its start.
      return AppendSegment(M, Q, tolerance, half, depth + 1, out) &&
             AppendSegment(M, Q, tolerance, to, depth + 1, out);
    }
  }
  out.push_back(to);
  return true;
}

}  // namespace

Fenn_Shape::Fenn_Shape(const M_FloatShortRect& rect)
    : kind_(kFenn_KindRect), rect_(Normalised(rect)), bounds_(rect_), bounds_valid_(true) {}

// The bounds start out stale, so GetBounds fails on a new outline until they are computed.
Fenn_Shape::Fenn_Shape() : kind_(kFenn_KindBezier), rect_{}, bounds_{} {}

int Fenn_Shape::GetBounds(M_FloatShortRect* bounds) const {
  if (bounds == nullptr) return kFenn_BadArgument;
  if (!bounds_valid_) return kFenn_BoundsNotComputed;
  *bounds = bounds_;
  return kFenn_NoError;
}

int Fenn_SetShapeType(Fenn_Shape* shape, int kind) {
  if (shape == nullptr || (kind != kFenn_KindBezier && kind != kFenn_KindRect)) return kFenn_BadArgument;
  if (kind == shape->kind_) return kFenn_NoError;
  if (kind == kFenn_KindBezier) {
    // Read the corners before kind_ changes, since Triples chooses by kind. bounds_ can stay, as
    // the corners span the same rectangle.
    const std::vector<Fenn_BezTriple> corners = Triples(*shape);
    shape->kind_ = kFenn_KindBezier;
    shape->points_ = Chai_Sequence(sizeof(Fenn_BezTriple));
    shape->points_.Reserve(static_cast<std::int32_t>(corners.size()));
    for (const Fenn_BezTriple& t : corners) Chai_Insert(&shape->points_, shape->points_.Count(), t);
    shape->closed_ = true;
    return kFenn_NoError;
  }
  // The new rectangle is taken from the bounds, so they must be fresh. An outline without points
  // becomes {0, 0, 0, 0}.
  if (const int err = Fenn_RecalcBounds(shape); err != kFenn_NoError) return err;
  shape->kind_ = kFenn_KindRect;
  shape->rect_ = shape->bounds_;
  shape->points_ = Chai_Sequence(sizeof(Fenn_BezTriple));
  return kFenn_NoError;
}

int Fenn_RecalcBounds(Fenn_Shape* shape) {
  if (shape == nullptr) return kFenn_BadArgument;
  const std::vector<Fenn_BezTriple> triples = Triples(*shape);
  M_FloatShortRect b{};
  bool first = true;
  for (const Fenn_BezTriple& t : triples) {
    for (const Fenn_Point& p : {t.vertex, t.in, t.out}) {
      // The first point seeds the box; starting from zeros would pull the origin into it. Tangent
      // points count too, so the box holds the whole curve but can be larger than it.
      if (first) {
        b = {p.x, p.y, p.x, p.y};
        first = false;
      }
      b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
    }
  }
  shape->bounds_ = b;
  shape->bounds_valid_ = true;
  return kFenn_NoError;
}

int Fenn_ShapeGetBezPoints(const Fenn_Shape* shape, std::vector<Fenn_BezTriple>* points) {
  if (shape == nullptr || points == nullptr) return kFenn_BadArgument;
  *points = Triples(*shape);
  return kFenn_NoError;
}

std::unique_ptr<Fenn_Shape> Fenn_TransformShapeToScreenSpace(double tolerance, const Fenn_Shape* shape,
                                                             const M_Matrix4& M, const M_Matrix4& Q) {
  // The negated test also refuses a NaN tolerance.
  if (shape == nullptr || !(tolerance > 0.0)) return nullptr;
  const std::vector<Fenn_BezTriple> triples = Triples(*shape);
  const bool closed = shape->IsClosed();
  // Split curved segments in object space first, then map every point.
  std::vector<Fenn_BezTriple> split;
  for (std::size_t i = 0; i < triples.size(); ++i) {
    if (i == 0) {
      split.push_back(triples[0]);
      continue;
    }
    if (!AppendSegment(M, Q, tolerance, triples[i], 0, split)) return nullptr;
  }
  if (closed && triples.size() > 1) {
    // The closing segment ends on the first vertex; keep its in tangent there.
    if (!AppendSegment(M, Q, tolerance, triples[0], 0, split)) return nullptr;
    // Four straight edges leave five entries here, the fifth repeating the first vertex. Its in
    // tangent, which a split may have shortened, moves to the front before the repeat is dropped.
    split.front().in = split.back().in;
    split.pop_back();
  }
  auto result = std::make_unique<Fenn_Shape>();
  Chai_Sequence& points = result->Points();
  for (const Fenn_BezTriple& t : split) {
    Fenn_BezTriple mapped;
    Fenn_Point* const targets[3] = {&mapped.vertex, &mapped.in, &mapped.out};
    const Fenn_Point sources[3] = {t.vertex, t.in, t.out};
    for (int k = 0; k < 3; ++k) {
      const auto p = Project(M, Q, sources[k].x, sources[k].y);
      // AppendSegment doesn't project straight edges or the outer tangents of an open outline, so
      // a point behind the camera may first show up here.
      if (!p) return nullptr;
      *targets[k] = {static_cast<float>(p->x), static_cast<float>(p->y)};
    }
    Chai_Insert(&points, points.Count(), mapped);
  }
  result->SetClosed(closed);
  // Points() above marked the bounds stale, so compute them after the last insert.
  Fenn_RecalcBounds(result.get());
  return result;
}
