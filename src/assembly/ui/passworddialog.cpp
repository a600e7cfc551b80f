// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/ui/passworddialog.h"

#include "base/outsidelink.h"
#include "base/ui/messageboxprompter.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace sj {

namespace {
// Builds one contact line as rich text, so setLine can wrap it in an anchor, with browser-style
// interaction so the link can be clicked and the text selected; it stays hidden until
// openPasswordDialog gives it text.
QLabel* contactLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    l->hide();
    return l;
}
} // namespace

// The widgets are built once and refilled by each openPasswordDialog call; being non-modal and
// topmost, the dialog lets the gate's caller return at once while staying in front.
PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QStringLiteral("请输入密码"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(false);

    auto* v = new QVBoxLayout(this);
    prompt_ = new QTextBrowser(this);
    prompt_->setObjectName(QStringLiteral("PromptText"));
    prompt_->setReadOnly(true);
    // Links of the prompt open in the system browser, never inside the dialog.
    prompt_->setOpenLinks(false);
    connect(prompt_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { openLink(url.toString()); });
    prompt_->setMaximumHeight(120);
    v->addWidget(prompt_);

    // These object names are what contactLink looks up, so renaming one changes which line a
    // caller finds.
    tel_ = contactLabel(QStringLiteral("TelLine"), this);
    qq_ = contactLabel(QStringLiteral("QqLine"), this);
    ww_ = contactLabel(QStringLiteral("WwLine"), this);
    email_ = contactLabel(QStringLiteral("EmailLine"), this);
    web_ = contactLabel(QStringLiteral("MainWebLine"), this);
    for (QLabel* l : {tel_, qq_, ww_, email_, web_}) {
        // Activated links of every contact line go through openLink, the same path the prompt's
        // anchors take.
        connect(l, &QLabel::linkActivated, this, [](const QString& link) { openLink(link); });
        v->addWidget(l);
    }

    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("密码："), this);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    row->addWidget(caption);
    row->addWidget(password_, 1);
    v->addLayout(row);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("ConfirmButton"));
    ok_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    close_->setObjectName(QStringLiteral("CloseButton"));
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(close_);
    v->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &PasswordDialog::confirm);
    connect(password_, &QLineEdit::returnPressed, this, &PasswordDialog::confirm);
    // "关闭" only hides the dialog; its widgets are reused by the next openPasswordDialog.
    connect(close_, &QPushButton::clicked, this, &PasswordDialog::hide);
    resize(420, 300);
}

// Empty text hides the line, so a contact missing from the settings leaves no blank row. Text and
// link are HTML-escaped before they go into rich text, so a "<" or "&" from the settings shows
// literally; the raw link is also stored as the "link" property that contactLink reads back.
// Example: text "主站：a.cn", link "a.cn" gives <a href="a.cn">主站：a.cn</a>.
void PasswordDialog::setLine(QLabel* label, const QString& text, const QString& link) {
    if (text.isEmpty()) {
        label->hide();
        return;
    }
    const QString escaped = text.toHtmlEscaped();
    label->setText(link.isEmpty()
                       ? escaped
                       : QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), escaped));
    label->setProperty("link", link);
    label->show();
}

// Returns the "link" property setLine stored; empty when no label has that name or the label never
// got a link.
QString PasswordDialog::contactLink(const QString& objectName) const {
    const QLabel* l = findChild<QLabel*>(objectName);
    return l ? l->property("link").toString() : QString();
}

// Each call resets the purpose, the prompt, all five contact lines and the password box, so
// nothing from the previous request stays visible.
void PasswordDialog::openPasswordDialog(const PasswordDialogRequest& request) {
    purpose_ = request.purpose;
    prompt_->setHtml(request.prompt);
    prompt_->setVisible(!request.prompt.isEmpty());
    const ContactLines& c = request.contacts;
    // A caption is prefixed only when its value exists; an empty value passes empty text, which
    // makes setLine hide the line.
    setLine(tel_, c.tel.isEmpty() ? QString() : QStringLiteral("联系电话：") + c.tel);
    setLine(qq_, c.qq.isEmpty() ? QString() : QStringLiteral("QQ客服：") + c.qq, c.qqLink);
    // This line has a fixed caption and appears only when its link is set.
    setLine(ww_, c.wwLink.isEmpty() ? QString() : QStringLiteral("旺旺客服"), c.wwLink);
    // Only web addresses leave the reader: the mail address is shown for the user to copy.
    setLine(email_, c.email.isEmpty() ? QString() : QStringLiteral("电子邮件：") + c.email);
    setLine(web_, c.mainWeb.isEmpty() ? QString() : QStringLiteral("主站：") + c.mainWeb, c.mainWeb);
    password_->clear();

    // Centred horizontally, at a quarter of the screen's height.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Example: an available area of 1920x1040 at the origin and a width of 420 give x = 750, y
        // = 260.
        move(area.left() + (area.width() - width()) / 2, area.top() + area.height() / 4);
    }
    // Show, raise and activate bring the non-modal window to the front with keyboard focus, then
    // the password box takes focus so typing goes straight into it.
    show();
    raise();
    activateWindow();
    password_->setFocus();
}

void PasswordDialog::closePasswordDialog() {
    hide();
}

// The entry goes to onConfirm exactly as typed, untrimmed; with no handler set nothing happens,
// and the dialog stays open until closePasswordDialog is called.
void PasswordDialog::confirm() {
    const QString entry = password_->text();
    if (onConfirm) onConfirm(entry);
}

// Empty addresses are ignored; any other address is handed to openOutside together with an opener
// using QDesktopServices and a message-box prompter.
void PasswordDialog::openLink(const QString& address) {
    if (address.isEmpty()) return;
    MessageBoxPrompter prompter;
    openOutside(
        QUrl(address), [](const QUrl& url) { return QDesktopServices::openUrl(url); }, &prompter);
}

} // namespace sj
