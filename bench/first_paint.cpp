// Starts a program and times it, from just before its fork to the moment
// its window shows the expected painted content on the X display.
//
//   first_paint --capture FILE [--settle MS] [--rows Y,Y,...] -- PROGRAM [ARGS...]
//       waits until a top-level window is mapped, lets it settle, stores
//       the screen rows Y (whole width) in FILE as the painted content.
//   first_paint --expect FILE [--timeout MS] [--rows Y,Y,...] -- PROGRAM [ARGS...]
//       prints "map_ms=M paint_ms=P": M when the window was mapped, P when
//       those rows first equal FILE.
// The program is ended (SIGTERM) afterwards. Mapping is seen through
// SubstructureNotify on the root window; the rows are then read every
// half millisecond, a few single-pixel rows each time, so the probe takes
// little from the program it times. Exit status 1 on a timeout, 2 on usage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: first_paint (--capture FILE [--settle MS] | --expect FILE [--timeout MS]) "
                 "[--rows Y,Y,...] -- PROGRAM [ARGS...]\n");
    return 2;
}

std::string grabRows(Display* d, Window root, int width, const std::vector<int>& rows) {
    std::string out;
    for (int y : rows) {
        XImage* img = XGetImage(d, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
        if (!img) return {};
        // Only the pixel values: padding bytes of the line are not content.
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(img, x, 0);
            out.append(reinterpret_cast<const char*>(&p), 4);
        }
        XDestroyImage(img);
    }
    return out;
}

bool childGone(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void endChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (childGone(pid)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string captureFile, expectFile;
    int settleMs = 1500, timeoutMs = 10000;
    std::vector<int> rows = {32, 86, 662};
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--capture") captureFile = v;
        else if (a == "--expect") expectFile = v;
        else if (a == "--settle") settleMs = std::atoi(v.c_str());
        else if (a == "--timeout") timeoutMs = std::atoi(v.c_str());
        else if (a == "--rows") {
            rows.clear();
            std::stringstream ss(v);
            for (std::string y; std::getline(ss, y, ',');) rows.push_back(std::atoi(y.c_str()));
        } else return usage();
    }
    if (i >= argc || captureFile.empty() == expectFile.empty() || rows.empty()) return usage();

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "first_paint: cannot open display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    const int width = DisplayWidth(d, DefaultScreen(d));
    std::string expected;
    if (!expectFile.empty()) {
        std::ifstream in(expectFile, std::ios::binary);
        expected.assign(std::istreambuf_iterator<char>(in), {});
        if (expected.size() != rows.size() * static_cast<std::size_t>(width) * 4) {
            std::fprintf(stderr, "first_paint: %s does not fit these rows and this screen\n", expectFile.c_str());
            return 2;
        }
    }
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        ::close(ConnectionNumber(d));
        ::execvp(argv[i], argv + i);
        std::perror("first_paint: exec");
        ::_exit(127);
    }

    // The window is mapped.
    double mapMs = -1;
    while (mapMs < 0) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && mapMs < 0) mapMs = msSince(t0);
        }
        if (mapMs >= 0) break;
        if (msSince(t0) > timeoutMs || childGone(pid)) {
            std::fprintf(stderr, "first_paint: no window was mapped\n");
            endChild(pid);
            return 1;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 5);
    }

    int rc = 0;
    if (!captureFile.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        const std::string painted = grabRows(d, root, width, rows);
        std::ofstream(captureFile, std::ios::binary) << painted;
        std::printf("map_ms=%.1f captured=%zu\n", mapMs, painted.size());
    } else {
        double paintMs = -1;
        while (paintMs < 0) {
            if (grabRows(d, root, width, rows) == expected) {
                paintMs = msSince(t0);
                break;
            }
            if (msSince(t0) > timeoutMs) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (paintMs < 0) {
            std::fprintf(stderr, "first_paint: the content never matched within %d ms\n", timeoutMs);
            rc = 1;
        } else {
            std::printf("map_ms=%.1f paint_ms=%.1f\n", mapMs, paintMs);
        }
    }
    std::fflush(stdout);
    endChild(pid);
    XCloseDisplay(d);
    return rc;
}
