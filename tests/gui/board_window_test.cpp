#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include "board/gui/qt_support.h"
#include "board/gui/top_window.h"
#include "fakes.h"

namespace {

class BoardWindow : public fakes::BoardFixture {
protected:
    void SetUp() override {
        writeRoster({"メンバーA,1,0,0,0,0,,,,AAAAAAAAAAAAAAAA"});
        topWindow = std::make_unique<board::TopWindow>();
        top = std::make_unique<board::Board>(board::BoardPorts{clock, cursor, reader, pump, *topWindow, http, desktop,
                                                               log, dir.path(), "camera"});
        topWindow->attach(top.get());
        top->Form_Load();
        QApplication::processEvents();
    }
    void TearDown() override {
        topWindow.reset();
        top.reset();
    }
    QWidget* child(const QString& name) { return topWindow->findChild<QWidget*>(name); }
    // Geometry in the window's own coordinates.
    QRect at(const QString& name) {
        QWidget* w = child(name);
        if (!w) return {};
        return QRect(w->mapTo(topWindow.get(), QPoint(0, 0)), w->size());
    }
    std::unique_ptr<board::TopWindow> topWindow;
};

struct Place {
    const char* name;
    QRect rect;  // design twips / 15
};

TEST_F(BoardWindow, ControlsSitAtTheirDesignPositions) {
    const Place places[] = {
        {"Picture1", {152, 8, 81, 49}},    {"Text0", {176, 16, 41, 25}},      {"Frame3", {592, 704, 201, 57}},
        {"Label4", {608, 720, 177, 33}},   {"Frame2", {792, 704, 145, 57}},   {"Label3", {800, 720, 129, 33}},
        {"Frame1_0", {64, 56, 873, 57}},   {"Frame1_9", {64, 632, 873, 57}},  {"Text10", {328, 64, 49, 44}},
        {"Text14", {840, 64, 49, 44}},     {"Text104", {840, 640, 49, 44}},   {"Label2_0", {72, 72, 249, 33}},
        {"Label1_0", {312, 16, 79, 33}},   {"Label1_1", {440, 16, 73, 33}},   {"Label1_2", {568, 16, 73, 33}},
        {"Label1_3", {680, 16, 105, 33}},  {"Label1_4", {824, 16, 73, 33}},
    };
    for (const auto& p : places) EXPECT_EQ(at(p.name), p.rect) << p.name;
}

TEST_F(BoardWindow, FillsTheScreenFromItsTopLeftCorner) {
    EXPECT_TRUE(topWindow->isVisible());
    EXPECT_EQ(topWindow->geometry(), topWindow->screen()->geometry());
    EXPECT_EQ(topWindow->geometry().topLeft(), QPoint(0, 0));
    EXPECT_TRUE(topWindow->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(BoardWindow, PinnedPointLiesOnTheBareWindow) {
    EXPECT_EQ(topWindow->childAt(450, 55), nullptr);
    // Headers cover pixel rows 16 to 48, the first row starts at 56.
    for (int c = 0; c < board::kStates; ++c) {
        QRect h = at(QString("Label1_%1").arg(c));
        EXPECT_EQ(h.top(), 16);
        EXPECT_EQ(h.bottom(), 48);
    }
    EXPECT_EQ(at("Frame1_0").top(), 56);
    // Along row 55 only the picture interrupts the bare window.
    for (int x = 0; x < 998; ++x) {
        QWidget* w = topWindow->childAt(x, 55);
        if (x >= 152 && x <= 232)
            EXPECT_EQ(w, child("Picture1")) << x;
        else
            EXPECT_EQ(w, nullptr) << x;
    }
}

TEST_F(BoardWindow, KeySinkHasTheFocusAndShowsNothing) {
    auto* sink = topWindow->keySink();
    EXPECT_TRUE(sink->hasFocus());
    EXPECT_EQ(sink->palette().color(QPalette::Text), sink->palette().color(QPalette::Base));
    EXPECT_EQ(sink->text(), "a");
}

TEST_F(BoardWindow, RendersTheBoardsScreen) {
    auto* name = qobject_cast<QLabel*>(child("Label2_0"));
    auto* cell = qobject_cast<QLineEdit*>(child("Text10"));
    EXPECT_EQ(name->text(), QString::fromUtf8("メンバーA"));
    EXPECT_EQ(cell->text(), QString::fromUtf8("〆"));
    top->setLabel2Color(0, board::kOrange);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0x00));
    top->setLabel3("9:05:07");
    auto* time = static_cast<board::ClockText*>(child("Label3"));
    EXPECT_EQ(time->text(), "9:05:07");
    EXPECT_EQ(time->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0x00));
    auto* headers = qobject_cast<QLabel*>(child("Label1_4"));
    EXPECT_EQ(headers->text(), QString::fromUtf8("帰宅"));
}

// Which widgets get painted, by name.
class PaintLog : public QObject {
public:
    QStringList names;
    std::string sorted() {
        names.sort();
        return names.join(' ').toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) names << watched->objectName();
        return false;
    }
};

// The time changes every second of the day: only its own box may be
// redrawn, not the frame around it or anything else of the board.
TEST_F(BoardWindow, ClockTickRedrawsTheClockAlone) {
    clock.set(2026, 12, 8, 2, 86398.0);
    top->clock1_Timer();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    PaintLog painted;
    qApp->installEventFilter(&painted);

    clock.advance(1);
    top->clock1_Timer();
    QApplication::processEvents();
    EXPECT_EQ(painted.sorted(), "Label3");

    painted.names.clear();
    clock.advance(1);  // midnight: the date changes too
    top->clock1_Timer();
    QApplication::processEvents();
    EXPECT_EQ(painted.sorted(), "Label3 Label4");
    qApp->removeEventFilter(&painted);
}

TEST_F(BoardWindow, MouseMoveOnTheWindowIsASwing) {
    clock.advance(3);
    reader.card = "AAAAAAAAAAAAAAAA";
    cursor.at = {700, 55};
    QMouseEvent move(QEvent::MouseMove, QPointF(700, 55), QPointF(700, 55), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(topWindow.get(), &move);
    EXPECT_EQ(qobject_cast<QLineEdit*>(child("Text11"))->text(), QString::fromUtf8("〆"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(child("Text11"))->palette().color(QPalette::Text), QColor(0xFF, 0x80, 0x00));
}

TEST_F(BoardWindow, TypedKeysReachTheKeyHandlerAndTheBox) {
    // ("z" ends this very process, so the real window's quit is checked on Xvfb.)
    auto* sink = topWindow->keySink();
    clock.advance(3.5);
    QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, "0");
    QApplication::sendEvent(sink, &zero);
    EXPECT_EQ(top->lastSnapshotKeyTime, board::roundHalfEven(clock.secondsSinceMidnight()));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(sink, &other);
    EXPECT_EQ(sink->text(), "a0x");
}

TEST_F(BoardWindow, WriteWarningAppearsInTheFreeCorner) {
    std::filesystem::create_directory(dir.path() / "state_data.txt.new");
    clock.advance(3);
    reader.card = "AAAAAAAAAAAAAAAA";
    swingTo(700);
    auto* warning = qobject_cast<QLabel*>(child("Warning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_FALSE(warning->text().isEmpty());
    // Lower left, clear of the rows and the date and time boxes.
    EXPECT_GE(at("Warning").top(), at("Frame1_9").bottom());
    EXPECT_LT(at("Warning").right(), at("Frame3").left());
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen with a 1024x768 screen, also when CTest lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" OFFSCREEN_CONFIG);
    QApplication app(argc, argv);
    board::installFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
