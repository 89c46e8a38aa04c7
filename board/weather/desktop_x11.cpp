// The weather show's desktop on X11: xdg-open for the content, XTest for
// the chords, the window tree for the player's window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/weather/desktop.h"

// The board has a Window of its own.
using XWindow = ::Window;

namespace board {
namespace {

// Errors of our own requests (a window that vanished meanwhile, a focus
// request on an unmapped window) must not end the board: Xlib's default
// handler exits the process. The handler is a plain function, so the count
// has to live outside any object.
int gTrappedErrors = 0;

int countError(Display*, XErrorEvent*) {
    ++gTrappedErrors;
    return 0;
}

// Installs the trap for one call and collects that call's errors before
// the previous handler comes back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display_(d), previous_(XSetErrorHandler(&countError)) {}
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

std::string latin1ToUtf8(std::string_view in) {
    std::string out;
    for (unsigned char c : in) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string findOnPath(const char* program) {
    const char* env = std::getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Starts `argv` in a session of its own and returns at once: the opener may
// run the player in the foreground, and the board must not wait for it. The
// middle process ends at once, so the program is adopted by init and
// leaves no zombie behind. Returns false (and why) when it could not be run.
bool spawnDetached(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // exec closes the write end; a failed exec writes its errno first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (error) *error = std::string("fork: ") + std::strerror(e);
        return false;
    }
    if (child == 0) {
        // The board has threads: only async-signal-safe calls until exec.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGCHLD, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0 && devNull != 0) {
            ::dup2(devNull, 0);
            ::close(devNull);
        }
        // The board's own descriptors (its X connection among them) are
        // none of the player's business.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::execv(argv[0], argv.data());
        const int e = errno;
        [[maybe_unused]] auto written = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execErrno = 0;
    ssize_t got;
    while ((got = ::read(report[0], &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "cannot start " + args[0];
        return false;
    }
    if (got == static_cast<ssize_t>(sizeof execErrno)) {
        if (error) *error = "cannot run " + args[0] + ": " + std::strerror(execErrno);
        return false;
    }
    return true;
}

class X11Desktop final : public Desktop {
public:
    ~X11Desktop() override {
        if (display_) XCloseDisplay(display_);
    }

    bool openWithShell(const std::string& file, std::string* error) override {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            if (error) *error = "no such file: " + file;
            return false;
        }
        const std::string opener = findOnPath("xdg-open");
        if (opener.empty()) {
            if (error) *error = "xdg-open is not installed (not found on PATH)";
            return false;
        }
        return spawnDetached({opener, file}, error);
    }

    void sendCtrlChord(const std::string& key) override {
        Display* d = display();
        if (!d) return;
        const KeySym sym = XStringToKeysym(key.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
        if (!code || !ctrl) return;
        ErrorTrap trap(d);
        int event, error, major, minor;
        if (XTestQueryExtension(d, &event, &error, &major, &minor)) {
            // Real key events: the server keeps the Ctrl state in them.
            XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
        } else {
            sendSynthetic(d, code);
        }
        XFlush(d);
    }

    WindowId findWindow(const std::string& exactTitle) override {
        Display* d = display();
        if (!d) return 0;
        ErrorTrap trap(d);
        // A reparenting window manager puts the player below a frame: walk
        // the whole tree, topmost first, and prefer a window that is shown.
        XWindow hidden = 0;
        std::vector<XWindow> stack{DefaultRootWindow(d)};
        while (!stack.empty()) {
            const XWindow w = stack.back();
            stack.pop_back();
            if (titleIs(d, w, exactTitle)) {
                XWindowAttributes attrs;
                if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) return w;
                if (!hidden) hidden = w;
            }
            XWindow root, parent, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(d, w, &root, &parent, &children, &n) && children) {
                // Children come bottom to top; the stack pops the last first.
                stack.insert(stack.end(), children, children + n);
                XFree(children);
            }
        }
        return hidden;
    }

    void activate(WindowId window) override {
        Display* d = display();
        if (!d || !window) return;
        ErrorTrap trap(d);
        const XWindow w = static_cast<XWindow>(window);
        if (!returnFocusTo_) {
            XWindow focus = None;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            if (focus != w) returnFocusTo_ = focus;
        }
        // For a window manager, if there is one ...
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        // ... and directly, for when there is none.
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XFlush(d);
    }

    void closeWindow(WindowId window) override {
        Display* d = display();
        if (!d || !window) return;
        ErrorTrap trap(d);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = static_cast<XWindow>(window);
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, static_cast<XWindow>(window), False, NoEventMask, &ev);
        XFlush(d);
    }

    void restoreFocus() override {
        if (!returnFocusTo_) return;
        const XWindow to = *returnFocusTo_;
        returnFocusTo_.reset();
        Display* d = display();
        if (!d) return;
        ErrorTrap trap(d);  // that window may be gone by now
        XSetInputFocus(d, to, RevertToPointerRoot, CurrentTime);
        XFlush(d);
    }

private:
    // Opened at the first call, from $DISPLAY; without a display every call
    // does nothing, and the next one tries again.
    Display* display() {
        if (!display_) display_ = XOpenDisplay(nullptr);
        return display_;
    }

    // Raw text of an 8-bit property, when it is not longer than `limit`
    // bytes (a longer one cannot equal the title we look for). `type` is
    // the property's type, None when the window has no such property.
    static std::optional<std::string> textProperty(Display* d, XWindow w, Atom property, std::size_t limit,
                                                   Atom* type) {
        *type = None;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const long longs = static_cast<long>(limit / 4 + 2);
        if (XGetWindowProperty(d, w, property, 0, longs, False, AnyPropertyType, &actualType, &format, &count,
                               &after, &data) != Success) {
            return std::nullopt;
        }
        *type = actualType;
        std::optional<std::string> text;
        if (actualType != None && format == 8 && after == 0 && data)
            text.emplace(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        if (text)
            while (!text->empty() && text->back() == '\0') text->pop_back();
        return text;
    }

    bool titleIs(Display* d, XWindow w, const std::string& title) {
        if (!atomsReady_) {
            netWmName_ = XInternAtom(d, "_NET_WM_NAME", False);
            utf8String_ = XInternAtom(d, "UTF8_STRING", False);
            compoundText_ = XInternAtom(d, "COMPOUND_TEXT", False);
            atomsReady_ = true;
        }
        // Anything but a few bytes more than the title cannot match.
        const std::size_t limit = title.size() * 2 + 8;
        Atom type = None;
        // A window that has the modern name is judged by it alone.
        if (auto name = textProperty(d, w, netWmName_, limit, &type); type == utf8String_)
            return name && *name == title;
        auto name = textProperty(d, w, XA_WM_NAME, limit, &type);
        if (!name) return false;
        if (type == XA_STRING) return latin1ToUtf8(*name) == title;
        if (type == utf8String_) return *name == title;
        if (type == compoundText_) {
            bool ascii = true;
            for (unsigned char c : *name) ascii = ascii && c < 0x80 && c != 0x1B;
            if (ascii) return *name == title;
            XTextProperty prop{reinterpret_cast<unsigned char*>(name->data()), type, 8, name->size()};
            char** list = nullptr;
            int n = 0;
            bool equal = false;
            if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list) {
                equal = n >= 1 && title == list[0];
                XFreeStringList(list);
            }
            return equal;
        }
        return false;
    }

    // Without XTest: an event with the Ctrl state to the focused window.
    static void sendSynthetic(Display* d, KeyCode code) {
        XWindow focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus == None || focus == PointerRoot) return;
        XEvent ev{};
        ev.xkey.display = d;
        ev.xkey.window = focus;
        ev.xkey.root = DefaultRootWindow(d);
        ev.xkey.time = CurrentTime;
        ev.xkey.same_screen = True;
        ev.xkey.keycode = code;
        ev.xkey.state = ControlMask;
        ev.xkey.type = KeyPress;
        XSendEvent(d, focus, True, KeyPressMask, &ev);
        ev.xkey.type = KeyRelease;
        XSendEvent(d, focus, True, KeyReleaseMask, &ev);
    }

    Display* display_ = nullptr;
    std::optional<XWindow> returnFocusTo_;  // None and PointerRoot count too
    bool atomsReady_ = false;
    Atom netWmName_ = None, utf8String_ = None, compoundText_ = None;
};

}  // namespace

std::unique_ptr<Desktop> makeDesktop() { return std::make_unique<X11Desktop>(); }

}  // namespace board
