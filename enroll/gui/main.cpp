// cardenroll: the card registration tool. It runs in a folder directly
// below the board's, and edits the board's roster there.
#include <QApplication>

#include "enroll/core/register.h"
#include "enroll/gui/register_window.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("cardenroll");
    QApplication::setStyle(QStringLiteral("Windows"));  // the classic look it was designed in

    enroll::QtMessages messages;
    enroll::LibraryReader reader(plat::executableDir(), messages);
    enroll::Register reg(enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor({})), reader, messages});
    enroll::RegisterWindow window(reg);
    messages.setParent(&window);
    reg.Form_Load();
    window.show();
    return app.exec();
}
