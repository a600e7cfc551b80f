// SPDX-License-Identifier: GPL-3.0-or-later
// Adler-32 over 32-byte blocks with SSSE3: per block, the byte sums go to s1 and the position-weighted sums
// (weights 32..1) to s2; s1 of earlier blocks is added to s2 32 times per block. Reductions modulo 65521
// happen every NMAX bytes, as in zlib, so no 32-bit lane overflows.
#include "store/adler32.h"

#include <algorithm>
#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SJ_ADLER_SSSE3 1
#endif

namespace sj::pack {

namespace {

constexpr quint32 kBase = 65521;
constexpr qsizetype kNmax = 5552; // largest n with 255 n (n + 1) / 2 + (n + 1) (BASE - 1) < 2^32
constexpr qsizetype kBlock = 32;

#ifdef SJ_ADLER_SSSE3
__attribute__((target("ssse3"))) quint32 adlerSsse3(quint32 adler, const unsigned char* buf, qsizetype len) {
    quint32 s1 = adler & 0xFFFF;
    quint32 s2 = adler >> 16;
    qsizetype blocks = len / kBlock;
    len -= blocks * kBlock;
    const __m128i tap1 = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i tap2 = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    while (blocks) {
        qsizetype n = kNmax / kBlock;
        if (n > blocks) n = blocks;
        blocks -= n;
        __m128i vPs = _mm_set_epi32(0, 0, 0, int(s1 * quint32(n)));
        __m128i vS2 = _mm_set_epi32(0, 0, 0, int(s2));
        __m128i vS1 = _mm_setzero_si128();
        do {
            const __m128i bytes1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf));
            const __m128i bytes2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 16));
            vPs = _mm_add_epi32(vPs, vS1);
            vS1 = _mm_add_epi32(vS1, _mm_sad_epu8(bytes1, zero));
            vS2 = _mm_add_epi32(vS2, _mm_madd_epi16(_mm_maddubs_epi16(bytes1, tap1), ones));
            vS1 = _mm_add_epi32(vS1, _mm_sad_epu8(bytes2, zero));
            vS2 = _mm_add_epi32(vS2, _mm_madd_epi16(_mm_maddubs_epi16(bytes2, tap2), ones));
            buf += kBlock;
        } while (--n);
        vS2 = _mm_add_epi32(vS2, _mm_slli_epi32(vPs, 5));
        vS1 = _mm_add_epi32(vS1, _mm_shuffle_epi32(vS1, _MM_SHUFFLE(2, 3, 0, 1)));
        vS1 = _mm_add_epi32(vS1, _mm_shuffle_epi32(vS1, _MM_SHUFFLE(1, 0, 3, 2)));
        s1 += quint32(_mm_cvtsi128_si32(vS1));
        vS2 = _mm_add_epi32(vS2, _mm_shuffle_epi32(vS2, _MM_SHUFFLE(2, 3, 0, 1)));
        vS2 = _mm_add_epi32(vS2, _mm_shuffle_epi32(vS2, _MM_SHUFFLE(1, 0, 3, 2)));
        s2 = quint32(_mm_cvtsi128_si32(vS2));
        s1 %= kBase;
        s2 %= kBase;
    }
    for (; len > 0; --len) {
        s1 += *buf++;
        s2 += s1;
    }
    return (s2 % kBase) << 16 | (s1 % kBase);
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

quint32 adler32(quint32 adler, const char* data, qsizetype size) {
    const auto* buf = reinterpret_cast<const unsigned char*>(data);
#ifdef SJ_ADLER_SSSE3
    // Short runs are not worth the vector set-up.
    if (size >= 64 && hasSsse3()) {
        return adlerSsse3(adler, buf, size);
    }
#endif
    while (size > 0) {
        const uInt n = uInt(std::min<qsizetype>(size, 1 << 30));
        adler = quint32(::adler32(adler, buf, n));
        buf += n;
        size -= n;
    }
    return adler;
}

} // namespace sj::pack
