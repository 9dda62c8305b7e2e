#include "qel/analysis/src/ReturnMessage.h"

#include <cstring>

namespace qel::analysis {

std::string_view CutUTF8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Step back over continuation bytes to the lead byte of the sequence that
  // the cut falls into, and drop that sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void SetReturnMessage(PF_OutData& out_data, std::string_view text) {
  const std::string_view kept = CutUTF8(text, kReturnMessageText);
  std::memcpy(out_data.return_msg, kept.data(), kept.size());
  out_data.return_msg[kept.size()] = '\0';
}

}  // namespace qel::analysis
