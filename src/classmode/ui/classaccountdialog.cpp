// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/ui/classaccountdialog.h"

#include "base/ui/controls.h"
#include "classmode/classjoin.h"
#include "classmode/classsession.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sj {

namespace {
// Sets both the object name and the accessible name, so the edit can be found by either.
QLineEdit* namedEdit(const QString& name, const QString& accessible, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessible);
    return e;
}
} // namespace

ClassAccountDialog::ClassAccountDialog(const ClassFile& file, const QString& caFile, QWidget* parent)
    : QDialog(parent), file_(file), caFile_(caFile) {
    setObjectName(QStringLiteral("ClassAccountDialog"));
    // A class coded ABC, for example, gets kJoinClass, a space and ABC as its title.
    setWindowTitle(kJoinClass + u' ' + file.code);
    setAccessibleName(windowTitle());
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = namedEdit(QStringLiteral("Edit3"), QStringLiteral("姓名"), this);
    number_ = namedEdit(QStringLiteral("Edit4"), QStringLiteral("登录号"), this);
    password_ = namedEdit(QStringLiteral("Edit2"), QStringLiteral("密码"), this);
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("姓名"), name_);
    form->addRow(QStringLiteral("登录号"), number_);
    form->addRow(QStringLiteral("密  码"), password_);
    v->addLayout(form);
    teacher_ = new QCheckBox(QStringLiteral("教师"), this);
    teacher_->setObjectName(QStringLiteral("TeacherBox"));
    teacher_->setAccessibleName(teacher_->text());
    v->addWidget(teacher_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("Panel1"));
    result_->setAccessibleName(QStringLiteral("验证结果"));
    result_->setWordWrap(true);
    v->addWidget(result_);
    auto* buttons = new QHBoxLayout();
    ok_ = namedButton(QStringLiteral("Button1"), QStringLiteral("确定"), this);
    ok_->setDefault(true);
    auto* cancel = namedButton(QStringLiteral("Button2"), QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &ClassAccountDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The teacher signs in by the class's password alone.
    connect(teacher_, &QCheckBox::toggled, this, [this](bool on) {
        // Both are only disabled for a teacher account: their text stays and is still passed to
        // accountOf.
        name_->setEnabled(!on);
        number_->setEnabled(!on);
    });
}

void ClassAccountDialog::prefill(const QString& name, const QString& number) {
    name_->setText(name);
    number_->setText(number);
}

QString ClassAccountDialog::resultText() const {
    return result_->text();
}

void ClassAccountDialog::confirm() {
    // A second click while the server check runs does nothing; the disabled button guards it as
    // well.
    if (checking_) return;
    const std::optional<ClassAccount> account =
        accountOf(name_->text(), number_->text(), password_->text(), teacher_->isChecked());
    // accountOf gives no account when the entries are incomplete for the chosen kind; nothing is
    // sent to the server then.
    if (!account) {
        result_->setText(kMsgAccountIncomplete);
        return;
    }
    checking_ = true;
    ok_->setEnabled(false);
    result_->setText(kMsgCheckingAccount);
    // A copy is captured, so the callback completes with the account that was checked even if the
    // edits change meanwhile.
    const ClassAccount a = *account;
    checkAccount(file_, caFile_, a, this,
                 [this, a](const QString& error, const QString& name) { finishCheck(a, error, name); });
}

void ClassAccountDialog::finishCheck(const ClassAccount& account, const QString& error, const QString& name) {
    // Reset first, so another try is possible whatever the outcome.
    checking_ = false;
    ok_->setEnabled(true);
    if (!error.isEmpty()) {
        // On refusal the dialog stays open and shows the reason.
        result_->setText(msgAccountRefused(error));
        return;
    }
    ClassAccount accepted = account;
    // The name the server knows the student by replaces the typed one; an empty name keeps the
    // typed one.
    if (!name.isEmpty()) accepted.name = name;
    result_->clear();
    // Emitted before accept(), so receivers get the account while the dialog is still open.
    emit accountAccepted(accepted);
    accept();
}

} // namespace sj
