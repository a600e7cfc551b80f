// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/passwordrecord.h"

#include "base/gbk.h"

#include <stdexcept>

namespace sj {

// Record layout:
//   0       21 + n, n = password length in GBK bytes (0..16); 0 for no password
//   1..16   password byte i stored as (p[i] XOR 0xA5) + key(i), filler key(i) after the password
//   17, 18  zero
//   19      check byte: (0x6D + sum of (k + 1) * byte[k] for k = 0..18) mod 256
// with key(i) = (0x3B + 29 * i) mod 256.
namespace {

constexpr int kSetBase = 21;
constexpr unsigned char kXor = 0xA5;

unsigned char key(int i) {
    return static_cast<unsigned char>(0x3B + 29 * i);
}

unsigned char checkByte(QByteArrayView record) {
    unsigned int sum = 0x6D;
    for (int k = 0; k < kPasswordRecordSize - 1; ++k)
        sum += static_cast<unsigned int>(k + 1) * static_cast<unsigned char>(record[k]);
    return static_cast<unsigned char>(sum);
}

} // namespace

QByteArray makePasswordRecord(const QString& password) {
    QByteArray record(kPasswordRecordSize, '\0');
    if (password.isEmpty()) return record;
    const QByteArray bytes = gbk::encode(password);
    if (bytes.size() > kMaxPasswordBytes) throw std::invalid_argument("a password may have at most 16 bytes");
    record[0] = static_cast<char>(kSetBase + bytes.size());
    for (int i = 0; i < kMaxPasswordBytes; ++i) {
        const unsigned char plain = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) ^ kXor : 0;
        record[1 + i] = static_cast<char>(static_cast<unsigned char>(plain + key(i)));
    }
    record[kPasswordRecordSize - 1] = static_cast<char>(checkByte(record));
    return record;
}

bool passwordIsSet(QByteArrayView record) {
    return !record.isEmpty() && static_cast<unsigned char>(record[0]) > 20;
}

std::optional<QString> readPasswordRecord(QByteArrayView record) {
    if (!passwordIsSet(record)) return QString();
    if (record.size() < kPasswordRecordSize) return std::nullopt;
    const int length = static_cast<unsigned char>(record[0]) - kSetBase;
    if (length < 0 || length > kMaxPasswordBytes ||
        checkByte(record) != static_cast<unsigned char>(record[19]))
        return std::nullopt;
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(
            static_cast<unsigned char>(static_cast<unsigned char>(record[1 + i]) - key(i)) ^ kXor);
    return gbk::decode(bytes);
}

} // namespace sj
