#include "teskcore/utility/ReplaceInString.h"

namespace teskcore::utility {

UTF16String ReplaceInString(std::u16string_view text, std::initializer_list<std::u16string_view> values) {
  UTF16String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'@' && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
      const std::size_t index = static_cast<std::size_t>(text[i + 1] - u'0');
      if (index < values.size()) out.append(values.begin()[index]);
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace teskcore::utility
