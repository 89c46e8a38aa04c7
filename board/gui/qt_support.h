// Small Qt pieces shared by the board's window layer.
#pragma once

#include <QFont>
#include <QPalette>
#include <QWidget>
#include <cstdint>

#include "board/core/ports.h"

namespace board {

enum class Face { Gothic, Mincho };

// The design's fonts are "ＭＳ Ｐゴシック" and "ＭＳ Ｐ明朝"; fontconfig has no alias for
// them on Linux, so map them to IPA's proportional faces, then Noto CJK.
void installFontSubstitutes();
// Sizes are the design's points at 96 dpi, set in pixels so the fixed
// layout does not depend on the display's dpi.
QFont boardFont(Face face, double points, bool bold = false, bool italic = false);
// The time's and date's font: "ＭＳ Ｐ明朝" 24 pt bold italic, fitted.
QFont clockFont();

// 0x00BBGGRR -> palette role, touching the palette only on a real change.
void setTextColor(QWidget* widget, QPalette::ColorRole role, std::uint32_t bgr);

// The time and date: repainted every second, so it paints just its text on
// its own opaque background (so the frame beneath is not redrawn with it)
// and never asks for a new layout, unlike QLabel.
class ClockText final : public QWidget {
public:
    explicit ClockText(QWidget* parent);
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class QtCursor final : public Cursor {
public:
    Point pos() override;
    void setPos(int x, int y) override;
    void show(bool visible) override;

private:
    int hidden_ = 0;
};

class QtEventPump final : public EventPump {
public:
    void processPending() override;
    // A nested event loop ended by a precise timer: no core is spun.
    void waitFor(std::uint32_t ms) override;
};

class StderrLog final : public Log {
public:
    void warn(const std::string& message) override;
};

}  // namespace board
