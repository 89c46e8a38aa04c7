#include "board/weather/weather_flags.h"

#include <string>

#include "roster/roster.h"

namespace board {

bool weatherFlagSet(std::optional<std::string_view> fileBytes) {
    if (!fileBytes) return false;
    const std::string text = roster::toDisplay(*fileBytes);
    // Walk UTF-8 code points; character positions are 1-based.
    std::size_t position = 0;
    bool set = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        ++position;
        if ((position == 21 || position == 28) && text[i] == '1') set = true;
        if (position >= 28) break;
    }
    return set;
}

}  // namespace board
