/*
 * A recursive-descent parser that builds the variant tree in one forward pass over the text.
 * ReadDocument starts it, ReadValue picks a method by the first byte, and objects and arrays call
 * ReadValue again for their members. All of them share one cursor, and the first false return
 * travels up to ReadDocument, which answers null. Exceptions such as a failed allocation pass
 * through to the caller.
 */
#include "teskcore/serialization/JsonReader.h"

#include "teskcore/serialization/Json.h"
#include "teskcore/utility/TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace teskcore::serialization {
namespace {

// Multiplying this by a byte value repeats that value in all eight bytes of a word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kTopBits = 0x8080808080808080u;

// Non-zero when some byte of `word` is below `limit` (at most 0x80).
constexpr std::uint64_t AnyByteBelow(std::uint64_t word, std::uint8_t limit) {
  // Subtracting the limit sets the top bit of a byte below it: 0x1F - 0x20 gives 0xFF, while 0x20
  // - 0x20 gives 0. Masking with ~word drops bytes of 0x80 and up. A borrow may mark a higher byte
  // wrongly, but only when a lower one truly matched, so the result is reliable as a zero test,
  // not for locating the byte.
  return (word - kEveryByte * limit) & ~word & kTopBits;
}

// XOR turns each matching byte into zero, the one value below 1.
constexpr std::uint64_t AnyByteEqual(std::uint64_t word, char value) {
  return AnyByteBelow(word ^ (kEveryByte * static_cast<std::uint8_t>(value)), 1);
}

// Bytes a string copies as they are: printable ASCII but the quote and the
// backslash.
constexpr bool IsPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Returns the first byte that is not plain, or `end`. The word loop only learns that one of eight
// bytes is special; the byte loop then finds which, and also covers a tail shorter than eight.
const char* SkipPlain(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    // memcpy allows a load from any alignment, and byte order does not matter to a test for any
    // byte.
    std::memcpy(&word, p, sizeof word);
    if ((AnyByteEqual(word, '"') | AnyByteEqual(word, '\\') | AnyByteBelow(word, 0x20) | (word & kTopBits)) != 0) {
      break;
    }
    p += 8;
  }
  while (p != end && IsPlain(static_cast<unsigned char>(*p))) ++p;
  return p;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Serves one document, as the cursor is never reset. After a method returns false, the cursor and
// its output may be left half way, so callers must give up rather than try another reading.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  Variant ReadDocument() {
    Variant value;
    // A UTF-8 byte order mark may lead the text; it is skipped, as JSON readers do.
    if (std::string_view(p_, static_cast<std::size_t>(end_ - p_)).starts_with("\xEF\xBB\xBF")) p_ += 3;
    SkipSpace();
    if (!ReadValue(value, 0)) return nullptr;
    SkipSpace();
    // Anything but space after the value refuses the whole text, so "1 2" gives null.
    return p_ == end_ ? value : nullptr;
  }

 private:
  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  // `depth` counts the arrays and objects around the value.
  bool ReadValue(Variant& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return ReadObject(out, depth + 1);
      case '[': return ReadArray(out, depth + 1);
      case '"': {
        ++p_;
        std::string text;
        if (!ReadString(text)) return false;
        out = MakeVariant(std::move(text));
        return true;
      }
      case 't': return ReadWord("true", boost::any(true), out);
      case 'f': return ReadWord("false", boost::any(false), out);
      case 'n': return ReadWord("null", boost::any(), out);
      // Needs no check here: ReadNumber refuses whatever does not begin with a minus sign or a
      // digit.
      default: return ReadNumber(out);
    }
  }

  bool ReadWord(std::string_view word, boost::any value, Variant& out) {
    // The length is compared first so that the view stays inside the text. What follows the word
    // is left to the caller: in "nullx" the x is neither a separator nor the end, and fails there.
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    out = MakeVariant(std::move(value));
    return true;
  }

  bool ReadObject(Variant& out, int depth) {
    // The outermost container has depth 1, so 256 nested ones pass and the 257th is refused. This
    // also bounds the recursion.
    if (depth > kMaxJSONDepth) return false;
    ++p_;
    VariantObject object;
    SkipSpace();
    if (!Take('}')) {
      do {
        SkipSpace();
        std::string key;
        // A comma must be followed by another key, which is why {"a":1,} fails here.
        if (!Take('"') || !ReadString(key)) return false;
        SkipSpace();
        if (!Take(':')) return false;
        SkipSpace();
        Variant value;
        if (!ReadValue(value, depth)) return false;
        // The last of several equal keys wins: {"a":1,"a":2} keeps 2.
        object.insert_or_assign(std::move(key), std::move(value));
        SkipSpace();
      } while (Take(','));
      if (!Take('}')) return false;
    }
    out = MakeVariant(std::move(object));
    return true;
  }

  bool ReadArray(Variant& out, int depth) {
    if (depth > kMaxJSONDepth) return false;
    ++p_;
    VariantArray array;
    SkipSpace();
    if (!Take(']')) {
      do {
        SkipSpace();
        Variant value;
        // After a trailing comma, as in [1,], this meets the bracket and fails as a number.
        if (!ReadValue(value, depth)) return false;
        array.push_back(std::move(value));
        SkipSpace();
      } while (Take(','));
      if (!Take(']')) return false;
    }
    out = MakeVariant(std::move(array));
    return true;
  }

  // From just after the opening quote to just after the closing one.
  bool ReadString(std::string& out) {
    // Each round copies one plain run whole, then deals with the single byte that stopped it: the
    // closing quote, an escape or a multi-byte character.
    for (;;) {
      const char* run = p_;
      p_ = SkipPlain(p_, end_);
      out.append(run, p_);
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      // Control characters are accepted only in escaped form.
      if (c < 0x20) return false;
      if (!(c == '\\' ? ReadEscape(out) : CopyUTF8Sequence(out))) return false;
    }
  }

  bool ReadEscape(std::string& out) {
    ++p_;
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t code;
    // A low surrogate cannot come first; a high one must be followed at once by an escaped low
    // one.
    if (!ReadHex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low;
      if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    utility::AppendUTF8(out, code);
    return true;
  }

  bool ReadHex4(std::uint32_t& code) {
    if (end_ - p_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexValue(*p_++);
      if (digit < 0) return false;
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // One well-formed UTF-8 sequence: no overlong form, no surrogate, nothing
  // past U+10FFFF.
  bool CopyUTF8Sequence(std::string& out) {
    const auto lead = static_cast<unsigned char>(*p_);
    int length;
    // Bounds for the second byte, narrowed below for four leads. E0 and F0 need a higher start to
    // rule out overlong forms, ED a lower end to rule out surrogates, and F4 a lower end to stay
    // within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ < length) return false;
    const auto second = static_cast<unsigned char>(p_[1]);
    if (second < low || second > high) return false;
    for (int i = 2; i < length; ++i) {
      if ((static_cast<unsigned char>(p_[i]) & 0xC0) != 0x80) return false;
    }
    out.append(p_, static_cast<std::size_t>(length));
    p_ += length;
    return true;
  }

  bool ReadNumber(Variant& out) {
    const char* const start = p_;
    const bool negative = Take('-');
    const char* const whole = p_;
    // A leading zero stands alone: of "01" only the 0 is taken, and the caller then fails on the
    // 1.
    if (Take('0')) {
    } else if (p_ != end_ && IsDigit(*p_)) {
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    } else {
      return false;
    }
    const char* const whole_end = p_;
    bool integral = true;
    if (Take('.')) {
      integral = false;
      const char* const fraction = p_;
      while (p_ != end_ && IsDigit(*p_)) ++p_;
      if (p_ == fraction) return false;
    }
    const char* const mantissa_end = p_;
    long exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      const bool exponent_negative = Take('-');
      if (!exponent_negative) Take('+');
      const char* const digits = p_;
      // The cap stops the value growing over a long run of digits. It serves only
      // OrderOfMagnitude, since from_chars reads the exponent from the text itself.
      for (; p_ != end_ && IsDigit(*p_); ++p_) exponent = std::min(exponent * 10 + (*p_ - '0'), 1'000'000'000L);
      if (p_ == digits) return false;
      if (exponent_negative) exponent = -exponent;
    }

    // An integer too big for its 64-bit type falls through and becomes a double, as
    // 18446744073709551616 does. "-0" has no fraction or exponent, so it becomes the integer 0 and
    // loses its sign.
    if (integral) {
      if (negative) {
        std::int64_t value;
        if (std::from_chars(start, p_, value).ec == std::errc()) {
          out = MakeVariant(value);
          return true;
        }
      } else {
        std::uint64_t value;
        if (std::from_chars(start, p_, value).ec == std::errc()) {
          out = MakeVariant(value);
          return true;
        }
      }
    }
    double value;
    const std::errc error = std::from_chars(start, p_, value).ec;
    // from_chars reports too large and too small with the same code and leaves `value` unset, so
    // the magnitude has to be worked out from the text.
    if (error == std::errc::result_out_of_range) {
      // Too small for a double reads as zero, as strtod has it; too large
      // is refused rather than made infinite.
      if (OrderOfMagnitude(whole, whole_end, mantissa_end, exponent) >= 0) return false;
      value = negative ? -0.0 : 0.0;
    } else if (error != std::errc()) {
      return false;
    }
    out = MakeVariant(value);
    return true;
  }

  // The power of ten of the leading significant digit; only its sign matters.
  static long OrderOfMagnitude(const char* whole, const char* whole_end, const char* mantissa_end, long exponent) {
    // For 123e400 this is 3 - 1 + 400 = 402, hence too large.
    if (*whole != '0') return (whole_end - whole - 1) + exponent;
    const char* digit = whole_end + 1;
    while (digit < mantissa_end && *digit == '0') ++digit;
    // `whole_end` points at the decimal point, so the distance is the place of the first non-zero
    // digit: 0.001e-400 gives -400 - 3 = -403, hence too small.
    return exponent - (digit - whole_end);
  }

  // The next unread byte. The text need not end in a NUL, so it is compared with `end_` before
  // every read.
  const char* p_;
  const char* const end_;
};

}  // namespace

Variant ReadJSONText(std::string_view text) { return Reader(text).ReadDocument(); }

}  // namespace teskcore::serialization
