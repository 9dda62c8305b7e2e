/*
 * Converts between the solve's numbers and the forms that the host and the matrix library take:
 * row vectors, matrices, index texts and frame times. The functions share no state and can be
 * called in any order. Matrix and host errors leave as exceptions through ThrowIfError.
 */
#include "plugin/effect/Vistrel/scene/SceneSpace.h"

#include <algorithm>
#include <cstdio>

#include "kibo/M_MatrixOps.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/src/HostTime.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/utility/TextConversion.h"

namespace vistrel {

using qel::effect::ThrowIfError;

M_Matrix4 MakeMatrix4(bool identity) {
  M_Matrix4 m{};
  if (identity) ThrowIfError(M_IdentityMatrix4(m));
  return m;
}

M_Matrix4 MatrixFromRows(const std::array<double, 16>& rows) {
  M_Matrix4 m{};
  std::copy(rows.begin(), rows.end(), &m.m[0][0]);
  return m;
}

std::array<double, 3> RowTimes(const std::array<double, 3>& p, const M_Matrix4& m) {
  return {p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0],
          p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1],
          p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]};
}

void BuildTargetTransform(M_Matrix4& out, std::pair<double, double> offset, const M_Matrix4& target,
                          double pixel_aspect, const std::array<double, 3>& centre) {
  // The offset comes before the orientation, so it moves within the target's plane, and the centre
  // comes after the narrowing, so it is not narrowed itself.
  ThrowIfError(M_IdentityMatrix4(out));
  ThrowIfError(M_TranslateMatrix4(offset.first, offset.second, 0.0, out));
  ThrowIfError(M_ConcatMatrix4(out, target, out));
  ThrowIfError(M_ScaleMatrix4(1.0 / pixel_aspect, 1.0, 1.0, out));
  ThrowIfError(M_TranslateMatrix4(centre[0], centre[1], centre[2], out));
}

teskcore::utility::UTF16String FormatUnsigned(std::uint32_t n) {
  // The largest 32-bit value has ten digits, so 16 characters leave room for the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%u", n);
  return teskcore::utility::AsciiToUTF16(text);
}

LF_Time CompTimeOfFrame(const QXGP_LayerSuite8& layers, QXGP_LayerH effect_layer,
                       const qel::analysis::AnalysisState& state, std::int64_t frame) {
  const LF_Time layer_time =
      qel::analysis::ToHostTime(qel::analysis::effect::AnalysisEffect::TimeFromFrame(state, frame));
  LF_Time comp_time{};
  ThrowIfError(layers.convert_layer_to_comp_time(effect_layer, &layer_time, &comp_time));
  return comp_time;
}

LF_Time HostTimeSpan(const LF_Time& start, const LF_Time& end) {
  // Subtracts as rationals, because the two host times may have different time scales.
  return qel::analysis::ToHostTime(qel::analysis::RationalFromHostTime(end) -
                                   qel::analysis::RationalFromHostTime(start));
}

}  // namespace vistrel
