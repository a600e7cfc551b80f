// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The login window: a small borderless prompt for the student's name and login number (a predefined paper
// with student login) or a password (an editing bank). Confirming has no effect in this reader; cancelling
// ends the program when the student panel is shown or the bank is an editing bank.
#include "answering/loginrequest.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace sj {

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);

    // Lays the window out for the request and shows it; the saved entries are filled in and confirmed.
    void open(const LoginRequest& request);
    // The confirm button: no effect in this reader.
    void confirm() {}
    void cancel();

signals:
    // The main window must close (which ends the program).
    void closeProgramRequested();

private:
    void prefill();
    void placeOnScreen();

    LoginRequest request_;
    QWidget* panel2_;
    QWidget* panel3_;
    QWidget* panel1_;
    QLineEdit *edit1_, *edit2_, *edit3_, *edit4_;
    QLabel* label1_;
    QCheckBox* checkBox4_;
    QTextEdit* showrich_;
};

} // namespace sj
