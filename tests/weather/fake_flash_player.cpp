// A stand-in for the standalone player in the end-to-end show: it opens a
// window with the player's title and logs, one line each, what reaches it:
//   start <file> <header>   mapped   focus   key <keysym> ctrl=<0|1>   close
// Every line ends with " t=<ms since the epoch>". The log is the file in
// $FAKE_PLAYER_LOG (stderr without it). It closes on WM_DELETE_WINDOW unless
// the file named by $FAKE_PLAYER_STAY_IF exists then (a player that stays
// open: "close ignored"), and gives up by itself after a minute, so it never
// outlives a failed test.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int logFd = 2;

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void say(const std::string& line) {
    const std::string text = line + " t=" + std::to_string(nowMs()) + "\n";
    [[maybe_unused]] auto n = ::write(logFd, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("FAKE_PLAYER_LOG"); path && *path) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) logFd = fd;
    }
    const std::string file = argc > 1 ? argv[1] : "";
    char header[4] = {};
    std::ifstream(file, std::ios::binary).read(header, 3);
    say("start " + file + " " + (header[0] ? header : "-") + " pid=" + std::to_string(::getpid()));

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        say("no-display");
        return 1;
    }
    const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 120, 400, 300, 0, 0, 0x202020);
    const std::string title = "Macromedia Flash Player 7";
    XStoreName(d, w, title.c_str());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    const Atom wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    const Atom wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom protocols[] = {wmDelete};
    XSetWMProtocols(d, w, protocols, 1);
    XSelectInput(d, w, KeyPressMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(d, w);
    XFlush(d);

    const long long giveUp = nowMs() + 60000;
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify) {
                say("mapped");
            } else if (ev.type == FocusIn) {
                say("focus");
            } else if (ev.type == KeyPress) {
                const KeySym sym = XLookupKeysym(&ev.xkey, 0);
                const char* name = XKeysymToString(sym);
                say(std::string("key ") + (name ? name : "?") + " ctrl=" + ((ev.xkey.state & ControlMask) ? "1" : "0"));
            } else if (ev.type == ClientMessage && ev.xclient.message_type == wmProtocols &&
                       static_cast<Atom>(ev.xclient.data.l[0]) == wmDelete) {
                const char* stay = std::getenv("FAKE_PLAYER_STAY_IF");
                if (stay && *stay && ::access(stay, F_OK) == 0) {
                    say("close ignored");
                    continue;
                }
                say("close");
                XDestroyWindow(d, w);
                XCloseDisplay(d);
                return 0;
            }
        }
        if (nowMs() > giveUp) {
            say("timeout");
            return 2;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 200);
    }
}
