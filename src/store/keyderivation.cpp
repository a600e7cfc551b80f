// SHA1_Transform, deprecated for general use, is the one-block step that makes a round two compressions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "store/keyderivation.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace sj {
namespace {
constexpr int kBlock = SHA_CBLOCK;
constexpr int kDigest = SHA_DIGEST_LENGTH;

// The hash state once the HMAC key block, xor'ed with `pad`, is compressed.
void keyedState(SHA_CTX& state, const unsigned char (&key)[kBlock], unsigned char pad) {
    unsigned char block[kBlock];
    for (int i = 0; i < kBlock; ++i)
        block[i] = key[i] ^ pad;
    SHA1_Init(&state);
    SHA1_Transform(&state, block);
    OPENSSL_cleanse(block, sizeof block);
}

// The hash of the keyed block followed by the 20-byte message that starts `block` (whose padding is in
// place): one compression.
void hashAfterKey(const SHA_CTX& keyed, const unsigned char (&block)[kBlock],
                  unsigned char (&digest)[kDigest]) {
    SHA_CTX c = keyed;
    SHA1_Transform(&c, block);
    const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
    OPENSSL_cleanse(&c, sizeof c);
}
} // namespace

bool pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, unsigned char* out,
                    int length) {
    if (iterations <= 0 || length <= 0) return false;
    // HMAC's key block: a key longer than a block is hashed first.
    unsigned char key[kBlock] = {};
    if (password.size() > kBlock)
        SHA1(reinterpret_cast<const unsigned char*>(password.data()), size_t(password.size()), key);
    else if (!password.isEmpty())
        std::memcpy(key, password.data(), size_t(password.size()));
    SHA_CTX inner, outer;
    keyedState(inner, key, 0x36);
    keyedState(outer, key, 0x5c);

    // Every round after the first hashes a 20-byte result after a keyed block: one block with its padding,
    // the length counting both.
    unsigned char block[kBlock] = {};
    constexpr unsigned bits = (kBlock + kDigest) * 8;
    block[kDigest] = 0x80;
    block[kBlock - 2] = static_cast<unsigned char>(bits >> 8);
    block[kBlock - 1] = static_cast<unsigned char>(bits);

    QByteArray first(salt.data(), salt.size());
    first.append(4, '\0');
    unsigned char u[kDigest], t[kDigest], mid[kDigest];
    bool ok = true;
    for (int done = 0, index = 1; done < length && ok; ++index) {
        // The first round of each output block: HMAC over the salt and the block's index.
        for (int i = 0; i < 4; ++i)
            first[first.size() - 4 + i] = char((unsigned(index) >> (24 - 8 * i)) & 0xFF);
        unsigned int len = 0;
        ok = HMAC(EVP_sha1(), password.data(), int(password.size()),
                  reinterpret_cast<const unsigned char*>(first.constData()), size_t(first.size()), u, &len) &&
             len == kDigest;
        std::memcpy(t, u, kDigest);
        for (int round = 1; round < iterations && ok; ++round) {
            std::memcpy(block, u, kDigest);
            hashAfterKey(inner, block, mid);
            std::memcpy(block, mid, kDigest);
            hashAfterKey(outer, block, u);
            for (int i = 0; i < kDigest; ++i)
                t[i] ^= u[i];
        }
        const int take = std::min(kDigest, length - done);
        if (ok) std::memcpy(out + done, t, size_t(take));
        done += take;
    }
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(mid, sizeof mid);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(first.data(), size_t(first.size()));
    if (!ok) OPENSSL_cleanse(out, size_t(length));
    return ok;
}

} // namespace sj
