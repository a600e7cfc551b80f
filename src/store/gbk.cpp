/*
 * Converts between text and GB18030 bytes, measures a text's length in those bytes, and cuts a
 * byte string to a length without leaving the first byte of a two-byte character at its end.
 */
#include "store/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace sj::gbk {

QByteArray encode(const QString& text) {
    QStringEncoder enc("GB18030");
    QByteArray out = enc.encode(text);
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

QString decode(const char* data, qsizetype size) {
    QStringDecoder dec("GB18030");
    QString out = dec.decode(QByteArrayView(data, size));
    return out;
}

qsizetype byteLength(const QString& text) { return encode(text).size(); }

// Scans from the start, so that a lead-byte value sitting in the second position of a pair is not
// mistaken for a lead.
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
