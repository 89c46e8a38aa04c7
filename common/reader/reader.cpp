#include "reader/reader.h"

#include <cstring>

#include "platform/platform.h"

namespace reader {
namespace {

// Binds lazily so that a board started without a reader still comes up;
// the first call decides, and a failure is said once.
class LazyLibrary {
public:
    LazyLibrary(std::filesystem::path dir, std::string baseName, BindErrorSink onError)
        : dir_(std::move(dir)), baseName_(std::move(baseName)), onError_(onError) {}

    void* entry(const char* name) {
        if (!tried_) {
            tried_ = true;
            std::string error;
            if (!lib_.load(dir_ / plat::sharedLibraryFileName(baseName_), &error)) report(error);
        }
        if (!lib_.loaded()) return nullptr;
        void* fn = lib_.symbol(name);
        if (!fn) report(baseName_ + ": entry " + name + " not found");
        return fn;
    }

private:
    void report(const std::string& message) {
        if (reported_) return;
        reported_ = true;
        if (onError_) onError_(baseName_ + ": " + message + " (reading as no card)");
    }

    std::filesystem::path dir_;
    std::string baseName_;
    BindErrorSink onError_;
    plat::SharedLibrary lib_;
    bool tried_ = false;
    bool reported_ = false;
};

class LibraryCardRW final : public CardRW {
public:
    LibraryCardRW(const std::filesystem::path& dir, BindErrorSink onError) : lib_(dir, "cardrwlib", onError) {}
    void FelicaRWOpen() override {
        if (auto fn = reinterpret_cast<OpenFn>(lib_.entry("FelicaRWOpen"))) fn();
    }
    void FelicaRWClose() override {
        if (auto fn = reinterpret_cast<CloseFn>(lib_.entry("FelicaRWClose"))) fn();
    }
    std::int32_t RoviviDOm(char* b1, char* b2) override {
        auto fn = reinterpret_cast<ReadFn>(lib_.entry("RoviviDOm"));
        return fn ? fn(b1, b2) : -1;
    }

private:
    LazyLibrary lib_;
};

class LibraryIdmRead final : public IdmRead {
public:
    LibraryIdmRead(const std::filesystem::path& dir, BindErrorSink onError) : lib_(dir, "idmreadlib", onError) {}
    std::int32_t GetRoviviDOm(char* b1, char* b2) override {
        auto fn = reinterpret_cast<ReadFn>(lib_.entry("GetRoviviDOm"));
        return fn ? fn(b1, b2) : -1;
    }

private:
    LazyLibrary lib_;
};

}  // namespace

std::string freshBuffer() { return std::string(kBufferChars, '\x01'); }

std::unique_ptr<CardRW> bindCardRW(const std::filesystem::path& libraryDir, BindErrorSink onError) {
    return std::make_unique<LibraryCardRW>(libraryDir, onError);
}

std::unique_ptr<IdmRead> bindIdmRead(const std::filesystem::path& libraryDir, BindErrorSink onError) {
    return std::make_unique<LibraryIdmRead>(libraryDir, onError);
}

std::string idmFromBuffer(const char* buffer1) { return std::string(buffer1, kIdmChars); }

std::string textUpToNul(const char* buffer1) { return std::string(buffer1, ::strnlen(buffer1, kBufferChars)); }

}  // namespace reader
