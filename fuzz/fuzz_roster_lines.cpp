// The registration tool's lines: read, an entry appended or a line deleted,
// written back. Lines come back as they were; a file that already ends
// every line in CR LF comes back byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "roster/roster.h"

namespace {

bool crLfOnly(std::string_view b) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')) return false;
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) return false;
    }
    return b.empty() || b.back() == '\n';
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = roster::parseLines(bytes);
    for (const auto& l : lines) {
        FUZZ_CHECK(l.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(validUtf8(roster::toDisplay(l)));  // what the list shows
    }

    const std::string written = roster::joinLines(lines);
    FUZZ_CHECK(roster::parseLines(written) == lines);
    if (crLfOnly(bytes)) FUZZ_CHECK(written == bytes);

    // An entry goes after every line, unchanged.
    auto entered = lines;
    entered.push_back("N,1,0,0,0,0,,,,0123456789ABCDEF");
    FUZZ_CHECK(roster::parseLines(roster::joinLines(entered)) == entered);

    // Deleting one line keeps all the others in order.
    if (!lines.empty()) {
        auto remaining = lines;
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(size % lines.size()));
        FUZZ_CHECK(roster::parseLines(roster::joinLines(remaining)) == remaining);
    }
    return 0;
}
