// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/errorlog.h"

#include "base/atomicfile.h"
#include "base/gbk.h"

#include <QDateTime>
#include <QFile>

namespace sj {

namespace {

// Empty means a saveerror call without a file argument writes nothing.
QString& defaultLogPath() {
    static QString path;
    return path;
}

} // namespace

void setDefaultErrorLog(const QString& path) {
    defaultLogPath() = path;
}

QString defaultErrorLog() {
    return defaultLogPath();
}

// Appends by reading the whole log and rewriting it atomically, so a crash leaves the old or the
// new log. An existing log that cannot be read makes it return without writing. Each entry is GBK
// text, two spaces, a local time stamp and CRLF.
void saveerror(const QString& text, const QString& file) {
    const QString path = file.isEmpty() ? defaultLogPath() : file;
    if (path.isEmpty()) return;
    QByteArray content;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) return;
        content = in.readAll();
        if (in.error() != QFileDevice::NoError) return;
        in.close();
        // Old content without a final newline gets CRLF first, so the new entry starts on its own
        // line.
        if (!content.isEmpty() && !content.endsWith('\n')) content += "\r\n";
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    content += gbk::encode(text + QLatin1String("  ") + stamp) + "\r\n";
    // The log cannot record its own failure; the console gets it.
    QString error;
    if (!writeFileAtomically(path, content, &error))
        qWarning("cannot write the error log %s: %s", qPrintable(path), qPrintable(error));
}

} // namespace sj
