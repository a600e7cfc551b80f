// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/maintoolbar.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace sj {

namespace {
// One designed button: the id that clicked() reports and apply() looks up, the object name it
// gets, and the caption it shows until apply() sets the model's.
struct Designed {
    ToolButton id;
    const char* objectName;
    const char* caption;
};
// Designed captions; the statistics button is designed as "温习" and renamed by loadbtpic.
const Designed kDesigned[] = {
    {ToolButton::Bank, "SpeedButton6", "题库"},        {ToolButton::Outline, "SpeedButton7", "大纲"},
    {ToolButton::Assemble, "SpeedButton8", "组卷"},    {ToolButton::Find, "SpeedButton15", "查找"},
    {ToolButton::Favourites, "SpeedButton16", "收藏"}, {ToolButton::Statistics, "SpeedButton17", "温习"},
    {ToolButton::Backup, "SpeedButton19", "备份"},     {ToolButton::Restore, "SpeedButton20", "还原"},
    {ToolButton::MainSite, "SpeedButton21", "主站"},   {ToolButton::Help, "SpeedButton23", "帮助"},
};
} // namespace

// Buttons sit in one row in kDesigned's order, the nth at x = kFirstX + n × (kButtonWidth + kGap),
// all at y 0 with the same fixed size.
MainToolBar::MainToolBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel73"));
    setFixedHeight(ToolbarModel::kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(ToolbarModel::kRed, ToolbarModel::kGreen, ToolbarModel::kBlue));
    setPalette(pal);
    int x = ToolbarModel::kFirstX;
    for (const auto& d : kDesigned) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(d.objectName));
        b->setText(QString::fromUtf8(d.caption));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(32, 32));
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, 0, ToolbarModel::kButtonWidth, ToolbarModel::kButtonHeight);
        x += ToolbarModel::kButtonWidth + ToolbarModel::kGap;
        const ToolButton id = d.id;
        // The lambda captures the id by value, so each button keeps emitting its own id after the
        // loop.
        connect(b, &QToolButton::clicked, this, [this, id] { emit clicked(id); });
        buttons_.insert(id, b);
    }
}

// Two passes over the model: first picture, caption and visibility for each listed button, then x
// positions from the packed list. A button the model leaves out keeps its designed state.
void MainToolBar::apply(const ToolbarModel& model) {
    for (const auto& m : model.buttons()) {
        QToolButton* b = buttons_.value(m.id);
        if (!b) continue;
        // An empty path or a picture that fails to load keeps the current icon, while caption and
        // visibility are still applied.
        if (!m.picturePath.isEmpty()) {
            QPixmap pix(m.picturePath);
            if (!pix.isNull()) b->setIcon(QIcon(pix));
        }
        b->setText(m.caption);
        b->setVisible(m.visible);
    }
    // Only x comes from the model; y stays 0 and the size stays fixed.
    for (const auto& m : model.packed()) {
        if (QToolButton* b = buttons_.value(m.id))
            b->setGeometry(m.x, 0, ToolbarModel::kButtonWidth, ToolbarModel::kButtonHeight);
    }
}

} // namespace sj
