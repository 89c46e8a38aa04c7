#include "board/gui/qt_support.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cstdio>

namespace board {

void installFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"),
                               {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP")});
}

QFont boardFont(Face face, double points, bool bold, bool italic) {
    QFont f(face == Face::Gothic ? QStringLiteral("ＭＳ Ｐゴシック") : QStringLiteral("ＭＳ Ｐ明朝"));
    f.setPixelSize(static_cast<int>(points * 96.0 / 72.0 + 0.5));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The design's Mincho has narrower digits than its substitutes: a tenth
// smaller, "2026/12/08" and "23:59:59" fit their fixed boxes. (A condensed
// stretch would fit too, but FreeType then renders every glyph afresh
// instead of from its cache.)
QFont clockFont() { return boardFont(Face::Mincho, 24 * 0.9, true, true); }

void setTextColor(QWidget* widget, QPalette::ColorRole role, std::uint32_t bgr) {
    const QColor c(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    if (widget->palette().color(role) == c) return;
    QPalette p = widget->palette();
    p.setColor(role, c);
    widget->setPalette(p);
}

ClockText::ClockText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ClockText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void ClockText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

Point QtCursor::pos() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void QtCursor::setPos(int x, int y) { QCursor::setPos(x, y); }

void QtCursor::show(bool visible) {
    // Counted like the board PC's ShowCursor.
    if (!visible) {
        if (hidden_++ == 0) QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    } else if (hidden_ > 0) {
        if (--hidden_ == 0) QGuiApplication::restoreOverrideCursor();
    }
}

void QtEventPump::processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::waitFor(std::uint32_t ms) {
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(ms));
    loop.exec();
}

void StderrLog::warn(const std::string& message) { std::fprintf(stderr, "roomboard: %s\n", message.c_str()); }

}  // namespace board
