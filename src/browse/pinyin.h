// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pinyin initials of GBK text, as stored in tk.gjzpy beside the leading text tk.gjz.
#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>

namespace sj {

// Every double-byte character of the text replaced by its upper-case pinyin initial, single-byte
// characters copied. A character with no known initial gives one blank, as does a character outside
// GBK (one blank per four-byte GB18030 sequence).
QString cConvert(const QString& text);

// The same walk over GBK bytes: a byte below 0x80 is copied, any other byte is read with the byte
// after it as one character (a four-byte GB18030 sequence as one character).
QByteArray cConvertGbk(QByteArrayView gbkBytes);

// Initial of one double-byte character (code = first byte * 256 + second byte): from the level-1 code
// ranges, else from the lookup list; a blank when neither knows it.
QChar GetPYIndexChar(quint16 code);
QChar GetPYIndexChar(QByteArrayView twoBytes);

// Initial from the lookup list only: the letter of the first entry holding the character, else a blank.
QChar GetPYGBKChar(quint16 code);
QChar GetPYGBKChar(QByteArrayView twoBytes);

// The lookup list's entries (a letter followed by its characters), loaded once per run on first use.
const QStringList& pinyinLookupList();

} // namespace sj
