// roomboard: the presence board. Files are found in the working directory.
#include <QApplication>
#include <cstdio>

#include "board/core/board.h"
#include "board/gui/lazy_http.h"
#include "board/gui/qt_support.h"
#include "board/gui/top_window.h"
#include "board/weather/desktop.h"
#include "platform/platform.h"
#include "reader/reader.h"

#ifndef ROOMBOARD_CAMERA_HOST
#define ROOMBOARD_CAMERA_HOST "camera"
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The classic look the board was designed in: sunken boxes, captions set
    // into the frame line. (Qt's default style would also load every image
    // plugin to read its frame picture.)
    QApplication::setStyle(QStringLiteral("Windows"));
    // A blinking text cursor in the invisible key sink would repaint twice a second.
    QApplication::setCursorFlashTime(0);
    board::installFontSubstitutes();
    // Controls without a font of their own get what a Japanese desktop gives
    // them, and no further font family is loaded for them.
    QApplication::setFont(board::boardFont(board::Face::Gothic, 9));

    board::SystemClock clock;
    board::QtCursor cursor;
    board::QtEventPump pump;
    board::LazyHttpClient http(plat::executableDir());
    board::StderrLog log;
    auto desktop = board::makeDesktop();
    auto reader = reader::bindCardRW(plat::executableDir(), [](const std::string& message) {
        std::fprintf(stderr, "roomboard: %s\n", message.c_str());
    });

    board::TopWindow top;
    board::Board board(board::BoardPorts{clock, cursor, *reader, pump, top, http, *desktop, log,
                                         std::filesystem::current_path(), ROOMBOARD_CAMERA_HOST});
    top.attach(&board);
    board.Form_Load();
    top.startTimers();
    return app.exec();
}
