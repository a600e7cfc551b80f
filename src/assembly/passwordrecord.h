// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 20-byte password records of the start-up block (take-questions password at 188, grading password at
// 208). Byte 0 above 20 means a password is set; the password is kept scrambled with a check byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace sj {

constexpr int kPasswordRecordSize = 20;
constexpr int kMaxPasswordBytes = 16; // GBK bytes

// Bank-writing side. The empty password gives 20 zero bytes. Throws std::invalid_argument for a password
// longer than 16 GBK bytes.
QByteArray makePasswordRecord(const QString& password);

// True when byte 0 of the record is above 20.
bool passwordIsSet(QByteArrayView record);

// The expected password: an empty text when none is set, std::nullopt when the record is set but damaged
// (wrong check byte, impossible length, short record), so that no entry can match.
std::optional<QString> readPasswordRecord(QByteArrayView record);

} // namespace sj
