/*
 * These tests check pbkdf2HmacSha1 against fixed known vectors and against OpenSSL's
 * PKCS5_PBKDF2_HMAC_SHA1 across a grid of passwords, salts, round counts and key lengths. They
 * also check that zero rounds and zero length are refused. The derive helper fills a zeroed buffer
 * of the requested length and returns the text "failed" when the function reports failure, so a
 * failure shows up as a mismatch instead of as zero bytes.
 */
#include "store/keyderivation.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using sj::pbkdf2HmacSha1;

namespace {
QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QByteArray out(length, '\0');
    if (!pbkdf2HmacSha1(password, salt, iterations, reinterpret_cast<unsigned char*>(out.data()), length))
        return "failed";
    return out;
}
} // namespace

// The published vectors of PBKDF2-HMAC-SHA1 (RFC 6070).
TEST(KeyDerivation, PublishedVectors) {
    struct Case {
        QByteArray password, salt;
        int iterations;
        QByteArray hex;
    } cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.toStdString());
        // The key length is half the number of hex digits: 40 digits give 20 bytes, 50 give 25 and
        // 32 give 16.
        EXPECT_EQ(derive(c.password, c.salt, c.iterations, int(c.hex.size() / 2)).toHex(), c.hex);
    }
}

// The cipher's own derivation, over what differs between keys: passwords up to and past a hash block,
// salts of any size, one and several rounds, keys shorter and longer than a hash.
TEST(KeyDerivation, AgreesWithTheCiphersDerivation) {
    // A 64-byte password fills one SHA-1 block exactly and a 65-byte one overflows it.
    const QByteArray passwords[] = {"", "k", QByteArray(64, 'p'), QByteArray(65, 'q'),
                                    QByteArray(200, '\xe4')};
    const QByteArray salts[] = {"", QByteArray(16, '\x01'), QByteArray(70, 's')};
    for (const QByteArray& password : passwords)
        for (const QByteArray& salt : salts)
            for (const int iterations : {1, 2, 3, 1000})
                for (const int length : {1, 20, 32, 41}) {
                    SCOPED_TRACE(testing::Message() << password.size() << "/" << salt.size() << "/"
                                                    << iterations << "/" << length);
                    QByteArray expected(length, '\0');
                    // OpenSSL returns 1 on success; any other result would make the reference
                    // value meaningless, so the case stops there.
                    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                                     int(salt.size()), iterations, length,
                                                     reinterpret_cast<unsigned char*>(expected.data())),
                              1);
                    EXPECT_EQ(derive(password, salt, iterations, length).toHex(), expected.toHex());
                }
}

TEST(KeyDerivation, RefusesNoRoundsAndNoLength) {
    unsigned char out[4] = {7, 7, 7, 7};
    EXPECT_FALSE(pbkdf2HmacSha1("p", "s", 0, out, 4));
    EXPECT_FALSE(pbkdf2HmacSha1("p", "s", 1, out, 0));
    // The untouched first byte shows that a refused call writes nothing.
    EXPECT_EQ(out[0], 7);
}
