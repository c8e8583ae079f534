/*
 * Trims stored texts and makes control characters visible for output, working on bytes and
 * returning new strings.
 */
#include "platform/text.h"

namespace gorvo::platform {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(white_space);
  // Text of white space alone ends here; substr would throw for npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(white_space);
  return std::string(text.substr(first, last - first + 1));
}

std::string shown_text(std::string_view text) {
  auto hex = [](std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Past the end this is 0, so a lone 0xC2 at the end is copied unchanged.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      hex(out, c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      hex(out, c);
      hex(out, next);
      // The second byte is already written.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace gorvo::platform
