// The baseline of bench/run.sh: a bare Qt window as large as the board's,
// shown the same way (frameless, over the whole screen), with the board's
// three timers doing nothing.
//
// With --clock, a reference and no baseline: one plain QLabel at the time's
// place gets the time every second, the least a Qt window can do to show a
// ticking clock. It shows what such a clock alone costs on the machine.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool withClock = app.arguments().contains(QStringLiteral("--clock"));
    QWidget top;
    top.setWindowTitle("Form1");
    top.setWindowFlag(Qt::FramelessWindowHint);
    top.resize(998, 768);
    QLabel* clock = nullptr;
    if (withClock) {
        clock = new QLabel(&top);
        clock->setGeometry(800, 720, 129, 33);
    }

    QTimer tmTenki, clock1, read;
    tmTenki.setTimerType(Qt::PreciseTimer);
    for (QTimer* t : {&tmTenki, &read}) QObject::connect(t, &QTimer::timeout, [] {});
    QObject::connect(&clock1, &QTimer::timeout, [clock] {
        if (clock) clock->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss")));
    });
    tmTenki.start(60000);
    clock1.start(1000);
    read.start(100);

    top.setGeometry(top.screen()->geometry());
    top.show();
    return app.exec();
}
