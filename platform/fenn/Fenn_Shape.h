// The host's shape library: rectangles and Bézier outlines, their bounds and
// their projection to the screen. Every operation returns 0 or an error code
// unless it says otherwise.
#pragma once

#include <memory>
#include <vector>

#include "chai/Chai.h"
#include "kibo/Kibo_MemTrackedObject.h"
#include "kibo/M_Matrix.h"
#include "kibo/M_Rect.h"

inline constexpr int kFenn_NoError = 0;
inline constexpr int kFenn_BadArgument = 7201;       // a null shape or output, an unknown kind
inline constexpr int kFenn_BoundsNotComputed = 7202;  // the points changed since the last Fenn_RecalcBounds

// Shape kinds.
inline constexpr int kFenn_KindBezier = 2;  // a Chai sequence of Bézier triples, open or closed
inline constexpr int kFenn_KindRect = 3;    // an axis-aligned rectangle

struct Fenn_Point {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Fenn_Point&, const Fenn_Point&) = default;
};

// One point of an outline: the vertex with the tangent points of the
// segments coming in and going out. A straight edge has tangents = vertices.
struct Fenn_BezTriple {
  Fenn_Point vertex;
  Fenn_Point in;
  Fenn_Point out;
  friend bool operator==(const Fenn_BezTriple&, const Fenn_BezTriple&) = default;
};

class Fenn_Shape : public Kibo_MemTrackedObject {
 public:
  // Kind 3 over the rectangle {left, top, right, bottom}.
  explicit Fenn_Shape(const M_FloatShortRect& rect);
  // Kind 2 without points, open.
  Fenn_Shape();

  int Kind() const { return kind_; }
  const M_FloatShortRect& Rect() const { return rect_; }
  bool IsClosed() const { return kind_ == kFenn_KindRect || closed_; }
  void SetClosed(bool closed) { closed_ = closed; }

  // The Bézier triples of a kind-2 shape (elements of Fenn_BezTriple). Taking
  // them for change marks the bounds stale.
  Chai_Sequence& Points() {
    bounds_valid_ = false;
    return points_;
  }
  const Chai_Sequence& Points() const { return points_; }

  // The bounds {left, top, right, bottom} as last computed.
  int GetBounds(M_FloatShortRect* bounds) const;

 private:
  friend int Fenn_SetShapeType(Fenn_Shape* shape, int kind);
  friend int Fenn_RecalcBounds(Fenn_Shape* shape);

  int kind_;
  M_FloatShortRect rect_;
  Chai_Sequence points_{sizeof(Fenn_BezTriple)};
  bool closed_ = false;
  M_FloatShortRect bounds_;
  bool bounds_valid_ = false;
};

// Kind 2 turns a rectangle into the closed outline (l, t), (r, t), (r, b),
// (l, b) with tangents at the corners; kind 3 turns an outline into the
// rectangle of its bounds. Setting a shape's own kind changes nothing.
int Fenn_SetShapeType(Fenn_Shape* shape, int kind);

// Bounds of every vertex and tangent point (a rectangle: itself).
int Fenn_RecalcBounds(Fenn_Shape* shape);

// The triples of the outline, a rectangle's four corners included.
int Fenn_ShapeGetBezPoints(const Fenn_Shape* shape, std::vector<Fenn_BezTriple>* points);

// The shape in screen space: each point p = (x, y, 0, 1) goes to
// ((p·M)·Q) / w. Straight edges map exactly; a curved segment is split until
// its mapped midpoint lies within `tolerance` pixels of the true one. Gives
// none (null) when any point has w <= 0 (behind the camera), or for a null
// shape or a tolerance that is not positive. The result is a closed or open
// kind-2 shape with its bounds computed.
std::unique_ptr<Fenn_Shape> Fenn_TransformShapeToScreenSpace(double tolerance, const Fenn_Shape* shape,
                                                             const M_Matrix4& M, const M_Matrix4& Q);
