// idmreadlib: the registration tool's reader library. It is never opened
// or closed, so the read keeps its own context lazily.
#include "pcsc_reader.h"

READER_EXPORT std::int32_t GetRoviviDOm(char* buffer1, char* /*buffer2*/) { return pcsc_reader::read(buffer1); }
