// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace sj::gbk {

namespace {
bool isAscii(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}
} // namespace

// Opening a converter is costly next to converting a short text (node keys, names of packed files), so
// each thread keeps one of each, reset before use; pure ASCII, the common case, skips them.
QByteArray encode(const QString& text) {
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    thread_local QStringEncoder enc("GB18030");
    enc.resetState();
    QByteArray out = enc.encode(text);
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

QString decode(const char* data, qsizetype size) {
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    thread_local QStringDecoder dec("GB18030");
    dec.resetState();
    QString out = dec.decode(QByteArrayView(data, size));
    return out;
}

qsizetype byteLength(const QString& text) { return encode(text).size(); }

bool endsInLeadByte(const QByteArray& bytes) {
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        if (isLeadByte(static_cast<unsigned char>(bytes[i]))) {
            if (i == n - 1)
                return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

QByteArray cut(const QByteArray& bytes, qsizetype n) {
    if (bytes.size() <= n)
        return bytes;
    QByteArray out = bytes.left(n);
    if (endsInLeadByte(out))
        out.chop(1);
    return out;
}

} // namespace sj::gbk
