// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolbarmodel.h"

#include "app/sitelinks.h"
#include "base/inifile.h"

#include <QFileInfo>
#include <stdexcept>

namespace sj {

namespace {

// One row of the settings table. The number makes both the ini key and the object name: 6 gives
// "SB6" and "SpeedButton6". The caption is the designed text and also the base name of the
// button's picture file.
struct ButtonDef {
    ToolButton id;
    int number; // SB<number>, SpeedButton<number>
    const char16_t* caption;
};

// In the order of the settings table.
const ButtonDef kButtons[] = {
    {ToolButton::Bank, 6, u"题库"},        {ToolButton::Outline, 7, u"大纲"},
    {ToolButton::Assemble, 8, u"组卷"},    {ToolButton::Find, 15, u"查找"},
    {ToolButton::Favourites, 16, u"收藏"}, {ToolButton::Statistics, 17, u"统计"},
    {ToolButton::Backup, 19, u"备份"},     {ToolButton::Restore, 20, u"还原"},
    {ToolButton::MainSite, 21, u"主站"},   {ToolButton::Help, 23, u"帮助"},
};

// This order differs from kButtons: favourites moves ahead of assemble and find. load() and
// packed() both walk this list, so the x positions and the order packed() returns agree.
const ToolButton kPackingOrder[] = {ToolButton::Bank,     ToolButton::Outline, ToolButton::Favourites,
                                    ToolButton::Assemble, ToolButton::Find,    ToolButton::Statistics,
                                    ToolButton::Backup,   ToolButton::Restore, ToolButton::MainSite,
                                    ToolButton::Help};

} // namespace

ToolbarModel ToolbarModel::load(const QString& programFolder, bool hideBankAndOutline) {
    QString folder = programFolder;
    // A trailing slash is added so the ini and picture paths join correctly. An empty program
    // folder leaves the relative paths "data/...".
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    const QString ini = folder + QStringLiteral("data/pzini2.ini");
    const QString pictures = folder + QStringLiteral("data/lztb/");
    // Gives an empty path when the bitmap is missing, so picturePath never names a file that is
    // absent.
    const auto picture = [&](const QString& name) {
        const QString path = pictures + name + QStringLiteral(".bmp");
        return QFileInfo::exists(path) ? path : QString();
    };

    ToolbarModel model;
    for (const ButtonDef& def : kButtons) {
        ToolbarButton b;
        b.id = def.id;
        b.key = QStringLiteral("SB") + QString::number(def.number);
        b.objectName = QStringLiteral("SpeedButton") + QString::number(def.number);
        const QString designed = QString::fromUtf16(def.caption);
        b.picturePath = picture(designed);
        // The statistics button is designed as "温习"; its picture stays unless "统计.bmp" is there.
        if (def.id == ToolButton::Statistics && b.picturePath.isEmpty())
            b.picturePath = picture(QStringLiteral("温习"));
        // Read from the [Caption] section under the button's key, with the designed caption passed
        // as the default.
        b.caption = readinifile(ini, QStringLiteral("Caption"), designed, b.key);
        // Only the exact text "0" hides a button. Any other value, including the default "1" used
        // when the entry is missing, keeps it visible.
        b.visible = readinifile(ini, QStringLiteral("Visible"), QStringLiteral("1"), b.key) != u"0";
        model.buttons_.append(b);
    }
    // Indices 0 and 1 depend on kButtons listing Bank then Outline first. Reordering that table
    // would move these references.
    auto& bank = model.buttons_[0];
    auto& outline = model.buttons_[1];
    // "SB6" governs both buttons; the bank's settings can hide them too.
    outline.visible = bank.visible;
    if (hideBankAndOutline) bank.visible = outline.visible = false;
    // The last entry of kButtons is Help. It is hidden when helpFile() finds no help file in the
    // folder.
    if (helpFile(folder).isEmpty()) model.buttons_.last().visible = false;

    // Visible buttons are laid left to right from kFirstX with a step of kButtonWidth + kGap = 73.
    // With all buttons visible, bank sits at 8, outline at 81 and favourites at 154. Hidden
    // buttons keep x 0 and leave no gap.
    int x = kFirstX;
    for (ToolButton id : kPackingOrder) {
        for (auto& b : model.buttons_) {
            if (b.id != id || !b.visible) continue;
            b.x = x;
            x += kButtonWidth + kGap;
        }
    }
    return model;
}

// Linear search. It throws std::out_of_range when the id is absent, e.g. on a model that was never
// filled by load().
const ToolbarButton& ToolbarModel::button(ToolButton id) const {
    for (const auto& b : buttons_)
        if (b.id == id) return b;
    throw std::out_of_range("toolbar button not loaded");
}

// Rebuilt on each call by copying the visible buttons. Their x values from load() ascend in this
// order.
QVector<ToolbarButton> ToolbarModel::packed() const {
    QVector<ToolbarButton> out;
    for (ToolButton id : kPackingOrder)
        for (const auto& b : buttons_)
            if (b.id == id && b.visible) out.append(b);
    return out;
}

} // namespace sj
