// The board's field stream and its rewrite. Whatever the file holds, the
// board writing back what it read loses no field of a row and no byte after
// the rows, and a second rewrite changes nothing but, at most, one more
// trailing empty line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "roster/roster.h"

namespace {

// Board::composeRoster for a board that changed nothing: whole-line records
// composed again, the others as they were read, then the tail.
std::string rewrite(const roster::FieldStream& f) {
    const std::size_t rows = std::min<std::size_t>(roster::kBoardRows, f.count() / roster::kFieldsPerRecord);
    FUZZ_CHECK(f.recordBytes.size() == rows && f.recordIsLine.size() == rows);
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) {
        if (!f.recordIsLine[r]) {
            out += f.recordBytes[r];
            continue;
        }
        roster::RosterRecord rec;
        for (int i = 0; i < roster::kFieldsPerRecord; ++i) rec[i] = f.at(r * roster::kFieldsPerRecord + i);
        out += roster::joinRecord(rec);
        out += roster::kLineEnd;
    }
    return out + f.tail;
}

// `after` is `before` without its last line, which was empty.
bool lastEmptyLineDropped(const std::string& before, const std::string& after) {
    if (after.size() >= before.size() || before.compare(0, after.size(), after) != 0) return false;
    const std::string_view dropped = std::string_view(before).substr(after.size());
    const bool lineStart = after.empty() || after.back() == '\n' || after.back() == '\r';
    return lineStart && (dropped == "\r\n" || dropped == "\n" || dropped == "\r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const roster::FieldStream f = roster::parseFields(bytes, roster::kStartupFieldLimit);
    FUZZ_CHECK(f.count() == std::min(f.totalCount, roster::kStartupFieldLimit));
    for (const auto& field : f.fields) FUZZ_CHECK(field.find_first_of(",\r\n") == std::string::npos);

    // The status page's smaller limit reads the same fields, fewer of them.
    const roster::FieldStream g = roster::parseFields(bytes, roster::kStatusPageFieldLimit);
    FUZZ_CHECK(g.totalCount == f.totalCount);
    for (std::size_t i = 0; i < g.count(); ++i) FUZZ_CHECK(g.fields[i] == f.fields[i]);

    // A record that is a whole line holds exactly its line's bytes.
    for (std::size_t r = 0; r < f.recordBytes.size(); ++r) {
        if (!f.recordIsLine[r]) continue;
        auto line = roster::parseLines(f.recordBytes[r]);
        FUZZ_CHECK(line.size() == 1);
        FUZZ_CHECK(roster::splitLine(line[0]).size() == static_cast<std::size_t>(roster::kFieldsPerRecord));
    }

    const std::string once = rewrite(f);
    const roster::FieldStream h = roster::parseFields(once, roster::kStartupFieldLimit);
    // Only the lone empty field of a trailing empty line may go, one per rewrite.
    FUZZ_CHECK(h.totalCount == f.totalCount || h.totalCount + 1 == f.totalCount);
    const std::size_t rowFields = f.recordBytes.size() * roster::kFieldsPerRecord;
    for (std::size_t i = 0; i < rowFields; ++i) FUZZ_CHECK(h.at(i) == f.at(i));
    FUZZ_CHECK(h.tail == f.tail || lastEmptyLineDropped(f.tail, h.tail));
    FUZZ_CHECK(once.size() >= f.tail.size() && once.compare(once.size() - f.tail.size(), f.tail.size(), f.tail) == 0);
    const std::string twice = rewrite(h);
    FUZZ_CHECK(twice == once || lastEmptyLineDropped(once, twice));
    return 0;
}
