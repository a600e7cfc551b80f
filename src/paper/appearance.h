// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of paper pages: the user's font and background choices, kept in the [Window] section of
// pzini.ini, and the rewrites of the .TestBody rule of the bank's style sheet that put them into effect.
// The page takes its look from the style sheet alone; the settings only prefill the appearance panel.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sj {

class Prompter;

// A colour as Windows keeps it in settings: red in the lowest byte, then green, then blue.
using ColorRef = quint32;
inline ColorRef colorRef(int red, int green, int blue) {
    return ColorRef(red & 0xFF) | ColorRef(green & 0xFF) << 8 | ColorRef(blue & 0xFF) << 16;
}
inline int redOf(ColorRef c) {
    return int(c & 0xFF);
}
inline int greenOf(ColorRef c) {
    return int(c >> 8 & 0xFF);
}
inline int blueOf(ColorRef c) {
    return int(c >> 16 & 0xFF);
}

// "#RRGGBB", upper-case hexadecimal.
QString cssColor(ColorRef color);
// The text of the font field: face + " 大小：" + size + " 颜色...".
QString fontDescription(const QString& face, int size);

// The [Window] keys of the layout settings file (pzini.ini).
struct WindowLook {
    QString fontName;             // "Fontname"; empty: never chosen
    int fontSize = 11;            // "Fontsize", points
    ColorRef fontColor = 0;       // "Fontcolor"
    ColorRef backgroundColor = 0; // "bkcolor"; 0: never chosen

    static WindowLook read(const QString& iniPath);
    // Each writes its keys; false when the file could not be written.
    static bool writeFont(const QString& iniPath, const QString& face, int size, ColorRef color);
    static bool writeBackground(const QString& iniPath, ColorRef color);
};

// The three rewrites of the style sheet's lines. Each starts after the line that is exactly ".TestBody"
// and replaces matching property lines in place; without that line nothing changes. True when a line
// changed.
namespace stylesheet {
inline const QString kDefaultBackground = QStringLiteral("#EFF8FF");
inline const QString kDefaultColor = QStringLiteral("#000000");
inline const int kDefaultFontSize = 14;
inline const QString kDefaultFontFamily = QStringLiteral("宋体,serif");

bool rewriteFont(QStringList& lines, const QString& face, int sizePoints, ColorRef color);
bool rewriteBackground(QStringList& lines, ColorRef color);
bool rewriteDefaults(QStringList& lines);
} // namespace stylesheet

// A rewrite of the style sheet file: loaded as lines, changed, and saved through a temporary file and a
// rename, so a failed write leaves the old sheet whole. A sheet that declares UTF-8 (byte-order mark or
// @charset) stays UTF-8; any other is GBK text, as the paper page that links it.
class StyleSheetFile {
public:
    enum class Outcome { Written, Unchanged, Missing, Failed };

    explicit StyleSheetFile(QString path) : path_(std::move(path)) {}

    Outcome applyFont(const QString& face, int sizePoints, ColorRef color);
    Outcome applyBackground(ColorRef color);
    Outcome applyDefaults();

    const QString& path() const { return path_; }
    // The cause of the last Missing or Failed outcome, for the log.
    const QString& error() const { return error_; }
    // The user's message for a Missing or Failed outcome.
    QString message(Outcome outcome) const;

private:
    template <typename Edit> Outcome rewrite(Edit edit);

    QString path_;
    QString error_;
};

// The appearance panel's logic (Panel75): what its fields show and what its buttons do. The style sheet is
// rewritten first; the settings are written only when the sheet took the choice, so a bank folder that
// cannot be written keeps both as they were.
class AppearanceChoices {
public:
    explicit AppearanceChoices(Prompter& prompter) : prompter_(prompter) {}

    QString settingsPath;   // pzini.ini
    QString styleSheetPath; // data/HTMLPZ/lzmain.css
    std::function<void(const QString&)> log;

    // "界面设置": the fields from the settings.
    void load();
    const QString& fontText() const { return fontText_; }              // Edit23
    std::optional<ColorRef> background() const { return background_; } // Edit24; none: never chosen

    bool chooseFont();       // Button69: font dialog, sheet, settings
    bool chooseBackground(); // Button73: colour dialog, sheet, settings
    bool restoreDefaults();  // Button96: the sheet only

private:
    bool report(const StyleSheetFile& file, StyleSheetFile::Outcome outcome);

    Prompter& prompter_;
    WindowLook look_;
    QString fontText_;
    std::optional<ColorRef> background_;
};

// The paper's zoom factor, kept in the reader's own settings so that every paper, also after a restart,
// opens at the factor last chosen. Steps follow the page's own rule.
class PaperZoom {
public:
    static constexpr int kStep = 10;
    static constexpr int kMin = 50;
    static constexpr int kMax = 500;

    // Reads the stored factor (100 when none).
    void load(const QString& settingsPath);
    int percent() const { return percent_; }
    // One step as the page takes it ("放大"/"缩小"); the new factor is stored.
    void zoomIn();
    void zoomOut();
    // The page's call for a step, as the paper bar runs it.
    static QString stepScript(bool in);
    // Puts the factor into a freshly loaded page (the page's own memory of it does not last).
    QString applyScript() const;

private:
    void store();
    QString path_;
    int percent_ = 100;
};

} // namespace sj
