// FrameBox paints from a pixmap made once; it must look exactly like the
// QGroupBox it stands for, also where frames overlap and after a change.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <functional>
#include <ostream>

#include "board/gui/qt_support.h"

namespace {

struct FrameCase {
    const char* name;
    // Builds the frames inside `parent` with `make`, as the window does.
    std::function<void(QWidget& parent, const std::function<QGroupBox*(const QString&)>& make)> build;
    // Applied after a first paint, when the pixmap already exists.
    std::function<void(QWidget& parent)> change;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

QImage render(const FrameCase& c, bool cached) {
    QWidget parent;
    parent.resize(420, 130);
    c.build(parent, [&](const QString& title) -> QGroupBox* {
        if (cached) return new board::FrameBox(title, &parent);
        return new QGroupBox(title, &parent);
    });
    parent.show();
    QImage first = parent.grab().toImage();
    if (!c.change) return first;
    c.change(parent);
    return parent.grab().toImage();
}

const QFont kTitleFont = board::boardFont(board::Face::Gothic, 11.25);

const FrameCase kCases[] = {
    {"CaptionInTheBoardFont",
     [](QWidget&, const auto& make) {
         QGroupBox* f = make("Time");
         f->setGeometry(10, 10, 145, 57);
         f->setFont(kTitleFont);
     },
     nullptr},
    {"NoCaption",
     [](QWidget&, const auto& make) { make(QString())->setGeometry(10, 10, 400, 57); }, nullptr},
    // The Date and Time frames share one column of pixels; the later one
    // must not hide the earlier one's border.
    {"OverlappingNeighbours",
     [](QWidget&, const auto& make) {
         QGroupBox* date = make("Date");
         date->setGeometry(10, 10, 201, 57);
         date->setFont(kTitleFont);
         QGroupBox* time = make("Time");
         time->setGeometry(210, 10, 145, 57);
         time->setFont(kTitleFont);
     },
     nullptr},
    // A label inside, as the clock: its repaints go over the frame.
    {"LabelInside",
     [](QWidget&, const auto& make) {
         QGroupBox* f = make("Time");
         f->setGeometry(10, 10, 145, 57);
         f->setFont(kTitleFont);
         auto* label = new QLabel("12:34:56", f);
         label->setGeometry(8, 16, 129, 33);
         label->setFont(board::boardFont(board::Face::Mincho, 24, true, true));
     },
     [](QWidget& parent) { parent.findChild<QLabel*>()->setText("12:34:57"); }},
    {"FontChangedAfterPaint",
     [](QWidget&, const auto& make) { make("Date")->setGeometry(10, 10, 201, 57); },
     [](QWidget& parent) { parent.findChild<QGroupBox*>()->setFont(kTitleFont); }},
    {"CaptionChangedAfterPaint",
     [](QWidget&, const auto& make) { make("Date")->setGeometry(10, 10, 201, 57); },
     [](QWidget& parent) { parent.findChild<QGroupBox*>()->setTitle("Time"); }},
    {"ResizedAfterPaint",
     [](QWidget&, const auto& make) { make("Date")->setGeometry(10, 10, 201, 57); },
     [](QWidget& parent) { parent.findChild<QGroupBox*>()->resize(300, 100); }},
};

class FrameBoxLook : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBoxLook, SameAsQGroupBox) {
    const QImage plain = render(GetParam(), false);
    const QImage cached = render(GetParam(), true);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(plain.size(), cached.size());
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) differing += plain.pixel(x, y) != cached.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameBoxLook, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
