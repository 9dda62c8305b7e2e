// Hover and click selection, the lasso's point-in-polygon rule, the band and
// the selection it leaves, the selection polygon and how they are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qel/analysis/effect/LassoSelection.h"
#include "qel/analysis/effect/OverlayDrawing.h"
#include "tests/overlay/overlay_fixture.h"

namespace vistrel::testing {
namespace {

namespace px = teskui::pennix;
using fx::PointF;
using fx::ScreenPoint;
using fx::ScreenPointVector;

std::vector<std::uint64_t> Ids(const ScreenPointVector& points) {
  std::vector<std::uint64_t> ids;
  for (const ScreenPoint& p : points) ids.push_back(p.id);
  return ids;
}
std::vector<std::uint64_t> Ids(const fx::ScreenPointsP& points) { return points ? Ids(*points) : std::vector<std::uint64_t>{}; }

class SelectionTest : public OverlayEffectTest {
 protected:
  // Points of slots 0..n-1 at frame 0, slot i at `positions[i]`.
  void Points(const std::vector<PointF>& positions) {
    TrackTableBuilder table(0, 2, static_cast<std::int32_t>(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i) {
      table.Line(static_cast<std::uint32_t>(i), 0, 2, positions[i], {1, 1});
    }
    Install(table, 0);
    snapshot = Context().GetUIData(*Make());
    snapshot->UpdateScreenPoints(*Make());
  }
  ScreenPoint Point(std::size_t slot) const { return snapshot->screenPoints->at(slot); }

  void Hover(PointF pointer) { Context().UpdateHover(*Make(), pointer); }

  std::shared_ptr<fx::AnalysisUIData> snapshot;
};

TEST_F(SelectionTest, TheNearestPointIsHoveredWithinSixPixelsAtFullSize) {
  Points({{100, 100}, {200, 100}});
  Hover({106.01f, 100});
  EXPECT_EQ(Context().hoveredPoints, nullptr);
  Hover({106.0f, 100});
  EXPECT_EQ(Ids(Context().hoveredPoints), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(host.Trace().redraw_rects.size(), 1u);
}

TEST_F(SelectionTest, TheHoverRadiusStaysBetweenFiveAndFiftyPixels) {
  struct Case {
    double size;
    float at;
    bool hovered;
  };
  for (const Case& c : {Case{0.1, 105.0f, true}, Case{0.1, 105.01f, false}, Case{20.0, 150.0f, true},
                       Case{20.0, 150.01f, false}}) {
    Overlay().track_point_size = c.size;
    Points({{100, 100}});
    Context().hoveredPoints.reset();
    Hover({c.at, 100});
    EXPECT_EQ(Context().hoveredPoints != nullptr, c.hovered) << "size " << c.size << " at " << c.at;
  }
}

TEST_F(SelectionTest, TheSameNearestPointAgainAsksForNoRedraw) {
  Points({{100, 100}, {200, 100}});
  Hover({103, 100});
  const auto first = Context().hoveredPoints;
  Hover({101, 99});
  EXPECT_EQ(Context().hoveredPoints, first);
  EXPECT_EQ(host.Trace().redraw_rects.size(), 1u);
  Hover({198, 100});  // another point: the old area and the new one
  EXPECT_EQ(Ids(Context().hoveredPoints), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(host.Trace().redraw_rects.size(), 3u);
}

TEST_F(SelectionTest, WithASelectionNoGroupIsAskedFor) {
  Points({{100, 100}, {200, 100}, {150, 200}});
  Overlay().hover_group = {Point(0), Point(1), Point(2)};
  fx::AnalysisUIContext::SetPoints({Point(0)}, Context().selectedPoints);
  Hover({150, 140});
  EXPECT_EQ(Overlay().find_hover_group_calls, 0);
  EXPECT_EQ(Context().hoveredPoints, nullptr);
  Context().selectedPoints.reset();
  Hover({150, 141});
  EXPECT_EQ(Overlay().find_hover_group_calls, 1);
  EXPECT_EQ(Ids(Context().hoveredPoints), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(SelectionTest, AGroupDismissedByAClickStaysHiddenUntilItChanges) {
  Points({{100, 100}, {200, 100}, {150, 200}, {600, 600}});
  Overlay().hover_group = {Point(0), Point(1), Point(2)};
  fx::AnalysisUIContext::SetPoints({Point(3)}, Context().selectedPoints);
  Hover({150, 140});  // a selection: nothing hovered
  event.u.click.screen_point = {150, 140};
  Make()->SelectPointsAtPointer(teskui::ui::PointerEvent({150, 140}, {}), 0, nullptr);
  EXPECT_EQ(Context().selectedPoints, nullptr);  // empty space clears the selection
  EXPECT_EQ(Context().hoveredPoints, nullptr);
  EXPECT_EQ(Ids(Context().lastHoveredPoints), (std::vector<std::uint64_t>{0, 1, 2}));
  Hover({151, 140});
  EXPECT_EQ(Context().hoveredPoints, nullptr);  // still dismissed
  Overlay().hover_group = {Point(0), Point(1), Point(3)};
  Hover({152, 140});
  EXPECT_EQ(Ids(Context().hoveredPoints), (std::vector<std::uint64_t>{0, 1, 3}));
  EXPECT_EQ(Context().lastHoveredPoints, nullptr);
}

struct ToggleCase {
  unsigned char mods;
  bool selected;  // the hovered point is selected before the click
  std::vector<std::uint64_t> after;
  bool toggled;
};

class SelectionToggleTest : public SelectionTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(SelectionToggleTest, AClickOnTheHoveredPoint) {
  const ToggleCase& c = GetParam();
  Points({{100, 100}, {200, 100}});
  fx::AnalysisUIContext::SetPoints(c.selected ? ScreenPointVector{Point(0), Point(1)} : ScreenPointVector{Point(0)},
                                   Context().selectedPoints);
  Hover({200, 101});
  ASSERT_EQ(Ids(Context().hoveredPoints), (std::vector<std::uint64_t>{1}));
  event.u.click.screen_point = {200, 101};
  bool toggled = !c.toggled;
  Make()->SelectPointsAtPointer(teskui::ui::PointerEvent({200, 101}, teskui::ui::ModKeys{c.mods}), 0, &toggled);
  EXPECT_EQ(Ids(Context().selectedPoints), c.after);
  EXPECT_EQ(toggled, c.toggled);
}

INSTANTIATE_TEST_SUITE_P(
    Modifiers, SelectionToggleTest,
    ::testing::Values(ToggleCase{0, false, {1}, false}, ToggleCase{0, true, {1}, false},
                      ToggleCase{2, false, {0, 1}, true}, ToggleCase{2, true, {0}, true},
                      ToggleCase{4, false, {0, 1}, true}, ToggleCase{4, true, {0}, true},
                      ToggleCase{2 | 4, false, {1}, false}, ToggleCase{2 | 4, true, {1}, false},
                      ToggleCase{2 | 8, false, {0, 1}, true}, ToggleCase{2 | 8, true, {0}, true},
                      ToggleCase{16, false, {1}, false}, ToggleCase{16, true, {1}, false}));

// --- The lasso's rule.

std::vector<PointF> Square() { return {{0, 0}, {10, 0}, {10, 10}, {0, 10}}; }

bool Inside(float x, float y, const std::vector<PointF>& polygon) {
  return fx::PointInPolygon(Pt(x, y, 0), polygon);
}

TEST(SelectionPolygon, EdgesVerticesAndDegeneratePolygons) {
  EXPECT_TRUE(Inside(10, 5, Square()));  // the vertical edge at the counting side
  EXPECT_FALSE(Inside(0, 5, Square()));  // the other vertical edge
  EXPECT_TRUE(Inside(5, 0, Square()));   // on a horizontal edge
  EXPECT_TRUE(Inside(5, 5, Square()));
  EXPECT_FALSE(Inside(11, 5, Square()));
  EXPECT_FALSE(Inside(5, 5, {}));
  // Two vertices: the segment only.
  EXPECT_TRUE(Inside(5, 5, {{0, 0}, {10, 10}}));
  EXPECT_FALSE(Inside(5, 6, {{0, 0}, {10, 10}}));
  EXPECT_FALSE(Inside(11, 11, {{0, 0}, {10, 10}}));
  // Repeats of one vertex: that vertex only.
  EXPECT_TRUE(Inside(3, 3, {{3, 3}, {3, 3}, {3, 3}}));
  EXPECT_FALSE(Inside(3, 3.5f, {{3, 3}, {3, 3}, {3, 3}}));
  // Repeated consecutive vertices count once.
  EXPECT_TRUE(Inside(5, 5, {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}));
  // A bow-tie is filled even-odd: its two lobes, not the gaps between.
  const std::vector<PointF> bow_tie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_TRUE(Inside(2, 5, bow_tie));
  EXPECT_TRUE(Inside(8, 5, bow_tie));
  EXPECT_FALSE(Inside(5, 2, bow_tie));
  EXPECT_FALSE(Inside(5, 8, bow_tie));
}

TEST(SelectionPolygon, APointWithinARelativeHairOfAnEdgeIsOnIt) {
  // At x = 5 the edge from (0, 0) to (12, 27) is worked out as
  // 11.249999999999998, not 11.25: without the tolerance the point would be
  // outside the triangle.
  EXPECT_TRUE(Inside(5, 11.25f, {{0, 0}, {12, 27}, {24, 0}}));
  EXPECT_FALSE(Inside(5, 11.3f, {{0, 0}, {12, 27}, {24, 0}}));
}

// The even-odd rule by a horizontal ray, as an independent oracle.
bool CrossingNumber(double x, double y, const std::vector<PointF>& v) {
  bool inside = false;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].y > y) != (v[j].y > y) && x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

double DistanceToSegment(double x, double y, PointF a, PointF b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / std::max(dx * dx + dy * dy, 1e-30), 0.0, 1.0);
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

TEST(SelectionPolygon, RandomPolygonsAgreeWithTheCrossingNumberOffTheirEdges) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
  int tested = 0;
  for (int polygon = 0; polygon < 60; ++polygon) {
    // Small ones go through the plain scan, large ones through the edge index.
    const int n = polygon % 2 == 0 ? 3 + polygon % 20 : 40 + polygon * 10;
    std::vector<PointF> v;
    for (int i = 0; i < n; ++i) v.push_back({coordinate(rng), coordinate(rng)});
    const fx::LassoPolygon lasso(v);
    for (int k = 0; k < 300; ++k) {
      const float x = coordinate(rng) * 1.2f - 10.0f, y = coordinate(rng) * 1.2f - 10.0f;
      bool near_edge = false;
      for (int i = 0; i < n && !near_edge; ++i) near_edge = DistanceToSegment(x, y, v[i], v[(i + 1) % n]) < 1e-3;
      if (near_edge) continue;
      ASSERT_EQ(lasso.Contains(x, y), CrossingNumber(x, y, v)) << "polygon " << polygon << " point " << x << ", " << y;
      ++tested;
    }
  }
  EXPECT_GT(tested, 15000);
}

// --- The band and the selection it leaves.

class SelectionBandTest : public SelectionTest {
 protected:
  // Five points on a row at x = 10, 20, ..., 50, y = 50.
  SelectionBandTest() { Points({{10, 50}, {20, 50}, {30, 50}, {40, 50}, {50, 50}}); }
  void Band(const ScreenPointVector& band, const ScreenPointVector& selection, std::int32_t mode) {
    fx::AnalysisUIContext::SetPoints(band, Context().bandPoints);
    fx::AnalysisUIContext::SetPoints(selection, Context().selectedPoints);
    Context().selectionMode = mode;
  }
};

TEST_F(SelectionBandTest, TheEffectiveSelectionOfEachMode) {
  const ScreenPoint a = Point(0), b = Point(1), c = Point(2), d = Point(3);
  struct Case {
    std::int32_t mode;
    ScreenPointVector band, selection;
    std::vector<std::uint64_t> result;
  };
  const Case cases[] = {
      {0, {c, a}, {b}, {2, 0}},        // the band, in its order
      {0, {}, {d, b}, {3, 1}},         // no band: the selection, in its order
      {1, {c, a}, {d, a}, {0, 2, 3}},  // the union, each once, by x
      {1, {c, a}, {}, {2, 0}},
      {1, {}, {d, b}, {3, 1}},
      {2, {c, a}, {d, a, b}, {1, 3}},  // the selection less the band, by x
      {2, {c, a}, {}, {2, 0}},         // from nothing: the band
      {2, {a, b}, {b, a}, {}},         // the band covers the selection
      {3, {c}, {d}, {}},
  };
  for (const Case& k : cases) {
    Band(k.band, k.selection, k.mode);
    EXPECT_EQ(Ids(Context().GetEffectiveSelection({1, 1})), k.result) << "mode " << k.mode;
  }
  Band({c}, {}, 0);
  const ScreenPointVector scaled = Context().GetEffectiveSelection({2.0f, 0.5f});
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0].x, 60.0f);
  EXPECT_EQ(scaled[0].y, 25.0f);
}

TEST_F(SelectionBandTest, ALassoOfThreePointsOrAFlatNewestTriangleLeavesTheBand) {
  fx::AnalysisUIContext::SetPoints({Point(4)}, Context().bandPoints);
  const auto band = Context().bandPoints;
  Context().dragPath = {{0, 0}, {60, 0}, {60, 100}};
  Context().UpdateBandSelection(*Make(), false, {0, 0}, {1, 1}, snapshot);
  EXPECT_EQ(Context().bandPoints, band);
  Context().dragPath = {{0, 40}, {60, 0}, {60, 40}, {30, 40}};  // first, second-to-last and last on y = 40
  Context().UpdateBandSelection(*Make(), false, {0, 0}, {1, 1}, snapshot);
  EXPECT_EQ(Context().bandPoints, band);
}

TEST_F(SelectionBandTest, OnlyPointsInTheNewestTrianglesBoundsAreTestedAndSurvivorsComeFirst) {
  // The newest triangle (first, second-to-last, last) bounds x 15..45 and
  // y 40..70. Points 1 and 2 lie inside the lasso, point 3 inside the bounds
  // but outside the lasso, points 0 and 4 outside the bounds.
  Context().dragPath = {{15, 40}, {35, 40}, {35, 60}, {45, 70}, {15, 60}};
  // Band members outside the bounds keep their place; new ones follow,
  // nearest to the pointer (20, 55 in layer pixels) first.
  fx::AnalysisUIContext::SetPoints({Point(4), Point(0)}, Context().bandPoints);
  const int resets = Overlay().state_resets;
  Context().UpdateBandSelection(*Make(), true, {40, 110}, {2, 2}, snapshot);
  EXPECT_EQ(Ids(Context().bandPoints), (std::vector<std::uint64_t>{4, 0, 1, 2}));
  EXPECT_EQ(Overlay().state_resets, resets + 1);

  // A band member inside the bounds but outside the lasso leaves; one
  // outside the bounds never joins.
  fx::AnalysisUIContext::SetPoints({Point(3), Point(1)}, Context().bandPoints);
  Context().UpdateBandSelection(*Make(), false, {40, 110}, {2, 2}, snapshot);
  EXPECT_EQ(Ids(Context().bandPoints), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(SelectionBandTest, NewBandPointsComeNearestToThePointerFirst) {
  Context().dragPath = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  Context().UpdateBandSelection(*Make(), false, {42, 50}, {1, 1}, snapshot);
  EXPECT_EQ(Ids(Context().bandPoints), (std::vector<std::uint64_t>{3, 4, 2, 1, 0}));
}

TEST_F(SelectionBandTest, ThePolygonNeedsThreeCornersAndNoLasso) {
  fx::AnalysisUIContext::SetPoints({Point(0), Point(1)}, Context().selectedPoints);
  EXPECT_EQ(Context().GetSelectionPolygonPoints({1, 1}), nullptr);
  fx::AnalysisUIContext::SetPoints({Point(0), Point(1), Point(2)}, Context().selectedPoints);
  ASSERT_NE(Context().GetSelectionPolygonPoints({1, 1}), nullptr);
  EXPECT_EQ(Ids(Context().GetSelectionPolygonPoints({1, 1})), (std::vector<std::uint64_t>{0, 1, 2}));
  Context().dragPath = {{1, 1}};
  EXPECT_EQ(Context().GetSelectionPolygonPoints({1, 1}), nullptr);
  Context().dragPath.clear();
  // A hovered single point gives none; a group of three distinct ids does.
  Context().selectedPoints.reset();
  fx::AnalysisUIContext::SetPoints({Point(2)}, Context().hoveredPoints);
  EXPECT_EQ(Context().GetSelectionPolygonPoints({1, 1}), nullptr);
  fx::AnalysisUIContext::SetPoints({Point(2), Point(2), Point(3)}, Context().hoveredPoints);
  EXPECT_EQ(Context().GetSelectionPolygonPoints({1, 1}), nullptr);
  fx::AnalysisUIContext::SetPoints({Point(2), Point(3), Point(4)}, Context().hoveredPoints);
  const fx::ScreenPointsP scaled = Context().GetSelectionPolygonPoints({2, 1});
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->front().x, 60.0f);
}

TEST(SelectionHull, ThreePointsAreTheHullInOrderAndAnInnerFourthIsNoCorner) {
  const auto three = std::make_shared<const ScreenPointVector>(ScreenPointVector{Pt(0, 0, 0), Pt(0, 10, 1), Pt(10, 0, 2)});
  EXPECT_EQ(fx::ComputeSelectionConvexHull(three), (std::vector<PointF>{{0, 0}, {0, 10}, {10, 0}}));
  const auto four =
      std::make_shared<const ScreenPointVector>(ScreenPointVector{Pt(0, 0, 0), Pt(2, 2, 3), Pt(0, 10, 1), Pt(10, 0, 2)});
  const std::vector<PointF> hull = fx::ComputeSelectionConvexHull(four);
  ASSERT_EQ(hull.size(), 3u);
  EXPECT_EQ(std::count(hull.begin(), hull.end(), PointF{2, 2}), 0);
  EXPECT_TRUE(fx::ComputeSelectionConvexHull(nullptr).empty());
  EXPECT_TRUE(fx::ComputeSelectionConvexHull(std::make_shared<const ScreenPointVector>(
                                                 ScreenPointVector{Pt(0, 0, 0), Pt(1, 1, 1)}))
                  .empty());
}

// --- Drawing on the panel.

TEST_F(SelectionBandTest, TheHullFillIsStrongerForASelectionThanForAGroup) {
  px::Pennix drawer = Drawer();
  const std::vector<PointF> hull{{0, 0}, {10, 0}, {0, 10}};
  fx::AnalysisUIContext::SetPoints({Point(0)}, Context().selectedPoints);
  fx::DrawSelectionHullFill(*Make(), hull, &drawer);
  Context().dragPath = {{1, 1}};
  fx::DrawSelectionHullFill(*Make(), hull, &drawer);
  const auto fills = Ops(px::RecordedKind::kFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_FLOAT_EQ(fills[0].color.alpha, 0.4f);
  EXPECT_FLOAT_EQ(fills[1].color.alpha, 0.2f);
  EXPECT_EQ(fills[0].fill_rule, px::kFillNonZero);
  EXPECT_EQ(fills[0].geometry.back().verb, px::PathVerb::kClose);
  EXPECT_EQ(fills[0].color.red, 1.0f);
}

TEST_F(SelectionBandTest, TheLassoIsFilledEvenOddAndOutlinedOpenAndDashed) {
  zoom = 2.0;
  px::Pennix drawer = Drawer();
  fx::DrawRubberBand(*Make(), std::vector<PointF>{{1, 1}, {20, 1}, {20, 20}}, 1.5f, &drawer);
  const auto fills = Ops(px::RecordedKind::kFill);
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(fills[0].fill_rule, px::kFillEvenOdd);
  EXPECT_EQ(fills[0].color, (px::Color{1, 1, 1, 0.15f}));
  EXPECT_EQ(fills[0].geometry.back().verb, px::PathVerb::kClose);
  EXPECT_EQ(strokes[0].color, (px::Color{0, 0, 0, 0.5f}));
  EXPECT_EQ(strokes[0].pen_width, 1.5f);
  EXPECT_EQ(strokes[0].dashes, (std::vector<float>{3, 6}));
  ASSERT_EQ(strokes[0].geometry.size(), 3u);  // no closing segment
  EXPECT_EQ(strokes[0].geometry[0].pt[0], (PointF{40, 40}));  // walked from the last point, at the panel scale
  EXPECT_EQ(strokes[0].geometry[2].pt[0], (PointF{2, 2}));
}

TEST_F(SelectionBandTest, DuringALassoNothingLooksHoveredAndTheBandShowsAsTheDragWillLeaveIt) {
  fx::AnalysisUIContext::SetPoints({Point(0), Point(1)}, Context().selectedPoints);
  fx::AnalysisUIContext::SetPoints({Point(1)}, Context().bandPoints);
  fx::AnalysisUIContext::SetPoints({Point(4)}, Context().hoveredPoints);
  Context().selectionMode = fx::kSelectSubtract;
  Context().dragPath = {{1, 1}, {2, 2}};
  px::Pennix drawer = Drawer();
  fx::DrawTrackPointsOverlay(*Make(), Context(), snapshot, {1, 1}, true, &drawer);
  // Only the points highlighted are drawn: point 0 stays selected, point 1
  // is taken away by the band and point 4 is not shown as hovered.
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);  // one selected marker: circle and X
  EXPECT_NEAR(strokes[0].geometry[0].pt[0].x, 10 + 4.5f, 1e-3);
}

}  // namespace
}  // namespace vistrel::testing
