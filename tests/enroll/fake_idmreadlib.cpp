// Stand-ins for idmreadlib, built into their own folders: one that always
// reads the same card, one that lacks the entry the tool binds.
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifdef FAKE_WITH_ENTRY
EXPORT std::int32_t GetRoviviDOm(char* buffer1, char* /*buffer2*/) {
    std::memcpy(buffer1, "01A2B3C4D5E6F789", 17);
    return 0;
}
#else
EXPORT std::int32_t SomethingElse() { return 0; }
#endif
