#include "teskcore/utility/NumberToString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "teskcore/utility/TextConversion.h"

namespace teskcore::utility {

UTF16String NumberToString(double value, int min_decimals, int max_decimals, std::uint32_t /*flags*/,
                           std::size_t max_length) {
  std::string text;
  if (std::isnan(value)) {
    text = "nan";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-inf" : "inf";
  } else {
    max_decimals = std::clamp(max_decimals, 0, 17);
    min_decimals = std::clamp(min_decimals, 0, max_decimals);
    char buffer[400];  // DBL_MAX in fixed notation needs 309 digits
    std::snprintf(buffer, sizeof buffer, "%.*f", max_decimals, value);
    text = buffer;
    if (max_decimals > 0) {
      const std::size_t point = text.find('.');
      std::size_t keep = text.size();
      while (keep > point + 1 + static_cast<std::size_t>(min_decimals) && text[keep - 1] == '0') --keep;
      if (keep == point + 1) keep = point;  // no decimals left: drop the point too
      text.resize(keep);
    }
    if (text == "-0" || (text.starts_with("-0.") && text.find_first_not_of("0.", 1) == std::string::npos)) {
      text.erase(0, 1);  // a value that rounds to zero has no sign
    }
  }
  if (text.size() > max_length) text.resize(max_length);
  return AsciiToUTF16(text);
}

}  // namespace teskcore::utility
