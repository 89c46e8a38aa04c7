// A reader library that binds but lacks its read entry: the programs must
// read that as "no card" and say so once.
#include <cstdint>

#if defined(_WIN32)
#define LACKING_EXPORT extern "C" __declspec(dllexport)
#else
#define LACKING_EXPORT extern "C" __attribute__((visibility("default")))
#endif

LACKING_EXPORT void FelicaRWOpen() {}
LACKING_EXPORT void FelicaRWClose() {}
// Misspelt on purpose: present, but not under the name that is bound.
LACKING_EXPORT std::int32_t RoviviDom(char*, char*) { return 0; }
