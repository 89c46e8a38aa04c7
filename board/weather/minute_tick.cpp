// The minute tick: weather colours, reader refresh, the 23:59 check.
#include <cstdio>

#include "board/core/board.h"
#include "board/weather/weather_flags.h"

namespace board {

void Board::tmTenki_Timer() {
    auto bytes = plat::readWholeFile(workDir() / "tenkimulti" / "tenki.txt");
    const std::uint32_t color = weatherFlagSet(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt)
                                    ? kBlue
                                    : kOrange;
    setLabel3Color(color);
    setLabel4Color(color);

    if (selectorActive == 0) {
        ports().reader.FelicaRWClose();
        Delay(100);
        ports().reader.FelicaRWOpen();
    }

    const plat::LocalTime t = ports().clock.localTime();
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d%02d", t.hour, t.minute);
    if (std::string_view(hhmm) == "2359") NightlyReset();
}

}  // namespace board
