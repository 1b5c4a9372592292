#include "api/base64_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VELMORA_BASE64_SSSE3 1
#include <immintrin.h>
// MinGW's GCC does not align the stack to 32 bytes, so a 256-bit value spilled to it (as in
// a Debug build) faults there (GCC bug 54412): Windows builds stop at SSSE3.
#ifndef _WIN32
#define VELMORA_BASE64_AVX2 1
#endif
#endif

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The two characters of every 12-bit value, in the order they are written.
struct PairTable
{
    std::array<std::array<char, 2>, 4096> pairs{};

    constexpr PairTable()
    {
        for (unsigned v = 0; v < 4096; ++v)
            pairs[v] = {Alphabet[v >> 6], Alphabet[v & 63]};
    }
};

constexpr PairTable Pairs;

/// The last one or two bytes, with "=" fill.
void encodeTail(const unsigned char *in, qint64 rest, char *to)
{
    if (rest <= 0)
        return;
    const unsigned group = in[0] << 16 | (rest == 2 ? in[1] << 8 : 0);
    to[0] = Alphabet[group >> 18];
    to[1] = Alphabet[group >> 12 & 63];
    to[2] = rest == 2 ? Alphabet[group >> 6 & 63] : '=';
    to[3] = '=';
}

/// Whole groups of three bytes; returns the number of bytes encoded.
qint64 encodeGroups(const unsigned char *in, qint64 size, char *to)
{
    qint64 i = 0;
    // Two groups per step: six bytes give four 12-bit values.
    for (; i + 6 <= size; i += 6, to += 8) {
        const unsigned a = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        const unsigned b = in[i + 3] << 16 | in[i + 4] << 8 | in[i + 5];
        std::memcpy(to, Pairs.pairs[a >> 12].data(), 2);
        std::memcpy(to + 2, Pairs.pairs[a & 0xfff].data(), 2);
        std::memcpy(to + 4, Pairs.pairs[b >> 12].data(), 2);
        std::memcpy(to + 6, Pairs.pairs[b & 0xfff].data(), 2);
    }
    for (; i + 3 <= size; i += 3, to += 4) {
        const unsigned a = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        std::memcpy(to, Pairs.pairs[a >> 12].data(), 2);
        std::memcpy(to + 2, Pairs.pairs[a & 0xfff].data(), 2);
    }
    return i;
}

#ifdef VELMORA_BASE64_SSSE3

/// Twelve bytes (of the sixteen loaded) to sixteen characters per step; returns the number
/// of bytes encoded, a multiple of 12, leaving at least four bytes unread at the end.
__attribute__((target("ssse3"))) qint64 encodeSsse3(const unsigned char *in, qint64 size, char *to)
{
    // Each 32-bit lane gets bytes b1 b0 b2 b1 of its group, so that two multiplications
    // move the four 6-bit values into the lane's four bytes.
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i highMask = _mm_set1_epi32(0x0fc0fc00);
    const __m128i highShift = _mm_set1_epi32(0x04000040);
    const __m128i lowMask = _mm_set1_epi32(0x003f03f0);
    const __m128i lowShift = _mm_set1_epi32(0x01000010);
    // The offset from a 6-bit value to its character, by range: A–Z, a–z, 0–9, '+', '/'.
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qint64 i = 0;
    for (; i + 16 <= size; i += 12, to += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        v = _mm_shuffle_epi8(v, spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(v, highMask), highShift);
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(v, lowMask), lowShift);
        const __m128i values = _mm_or_si128(high, low);
        // The index into `offsets`: 13 for A–Z, 0 for a–z, 1…10 for the digits, 11 and 12 for '+' and '/'.
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
        range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), text);
    }
    return i;
}

#ifdef VELMORA_BASE64_AVX2

/// As encodeSsse3 with both halves of a 256-bit register: 24 bytes to 32 characters per step,
/// leaving at least four bytes unread at the end.
__attribute__((target("avx2"))) qint64 encodeAvx2(const unsigned char *in, qint64 size, char *to)
{
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i highMask = _mm256_set1_epi32(0x0fc0fc00);
    const __m256i highShift = _mm256_set1_epi32(0x04000040);
    const __m256i lowMask = _mm256_set1_epi32(0x003f03f0);
    const __m256i lowShift = _mm256_set1_epi32(0x01000010);
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qint64 i = 0;
    for (; i + 28 <= size; i += 24, to += 32) {
        // Twelve bytes into each half: the shuffle does not cross halves.
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 12));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        v = _mm256_shuffle_epi8(v, spread);
        const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(v, highMask), highShift);
        const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(v, lowMask), lowShift);
        const __m256i values = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i text = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), text);
    }
    return i;
}

#endif

Base64Encoder::Instructions detectInstructions()
{
    __builtin_cpu_init();
#ifdef VELMORA_BASE64_AVX2
    if (__builtin_cpu_supports("avx2"))
        return Base64Encoder::Instructions::Avx2;
#endif
    if (__builtin_cpu_supports("ssse3"))
        return Base64Encoder::Instructions::Ssse3;
    return Base64Encoder::Instructions::Scalar;
}

#endif

} // namespace

void Base64Encoder::encode(const char *from, qint64 size, char *to)
{
    encodeWith(best(), from, size, to);
}

void Base64Encoder::encodeWith(Instructions instructions, const char *from, qint64 size, char *to)
{
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    qint64 done = 0;
#ifdef VELMORA_BASE64_SSSE3
    const Instructions usable = std::min(instructions, best());
#ifdef VELMORA_BASE64_AVX2
    if (usable == Instructions::Avx2)
        done += encodeAvx2(in, size, to);
#endif
    if (usable >= Instructions::Ssse3)
        done += encodeSsse3(in + done, size - done, to + done / 3 * 4);
#else
    Q_UNUSED(instructions);
#endif
    done += encodeGroups(in + done, size - done, to + done / 3 * 4);
    encodeTail(in + done, size - done, to + done / 3 * 4);
}

Base64Encoder::Instructions Base64Encoder::best()
{
#ifdef VELMORA_BASE64_SSSE3
    static const Instructions detected = detectInstructions();
    return detected;
#else
    return Instructions::Scalar;
#endif
}
