#include "enroll/gui/register_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace enroll {
namespace {

// Design positions are in twips; 15 twips are one pixel at 96 dpi.
QRect twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string toUtf8(const QString& s) { return s.toUtf8().toStdString(); }

int showBox(QWidget* parent, const std::string& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), fromUtf8(text), buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

}  // namespace

void QtMessages::message(const std::string& text) {
    showBox(parent_, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessages::confirm(const std::string& text) {
    return showBox(parent_, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

RegisterWindow::RegisterWindow(Register& reg) : reg_(reg) {
    setObjectName("RoviviDO_Register");
    setWindowTitle("RoviviDO_Register");
    setFixedSize(5955 / 15, 3660 / 15);
    // 9 points at 96 dpi, so text fits the design's 18-pixel boxes.
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    // Frames as the design draws them: the caption sits on the border line,
    // so the boxes at 16 pixels below the frame's top are inside it.
    setStyleSheet("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                  "QGroupBox::title { subcontrol-origin: border; top: -7px; left: 6px; padding: 0 2px; }");

    frame1_0_ = new QGroupBox(QString::fromUtf8("Felica\u3000ID"), this);
    frame1_0_->setObjectName("Frame1_0");
    frame1_0_->setGeometry(twips(210, 240, 3015, 615));
    roviviDO_ = new QLineEdit(frame1_0_);
    roviviDO_->setObjectName("RoviviDO");
    roviviDO_->setGeometry(twips(120, 240, 2775, 270));

    road_ = new QPushButton("Read_RoviviDO", this);
    road_->setObjectName("road");
    road_->setGeometry(twips(3960, 240, 1815, 615));
    save_ = new QPushButton("Entry", this);
    save_->setObjectName("save");
    save_->setGeometry(twips(3960, 1080, 1815, 615));
    delete_ = new QPushButton("Delete", this);
    delete_->setObjectName("delete");
    delete_->setGeometry(twips(3960, 2400, 1815, 615));

    frame1_1_ = new QGroupBox("Name", this);
    frame1_1_->setObjectName("Frame1_1");
    frame1_1_->setGeometry(twips(210, 1080, 3015, 615));
    username_ = new QLineEdit(frame1_1_);
    username_->setObjectName("username");
    username_->setGeometry(twips(120, 240, 2775, 270));

    frame2_ = new QGroupBox("Register", this);
    frame2_->setObjectName("Frame2");
    frame2_->setGeometry(twips(120, 2280, 3735, 1215));
    list1_ = new QListWidget(frame2_);
    list1_->setObjectName("List1");
    list1_->setGeometry(twips(120, 240, 3495, 780));
    list1_->setSelectionMode(QAbstractItemView::SingleSelection);
    // As on the design's list: long lines are cut, not scrolled; the whole
    // line is in the item's tooltip and in the deletion's confirmation.
    list1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list1_->setTextElideMode(Qt::ElideNone);

    // A one-pixel rule from (120, 2040) to (5640, 2040).
    line1_ = new QFrame(this);
    line1_->setObjectName("Line1");
    line1_->setFrameShape(QFrame::HLine);
    line1_->setFrameShadow(QFrame::Plain);
    line1_->setLineWidth(1);
    line1_->setGeometry(QRect(120 / 15, 2040 / 15, (5640 - 120) / 15 + 1, 1));

    for (QWidget* w : {static_cast<QWidget*>(frame1_0_), static_cast<QWidget*>(frame1_1_),
                       static_cast<QWidget*>(frame2_), static_cast<QWidget*>(line1_)})
        w->setFocusPolicy(Qt::NoFocus);
    setTabOrder(roviviDO_, road_);
    setTabOrder(road_, save_);
    setTabOrder(save_, delete_);
    setTabOrder(delete_, username_);
    setTabOrder(username_, list1_);
    roviviDO_->setFocus();

    connect(road_, &QPushButton::clicked, this, [this] { reg_.road_Click(); });
    connect(save_, &QPushButton::clicked, this, [this] { reg_.save_Click(); });
    connect(delete_, &QPushButton::clicked, this, [this] { reg_.delete_Click(); });
    connect(roviviDO_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!rendering_) reg_.RoviviDO = toUtf8(t);
    });
    connect(username_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!rendering_) reg_.username = toUtf8(t);
    });
    connect(list1_, &QListWidget::itemSelectionChanged, this, [this] {
        if (rendering_) return;
        const auto selected = list1_->selectedItems();
        reg_.List1Index = selected.isEmpty() ? -1 : list1_->row(selected.first());
    });

    reg_.setObserver([this] { render(); });
    render();
}

void RegisterWindow::render() {
    rendering_ = true;
    const QString idm = fromUtf8(reg_.RoviviDO);
    if (roviviDO_->text() != idm) roviviDO_->setText(idm);
    const QString name = fromUtf8(reg_.username);
    if (username_->text() != name) username_->setText(name);

    bool same = list1_->count() == static_cast<int>(reg_.List1.size());
    for (int i = 0; same && i < list1_->count(); ++i)
        same = list1_->item(i)->text() == fromUtf8(reg_.List1[static_cast<std::size_t>(i)]);
    if (!same) {
        list1_->clear();
        for (const auto& item : reg_.List1) {
            list1_->addItem(fromUtf8(item));
            list1_->item(list1_->count() - 1)->setToolTip(fromUtf8(item));
        }
    }
    const int want = reg_.List1Index;
    if (want < 0 || want >= list1_->count()) {
        list1_->clearSelection();
    } else if (!list1_->item(want)->isSelected()) {
        list1_->setCurrentRow(want);
    }
    rendering_ = false;
}

}  // namespace enroll
