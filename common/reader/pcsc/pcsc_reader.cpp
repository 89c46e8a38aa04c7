#include "pcsc_reader.h"

#include <cstddef>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <winscard.h>
// Reader names are handled as single-byte text on both sides.
#define RB_SCardListReaders SCardListReadersA
#define RB_SCardConnect SCardConnectA
#else
#include <winscard.h>  // pcsc-lite, same API
#define RB_SCardListReaders SCardListReaders
#define RB_SCardConnect SCardConnect
#endif

namespace pcsc_reader {
namespace {

SCARDCONTEXT context = 0;
bool haveContext = false;

enum class Outcome { Read, NoCard, ContextLost };

// pcscd went away (or was restarted): the context is of no further use.
bool contextLost(LONG rv) {
    switch (rv) {
        case SCARD_E_NO_SERVICE:
        case SCARD_E_SERVICE_STOPPED:
        case SCARD_E_INVALID_HANDLE:
        case SCARD_F_COMM_ERROR: return true;
        default: return false;
    }
}

void release() {
    if (haveContext) SCardReleaseContext(context);
    haveContext = false;
    context = 0;
}

bool establish() {
    if (haveContext) return true;
    SCARDCONTEXT fresh = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &fresh) != SCARD_S_SUCCESS) return false;
    context = fresh;
    haveContext = true;
    return true;
}

void writeIdm(char* buffer1, const BYTE* idm) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        buffer1[2 * i] = digits[idm[i] >> 4];
        buffer1[2 * i + 1] = digits[idm[i] & 0x0F];
    }
    buffer1[16] = '\0';
}

// One reader: connect, GET DATA, let go of the card. Any failure that is
// not the service's own means this reader gave no IDm.
Outcome readReader(const char* readerName, char* buffer1) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    LONG rv = RB_SCardConnect(context, readerName, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                              &card, &protocol);
    if (rv != SCARD_S_SUCCESS) return contextLost(rv) ? Outcome::ContextLost : Outcome::NoCard;

    static const BYTE getUid[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
    BYTE response[258];
    DWORD responseLength = sizeof response;
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    rv = SCardTransmit(card, pci, getUid, sizeof getUid, nullptr, response, &responseLength);
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    if (rv != SCARD_S_SUCCESS) return contextLost(rv) ? Outcome::ContextLost : Outcome::NoCard;

    // A FeliCa IDm is exactly eight bytes; a card of another kind (a
    // seven-byte UID, say) must not turn into a shorter "IDm".
    if (responseLength != 10 || response[8] != 0x90 || response[9] != 0x00) return Outcome::NoCard;
    writeIdm(buffer1, response);
    return Outcome::Read;
}

Outcome readFirstCard(char* buffer1) {
    DWORD length = 0;
    LONG rv = RB_SCardListReaders(context, nullptr, nullptr, &length);
    if (rv != SCARD_S_SUCCESS) return contextLost(rv) ? Outcome::ContextLost : Outcome::NoCard;
    std::vector<char> names(length + 2, '\0');
    rv = RB_SCardListReaders(context, nullptr, names.data(), &length);
    if (rv != SCARD_S_SUCCESS) return contextLost(rv) ? Outcome::ContextLost : Outcome::NoCard;

    // A multi-string: names each ended by a NUL, the list by an empty name.
    for (const char* name = names.data(); name < names.data() + names.size() && *name != '\0';) {
        Outcome outcome = readReader(name, buffer1);
        if (outcome != Outcome::NoCard) return outcome;
        while (*name != '\0') ++name;
        ++name;
    }
    return Outcome::NoCard;
}

}  // namespace

void open() { establish(); }

void close() { release(); }

std::int32_t read(char* buffer1) {
    if (!buffer1) return kBadBuffer;
    // A context from before a pcscd restart fails once; a fresh one is
    // tried at once so that the read itself still sees the card.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = !haveContext;
        if (!establish()) return kNoService;
        switch (readFirstCard(buffer1)) {
            case Outcome::Read: return kRead;
            case Outcome::NoCard: return kNoCard;
            case Outcome::ContextLost:
                release();
                if (fresh) return kNoService;
                break;
        }
    }
    return kNoService;
}

}  // namespace pcsc_reader
