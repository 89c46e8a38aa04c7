// The PC/SC reader behind both reader libraries. Each library links its own
// copy, so each keeps its own context. Calls are expected from one thread
// (the programs' user-interface thread).
#pragma once

#include <cstdint>

// Only the library entries leave the shared object.
#if defined(_WIN32)
#define READER_EXPORT extern "C" __declspec(dllexport)
#else
#define READER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace pcsc_reader {

// Results of `read`: non-negative when buffer 1 got an IDm.
inline constexpr std::int32_t kRead = 0;
inline constexpr std::int32_t kNoCard = -1;        // no reader holds a card that gave an IDm
inline constexpr std::int32_t kNoService = -2;     // the PC/SC service cannot be reached
inline constexpr std::int32_t kBadBuffer = -3;     // buffer 1 missing

// Establishes the context unless one is held. Failure goes unnoticed: the
// next read tries again.
void open();
// Releases the context.
void close();
// GET DATA on the first reader holding a card. On success buffer 1 starts
// with the IDm as 16 upper-case hex digits and a NUL; otherwise nothing is
// written. Opens lazily and re-establishes a context that pcscd dropped.
std::int32_t read(char* buffer1);

}  // namespace pcsc_reader
