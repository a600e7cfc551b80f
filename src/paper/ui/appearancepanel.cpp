// SPDX-License-Identifier: GPL-3.0-or-later
#include "paper/ui/appearancepanel.h"

#include "base/ui/controls.h"
#include "paper/appearance.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sj {

namespace {
QLineEdit* field(const QString& name, const QString& accessible, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessible);
    e->setReadOnly(true);
    e->setMinimumWidth(220);
    return e;
}
} // namespace

// Every field is read-only: its text comes only from showChoices, and changes go through the "设置"
// buttons and the AppearanceChoices object.
AppearancePanel::AppearancePanel(AppearanceChoices& choices, QWidget* parent)
    : QFrame(parent), choices_(choices) {
    setObjectName(QStringLiteral("Panel75"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("字体设置"), this), 0, 0);
    font_ = field(QStringLiteral("Edit23"), QStringLiteral("字体设置"), this);
    grid->addWidget(font_, 0, 1);
    auto* fontButton =
        namedButton(QStringLiteral("Button69"), QStringLiteral("设置"), this, QStringLiteral("设置字体"));
    grid->addWidget(fontButton, 0, 2);

    grid->addWidget(new QLabel(QStringLiteral("背景颜色"), this), 1, 0);
    background_ = field(QStringLiteral("Edit24"), QStringLiteral("背景颜色"), this);
    grid->addWidget(background_, 1, 1);
    auto* colorButton =
        namedButton(QStringLiteral("Button73"), QStringLiteral("设置"), this, QStringLiteral("设置背景颜色"));
    grid->addWidget(colorButton, 1, 2);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = namedButton(QStringLiteral("Button94"), QStringLiteral("确定"), this, QStringLiteral("确定"));
    auto* defaults =
        namedButton(QStringLiteral("Button96"), QStringLiteral("恢复默认"), this, QStringLiteral("恢复默认"));
    row->addWidget(ok);
    row->addWidget(defaults);
    grid->addLayout(row, 2, 0, 1, 3);
    // The panel starts hidden and appears only through openPanel.
    hide();

    // The fields are refreshed only when chooseFont or chooseBackground returns true; otherwise
    // they keep what they showed before.
    connect(fontButton, &QPushButton::clicked, this, [this] {
        if (choices_.chooseFont()) showChoices();
    });
    connect(colorButton, &QPushButton::clicked, this, [this] {
        if (choices_.chooseBackground()) showChoices();
    });
    connect(defaults, &QPushButton::clicked, this, [this] { choices_.restoreDefaults(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        // The panel is hidden before confirmed is emitted, so whatever handles the signal already
        // finds it closed.
        hide();
        emit confirmed();
    });
}

void AppearancePanel::openPanel() {
    // load runs before showChoices so that the fields show the stored settings, not the choices
    // left from an earlier opening; raise puts the panel above its sibling widgets over the paper.
    choices_.load();
    showChoices();
    show();
    raise();
}

void AppearancePanel::showChoices() {
    font_->setText(choices_.fontText());
    // The background is optional. With a colour, the field is tinted and also shows the colour as
    // text.
    if (const auto color = choices_.background()) {
        background_->setStyleSheet(
            QStringLiteral("QLineEdit { background-color: %1; }").arg(cssColor(*color)));
        // The colour also as text, for readers who cannot tell it by sight.
        background_->setText(cssColor(*color));
    } else {
        // Without a colour, both the tint and the text are cleared, so a colour from an earlier
        // choice does not stay on screen.
        background_->setStyleSheet(QString());
        background_->clear();
    }
}

} // namespace sj
