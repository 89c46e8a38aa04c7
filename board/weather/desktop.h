#pragma once

#include <memory>

#include "board/core/ports.h"

namespace board {

// The desktop of this platform (X11 here, Win32 on the board PC).
std::unique_ptr<Desktop> makeDesktop();

}  // namespace board
