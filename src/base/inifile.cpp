// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/inifile.h"

#include "base/atomicfile.h"
#include "base/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>

namespace sj {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

struct IniText {
    QStringList lines;
    bool utf8 = false;
};

// Nothing when the file exists but cannot be read; an empty text when it does not exist.
std::optional<IniText> load(const QString& file) {
    IniText ini;
    QFile f(file);
    if (!f.exists()) return ini;
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    QString text;
    if (bytes.startsWith(kUtf8Bom)) {
        ini.utf8 = true;
        text = QString::fromUtf8(bytes.mid(kUtf8Bom.size()));
    } else {
        text = gbk::decode(bytes);
    }
    if (text.isEmpty()) return ini;
    ini.lines = text.split(QLatin1Char('\n'));
    for (QString& line : ini.lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (ini.lines.last().isEmpty()) ini.lines.removeLast();
    return ini;
}

// The section name of a "[name]" line.
std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line (comments start with ';').
std::optional<QString> keyName(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';'))) return std::nullopt;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    return t.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first line of the section's body, or -1.
int findSection(const QStringList& lines, const QString& section) {
    for (int i = 0; i < lines.size(); ++i)
        if (auto name = sectionName(lines[i]); name && sameName(*name, section)) return i + 1;
    return -1;
}

// One past the last line of the section whose body starts at `body`.
int sectionEnd(const QStringList& lines, int body) {
    int i = body;
    while (i < lines.size() && !sectionName(lines[i]))
        ++i;
    return i;
}

int findKey(const QStringList& lines, int body, int end, const QString& key) {
    for (int i = body; i < end; ++i)
        if (auto name = keyName(lines[i]); name && sameName(*name, key)) return i;
    return -1;
}

QString valueOf(const QString& line) {
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace

QString readinifile(const QString& file, const QString& section, const QString& defaultValue,
                    const QString& key) {
    const std::optional<IniText> ini = load(file);
    if (!ini) return defaultValue;
    const int body = findSection(ini->lines, section);
    if (body < 0) return defaultValue;
    const int line = findKey(ini->lines, body, sectionEnd(ini->lines, body), key);
    return line < 0 ? defaultValue : valueOf(ini->lines[line]);
}

bool writeinifile(const QString& file, const QString& section, const QString& value, const QString& key) {
    if (file.isEmpty() || key.isEmpty()) return false;
    std::optional<IniText> ini = load(file);
    if (!ini) return false; // an unreadable file is left alone rather than replaced by a partial one
    QString clean = value;
    clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));

    QStringList& lines = ini->lines;
    const int body = findSection(lines, section);
    if (body < 0) {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(key + QLatin1Char('=') + clean);
    } else {
        const int end = sectionEnd(lines, body);
        const int line = findKey(lines, body, end, key);
        if (line >= 0) {
            // Keep the key as spelled in the file.
            lines[line] = *keyName(lines[line]) + QLatin1Char('=') + clean;
        } else {
            // After the section's last non-empty line, so that a blank line before the next section stays.
            int at = end;
            while (at > body && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, key + QLatin1Char('=') + clean);
        }
    }

    const QString text = lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    const QByteArray bytes = ini->utf8 ? kUtf8Bom + text.toUtf8() : gbk::encode(text);
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    return writeFileAtomically(file, bytes);
}

} // namespace sj
