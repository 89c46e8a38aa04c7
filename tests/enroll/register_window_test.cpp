// The registration window under Qt's offscreen platform: layout, tab order,
// and the buttons, list and boxes wired to a register on a real roster file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "enroll/core/register.h"
#include "enroll/gui/register_window.h"
#include "fakes.h"

namespace {

using fakes::cp932;
using fakes::readFile;
using fakes::rosterBytes;
using fakes::writeFile;

const std::string kIdmA = "0123456789ABCDEF";
const std::string kIdmB = "FEDCBA9876543210";
const std::string kLineA = "メンバーA,1,0,0,0,0,,,," + kIdmA;
const std::string kLineB = "B,0,1,0,0,0,,,2026年12月08日(火)09時05分07秒," + kIdmB;
const std::string kLineC = "C,0,0,0,0,1,,,,0011223344556677";

class AnsweringBoxes final : public enroll::Messages {
public:
    std::vector<std::string> messages, confirms;
    bool answer = true;
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string& text) override {
        confirms.push_back(text);
        return answer;
    }
};

class FixedCard final : public reader::IdmRead {
public:
    std::int32_t result = -1;
    std::string idm;
    std::int32_t GetRoviviDOm(char* buffer1, char*) override {
        if (result >= 0) std::copy(idm.c_str(), idm.c_str() + idm.size() + 1, buffer1);
        return result;
    }
};

class RegisterWindowTest : public ::testing::Test {
protected:
    fakes::TempDir dir;
    AnsweringBoxes boxes;
    FixedCard card;
    std::unique_ptr<enroll::Register> reg;
    std::unique_ptr<enroll::RegisterWindow> window;

    std::filesystem::path rosterPath() const { return dir.path() / "state_data.txt"; }

    void open(const std::optional<std::string>& bytes) {
        if (bytes) writeFile(rosterPath(), *bytes);
        const auto work = dir.path() / "tool";
        std::filesystem::create_directories(work);
        reg = std::make_unique<enroll::Register>(
            enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor(work)), card, boxes});
        window = std::make_unique<enroll::RegisterWindow>(*reg);
        reg->Form_Load();
        window->show();
    }

    template <typename T>
    T* child(const char* name) {
        auto* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QStringList items() {
        QStringList out;
        auto* list = child<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
};

QStringList qlist(const std::vector<std::string>& utf8) {
    QStringList out;
    for (const auto& s : utf8) out << QString::fromStdString(s);
    return out;
}

TEST_F(RegisterWindowTest, ControlsSitAtTheirDesignPositions) {
    open(std::string());
    EXPECT_EQ(window->windowTitle(), "RoviviDO_Register");
    EXPECT_EQ(window->objectName(), "RoviviDO_Register");
    EXPECT_EQ(window->size(), QSize(397, 244));  // 5955 x 3660 twips

    struct Case {
        const char* name;
        const char* parent;
        QRect geometry;
        QString caption;
    } cases[] = {
        {"Frame1_0", "RoviviDO_Register", {14, 16, 201, 41}, QString::fromUtf8("Felica\u3000ID")},
        {"RoviviDO", "Frame1_0", {8, 16, 185, 18}, ""},
        {"road", "RoviviDO_Register", {264, 16, 121, 41}, "Read_RoviviDO"},
        {"save", "RoviviDO_Register", {264, 72, 121, 41}, "Entry"},
        {"delete", "RoviviDO_Register", {264, 160, 121, 41}, "Delete"},
        {"Frame1_1", "RoviviDO_Register", {14, 72, 201, 41}, "Name"},
        {"username", "Frame1_1", {8, 16, 185, 18}, ""},
        {"Frame2", "RoviviDO_Register", {8, 152, 249, 81}, "Register"},
        {"List1", "Frame2", {8, 16, 233, 52}, ""},
        {"Line1", "RoviviDO_Register", {8, 136, 369, 1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = child<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(w->geometry(), c.geometry);
        EXPECT_TRUE(w->isVisible());
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(g->title(), c.caption);
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), c.caption);
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_TRUE(e->text().isEmpty());
        }
    }
    auto* line = child<QFrame>("Line1");
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
    auto* list = child<QListWidget>("List1");
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(RegisterWindowTest, TabOrderFollowsTheDesign) {
    open(std::string());
    const QStringList expected{"RoviviDO", "road", "save", "delete", "username", "List1"};
    QStringList order;
    QWidget* w = child<QWidget>("RoviviDO");
    for (int guard = 0; w && guard < 100 && order.size() < expected.size(); ++guard) {
        if ((w->focusPolicy() & Qt::TabFocus) && window->isAncestorOf(w)) order << w->objectName();
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(order, expected);
}

TEST_F(RegisterWindowTest, ListShowsTheFileLinesInOrder) {
    open(rosterBytes({kLineA, kLineB, kLineC}));
    EXPECT_EQ(items(), qlist({kLineA, kLineB, kLineC}));
}

TEST_F(RegisterWindowTest, EmptyLineInsideIsAnItemButTheFinalLineEndIsNot) {
    open(cp932(kLineA) + "\r\n\r\n" + kLineC + "\r\n");
    EXPECT_EQ(items(), qlist({kLineA, "", kLineC}));
}

TEST_F(RegisterWindowTest, ReadTypeAndEnterThroughTheControls) {
    open(rosterBytes({kLineA}));
    card.result = -1;
    QTest::mouseClick(child<QPushButton>("road"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("RoviviDO")->text(), "No Card");

    card.result = 0;
    card.idm = kIdmB;
    QTest::mouseClick(child<QPushButton>("road"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("RoviviDO")->text(), QString::fromStdString(kIdmB));

    auto* name = child<QLineEdit>("username");
    name->setFocus();
    QTest::keyClicks(name, "Bob");
    EXPECT_EQ(reg->username, "Bob");
    QTest::mouseClick(child<QPushButton>("save"), Qt::LeftButton);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(readFile(rosterPath()), rosterBytes({kLineA, "Bob,1,0,0,0,0,,,," + kIdmB}));
    EXPECT_EQ(items(), qlist({kLineA, "Bob,1,0,0,0,0,,,," + kIdmB}));
    EXPECT_EQ(name->text(), "Bob") << "the boxes keep their texts";

    // A hand-typed lower-case IDm is shown as stored.
    auto* idm = child<QLineEdit>("RoviviDO");
    idm->clear();
    QTest::keyClicks(idm, "00112233aabbccdd");
    name->clear();
    QTest::keyClicks(name, "Cy");
    QTest::mouseClick(child<QPushButton>("save"), Qt::LeftButton);
    EXPECT_EQ(idm->text(), "00112233AABBCCDD");
    EXPECT_EQ(items().size(), 3);
}

TEST_F(RegisterWindowTest, DeleteTheLineSelectedInTheList) {
    open(rosterBytes({kLineA, kLineB, kLineC}));
    QTest::mouseClick(child<QPushButton>("delete"), Qt::LeftButton);
    EXPECT_EQ(boxes.messages, (std::vector<std::string>{"No Select Item !!"}));

    auto* list = child<QListWidget>("List1");
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(reg->List1Index, 1);
    QTest::mouseClick(child<QPushButton>("delete"), Qt::LeftButton);
    ASSERT_EQ(boxes.confirms.size(), 1u);
    EXPECT_EQ(boxes.confirms[0], "{" + kLineB + "} Delete\xEF\xBC\x9F");
    EXPECT_EQ(readFile(rosterPath()), rosterBytes({kLineA, kLineC}));
    EXPECT_EQ(items(), qlist({kLineA, kLineC}));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(reg->List1Index, -1);
}

// The real boxes: answered by a timer that finds the open box and checks it.
TEST(QtMessagesTest, ModalBoxesWithoutIconYesTheDefault) {
    QCoreApplication::setApplicationName("cardenroll");
    enroll::QtMessages messages;
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Warning;
        QStringList buttons;
        QString defaultButton;
        bool modal = false;
    };
    auto answerWith = [](Seen& seen, std::function<void(QMessageBox*)> act) {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &seen, act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer->stop();
            timer->deleteLater();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.modal = box->isModal();
            for (auto* b : box->buttons()) seen.buttons << b->text().remove('&');
            if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text().remove('&');
            act(box);
        });
        timer->start();
    };

    Seen ok;
    answerWith(ok, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    messages.message("No Select Item !!");
    EXPECT_EQ(ok.text, "No Select Item !!");
    EXPECT_EQ(ok.title, "cardenroll");
    EXPECT_EQ(ok.icon, QMessageBox::NoIcon);
    EXPECT_EQ(ok.buttons, QStringList{"OK"});
    EXPECT_TRUE(ok.modal);

    Seen yes;
    answerWith(yes, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_TRUE(messages.confirm("{A} Delete\xEF\xBC\x9F"));
    EXPECT_EQ(yes.text, QString::fromUtf8("{A} Delete\uFF1F"));
    EXPECT_EQ(yes.icon, QMessageBox::NoIcon);
    EXPECT_EQ(yes.defaultButton, "Yes");
    EXPECT_EQ(yes.buttons.size(), 2);
    EXPECT_TRUE(yes.buttons.contains("Yes") && yes.buttons.contains("No"));

    Seen no;
    answerWith(no, [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_FALSE(messages.confirm("{A} Delete\xEF\xBC\x9F"));
}

}  // namespace

int main(int argc, char** argv) {
    // Also when the test list is asked for at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
