// What the board's behaviour needs from outside. The window layer and the
// platform provide the real ones; tests drive the board with fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace board {

class Clock {
public:
    virtual ~Clock() = default;
    // Local time of day in seconds with fraction, restarting at 0 at midnight.
    virtual double secondsSinceMidnight() = 0;
    virtual plat::LocalTime localTime() = 0;
    // 32-bit millisecond counter (wraps).
    virtual std::uint32_t milliseconds() = 0;
    virtual std::string timeText() = 0;
    virtual std::string dateText() = 0;
};

class SystemClock final : public Clock {
public:
    double secondsSinceMidnight() override;
    plat::LocalTime localTime() override { return plat::localNow(); }
    std::uint32_t milliseconds() override { return plat::millisecondCounter(); }
    std::string timeText() override { return plat::regionalTimeText(plat::localNow()); }
    std::string dateText() override { return plat::regionalDateText(plat::localNow()); }
};

struct Point {
    int x = 0, y = 0;
};

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual Point pos() = 0;
    virtual void setPos(int x, int y) = 0;
    virtual void show(bool visible) = 0;
};

// The window's event loop as seen from a handler that waits.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Runs every event that is pending now, then returns.
    virtual void processPending() = 0;
    // Sleeps in the event loop (handling events as they come) for about `ms`.
    virtual void waitFor(std::uint32_t ms) = 0;
};

// The window itself and the process around it.
class Window {
public:
    virtual ~Window() = default;
    virtual void maximise() = 0;
    virtual void restoreNormal() = 0;
    // Ends the process now, without unload handling or returning anywhere.
    [[noreturn]] virtual void exitNow() = 0;
    // Gives the keyboard focus back to the key sink.
    virtual void focusKeySink() = 0;
};

struct HttpResult {
    bool ok = false;    // a complete 200 answer
    int status = 0;     // HTTP status, 0 when none came
    std::string body;
    std::string error;  // why it failed; never holds the account
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // GET without any cached copy; keeps the board's events running while
    // it waits and gives up after the bounded time.
    virtual HttpResult get(const std::string& url) = 0;
};

// Desktop calls of the weather show.
class Desktop {
public:
    virtual ~Desktop() = default;
    using WindowId = std::uintptr_t;  // 0: none
    // Opens a file with the desktop's opener without waiting for it.
    virtual bool openWithShell(const std::string& file, std::string* error) = 0;
    // Ctrl + key to the window that has the keyboard focus. `key` is "f" or "Return".
    virtual void sendCtrlChord(const std::string& key) = 0;
    virtual WindowId findWindow(const std::string& exactTitle) = 0;
    // Gives `window` the keyboard focus; the first call remembers who had it.
    virtual void activate(WindowId window) = 0;
    virtual void closeWindow(WindowId window) = 0;
    // Gives the keyboard focus back to the window that had it before the
    // first activate() since the last call; does nothing if none was taken.
    virtual void restoreFocus() = 0;
};

// Where the board says what went wrong (stderr here).
class Log {
public:
    virtual ~Log() = default;
    virtual void warn(const std::string& message) = 0;
};

}  // namespace board
