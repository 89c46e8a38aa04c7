// The baseline of bench/run.sh: a bare Qt window as large as the board's,
// shown the same way (frameless, over the whole screen), with the board's
// three timers doing nothing.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget top;
    top.setWindowTitle("Form1");
    top.setWindowFlag(Qt::FramelessWindowHint);
    top.resize(998, 768);

    QTimer tmTenki, clock1, read;
    tmTenki.setTimerType(Qt::PreciseTimer);
    for (QTimer* t : {&tmTenki, &clock1, &read}) QObject::connect(t, &QTimer::timeout, [] {});
    tmTenki.start(60000);
    clock1.start(1000);
    read.start(100);

    top.setGeometry(top.screen()->geometry());
    top.show();
    return app.exec();
}
