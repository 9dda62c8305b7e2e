#include "qel/analysis/src/ReturnMessage.h"

#include "qel/effect/ReturnMessage.h"

namespace qel::analysis {

std::string_view CutUTF8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Step back over continuation bytes to the lead byte of the sequence that
  // the cut falls into, and drop that sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void SetReturnMessage(const PF_InData* in_data, PF_OutData& out_data, std::string_view text) {
  qel::effect::WriteReturnMessage(in_data, &out_data, CutUTF8(text, kReturnMessageText));
}

}  // namespace qel::analysis
