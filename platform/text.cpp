#include "platform/text.h"

namespace gorvo::platform {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(white_space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(white_space);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace gorvo::platform
