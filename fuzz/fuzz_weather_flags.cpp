// The weather flags: the 21st and 28th character of a file in CP932. Never
// a crash; where every byte is a character of its own (ASCII, half-width
// katakana) the answer is plain to see.
#include <cstdint>
#include <string_view>

#include "board/weather/weather_flags.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool set = board::weatherFlagSet(bytes);
    FUZZ_CHECK(board::weatherFlagSet(bytes) == set);

    bool singleByteCharacters = true;
    for (std::uint8_t b : bytes) singleByteCharacters = singleByteCharacters && (b < 0x80 || (b >= 0xA1 && b <= 0xDF));
    if (singleByteCharacters) {
        const bool expected = (size > 20 && bytes[20] == '1') || (size > 27 && bytes[27] == '1');
        FUZZ_CHECK(set == expected);
    }
    return 0;
}
