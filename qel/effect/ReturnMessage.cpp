/*
 * Puts texts into the output record's fixed message buffer by two routes. UTF-8 text is cut to fit
 * and printed or copied, while UTF-16 text is converted in place by a host suite. Both routes
 * raise the display flag, but the second does so after the conversion has succeeded.
 */
#include "qel/effect/ReturnMessage.h"

#include <cstring>
#include <string>

#include "lumora/suites/EffectSuites.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::effect {
namespace {

constexpr size_t kReturnMessageBytes = sizeof(LF_OutData::return_msg);

}  // namespace

std::string_view CutUTF8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // With limit 255 and a two-byte character at bytes 254 and 255, text[255] is a continuation
  // byte, so end moves to 254 and the whole character goes.
  std::size_t end = limit;
  // Step back over continuation bytes to the lead byte of the sequence that
  // the cut falls into, and drop that sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void WriteReturnMessage(const LF_InData* in_data, LF_OutData* out_data, std::string_view text) {
  if (out_data == nullptr) return;
  // The copy supplies the terminating NUL that a string_view need not have.
  const std::string cut(CutUTF8(text, kReturnMessageText));
  const LF_UtilityCallbacks* utils = in_data != nullptr ? in_data->utils : nullptr;
  if (utils != nullptr && utils->ansi_sprintf != nullptr) {
    if (utils->ansi_sprintf(out_data->return_msg, "%s", cut.c_str()) >= 0) return;
  }
  // Also reached when the print callback reports a negative result. The cut text is at most 255
  // bytes, so with its NUL it fits the 256.
  std::memcpy(out_data->return_msg, cut.c_str(), cut.size() + 1);
}

void ShowReturnMessage(const LF_InData* in_data, LF_OutData* out_data, std::string_view text) {
  if (out_data == nullptr) return;
  out_data->out_flags |= LF_OutFlag_DISPLAY_ERROR_MESSAGE;
  WriteReturnMessage(in_data, out_data, text);
}

void PostHostMessage(LF_InData* in_data, LF_OutData* out_data, const teskcore::utility::UTF16String& text) {
  const SuiteScoper<LF_QXPrivateEffectSuite3> suite(in_data, LF_QXPRIVATEEFFECTSUITE3_NAME,
                                                    LF_QXPRIVATEEFFECTSUITE3_VERSION, out_data);
  // Tested after the acquisition, so a refused suite throws even without an output record.
  if (out_data == nullptr) return;
  ThrowIfError(suite->utf16_to_host_text(reinterpret_cast<const uint16_t*>(text.c_str()),
                                         static_cast<int32_t>(kReturnMessageBytes), out_data->return_msg));
  // Guarantees termination even if the conversion filled the whole buffer.
  out_data->return_msg[kReturnMessageBytes - 1] = '\0';
  out_data->out_flags |= LF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

}  // namespace qel::effect
