#include "roster/roster.h"

#include <utility>

namespace roster {
namespace {

bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

const std::string kEmpty;

}  // namespace

const std::string& FieldStream::at(std::size_t i) const { return i < fields.size() ? fields[i] : kEmpty; }

FieldStream parseFields(std::string_view bytes, std::size_t limit) {
    FieldStream out;
    std::vector<std::size_t> starts;  // byte offset where each field begins
    bool lastIsEmptyLine = false;
    std::size_t pos = 0;
    const std::size_t n = bytes.size();
    while (pos < n) {
        const std::size_t start = pos;
        const bool atLineStart = start == 0 || bytes[start - 1] == '\n' || bytes[start - 1] == '\r';
        // A comma or line end ends the field. Trail bytes of CP932 are never
        // 0x0A, 0x0D or 0x2C, so a byte scan cannot split a character.
        while (pos < n && bytes[pos] != ',' && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
        const std::string_view field = bytes.substr(start, pos - start);
        if (pos < n) {
            if (bytes[pos] == ',') {
                ++pos;
                if (pos == n) {  // "a," at the very end: the comma still opens a field
                    starts.push_back(start);
                    if (out.fields.size() < limit) out.fields.emplace_back(field);
                    starts.push_back(pos);
                    if (out.fields.size() < limit) out.fields.emplace_back();
                    lastIsEmptyLine = false;
                    break;
                }
            } else if (bytes[pos] == '\r' && pos + 1 < n && bytes[pos + 1] == '\n') {
                pos += 2;
            } else {
                ++pos;
            }
        }
        starts.push_back(start);
        if (out.fields.size() < limit) out.fields.emplace_back(field);
        lastIsEmptyLine = field.empty() && atLineStart && pos == n;
    }
    out.totalCount = starts.size();

    std::size_t keptRecords = std::min<std::size_t>(kBoardRows, out.totalCount / kFieldsPerRecord);
    std::size_t firstTailField = keptRecords * kFieldsPerRecord;
    // What ends the field that ends before `next`: a field begins at 0 or
    // right after its separator.
    auto endedByComma = [&](std::size_t next) { return bytes[starts[next] - 1] == ','; };
    for (std::size_t k = 0; k < keptRecords; ++k) {
        const std::size_t first = k * kFieldsPerRecord, next = first + kFieldsPerRecord;
        const std::size_t begin = starts[first];
        const std::size_t end = next < out.totalCount ? starts[next] : n;
        bool isLine = begin == 0 || bytes[begin - 1] == '\n' || bytes[begin - 1] == '\r';
        for (std::size_t j = first + 1; j < next && isLine; ++j) isLine = endedByComma(j);
        if (isLine && next < out.totalCount) isLine = !endedByComma(next);
        out.recordBytes.emplace_back(bytes.substr(begin, end - begin));
        out.recordIsLine.push_back(isLine);
    }
    if (firstTailField < out.totalCount) {
        std::size_t tailEnd = n;
        // One empty field from a trailing empty line is dropped, nothing more.
        if (lastIsEmptyLine) tailEnd = starts.back();
        std::size_t tailStart = starts[firstTailField];
        if (tailEnd > tailStart) out.tail.assign(bytes.substr(tailStart, tailEnd - tailStart));
    }
    return out;
}

std::vector<std::string> parseLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        lines.emplace_back(bytes.substr(pos, end - pos));
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            pos = end + 2;
        else
            pos = end + 1;
    }
    return lines;
}

std::string joinRecord(const RosterRecord& record) {
    std::string line;
    for (int i = 0; i < kFieldsPerRecord; ++i) {
        if (i) line += ',';
        line += record[i];
    }
    return line;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += kLineEnd;
    }
    return out;
}

std::vector<std::string> splitLine(std::string_view line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = line.find(',', pos);
        out.emplace_back(line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string toDisplay(std::string_view cp932) {
    if (auto whole = plat::cp932ToUtf8(cp932)) return *whole;
    std::string out;
    std::size_t i = 0;
    while (i < cp932.size()) {
        std::size_t len = (isLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size()) ? 2 : 1;
        if (auto piece = plat::cp932ToUtf8(cp932.substr(i, len))) {
            out += *piece;
        } else {
            out += "\xEF\xBF\xBD";
            len = 1;  // resynchronise on the next byte
        }
        i += len;
    }
    return out;
}

std::optional<std::string> toFileBytes(std::string_view utf8) { return plat::utf8ToCp932(utf8); }

RosterFile::RosterFile(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> RosterFile::read(std::string* error) const {
    bool missing = false;
    auto bytes = plat::readWholeFile(file_, &missing);
    if (bytes) return bytes;
    if (missing) return std::string();
    if (error) *error = "cannot read " + file_.string();
    return std::nullopt;
}

bool RosterFile::write(std::string_view bytes, std::string* error) const {
    return plat::replaceFileDurably(file_, bytes, error);
}

RosterFile::Lock RosterFile::lock() const {
    std::filesystem::path lockFile = file_;
    lockFile += ".lock";
    return Lock(lockFile);
}

}  // namespace roster
