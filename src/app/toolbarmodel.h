// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main toolbar as configured by data/pzini2.ini and data/lztb/*.bmp: pictures, captions, visibility and
// the packing of the visible buttons (the last step of the start-up).
#include <QString>
#include <QVector>

namespace sj {

enum class ToolButton {
    Bank,
    Outline,
    Assemble,
    Find,
    Favourites,
    Statistics,
    Backup,
    Restore,
    MainSite,
    Help
};

struct ToolbarButton {
    ToolButton id = ToolButton::Bank;
    QString key;        // pzini2.ini key: "SB6" .. "SB23"
    QString objectName; // "SpeedButton6" .. "SpeedButton23"
    QString caption;
    QString picturePath; // program folder + "data/lztb/<name>.bmp" when that file exists, else empty
    bool visible = true;
    int x = 0; // left edge after packing (meaningful for visible buttons)
};

class ToolbarModel {
public:
    static constexpr int kHeight = 67;
    static constexpr int kButtonWidth = 65;
    static constexpr int kButtonHeight = 66;
    static constexpr int kFirstX = 8;
    static constexpr int kGap = 8;
    // Toolbar background: red 207, green 223, blue 233.
    static constexpr int kRed = 207, kGreen = 223, kBlue = 233;

    // loadbtpic: pictures, captions ([Caption]), visibility ([Visible], only "0" hides; "SB6" hides bank
    // and outline), the bank settings' tkdgml (hideBankAndOutline), the help-file rule, then packing.
    static ToolbarModel load(const QString& programFolder, bool hideBankAndOutline = false);

    // Buttons in the order of the settings table (bank, outline, assemble, find, favourites, statistics,
    // backup, restore, main site, help).
    const QVector<ToolbarButton>& buttons() const { return buttons_; }
    const ToolbarButton& button(ToolButton id) const;
    // Visible buttons in packing order: bank, outline, favourites, assemble, find, statistics, backup,
    // restore, main site, help.
    QVector<ToolbarButton> packed() const;

private:
    QVector<ToolbarButton> buttons_;
};

} // namespace sj
