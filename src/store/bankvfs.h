// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bank file form: a 4096-byte header of ours, then the (encrypted) database. The header keeps the
// checksum stamp at byte 165 outside the encrypted pages. A SQLite VFS ("shijuan-bank", wrapping the
// default one) shifts every access to the main database file by the header size; journals and other
// files pass through unchanged, so ATTACH through this VFS does NOT give a bank file.
#include <QByteArray>
#include <QString>

namespace sj {

constexpr qint64 kBankHeaderSize = 4096;
// Signature at byte 0, including its terminating zero byte.
constexpr char kBankSignature[] = "SHIJUAN BANK";
constexpr qint64 kBankSignatureSize = sizeof(kBankSignature); // 13
constexpr qint64 kBankVersionOffset = 16;                     // int32 LE
constexpr qint32 kBankFormatVersion = 1;

// Registers the VFS on first use and returns its name, for sqlite3_open_v2.
const char* bankVfsName();

// A fresh header: signature, format version, zeros elsewhere (the checksum stamp included).
QByteArray bankHeader();

// True when the file starts with our signature and is at least a header long.
bool isBankFile(const QString& path);

} // namespace sj
