/*
 * Decides whether a number fits the range that a float slider or a popup declares, and either
 * words the refusal or picks a replacement. Both public functions look for a declared range first
 * and let any value through when there is none, so other kinds of parameter are not restricted.
 */
#include "host/ParamRange.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "host/Driver.h"

namespace lumora::driver {
namespace {

struct Range {
  double low = 0.0, high = 0.0;
  double fallback = 0.0;  // the default
};

// A range the parameter declares, when it declares one that holds a value.
bool DeclaredRange(const LF_ParamDef& def, Range& range) {
  if (def.param_type == LF_Param_FLOAT_SLIDER) {
    range = {def.u.slider.valid_min, def.u.slider.valid_max, def.u.slider.default_value};
  } else if (def.param_type == LF_Param_POPUP) {
    range = {1.0, static_cast<double>(def.u.popup.num_choices), static_cast<double>(def.u.popup.default_value)};
  } else {
    return false;
  }
  // A popup with 0 choices gives 1 to 0, which counts as no range; this also keeps the bounds in
  // order for std::clamp.
  return range.low <= range.high;
}

bool Takes(const LF_ParamDef& def, const Range& range, double value) {
  if (!(value >= range.low && value <= range.high)) return false;  // NaN too
  // Of 3 choices, 2 passes, while 2.5 fails here and 4 failed above.
  return def.param_type != LF_Param_POPUP || value == std::floor(value);
}

}  // namespace

std::string OutsideRange(const LF_ParamDef& def, double value) {
  Range range;
  if (!DeclaredRange(def, range) || Takes(def, range, value)) return "";
  std::ostringstream why;
  why << "\"" << ParamName(def) << "\" takes " << (def.param_type == LF_Param_POPUP ? "the choices " : "") << range.low
      << " to " << range.high << ", not " << value;
  return why.str();
}

double WithinRange(const LF_ParamDef& def, double value) {
  Range range;
  if (!DeclaredRange(def, range) || Takes(def, range, value)) return value;
  if (std::isnan(value) || def.param_type == LF_Param_POPUP) return range.fallback;
  return std::clamp(value, range.low, range.high);
}

}  // namespace lumora::driver
