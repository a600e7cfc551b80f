#pragma once
// The cipher's key derivation, done by the reader itself: PBKDF2 with HMAC-SHA1 (RFC 8018), the function the
// cipher derives the keys of keyed files with, several times faster than the cipher's generic one.
#include <QByteArrayView>

namespace sj {

// Writes `length` bytes derived from `password` and `salt` over `iterations` rounds to `out`. False when
// iterations or length are not positive (nothing written), or the hash fails (`out` cleared).
bool pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, unsigned char* out,
                    int length);

} // namespace sj
