// cardrwlib: the board's reader library.
#include "pcsc_reader.h"

READER_EXPORT void FelicaRWOpen() { pcsc_reader::open(); }

READER_EXPORT void FelicaRWClose() { pcsc_reader::close(); }

READER_EXPORT std::int32_t RoviviDOm(char* buffer1, char* /*buffer2*/) { return pcsc_reader::read(buffer1); }
