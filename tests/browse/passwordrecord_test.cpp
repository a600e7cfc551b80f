// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/passwordrecord.h"

#include <gtest/gtest.h>

using namespace sj;

TEST(PasswordRecord, RoundTrip) {
    const QString passwords[] = {"a", "secret", QString::fromUtf8("密码123"), QString(16, 'z')};
    for (const QString& p : passwords) {
        const QByteArray record = makePasswordRecord(p);
        // Every record is 20 bytes whatever the password length, from 1 character up to the 16
        // accepted; 17 throws below.
        ASSERT_EQ(record.size(), 20);
        EXPECT_TRUE(passwordIsSet(record));
        EXPECT_FALSE(record.contains(p.toLatin1())) << "stored in plain text";
        EXPECT_EQ(readPasswordRecord(record), std::optional<QString>(p));
    }
    EXPECT_THROW(makePasswordRecord(QString(17, 'z')), std::invalid_argument);
}

TEST(PasswordRecord, UnsetAndDamaged) {
    const QByteArray none = makePasswordRecord({});
    // An empty password gives 20 zero bytes, which count as unset yet read back as an empty string
    // rather than nullopt.
    EXPECT_EQ(none, QByteArray(20, '\0'));
    EXPECT_FALSE(passwordIsSet(none));
    EXPECT_EQ(readPasswordRecord(none), std::optional<QString>(QString()));

    QByteArray low(20, '\x07');
    low[0] = 20; // 20 is not above 20
    EXPECT_FALSE(passwordIsSet(low));

    const QByteArray good = makePasswordRecord("secret");
    QByteArray wrongCheck = good;
    wrongCheck[19] = static_cast<char>(wrongCheck[19] + 1);
    QByteArray changedBody = good;
    changedBody[3] = static_cast<char>(changedBody[3] ^ 1);
    QByteArray badLength = good;
    badLength[0] = 60;
    // Each damaged copy still counts as set, because its first byte is still above 20, but reading
    // it yields nullopt: a changed last byte, one flipped body bit, a first byte of 60, or only
    // the first 10 bytes.
    for (const QByteArray& r : {wrongCheck, changedBody, badLength, good.left(10)}) {
        EXPECT_TRUE(passwordIsSet(r));
        EXPECT_EQ(readPasswordRecord(r), std::nullopt);
    }
}
