#include "board/weather/desktop.h"

namespace board {
namespace {

class X11Desktop final : public Desktop {
public:
    bool openWithShell(const std::string&, std::string* error) override {
        if (error) *error = "not built yet";
        return false;
    }
    void sendCtrlChord(const std::string&) override {}
    WindowId findWindow(const std::string&) override { return 0; }
    void activate(WindowId) override {}
    void closeWindow(WindowId) override {}
};

}  // namespace

std::unique_ptr<Desktop> makeDesktop() { return std::make_unique<X11Desktop>(); }

}  // namespace board
