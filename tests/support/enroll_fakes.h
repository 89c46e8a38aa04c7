// Stand-ins for the registration tool's message boxes and its reader.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "enroll/core/register.h"
#include "reader/reader.h"

namespace fakes {

// Every confirmation is answered Yes; other boxes are kept for the test.
class YesMessages final : public enroll::Messages {
public:
    std::vector<std::string> messages;
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string&) override { return true; }
};

// A card that is always on the reader.
class CardOnReader final : public reader::IdmRead {
public:
    std::string idm;
    std::int32_t GetRoviviDOm(char* buffer1, char*) override {
        std::copy(idm.c_str(), idm.c_str() + idm.size() + 1, buffer1);
        return 0;
    }
};

}  // namespace fakes
