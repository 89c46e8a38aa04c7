// The board window `top`: renders the board's screen and forwards events.
#pragma once

#include <QWidget>
#include <array>

#include "board/core/board.h"
#include "board/gui/qt_support.h"

class QLabel;
class QLineEdit;
class QGroupBox;
class QTimer;

namespace board {

class TopWindow final : public QWidget, public ScreenObserver, public Window {
public:
    TopWindow();

    void attach(Board* board);
    void startTimers();

    // Window
    void maximise() override;
    void restoreNormal() override;
    [[noreturn]] void exitNow() override;
    void focusKeySink() override;

    // ScreenObserver
    void screenChanged(Control control, int index) override;

    QLineEdit* keySink() const { return text_[0]; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderAll();

    Board* board_ = nullptr;
    std::array<QLineEdit*, kTextCount> text_{};
    std::array<QLabel*, kStates> label1_{};
    std::array<QLabel*, kRows> label2_{};
    std::array<QGroupBox*, kRows> frame1_{};
    ClockText* label3_ = nullptr;
    ClockText* label4_ = nullptr;
    QLabel* picture1_ = nullptr;
    QLabel* warning_ = nullptr;
    QTimer* tmTenki_ = nullptr;
    QTimer* clock1_ = nullptr;
    QTimer* read_ = nullptr;
};

}  // namespace board
