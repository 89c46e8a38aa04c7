// Binding the reader libraries when they are missing or incomplete: reads
// come back as "no card", nothing crashes, and the trouble is said once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/reader.h"

namespace {

std::vector<std::string> reported;
void collect(const std::string& message) { reported.push_back(message); }

enum class Program { Board, Enroll };

struct BindCase {
    const char* name;
    Program program;
    const char* dir;
    const char* wordInMessage;  // what a person needs to see to fix it
};

const BindCase kCases[] = {
    {"BoardLibraryMissing", Program::Board, READER_TEST_EMPTY_DIR, "cardrwlib"},
    {"BoardLibraryLackingRead", Program::Board, READER_TEST_LACKING_DIR, "RoviviDOm"},
    {"EnrollLibraryMissing", Program::Enroll, READER_TEST_EMPTY_DIR, "idmreadlib"},
    {"EnrollLibraryLackingRead", Program::Enroll, READER_TEST_LACKING_DIR, "GetRoviviDOm"},
};

class BindFailure : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindFailure, ReadsAsNoCardAndIsToldOnce) {
    reported.clear();
    const BindCase& c = GetParam();
    std::unique_ptr<reader::CardRW> cardrw;
    std::unique_ptr<reader::IdmRead> idmread;
    std::function<std::int32_t(char*, char*)> read;
    if (c.program == Program::Board) {
        cardrw = reader::bindCardRW(c.dir, collect);
        cardrw->FelicaRWOpen();
        read = [&](char* b1, char* b2) { return cardrw->RoviviDOm(b1, b2); };
    } else {
        idmread = reader::bindIdmRead(c.dir, collect);
        read = [&](char* b1, char* b2) { return idmread->GetRoviviDOm(b1, b2); };
    }

    for (int i = 0; i < 3; ++i) {
        if (cardrw && i == 2) {
            // The minute tick's close and reopen must not report again.
            cardrw->FelicaRWClose();
            cardrw->FelicaRWOpen();
        }
        auto b1 = reader::freshBuffer(), b2 = reader::freshBuffer();
        EXPECT_LT(read(b1.data(), b2.data()), 0);
        EXPECT_EQ(b1, reader::freshBuffer());
        EXPECT_EQ(b2, reader::freshBuffer());
    }

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(c.wordInMessage), std::string::npos) << reported[0];
    EXPECT_NE(reported[0].find("no card"), std::string::npos) << reported[0];
}

INSTANTIATE_TEST_SUITE_P(Reader, BindFailure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
