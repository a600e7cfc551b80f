// SPDX-License-Identifier: GPL-3.0-or-later
#include "paper/appearance.h"

#include "base/atomicfile.h"
#include "base/errorlog.h"
#include "base/gbk.h"
#include "base/inifile.h"
#include "base/prompter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace sj {

namespace {

const QString kSection = QStringLiteral("Window");
const QString kTestBody = QStringLiteral(".TestBody");

// A line without its carriage return (files written with CRLF keep it when a line is replaced).
QString bare(const QString& line) {
    // Used only to compare line content, so a CRLF file matches ".TestBody" and the property texts
    // exactly as an LF file does.
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// The given text must not carry its own carriage return: one is added back only when the old line
// had one, so "  color:#000000;\r" becomes text + "\r" and the file keeps its line endings.
void replaceLine(QString& line, const QString& text) {
    line = line.endsWith(u'\r') ? text + u'\r' : text;
}

// The index of the first line after ".TestBody", or -1 when no line is exactly that.
int ruleStart(const QStringList& lines) {
    // Only the first exact match counts; a line such as ".TestBody {" or " .TestBody" does not
    // match, and then every rewrite leaves the sheet alone.
    for (int i = 0; i < lines.size(); ++i)
        if (bare(lines[i]) == kTestBody) return i + 1;
    return -1;
}

// Returns false when the line already holds the text, so callers can fold the results into one
// flag and rewrite() can skip the write with Outcome::Unchanged.
bool setLine(QString& line, const QString& text) {
    if (bare(line) == text) return false;
    replaceLine(line, text);
    return true;
}

// Only these three prefixes at the very start count; any other opening, such as the charset name
// in other letter case, makes the sheet read and written as GBK.
bool declaresUtf8(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return true;
    return bytes.startsWith("@charset \"UTF-8\"") || bytes.startsWith("@charset \"utf-8\"");
}

} // namespace

// Each byte is padded to two hex digits, e.g. colorRef(0xEF, 0xF8, 0xFF) gives red EF, green F8,
// blue FF, so "#EFF8FF"; a red of 5 gives "05".
QString cssColor(ColorRef color) {
    return QStringLiteral("#%1%2%3")
        .arg(redOf(color), 2, 16, QLatin1Char('0'))
        .arg(greenOf(color), 2, 16, QLatin1Char('0'))
        .arg(blueOf(color), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString fontDescription(const QString& face, int size) {
    return face + QStringLiteral(" 大小：") + QString::number(size) + QStringLiteral(" 颜色...");
}

// Fontsize keeps the default 11 when the key is missing, not a number or not above zero; the two
// colours become 0 when missing or unreadable, and a background of 0 counts as never chosen.
WindowLook WindowLook::read(const QString& iniPath) {
    WindowLook w;
    w.fontName = readinifile(iniPath, kSection, QString(), QStringLiteral("Fontname"));
    bool ok = false;
    const int size =
        readinifile(iniPath, kSection, QStringLiteral("11"), QStringLiteral("Fontsize")).toInt(&ok);
    if (ok && size > 0) w.fontSize = size;
    w.fontColor = readinifile(iniPath, kSection, QStringLiteral("0"), QStringLiteral("Fontcolor")).toUInt();
    w.backgroundColor =
        readinifile(iniPath, kSection, QStringLiteral("0"), QStringLiteral("bkcolor")).toUInt();
    return w;
}

// The write comes before "&& ok", so a failed key does not stop the later keys from being written;
// the result is false if any one failed.
bool WindowLook::writeFont(const QString& iniPath, const QString& face, int size, ColorRef color) {
    bool ok = writeinifile(iniPath, kSection, face, QStringLiteral("Fontname"));
    ok = writeinifile(iniPath, kSection, QString::number(size), QStringLiteral("Fontsize")) && ok;
    ok = writeinifile(iniPath, kSection, QString::number(color), QStringLiteral("Fontcolor")) && ok;
    return ok;
}

bool WindowLook::writeBackground(const QString& iniPath, ColorRef color) {
    return writeinifile(iniPath, kSection, QString::number(color), QStringLiteral("bkcolor"));
}

namespace stylesheet {

// The scan ends at the first font-family line, so colour or size lines after it keep their values;
// returns false when the rule or all three properties are missing, or when they already match.
bool rewriteFont(QStringList& lines, const QString& face, int sizePoints, ColorRef color) {
    const int start = ruleStart(lines);
    if (start < 0) return false;
    bool changed = false;
    for (int i = start; i < lines.size(); ++i) {
        // One line is tested for all three, in this order, after any replacement.
        if (lines[i].contains(QLatin1String(" color:")))
            changed = setLine(lines[i], QStringLiteral("  color:") + cssColor(color) + u';') || changed;
        // Because a replaced colour line is tested again, a line is only changed twice if the new
        // text still contains the next property name.
        if (lines[i].contains(QLatin1String(" font-size:")))
            changed = setLine(lines[i], QStringLiteral(" font-size:") + QString::number(sizePoints) +
                                            QStringLiteral("px;")) ||
                      changed;
        if (lines[i].contains(QLatin1String(" font-family:"))) {
            changed = setLine(lines[i], QStringLiteral(" font-family:") + face + u';') || changed;
            break;
        }
    }
    return changed;
}

// Only the first background-color line after the rule is set; the result is whether that line
// changed.
bool rewriteBackground(QStringList& lines, ColorRef color) {
    const int start = ruleStart(lines);
    if (start < 0) return false;
    for (int i = start; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1String(" background-color:")))
            return setLine(lines[i], QStringLiteral(" background-color:") + cssColor(color) + u';');
    return false;
}

// Unlike rewriteFont, the else-if chain gives each line at most one replacement, again stopping
// after the first font-family line.
bool rewriteDefaults(QStringList& lines) {
    const int start = ruleStart(lines);
    if (start < 0) return false;
    bool changed = false;
    for (int i = start; i < lines.size(); ++i) {
        QString& line = lines[i];
        if (line.contains(QLatin1String(" background-color:")))
            changed =
                setLine(line, QStringLiteral(" background-color:") + kDefaultBackground + u';') || changed;
        else if (line.contains(QLatin1String(" color:")))
            changed = setLine(line, QStringLiteral(" color:") + kDefaultColor + u';') || changed;
        else if (line.contains(QLatin1String(" font-size:")))
            changed = setLine(line, QStringLiteral(" font-size:") + QString::number(kDefaultFontSize) +
                                        QStringLiteral("px;")) ||
                      changed;
        else if (line.contains(QLatin1String(" font-family:"))) {
            changed = setLine(line, QStringLiteral(" font-family:") + kDefaultFontFamily + u';') || changed;
            break;
        }
    }
    return changed;
}

} // namespace stylesheet

// error_ is cleared first so error() describes only this call; a missing path or a directory is
// Missing, any read or write error is Failed, and an edit that changes nothing leaves the file
// untouched.
template <typename Edit> StyleSheetFile::Outcome StyleSheetFile::rewrite(Edit edit) {
    error_.clear();
    const QFileInfo info(path_);
    if (!info.exists() || !info.isFile()) {
        error_ = QStringLiteral("no style sheet at ") + path_;
        return Outcome::Missing;
    }
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read ") + path_ + QStringLiteral(": ") + in.errorString();
        return Outcome::Failed;
    }
    const QByteArray bytes = in.readAll();
    // readAll gives no failure of its own, so the device error is checked to avoid saving a sheet
    // built from partial bytes.
    if (in.error() != QFileDevice::NoError) {
        error_ = QStringLiteral("cannot read ") + path_ + QStringLiteral(": ") + in.errorString();
        return Outcome::Failed;
    }
    in.close();

    const bool utf8 = declaresUtf8(bytes);
    // The encoding chosen here is reused for the output, so the saved sheet keeps its encoding;
    // splitting on '\n' keeps any '\r', and the join restores the original line breaks.
    QStringList lines = (utf8 ? QString::fromUtf8(bytes) : gbk::decode(bytes)).split(u'\n');
    if (!edit(lines)) return Outcome::Unchanged;
    const QString text = lines.join(u'\n');
    const QByteArray out = utf8 ? text.toUtf8() : gbk::encode(text);
    if (!writeFileAtomically(path_, out, &error_)) return Outcome::Failed;
    return Outcome::Written;
}

StyleSheetFile::Outcome StyleSheetFile::applyFont(const QString& face, int sizePoints, ColorRef color) {
    return rewrite(
        [&](QStringList& lines) { return stylesheet::rewriteFont(lines, face, sizePoints, color); });
}

StyleSheetFile::Outcome StyleSheetFile::applyBackground(ColorRef color) {
    return rewrite([&](QStringList& lines) { return stylesheet::rewriteBackground(lines, color); });
}

StyleSheetFile::Outcome StyleSheetFile::applyDefaults() {
    return rewrite([](QStringList& lines) { return stylesheet::rewriteDefaults(lines); });
}

// Only Missing and Failed have a message; Written and Unchanged give an empty string.
QString StyleSheetFile::message(Outcome outcome) const {
    switch (outcome) {
    case Outcome::Missing:
        return QStringLiteral("没有找到样式文件") + path_ + QStringLiteral("，界面设置无法保存");
    case Outcome::Failed:
        return QStringLiteral("样式文件") + path_ +
               QStringLiteral("无法写入（试卷所在的文件夹可能是只读的），界面设置没有改变");
    default:
        return {};
    }
}

// A stored background of 0 (pure black) also reads as never chosen, so the field shows no colour
// for it.
void AppearanceChoices::load() {
    look_ = WindowLook::read(settingsPath);
    fontText_ = look_.fontName.isEmpty() ? QString() : fontDescription(look_.fontName, look_.fontSize);
    // Cleared first so that calling load again does not keep a colour the settings no longer hold.
    background_.reset();
    if (look_.backgroundColor != 0) background_ = look_.backgroundColor;
}

// Written and Unchanged both count as success; the log is optional, but the user is always told
// about Missing or Failed.
bool AppearanceChoices::report(const StyleSheetFile& file, StyleSheetFile::Outcome outcome) {
    if (outcome != StyleSheetFile::Outcome::Missing && outcome != StyleSheetFile::Outcome::Failed)
        return true;
    if (log) log(QStringLiteral("界面设置: ") + file.error());
    prompter_.message(file.message(outcome));
    return false;
}

// Without a stored font name the dialog opens with a default FontChoice; a failed settings write
// is only logged, and the fields still take the choice because the sheet already holds it.
bool AppearanceChoices::chooseFont() {
    FontChoice font;
    if (!look_.fontName.isEmpty()) font = FontChoice{look_.fontName, look_.fontSize, look_.fontColor};
    if (!prompter_.chooseFont(font)) return false;
    StyleSheetFile sheet(styleSheetPath);
    if (!report(sheet, sheet.applyFont(font.face, font.size, font.color))) return false;
    if (!WindowLook::writeFont(settingsPath, font.face, font.size, font.color) && log)
        log(QStringLiteral("界面设置: cannot write ") + settingsPath);
    look_.fontName = font.face;
    look_.fontSize = font.size;
    look_.fontColor = font.color;
    fontText_ = fontDescription(font.face, font.size);
    return true;
}

bool AppearanceChoices::chooseBackground() {
    // This fallback is the same colour as stylesheet::kDefaultBackground, "#EFF8FF".
    ColorRef color = background_.value_or(colorRef(0xEF, 0xF8, 0xFF));
    if (!prompter_.chooseColor(color)) return false;
    StyleSheetFile sheet(styleSheetPath);
    if (!report(sheet, sheet.applyBackground(color))) return false;
    if (!WindowLook::writeBackground(settingsPath, color) && log)
        log(QStringLiteral("界面设置: cannot write ") + settingsPath);
    look_.backgroundColor = color;
    background_ = color;
    return true;
}

// Only the sheet returns to its defaults; the settings and the fields keep the last choice, so the
// next load still prefills it.
bool AppearanceChoices::restoreDefaults() {
    StyleSheetFile sheet(styleSheetPath);
    return report(sheet, sheet.applyDefaults());
}

namespace {
const QString kZoomSection = QStringLiteral("Paper");
const QString kZoomKey = QStringLiteral("zoom");
} // namespace

void PaperZoom::load(const QString& settingsPath) {
    path_ = settingsPath;
    bool ok = false;
    // Accepted range is 40 to 510: a stored 45 becomes 100, while 505 is kept.
    const int v = readinifile(path_, kZoomSection, QStringLiteral("100"), kZoomKey).toInt(&ok);
    // A factor the page could not reach by its steps is not taken.
    percent_ = ok && v >= kMin - kStep && v <= kMax + kStep ? v : 100;
}

// The guard only stops steps from 500 up, so 495 steps to 505; each step that runs is stored at
// once.
void PaperZoom::zoomIn() {
    if (percent_ >= kMax) return;
    percent_ += kStep;
    store();
}

void PaperZoom::zoomOut() {
    if (percent_ <= kMin) return;
    percent_ -= kStep;
    store();
}

QString PaperZoom::stepScript(bool in) {
    return in ? QStringLiteral("zoomInOut('zoom','in')\n") : QStringLiteral("zoomInOut('zoom','out')\n");
}

// The factor fills both placeholders, e.g. 120 gives currZoom=120 and style.zoom='120%'; a page
// without the element only gets the variable.
QString PaperZoom::applyScript() const {
    return QStringLiteral("(function(){currZoom=%1;var c=document.getElementById('zoom');"
                          "if(c)c.style.zoom='%1%';})();")
        .arg(percent_);
}

// Before load the path is empty and nothing is written.
void PaperZoom::store() {
    // A zoom that cannot be kept only costs the next paper its zoom; the reader goes on.
    if (!path_.isEmpty() && !writeinifile(path_, kZoomSection, QString::number(percent_), kZoomKey))
        saveerror(QStringLiteral("缩放比例未能保存：") + path_);
}

} // namespace sj
