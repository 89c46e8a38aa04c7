// The card reader as the programs see it: the entries of the two reader
// libraries, bound by library and entry name at the first call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace reader {

inline constexpr std::size_t kBufferChars = 128;
inline constexpr std::size_t kIdmChars = 16;

// A fresh reader buffer: 128 characters of code 1 plus room for the NUL.
std::string freshBuffer();

// Entry signatures exported with C linkage by the libraries.
using OpenFn = void (*)();
using CloseFn = void (*)();
using ReadFn = std::int32_t (*)(char* buffer1, char* buffer2);

// cardrwlib, used by the board.
class CardRW {
public:
    virtual ~CardRW() = default;
    virtual void FelicaRWOpen() = 0;
    virtual void FelicaRWClose() = 0;
    // Result: negative when no card was read. buffer1/buffer2 hold 129 bytes.
    virtual std::int32_t RoviviDOm(char* buffer1, char* buffer2) = 0;
};

// idmreadlib, used by the registration tool.
class IdmRead {
public:
    virtual ~IdmRead() = default;
    virtual std::int32_t GetRoviviDOm(char* buffer1, char* buffer2) = 0;
};

// Reports a library or entry that cannot be bound; called once per library.
using BindErrorSink = void (*)(const std::string& message);

// The real bindings: the library file is looked for beside the executable
// (never in the working directory). A missing library or entry behaves as
// "no card" and is reported once through `onError`.
std::unique_ptr<CardRW> bindCardRW(const std::filesystem::path& libraryDir, BindErrorSink onError);
std::unique_ptr<IdmRead> bindIdmRead(const std::filesystem::path& libraryDir, BindErrorSink onError);

// The first 16 characters of buffer 1, as the board takes them.
std::string idmFromBuffer(const char* buffer1);
// Buffer 1 up to its first NUL, as the registration tool takes it.
std::string textUpToNul(const char* buffer1);

}  // namespace reader
