#include "board/gui/top_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "board/gui/qt_support.h"

namespace board {
namespace {

// Design positions are in twips; 15 twips are one pixel at 96 dpi.
QRect twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}


constexpr int kHeaderLeft[kStates] = {4680, 6600, 8520, 10200, 12360};
constexpr int kHeaderWidth[kStates] = {1185, 1095, 1095, 1575, 1095};

}  // namespace

TopWindow::TopWindow() {
    setWindowTitle("Form1");
    setWindowFlag(Qt::FramelessWindowHint);
    setObjectName("top");
    setMouseTracking(true);
    resize(998, 768);

    picture1_ = new QLabel(this);
    picture1_->setObjectName("Picture1");
    picture1_->setGeometry(twips(2280, 120, 1215, 735));
    picture1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A PNG by name, read by Qt's own decoder: with format detection on, Qt
    // would load every image plugin (and their libraries) to ask it first.
    QImageReader picture(QStringLiteral(":/assets/picture1.png"), "png");
    picture.setAutoDetectImageFormat(false);
    picture1_->setPixmap(QPixmap::fromImageReader(&picture));

    // Key sink: first in the tab order, nothing typed shows.
    auto* sink = new QLineEdit("a", this);
    sink->setObjectName("Text0");
    sink->setGeometry(twips(2640, 240, 615, 375));
    QPalette sp = sink->palette();
    const QColor face = sp.color(QPalette::Button);
    sp.setColor(QPalette::Text, face);
    sp.setColor(QPalette::Base, face);
    sp.setColor(QPalette::Highlight, face);
    sp.setColor(QPalette::HighlightedText, face);
    sink->setPalette(sp);
    sink->setFrame(false);
    sink->installEventFilter(this);
    text_[0] = sink;
    picture1_->raise();

    auto* frame3 = new QGroupBox("Date", this);
    frame3->setObjectName("Frame3");
    frame3->setGeometry(twips(8880, 10560, 3015, 855));
    frame3->setFont(boardFont(Face::Gothic, 11.25));
    label4_ = new ClockText(frame3);
    label4_->setObjectName("Label4");
    label4_->setGeometry(twips(240, 240, 2655, 495));
    label4_->setFont(clockFont());


    auto* frame2 = new QGroupBox("Time", this);
    frame2->setObjectName("Frame2");
    frame2->setGeometry(twips(11880, 10560, 2175, 855));
    frame2->setFont(boardFont(Face::Gothic, 11.25));
    label3_ = new ClockText(frame2);
    label3_->setObjectName("Label3");
    label3_->setGeometry(twips(120, 240, 1935, 495));
    label3_->setFont(clockFont());


    const QFont cellFont = boardFont(Face::Gothic, 26.25);
    for (int i = 0; i < kRows; ++i) {
        auto* frame = new QGroupBox(this);
        frame->setObjectName(QString("Frame1_%1").arg(i));
        frame->setGeometry(twips(960, 840 + 960 * i, 13095, 855));
        frame1_[i] = frame;
        for (int c = 0; c < kStates; ++c) {
            auto* cell = new QLineEdit(frame);
            const int index = cellIndex(i, c);
            cell->setObjectName(QString("Text%1").arg(index));
            cell->setGeometry(twips(3960 + 1920 * c, 120, 735, 660));
            cell->setAlignment(Qt::AlignCenter);
            cell->setFont(cellFont);
            cell->setReadOnly(true);
            cell->setFocusPolicy(Qt::NoFocus);
            cell->setTextMargins(0, 0, 0, 0);
            text_[index] = cell;
        }
        auto* name = new QLabel(frame);
        name->setObjectName(QString("Label2_%1").arg(i));
        name->setGeometry(twips(120, 240, 3735, 495));
        name->setFont(cellFont);
        label2_[i] = name;
    }

    const QFont headerFont = boardFont(Face::Gothic, 21.75, true);
    for (int c = 0; c < kStates; ++c) {
        auto* header = new QLabel(this);
        header->setObjectName(QString("Label1_%1").arg(c));
        header->setGeometry(twips(kHeaderLeft[c], 240, kHeaderWidth[c], 495));
        header->setAlignment(Qt::AlignCenter);
        header->setFont(headerFont);
        label1_[c] = header;
    }

    // The lower-left corner is free in the design: room for a write warning.
    warning_ = new QLabel(this);
    warning_->setObjectName("Warning");
    warning_->setGeometry(8, 700, 576, 64);
    warning_->setWordWrap(true);
    QPalette wp = warning_->palette();
    wp.setColor(QPalette::WindowText, Qt::red);
    warning_->setPalette(wp);
    warning_->hide();

    setTabOrder(sink, sink);
}

void TopWindow::attach(Board* board) {
    board_ = board;
    board_->setObserver(this);
    renderAll();
}

void TopWindow::startTimers() {
    // Created enabled in the design; their first ticks follow the load.
    tmTenki_ = new QTimer(this);
    tmTenki_->setTimerType(Qt::PreciseTimer);  // 60 s ticks must not drift past 23:59
    connect(tmTenki_, &QTimer::timeout, this, [this] { board_->tmTenki_Timer(); });
    tmTenki_->start(60000);
    clock1_ = new QTimer(this);
    connect(clock1_, &QTimer::timeout, this, [this] { board_->clock1_Timer(); });
    clock1_->start(1000);
    read_ = new QTimer(this);
    connect(read_, &QTimer::timeout, this, [this] { board_->Read_Timer(); });
    read_->start(100);
}

void TopWindow::renderAll() {
    for (int i = 10; i < kTextCount; ++i) screenChanged(Control::Text, i);
    for (int c = 0; c < kStates; ++c) screenChanged(Control::Label1, c);
    for (int r = 0; r < kRows; ++r) screenChanged(Control::Label2, r);
    screenChanged(Control::Label3, 0);
    screenChanged(Control::Label4, 0);
    screenChanged(Control::Warning, 0);
}

void TopWindow::screenChanged(Control control, int index) {
    const Screen& s = board_->screen();
    switch (control) {
    case Control::Text:
        if (index <= 0 || index >= kTextCount || !text_[index]) return;
        text_[index]->setText(QString::fromStdString(s.text[index]));
        setTextColor(text_[index], QPalette::Text, s.textColor[index]);
        break;
    case Control::Label1:
        label1_[index]->setText(QString::fromStdString(s.label1[index]));
        setTextColor(label1_[index], QPalette::WindowText, s.label1Color[index]);
        break;
    case Control::Label2:
        label2_[index]->setText(QString::fromStdString(s.label2[index]));
        setTextColor(label2_[index], QPalette::WindowText, s.label2Color[index]);
        break;
    case Control::Label3:
        label3_->setText(QString::fromStdString(s.label3));
        setTextColor(label3_, QPalette::WindowText, s.label3Color);
        break;
    case Control::Label4:
        label4_->setText(QString::fromStdString(s.label4));
        setTextColor(label4_, QPalette::WindowText, s.label4Color);
        break;
    case Control::Warning:
        warning_->setText(QString::fromStdString(s.warning));
        warning_->setVisible(!s.warning.empty());
        break;
    }
}

void TopWindow::maximise() {
    // Without a window manager showMaximized() does not resize: take the
    // screen's geometry ourselves so client and screen pixels coincide.
    setGeometry(screen()->geometry());
    show();
    activateWindow();
    raise();
    text_[0]->setFocus();
}

void TopWindow::restoreNormal() { showNormal(); }

void TopWindow::exitNow() {
    // Let the X server see the restored window and cursor before we go.
    QGuiApplication::sync();
    std::fflush(nullptr);
    std::_Exit(0);
}

void TopWindow::focusKeySink() {
    activateWindow();
    raise();
    text_[0]->setFocus();
}

void TopWindow::mouseMoveEvent(QMouseEvent* event) {
    if (board_) board_->Form_MouseMove();
    event->accept();
}

void TopWindow::closeEvent(QCloseEvent* event) {
    if (board_) board_->Form_Unload();
    event->accept();
}

bool TopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && board_) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1) {
            std::int16_t key = static_cast<std::int16_t>(typed.at(0).unicode());
            board_->Text_KeyPress(key);
        }
    }
    return QWidget::eventFilter(watched, event);  // the box still gets the key
}

}  // namespace board
