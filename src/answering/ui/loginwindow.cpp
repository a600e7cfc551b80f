// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/ui/loginwindow.h"

#include "answering/savedlogin.h"
#include "base/ui/dragpanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace sj {

// A frameless tool window that stays on top. The student name and login-number row (Panel3) and
// the user-name row start hidden; open() decides whether the student row is shown.
LoginWindow::LoginWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(QStringLiteral("login"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 0, 1, 1);

    auto* panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFrameShape(QFrame::Panel);
    panel2->setFrameShadow(QFrame::Raised);
    panel2_ = panel2;
    outer->addWidget(panel2);
    auto* v = new QVBoxLayout(panel2);

    panel3_ = new QWidget(panel2);
    panel3_->setObjectName(QStringLiteral("Panel3"));
    auto* g3 = new QGridLayout(panel3_);
    g3->setContentsMargins(0, 0, 0, 0);
    edit3_ = new QLineEdit(panel3_);
    edit3_->setObjectName(QStringLiteral("Edit3"));
    edit4_ = new QLineEdit(panel3_);
    edit4_->setObjectName(QStringLiteral("Edit4"));
    g3->addWidget(new QLabel(QStringLiteral("姓名"), panel3_), 0, 0);
    g3->addWidget(edit3_, 0, 1);
    g3->addWidget(new QLabel(QStringLiteral("登录号"), panel3_), 1, 0);
    g3->addWidget(edit4_, 1, 1);
    panel3_->hide();
    v->addWidget(panel3_);

    auto* g = new QGridLayout();
    label1_ = new QLabel(QStringLiteral("用户名"), panel2);
    label1_->setObjectName(QStringLiteral("Label1"));
    edit1_ = new QLineEdit(panel2);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    label1_->hide();
    edit1_->hide();
    auto* label4 = new QLabel(QStringLiteral("密  码"), panel2);
    label4->setObjectName(QStringLiteral("Label4"));
    edit2_ = new QLineEdit(panel2);
    edit2_->setObjectName(QStringLiteral("Edit2"));
    edit2_->setEchoMode(QLineEdit::Password);
    // The password box accepts at most 30 characters.
    edit2_->setMaxLength(30);
    g->addWidget(label1_, 0, 0);
    g->addWidget(edit1_, 0, 1);
    g->addWidget(label4, 1, 0);
    g->addWidget(edit2_, 1, 1);
    v->addLayout(g);

    checkBox4_ = new QCheckBox(QStringLiteral("保存密码"), panel2);
    checkBox4_->setObjectName(QStringLiteral("CheckBox4"));
    v->addWidget(checkBox4_);

    auto* panel4 = new QWidget(panel2);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto* l4 = new QVBoxLayout(panel4);
    l4->setContentsMargins(0, 0, 0, 0);
    showrich_ = new QTextEdit(panel4);
    showrich_->setObjectName(QStringLiteral("showrich"));
    showrich_->setReadOnly(true);
    showrich_->setPlainText(QStringLiteral("  初始密码为空"));
    showrich_->setFixedHeight(80);
    l4->addWidget(showrich_);
    v->addWidget(panel4);

    panel1_ = new QLabel(QStringLiteral("输入错误，重新输入"), panel2);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->hide();
    v->addWidget(panel1_);

    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(QStringLiteral("确定"), panel2);
    ok->setObjectName(QStringLiteral("Button1"));
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), panel2);
    cancelButton->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    v->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &LoginWindow::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &LoginWindow::cancel);
    // Enter in the password box or in the login-number box confirms, just like 确定.
    connect(edit2_, &QLineEdit::returnPressed, this, &LoginWindow::confirm);
    connect(edit4_, &QLineEdit::returnPressed, this, &LoginWindow::confirm);

    // Dragging anywhere on the content panel moves the window.
    auto* dragger = new PanelDragger(this);
    dragger->addBody(panel2);
}

void LoginWindow::open(const LoginRequest& request) {
    request_ = request;
    panel3_->setVisible(request.studentPanel);
    // The prompt starts empty for a paper bank; the paper's prompt is appended.
    if (!request.editingBank) showrich_->clear();
    if (!request.prompt.isEmpty()) showrich_->append(request.prompt);
    checkBox4_->setVisible(!request.editingBank && request.showSavePassword);
    checkBox4_->setChecked(request.savePasswordTicked);
    // Fits the size before placing the window, so placeOnScreen centres the size actually shown.
    adjustSize();
    placeOnScreen();
    show();
    raise();
    // Prefill runs after the window is shown, because it may confirm straight away.
    prefill();
}

// Which file is read depends on the panel: the student panel reads the saved login, otherwise the
// saved password. A readable file fills both boxes, ticks 保存密码 and confirms without waiting for
// input. A missing or unreadable file leaves the boxes for typing.
void LoginWindow::prefill() {
    if (request_.studentPanel) {
        const std::optional<SavedLogin> saved = readSavedLogin(request_.savedLoginFile);
        if (!saved) return;
        edit3_->setText(saved->first);
        edit4_->setText(saved->second);
    } else {
        const std::optional<SavedLogin> saved = readSavedLogin(request_.savedPasswordFile);
        if (!saved) return;
        edit1_->setText(saved->first);
        edit2_->setText(saved->second);
    }
    checkBox4_->setChecked(true);
    confirm();
}

void LoginWindow::cancel() {
    // With the student panel or bank editing there is nothing to fall back to, so the window hides
    // and asks for the program to close; otherwise it only closes itself.
    if (request_.studentPanel || request_.editingBank) {
        hide();
        emit closeProgramRequested();
        return;
    }
    close();
}

void LoginWindow::placeOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // Centres the window across the available area and puts it a quarter of the way down; e.g. a
    // 300x200 window on a 1920x1040 area at 0,0 goes to x 810, y 210.
    move(free.x() + (free.width() - width()) / 2, free.y() + (free.height() - height()) / 4);
}

} // namespace sj
