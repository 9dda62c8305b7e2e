// Small conversions shared by the tracker's overlay and scene creation: the
// transform of a target plane, numbers as texts, and composition times of
// analysed frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kibo/M_Matrix.h"
#include "lumora/LF_Types.h"
#include "lumora/suites/CompositionSuites.h"
#include "qel/analysis/src/AnalysisState.h"
#include "teskcore/utility/UTF16String.h"

namespace vistrel {

// Host orientation streams are in degrees.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

// The identity, or (false) all zeros for a matrix about to be overwritten.
M_Matrix4 MakeMatrix4(bool identity);
// A matrix kept row by row, as the analysis state keeps the origin.
M_Matrix4 MatrixFromRows(const std::array<double, 16>& rows);
// The row vector (p, 1) times m, without the division.
std::array<double, 3> RowTimes(const std::array<double, 3>& p, const M_Matrix4& m);

// The target's frame in layer space: (x, y, 0) of the target's own plane,
// moved by `offset` within that plane, through the fitted orientation
// `target`, with x narrowed by the pixel aspect, then about the fitted
// `centre`. A failing matrix operation is thrown as its integer.
void BuildTargetTransform(M_Matrix4& out, std::pair<double, double> offset, const M_Matrix4& target,
                          double pixel_aspect, const std::array<double, 3>& centre);

// The number printed with "%u".
teskcore::utility::UTF16String FormatUnsigned(std::uint32_t n);

// The composition time at which analysed frame `frame` (numbered as the
// state's first analysed frame is) starts, through the effect layer's time
// map (Layer Suite 8 fn34). Host errors are thrown as integers.
LF_Time CompTimeOfFrame(const QXGP_LayerSuite8& layers, QXGP_LayerH effect_layer,
                       const qel::analysis::AnalysisState& state, std::int64_t frame);

// The indices that name one of `point_count` scene points, in their order.
std::vector<std::uint32_t> ExistingPointIndices(std::span<const std::uint32_t> indices, std::size_t point_count);

// end - start, exactly, as a host time.
LF_Time HostTimeSpan(const LF_Time& start, const LF_Time& end);

}  // namespace vistrel
