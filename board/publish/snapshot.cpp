// Camera snapshot and its status page.
#include "board/core/board.h"

namespace board {

void Board::CaptureSnapshot() {}
void Board::WriteStatusPage(const std::string&) {}

}  // namespace board
