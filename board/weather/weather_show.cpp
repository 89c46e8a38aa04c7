// The weather show.
#include "board/core/board.h"

namespace board {

void Board::RunWeatherShow() {}

}  // namespace board
