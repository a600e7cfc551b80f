// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The password dialog: a small topmost window with the paper's prompt text, the contact lines of the bank's
// settings, a password box, "确定" (checks the entry, not silently) and "关闭". Non-modal: the gate opens it
// and returns at once; the check that follows "确定" reruns the guarded action itself.
#include "assembly/passwordgate.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace sj {

class PasswordDialog : public QDialog, public PasswordAsker {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    // The entry of "确定" goes here (PasswordGate::checkPassword(text, false)).
    std::function<void(const QString& entry)> onConfirm;

    // PasswordAsker
    void openPasswordDialog(const PasswordDialogRequest& request) override;
    void closePasswordDialog() override;

    int purpose() const { return purpose_; }
    // The address the contact line of the given object name opens (empty: not a link).
    QString contactLink(const QString& objectName) const;

private:
    void confirm();
    void setLine(QLabel* label, const QString& text, const QString& link = {});
    static void openLink(const QString& address);

    int purpose_ = 0;
    QTextBrowser* prompt_ = nullptr;
    QLabel* tel_ = nullptr;
    QLabel* qq_ = nullptr;
    QLabel* ww_ = nullptr;
    QLabel* email_ = nullptr;
    QLabel* web_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace sj
