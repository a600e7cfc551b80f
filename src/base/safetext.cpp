// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/safetext.h"

#include "base/gbk.h"

#include <QVector>

namespace sj {

namespace {

// Start offsets of the characters of GB18030 bytes (single bytes, double-byte GBK, four-byte sequences).
QVector<qsizetype> characterStarts(const QByteArray& bytes) {
    QVector<qsizetype> starts;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        starts.append(i);
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!gbk::isLeadByte(b) || i + 1 >= n) {
            ++i;
            continue;
        }
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        i += (next >= 0x30 && next <= 0x39 && i + 3 < n) ? 4 : 2;
    }
    return starts;
}

// The first at most n bytes, ending on a character boundary.
QByteArray head(const QByteArray& bytes, const QVector<qsizetype>& starts, qsizetype n) {
    if (n <= 0) return {};
    if (n >= bytes.size()) return bytes;
    qsizetype end = 0;
    for (qsizetype s : starts) {
        if (s > n) break;
        end = s;
    }
    return bytes.left(end);
}

// The last at most n bytes, starting on a character boundary.
QByteArray tail(const QByteArray& bytes, const QVector<qsizetype>& starts, qsizetype n) {
    const qsizetype from = bytes.size() - n;
    for (qsizetype s : starts)
        if (s >= from) return bytes.mid(s);
    return {};
}

} // namespace

QString quoteSafe(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QChar(0x2018));
    out.replace(QLatin1Char('?'), QChar(0xFF1F));
    out.replace(QLatin1Char('*'), QChar(0x00D7));
    return out;
}

QString zlputtxt(const QString& text, int length) {
    QString safe = text;
    safe.remove(QLatin1String("\r\n"));
    safe = quoteSafe(safe);

    const QByteArray bytes = gbk::encode(safe);
    const QVector<qsizetype> starts = characterStarts(bytes);
    QByteArray out;
    if (bytes.size() > qsizetype(length) + 7)
        out = head(bytes, starts, qsizetype(length) - 8) + ".." + tail(bytes, starts, 6);
    else
        out = head(bytes, starts, length);
    return gbk::decode(out);
}

} // namespace sj
