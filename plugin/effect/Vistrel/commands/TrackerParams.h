// The tracker's parameters by index. Indices 0 to 20 are always added; 21 to
// 60 only while the experimental parameters are shown.
#pragma once

#include <cstdint>

namespace vistrel {

enum TrackerParam : std::int32_t {
  kInputLayerParam = 0,
  kShotTypeParam = 3,
  kAngleOfViewParam = 4,
  kShowTrackPointsParam = 5,
  kRenderTrackPointsParam = 6,
  kTrackPointSizeParam = 7,
  kTargetSizeParam = 8,
  kCreateCameraParam = 9,
  kSolveMethodParam = 11,
  kMethodLabelParam = 12,
  kErrorLabelParam = 14,
  kHideWarningBannerParam = 18,
  kDeletedPointsParam = 20,
  kFirstExperimentalParam = 21,
  kOptMaxIterationsParam = 48,
  kOptKeyframeMaxIterationsParam = 49,
  kOptKeyframeSizeParam = 50,
  kRenderAsSurfelsParam = 53,
  kSurfelRadiusParam = 54,
  kUseCompCameraForSurfelsParam = 55,
  kShowAutoDeletedParam = 56,
  kLastExperimentalParam = 60,
};

inline constexpr std::int32_t kParamCount = 21;
inline constexpr std::int32_t kParamCountExperimental = 61;

// "Show Track Points" choices.
inline constexpr std::int32_t kShow2DSource = 1;
inline constexpr std::int32_t kShow3DSolved = 2;

}  // namespace vistrel
