#pragma once
// Searches of the band template reader over UTF-16 text and bytes, eight
// characters (sixteen bytes) at a time where the processor has SSE2.

#include <QtCore/QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bandscan {

// The first position from i on (before n) holding a or b; n when none.
inline qsizetype FindEither(const char16_t *p, qsizetype i, qsizetype n, char16_t a, char16_t b)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a)), vb = _mm_set1_epi16(short(b));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)));
        if (mask)
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < n; ++i)
        if (p[i] == a || p[i] == b)
            return i;
    return n;
}

// Whether the n bytes at p are all below 0x80.
inline bool IsAscii(const char *p, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i))))
            return false;
#endif
    unsigned char high = 0;
    for (; i < n; ++i)
        high |= static_cast<unsigned char>(p[i]);
    return high < 0x80;
}

// The n bytes at p (all below 0x80) widened into out.
inline void WidenAscii(const char *p, qsizetype n, char16_t *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = char16_t(static_cast<unsigned char>(p[i]));
}

} // namespace bandscan
