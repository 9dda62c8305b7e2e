/*
 * Captures what one frame's overlay depends on, and turns a row of the feature table into drawable
 * points when they are first needed. The constructor gathers the values to compare, and operator==
 * and UpdateFrom decide from them whether a cached snapshot can stay. Draw and
 * GetScreenPointsByDistance both call UpdateScreenPoints first, which fills the shared vector and
 * sets the flag that spares later calls the work. Points are stored unscaled; the scale comes in
 * when drawing or sorting.
 */
#include "qel/analysis/effect/AnalysisUIData.h"

#include <algorithm>
#include <limits>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/TrackPointColor.h"
#include "qel/analysis/effect/TrackPointMarker.h"
#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/analysis/src/TrackStatus.h"
#include "qel/analysis/src/TrackTableView.h"
#include "qel/effect/LayerGeometry.h"

namespace qel::analysis::effect {
namespace px = teskui::pennix;
namespace {

constexpr std::string_view kHashLabel = "AnalysisUIData";

void MixGuid(teskcore::utility::MixHash& hash, const teskcore::utility::Guid& guid) {
  const auto bytes = guid.GuidToBytes();
  hash.MixInData(bytes.data(), bytes.size());
}

// Subtracts in 64 bits and clamps: 2147483647 - (-1) gives 2147483648, which is stored as
// 2147483647 instead of overflowing.
std::int32_t SaturatedDifference(std::int32_t a, std::int32_t b) {
  const std::int64_t d = std::int64_t{a} - b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

AnalysisUIData::AnalysisUIData(AnalysisEffect& effect) {
  teskcore::utility::MixHash hash;
  hash.MixInText(kHashLabel);
  const LF_InData* in = effect.GetInData();
  AnalysisState* state = effect.GetAnalysisState();
  CurrentFrame current;
  effect.GetCurrentFrame(current, false);
  pixelAspect = qel::effect::GetPixelAspectScale(in);
  trackPointSize = effect.GetTrackPointSizeFraction();
  // Without a state or a current frame the members keep their defaults and the hash covers the
  // label alone, so two such snapshots compare equal if pixel aspect and point size agree.
  if (state != nullptr && current.has_frame) {
    frame = SaturatedDifference(current.frame, state->GetFirstAnalyzedFrame());
    qel::effect::GetLayerSize(in, &width, &height);
    deletedPointsId = state->GetDeletedPointsIdentifier(kDeletedPointsApplied);
    MixGuid(hash, state->GetAnalyzedSourceIdentity());
    MixGuid(hash, state->GetTrackerIdentifier());
    MixGuid(hash, Analyzer::GetIdentifierForJobInput(state->GetJobInput()));
    showAutoDeleted = effect.GetShowAutoDeleted();
  }
  contentHash = hash.GetValue();
}

bool AnalysisUIData::operator==(const AnalysisUIData& other) const {
  return frame == other.frame && width == other.width && height == other.height &&
         pixelAspect == other.pixelAspect && trackPointSize == other.trackPointSize &&
         deletedPointsId == other.deletedPointsId && contentHash == other.contentHash &&
         showAutoDeleted == other.showAutoDeleted;
}

bool AnalysisUIData::UpdateFrom(const AnalysisUIData& other, AnalysisEffect& effect) {
  // Must cover every field operator== compares except the point size. A field missing here would
  // let a real change pass as none, and the cached snapshot would stay on show.
  const bool same_picture = frame == other.frame && width == other.width && height == other.height &&
                            pixelAspect == other.pixelAspect && deletedPointsId == other.deletedPointsId &&
                            contentHash == other.contentHash && showAutoDeleted == other.showAutoDeleted;
  if (!same_picture) return false;
  if (trackPointSize != other.trackPointSize) {
    trackPointSize = other.trackPointSize;
    // UpdateScreenPoints returns at once while the flag is set, so it has to be cleared for the
    // points to take the new size.
    screenPointsValid = false;
    UpdateScreenPoints(effect);
    if (const AnalysisState* state = effect.GetAnalysisState()) {
      // Read again after the rebuild, because the next fresh snapshot takes its identifier from
      // the state and is compared with this one.
      deletedPointsId = state->GetDeletedPointsIdentifier(kDeletedPointsApplied);
    }
  }
  return true;
}

void AnalysisUIData::UpdateScreenPoints(AnalysisEffect& effect) const {
  if (screenPointsValid) return;
  const AnalysisState* state = effect.GetAnalysisState();
  CurrentFrame current;
  effect.GetCurrentFrame(current, false);
  if (state == nullptr || !current.has_frame || !state->IsFrameAnalyzed(current.frame)) {
    // The flag is set even though nothing was built, so later calls do not repeat the lookup for a
    // frame without an analysis.
    screenPointsValid = true;
    return;
  }
  // The row counts from the first analysed frame, the range check from the
  // table's own start: a table that disagrees, or whose vector is not
  // frames x slots, shows nothing rather than reading outside it.
  const TrackTableView table(state->GetFeatures());
  // Frame 12 with the first analysed frame 10 is row 2. The 64-bit subtraction cannot overflow,
  // and HasRow rejects rows outside the table.
  const std::int64_t row = std::int64_t{current.frame} - state->GetFirstAnalyzedFrame();
  if (!table.HasRow(row)) {
    screenPointsValid = true;
    return;
  }

  // Declared before the lock so that it is destroyed after it: the handle is unlocked before the
  // checkout is released.
  std::shared_ptr<ScParamCheckout> checkout;
  ScopedHandleLock lock;
  const DeletedTrackPoints* deleted = nullptr;
  if (showAutoDeleted) {
    lock = effect.CheckoutDeletedTrackPoints(checkout);
    // The locked memory holds a pointer to the object, not the object itself. It is used in the
    // loop below, while the lock is still in scope.
    if (lock.Data() != nullptr) deleted = *static_cast<DeletedTrackPoints* const*>(lock.Data());
  }

  auto points = std::make_shared<ScreenPointVector>();
  const TrackTableView::Cell* cells = table.Row(row);
  for (std::int64_t s = 0; s < table.Slots(); ++s) {
    const auto& cell = cells[s];
    bool new_track = false;
    bool auto_deleted = false;
    // A positive status marks a track's start. In row 0 that says nothing new, as the analysis
    // begins there, so a track is flagged as new from row 1 on.
    if (cell.status > 0) {
      // A deleted start is shown when the set holds its frame and slot, for example frame 12, slot
      // 5. The key uses the current frame, not the row.
      new_track = row != 0;
    } else if (cell.status == kDeletedTrackStart && deleted != nullptr &&
               deleted->GetAutoDeleted().count({current.frame, static_cast<std::uint32_t>(s)}) != 0) {
      auto_deleted = true;
    } else if (cell.status != kTrackContinues) {
      continue;  // empty, or deleted and not shown
    }
    points->push_back({cell.x, cell.y, trackPointSize, static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(s),
                       new_track, auto_deleted});
  }
  screenPoints = std::move(points);
  screenPointsValid = true;
}

ScreenPointsP AnalysisUIData::GetScreenPointsByDistance(AnalysisEffect& effect, ScalePair scale,
                                                        PointF pointer) const {
  UpdateScreenPoints(effect);
  if (!screenPoints) return nullptr;
  // Sorts a copy, since the shared vector must keep its slot order for drawing and for others
  // holding it.
  auto sorted = std::make_shared<ScreenPointVector>(*screenPoints);
  SortScreenPointsByDistance(*sorted, scale, pointer);
  return sorted;
}

void AnalysisUIData::Draw(AnalysisEffect& effect, ScalePair scale, const PointIdSet& selected_ids,
                          const PointIdSet& hovered_ids, bool only_highlighted, px::Pennix* drawer) const {
  UpdateScreenPoints(effect);
  if (!screenPoints) return;
  // Held for the loop: the vector stays alive whatever the drawing does.
  const ScreenPointsP points = screenPoints;
  for (const ScreenPoint& p : *points) {
    const std::uint32_t k = LowId(p);
    const bool selected = selected_ids.count(k) != 0;
    const bool hovered = hovered_ids.count(k) != 0;
    // With only_highlighted set, plain points are skipped before any colour is worked out.
    if (!selected && !hovered && only_highlighted) continue;
    TrackPointColors c = TrackPointColor(effect.GetInData(), k, selected);
    // Hover wins over selection except on auto-deleted points. Those look selected when selected
    // and otherwise turn black, hovered or not.
    if (hovered && !p.autoDeleted) {
      // The outline must take over the track's colour before the next line turns the fill white,
      // or the colour would be lost.
      c.outline = {c.fill.red, c.fill.green, c.fill.blue, 0.75f};
      c.fill = {1.0f, 1.0f, 1.0f, 0.9f};
    } else if (selected) {
      c.fill.alpha = 0.75f;
      c.outline.alpha = 0.75f;
    } else if (p.autoDeleted) {
      c.fill = {0.0f, 0.0f, 0.0f, 1.0f};
      c.outline = {0.0f, 0.0f, 0.0f, 0.75f};
    }
    // Size follows the scale per axis just as the position does: a size of 10 at scale 0.5 gives
    // 5, and x 100 lands at 50.
    const std::pair<float, float> size{static_cast<float>(scale.first * p.size),
                                       static_cast<float>(scale.second * p.size)};
    DrawTrackPointMarker(selected, {p.x * scale.first, p.y * scale.second}, pixelAspect, kMarkerRadii, size,
                         kMarkerStrokeWidths, c.fill, c.outline, drawer);
  }
}

}  // namespace qel::analysis::effect
