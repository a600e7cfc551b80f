// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GBK (code page 936) text: the system's own file formats store GBK bytes, the program works in QString.
#include <QByteArray>
#include <QString>

namespace sj::gbk {

// Encodes to GB18030, a superset of GBK: characters outside GBK are kept as four-byte sequences.
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
QString decode(const char* data, qsizetype size);

// True for a byte that opens a double-byte character.
inline bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Byte length of the text in GBK.
qsizetype byteLength(const QString& text);

// Cuts GBK bytes to at most n bytes without leaving half a double-byte character at the end.
QByteArray cut(const QByteArray& bytes, qsizetype n);

// True when the last byte of the bytes is the first half of a double-byte character (scanning from the start).
bool endsInLeadByte(const QByteArray& bytes);

} // namespace sj::gbk
