// The window `RoviviDO_Register`: renders the register's controls and
// forwards clicks, edits and the list selection to it.
#pragma once

#include <QWidget>

#include "enroll/core/register.h"

class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace enroll {

// Real modal boxes: the application's name as title, no icon.
class QtMessages final : public Messages {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    void message(const std::string& text) override;
    bool confirm(const std::string& text) override;

private:
    QWidget* parent_ = nullptr;
};

class RegisterWindow final : public QWidget {
public:
    explicit RegisterWindow(Register& reg);

    // Shows the register's controls as they are now.
    void render();

private:
    Register& reg_;
    bool rendering_ = false;
    QGroupBox* frame1_0_ = nullptr;
    QGroupBox* frame1_1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QLineEdit* roviviDO_ = nullptr;
    QLineEdit* username_ = nullptr;
    QPushButton* road_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
    QListWidget* list1_ = nullptr;
    QFrame* line1_ = nullptr;
};

}  // namespace enroll
