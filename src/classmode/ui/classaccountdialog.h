// SPDX-License-Identifier: GPL-3.0-or-later
// The class account dialog: the login window's entries for a class ("姓名" Edit3, "登录号" Edit4, "密  码"
// Edit2, "教师" for the teacher's account). "确定" checks the entries' form, then the account on the class
// server on a thread of its own; the dialog stays open and shows the outcome in Panel1, and closes once the
// server has accepted the account.
#pragma once
#include "classmode/classfile.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sj {

class ClassAccountDialog : public QDialog {
    Q_OBJECT
public:
    ClassAccountDialog(const ClassFile& file, const QString& caFile, QWidget* parent = nullptr);

    // The login window's identity, where the bank has one: name and login number.
    void prefill(const QString& name, const QString& number);
    // Button1: the check; nothing while one runs.
    void confirm();
    bool checking() const { return checking_; }
    QString resultText() const;

signals:
    // The server accepted the account (the student's name as the class knows it).
    void accountAccepted(const sj::ClassAccount& account);

private:
    void finishCheck(const ClassAccount& account, const QString& error, const QString& name);

    ClassFile file_;
    QString caFile_;
    bool checking_ = false;
    QLineEdit *name_, *number_, *password_;
    QCheckBox* teacher_;
    QLabel* result_;
    QPushButton* ok_;
};

} // namespace sj
