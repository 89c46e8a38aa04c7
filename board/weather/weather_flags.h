#pragma once

#include <optional>
#include <string_view>

namespace board {

// The weather indicator: the 21st or the 28th character of the weather
// file (CP932, a double-byte character counts as one) is the digit 1.
// A missing, unreadable or short file counts as not set.
bool weatherFlagSet(std::optional<std::string_view> fileBytes);

}  // namespace board
