// The X11 desktop against a real X server (no window manager) and the
// detached opener against fake openers on PATH.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/weather/desktop.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using XWindow = ::Window;
using Clock = std::chrono::steady_clock;

const std::string kTitle = "Macromedia Flash Player 7";

XWindow focused(Display* d) {
    XWindow focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

enum class TitleIn { NetWmName, WmName, WmNameUtf8, Both };

// The test plays the player: its own connection, its own windows.
class X11Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("ROOMBOARD_TEST_DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "ROOMBOARD_TEST_DISPLAY is not set (scripts/test.sh sets it)";
        env_.emplace("DISPLAY", std::string(display));
        dpy = XOpenDisplay(display);
        ASSERT_NE(dpy, nullptr) << "no X server on " << display;
        desktop = board::makeDesktop();
    }
    void TearDown() override {
        desktop.reset();
        if (!dpy) return;
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) XDestroyWindow(dpy, *it);
        XSync(dpy, False);
        XCloseDisplay(dpy);
    }

    Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

    void setTitle(XWindow w, const std::string& title, TitleIn where) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
        const int n = static_cast<int>(title.size());
        if (where == TitleIn::NetWmName || where == TitleIn::Both)
            XChangeProperty(dpy, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace, bytes, n);
        if (where == TitleIn::WmName || where == TitleIn::Both)
            XChangeProperty(dpy, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, n);
        if (where == TitleIn::WmNameUtf8)
            XChangeProperty(dpy, w, XA_WM_NAME, atom("UTF8_STRING"), 8, PropModeReplace, bytes, n);
    }

    XWindow makeWindow(const std::string& title, TitleIn where = TitleIn::Both, bool map = true, XWindow parent = 0) {
        if (!parent) parent = DefaultRootWindow(dpy);
        XWindow w = XCreateSimpleWindow(dpy, parent, 10, 10, 200, 100, 0, 0, 0);
        windows.push_back(w);
        if (!title.empty()) setTitle(w, title, where);
        Atom del = atom("WM_DELETE_WINDOW");
        XSetWMProtocols(dpy, w, &del, 1);
        XSelectInput(dpy, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
        if (map) {
            XMapWindow(dpy, w);
            XEvent ev;
            EXPECT_TRUE(waitFor([&](const XEvent& e) { return e.type == MapNotify && e.xmap.window == w; }, &ev));
        }
        XSync(dpy, False);
        return w;
    }

    // Reads this connection's events until one satisfies `match`.
    bool waitFor(const std::function<bool(const XEvent&)>& match, XEvent* out, int timeoutMs = 5000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (XPending(dpy)) {
                XNextEvent(dpy, out);
                if (match(*out)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        }
    }

    std::optional<ScopedEnv> env_;
    Display* dpy = nullptr;
    std::unique_ptr<board::Desktop> desktop;
    std::vector<XWindow> windows;
};

struct FindCase {
    const char* name;
    std::string title;
    TitleIn where;
    bool found;
};

class FindByTitle : public X11Desktop, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindByTitle, ExactTitleOnly) {
    const auto& c = GetParam();
    const XWindow w = makeWindow(c.title, c.where);
    const auto found = desktop->findWindow(kTitle);
    if (c.found)
        EXPECT_EQ(found, w);
    else
        EXPECT_NE(found, w);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, FindByTitle,
    ::testing::Values(FindCase{"netWmName", kTitle, TitleIn::NetWmName, true},
                      FindCase{"wmName", kTitle, TitleIn::WmName, true},
                      FindCase{"wmNameAsUtf8", kTitle, TitleIn::WmNameUtf8, true},
                      FindCase{"both", kTitle, TitleIn::Both, true},
                      FindCase{"trailingSpace", kTitle + " ", TitleIn::Both, false},
                      FindCase{"otherCase", "macromedia flash player 7", TitleIn::Both, false},
                      FindCase{"prefixOnly", "Macromedia Flash Player", TitleIn::Both, false},
                      FindCase{"longer", kTitle + " - 0124.swf", TitleIn::NetWmName, false},
                      FindCase{"otherVersion", "Macromedia Flash Player 8", TitleIn::WmName, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11Desktop, ModernNameWinsOverTheOldOne) {
    const XWindow w = makeWindow("Other player", TitleIn::NetWmName);
    setTitle(w, kTitle, TitleIn::WmName);
    XSync(dpy, False);
    EXPECT_NE(desktop->findWindow(kTitle), w);
}

TEST_F(X11Desktop, FindsTheWindowBelowAFrame) {
    const XWindow frame = makeWindow("");
    const XWindow client = makeWindow(kTitle, TitleIn::Both, false);
    XReparentWindow(dpy, client, frame, 0, 20);
    XMapWindow(dpy, client);
    XSync(dpy, False);
    EXPECT_EQ(desktop->findWindow(kTitle), client);
}

TEST_F(X11Desktop, PrefersTheShownWindowAndFallsBackToAHiddenOne) {
    const XWindow hidden = makeWindow(kTitle, TitleIn::Both, false);
    EXPECT_EQ(desktop->findWindow(kTitle), hidden);
    const XWindow shown = makeWindow(kTitle);
    XLowerWindow(dpy, shown);  // below the hidden one in the stacking order
    XSync(dpy, False);
    EXPECT_EQ(desktop->findWindow(kTitle), shown);
}

TEST_F(X11Desktop, ActivatedWindowGetsTheChordsWithControl) {
    const XWindow w = makeWindow(kTitle);
    desktop->activate(w);
    EXPECT_EQ(focused(dpy), w);

    desktop->sendCtrlChord("f");
    desktop->sendCtrlChord("Return");
    std::vector<std::pair<KeySym, bool>> presses;  // keys other than Ctrl, with the Ctrl state
    XEvent ev;
    while (presses.size() < 2 && waitFor([&](const XEvent& e) { return e.type == KeyPress && e.xkey.window == w; }, &ev)) {
        KeySym sym = XLookupKeysym(&ev.xkey, 0);
        if (sym != XK_Control_L && sym != XK_Control_R) presses.emplace_back(sym, (ev.xkey.state & ControlMask) != 0);
    }
    EXPECT_EQ(presses, (std::vector<std::pair<KeySym, bool>>{{XK_f, true}, {XK_Return, true}}));

    // Ctrl is let go again: a plain key afterwards carries no Ctrl.
    XWindow root, child;
    int rx, ry, wx, wy;
    unsigned int mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(mask & ControlMask, 0u);
}

// A player that stays open must not keep the keyboard from the board.
TEST_F(X11Desktop, RestoreFocusReturnsItToWhoHadItBeforeTheFirstActivate) {
    const XWindow board = makeWindow("Form1");
    const XWindow player = makeWindow(kTitle);
    XSetInputFocus(dpy, board, RevertToParent, CurrentTime);
    XSync(dpy, False);
    desktop->activate(player);
    desktop->activate(player);  // the second chord's activation
    EXPECT_EQ(focused(dpy), player);
    desktop->restoreFocus();
    EXPECT_EQ(focused(dpy), board);

    // Once given back, there is nothing more to give back.
    XSetInputFocus(dpy, player, RevertToParent, CurrentTime);
    XSync(dpy, False);
    desktop->restoreFocus();
    EXPECT_EQ(focused(dpy), player);
}

TEST_F(X11Desktop, RestoreFocusToAVanishedWindowIsHarmless) {
    const XWindow board = makeWindow("Form1");
    const XWindow player = makeWindow(kTitle);
    XSetInputFocus(dpy, board, RevertToParent, CurrentTime);
    XSync(dpy, False);
    desktop->activate(player);
    windows.erase(windows.begin());
    XDestroyWindow(dpy, board);
    XSync(dpy, False);
    desktop->restoreFocus();
    EXPECT_EQ(desktop->findWindow(kTitle), player) << "the desktop's connection still works";
}

TEST_F(X11Desktop, CloseSendsDeleteWindow) {
    const XWindow w = makeWindow(kTitle);
    desktop->closeWindow(desktop->findWindow(kTitle));
    XEvent ev;
    ASSERT_TRUE(waitFor([&](const XEvent& e) { return e.type == ClientMessage && e.xclient.window == w; }, &ev));
    EXPECT_EQ(ev.xclient.message_type, atom("WM_PROTOCOLS"));
    EXPECT_EQ(static_cast<Atom>(ev.xclient.data.l[0]), atom("WM_DELETE_WINDOW"));
}

TEST_F(X11Desktop, VanishedWindowDoesNotEndTheProcess) {
    const XWindow gone = makeWindow(kTitle);
    windows.pop_back();
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    desktop->activate(gone);
    desktop->closeWindow(gone);
    desktop->activate(0xDEAD0001);  // never was a window
    EXPECT_NE(desktop->findWindow(kTitle), gone);
}

// Windows come and go while the tree is walked: every kind of BadWindow
// along the way must be swallowed. The churn runs until the walker has
// made its rounds, so the two always overlap however they are scheduled.
TEST_F(X11Desktop, WalkSurvivesWindowsVanishingMeanwhile) {
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t churn = ::fork();
    ASSERT_GE(churn, 0);
    if (churn == 0) {
        ::close(stop[1]);
        Display* d = XOpenDisplay(std::getenv("DISPLAY"));
        if (!d) ::_exit(1);
        pollfd pfd{stop[0], POLLIN, 0};
        for (int i = 0; i < 100000 && ::poll(&pfd, 1, 0) == 0; ++i) {
            XWindow w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
            XStoreName(d, w, kTitle.c_str());
            XMapWindow(d, w);
            XWindow c = XCreateSimpleWindow(d, w, 0, 0, 5, 5, 0, 0, 0);
            XMapWindow(d, c);
            XFlush(d);
            XDestroyWindow(d, w);
            if (i % 20 == 0) XSync(d, False);
        }
        XCloseDisplay(d);
        ::_exit(0);
    }
    ::close(stop[0]);
    const XWindow mine = makeWindow(kTitle);
    for (int walk = 0; walk < 300; ++walk) desktop->activate(desktop->findWindow(kTitle));
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(churn, &status, 0), churn);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(desktop->findWindow(kTitle), mine) << "the desktop's connection still works";
}

// Without any X server every call is a no-op, not a crash.
TEST(X11DesktopWithoutDisplay, CallsDoNothing) {
    for (const std::optional<std::string>& display : {std::optional<std::string>(), std::optional<std::string>(":4711")}) {
        ScopedEnv env("DISPLAY", display);
        auto desktop = board::makeDesktop();
        EXPECT_EQ(desktop->findWindow(kTitle), 0u);
        desktop->activate(42);
        desktop->sendCtrlChord("f");
        desktop->closeWindow(42);
        desktop->restoreFocus();
    }
}

// ---- the detached opener ---------------------------------------------------

class Opener : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("roomboard-opener-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "bin");
        content = dir / "0124.swf";
        std::ofstream(content, std::ios::binary) << "FWS";
    }
    void TearDown() override {
        if (openerPid > 0) ::kill(openerPid, SIGTERM);
        std::filesystem::remove_all(dir);
    }

    void fakeOpener(const std::string& script) {
        const auto p = dir / "bin" / "xdg-open";
        std::ofstream(p) << script;
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }

    std::string waitForFile(const std::filesystem::path& p) {
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(p);
            std::stringstream ss;
            ss << in.rdbuf();
            if (ss.str().find("END") != std::string::npos) return ss.str();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    std::filesystem::path dir, content;
    pid_t openerPid = 0;
};

TEST_F(Opener, MissingFileIsReported) {
    ScopedEnv path("PATH", (dir / "bin").string());
    fakeOpener("#!/bin/sh\nexit 0\n");
    auto desktop = board::makeDesktop();
    std::string error;
    EXPECT_FALSE(desktop->openWithShell((dir / "nothing.swf").string(), &error));
    EXPECT_NE(error.find("nothing.swf"), std::string::npos) << error;
}

TEST_F(Opener, MissingOpenerIsReported) {
    ScopedEnv path("PATH", (dir / "bin").string());  // empty folder
    auto desktop = board::makeDesktop();
    std::string error;
    EXPECT_FALSE(desktop->openWithShell(content.string(), &error));
    EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
}

TEST_F(Opener, OpenerThatCannotRunIsReported) {
    ScopedEnv path("PATH", (dir / "bin").string());
    fakeOpener("#!/nonexistent/interpreter\n");
    auto desktop = board::makeDesktop();
    std::string error;
    EXPECT_FALSE(desktop->openWithShell(content.string(), &error));
    EXPECT_NE(error.find("cannot run"), std::string::npos) << error;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left behind";
}

// The opener runs the player in the foreground; the board must neither wait
// for it nor keep a child (or zombie) of it, nor lend it its descriptors.
TEST_F(Opener, RunsDetachedInItsOwnSession) {
    const auto out = dir / "out.txt";
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    ScopedEnv report("OPENER_OUT", out.string());
    fakeOpener("#!/bin/sh\n"
               "{ echo \"$$\"; echo \"$1\"; cat /proc/$$/stat; readlink /proc/$$/fd/0; echo END; } > \"$OPENER_OUT\"\n"
               "exec sleep 60\n");
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);  // deliberately without close-on-exec

    auto desktop = board::makeDesktop();
    std::string error;
    const auto t0 = Clock::now();
    ASSERT_TRUE(desktop->openWithShell(content.string(), &error)) << error;
    const auto took = Clock::now() - t0;
    ::close(inherited[1]);

    const std::string text = waitForFile(out);
    ASSERT_FALSE(text.empty()) << "the opener did not run";
    std::istringstream lines(text);
    std::string pidLine, arg, stat, stdinTarget;
    std::getline(lines, pidLine);
    std::getline(lines, arg);
    std::getline(lines, stat);
    std::getline(lines, stdinTarget);
    openerPid = std::stoi(pidLine);
    EXPECT_EQ(arg, content.string());

    // Fields after the command name: state ppid pgrp session.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    EXPECT_NE(session, static_cast<long>(::getsid(0)));
    EXPECT_NE(ppid, static_cast<long>(::getpid()));
    EXPECT_EQ(stdinTarget, "/dev/null");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child (nor zombie) of the board";
    EXPECT_EQ(::kill(openerPid, 0), 0) << "the opener still runs: nobody waited for it";
    EXPECT_LT(took, std::chrono::seconds(30)) << "returned long before the opener ended";

    pollfd p{inherited[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & POLLHUP) << "the opener holds a descriptor of the board";
    ::close(inherited[0]);
}

}  // namespace
