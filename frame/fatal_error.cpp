// Provisional: ends by exception until the message dialog layer exists.
#include "frame/fatal_error.h"

#include <stdexcept>

std::string subtext;

void fatal_error(int code) {
  throw std::runtime_error("GVE " + std::to_string(code) + ": " + subtext);
}
