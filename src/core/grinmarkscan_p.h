#ifndef GRINMARKSCAN_P_H
#define GRINMARKSCAN_P_H

/*
 * The parser's skip test: which positions of a text can matter, judged from the
 * code unit there and the one after it. Everything else is passed over without
 * running the parser's state machine. Three kernels give the same answer: a
 * scalar table walk, which is always there, and SSE2 and SSSE3 forms that look
 * at 16 units at a time and re-check every hit with the scalar table.
 *
 * Header only, so that the tests can run every kernel against the scalar one.
 */

#include <QVarLengthArray>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>

#if !defined(GRINMARK_SCALAR_SCAN) && (defined(__x86_64__) || defined(__i386__)) \
    && (defined(__GNUC__) || defined(__clang__))
#define GRINMARK_SCAN_X86 1
#include <immintrin.h>
#endif

struct GrinmarkScanTables
{
    static constexpr int s_maxBytes = 32;
    static constexpr int s_buckets = 8;

    // Units that can begin something, as a 64K-bit set.
    quint64 m_first[1024] = {};
    // For a first unit below 0x80: the units that may follow it, 0x7F standing for
    // itself and every unit above. A first unit from 0x80 up matters whatever follows.
    quint64 m_pairs[128][2] = {};

    // SSE2: the first units as bytes after signed saturation, which leaves ASCII as
    // it is and turns 0x80-0x7FFF into 0x7F, 0x8000-0xFF80 into 0x80 and the units
    // above, negative as signed, into their low byte. A count of -1 means too many
    // to compare one by one.
    int m_byteCount = 0;
    quint8 m_bytes[s_maxBytes] = {};

    // SSSE3: the pairs sorted into 8 buckets (one bit each); a position can matter
    // when the buckets of its unit's nibbles and of its successor's nibbles meet.
    quint8 m_firstLow[16] = {};
    quint8 m_firstHigh[16] = {};
    quint8 m_nextLow[16] = {};
    quint8 m_nextHigh[16] = {};

    void addPair(ushort first, ushort next)
    {
        m_first[first >> 6] |= quint64(1) << (first & 63);
        if (first < 0x80) {
            const ushort column = next < 0x7F ? next : 0x7F;
            m_pairs[first][column >> 6] |= quint64(1) << (column & 63);
        }
    }

    // Whatever follows
    void addFirst(ushort first)
    {
        m_first[first >> 6] |= quint64(1) << (first & 63);
        if (first < 0x80)
            m_pairs[first][0] = m_pairs[first][1] = ~quint64(0);
    }

    bool test(ushort unit, ushort next) const
    {
        if (!((m_first[unit >> 6] >> (unit & 63)) & 1))
            return false;
        if (unit >= 0x80)
            return true;
        const ushort column = next < 0x7F ? next : 0x7F;
        return (m_pairs[unit][column >> 6] >> (column & 63)) & 1;
    }

    // Derives the SIMD tables from the pairs; call once they are all added.
    void finish();
};

// A kernel: the first position from `from` on that can matter, or `length`.
using GrinmarkScanKernel = int (*)(const GrinmarkScanTables &tables, const ushort *data, int from, int length);

inline int grinmarkNextScalar(const GrinmarkScanTables &tables, const ushort *data, int from, int length)
{
    int p = from;
    for (; p + 1 < length; ++p) {
        if (tables.test(data[p], data[p + 1]))
            return p;
    }
    // the last unit has no successor; 0 stands for it (a false hit costs only a look)
    if (p < length && tables.test(data[p], 0))
        return p;
    return length;
}

#ifdef GRINMARK_SCAN_X86

// Re-checks the positions that a vector step flagged, in text order.
inline int grinmarkRecheck(const GrinmarkScanTables &tables, const ushort *data, int p, unsigned mask)
{
    while (mask) {
        const int q = p + __builtin_ctz(mask);
        if (tables.test(data[q], data[q + 1]))
            return q;
        mask &= mask - 1;
    }
    return -1;
}

__attribute__((target("sse2"))) inline int grinmarkNextSse2(const GrinmarkScanTables &tables, const ushort *data,
                                                            int from, int length)
{
    const int count = tables.m_byteCount;
    if (count < 0)
        return grinmarkNextScalar(tables, data, from, length);
    __m128i bytes[GrinmarkScanTables::s_maxBytes];
    for (int k = 0; k < count; ++k)
        bytes[k] = _mm_set1_epi8(char(tables.m_bytes[k]));
    int p = from;
    // the re-check reads the unit after the last of the 16
    for (; p + 17 <= length; p += 16) {
        const __m128i units = _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p + 8)));
        __m128i hits = _mm_setzero_si128();
        for (int k = 0; k < count; ++k)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(units, bytes[k]));
        const unsigned mask = unsigned(_mm_movemask_epi8(hits));
        if (mask) {
            const int q = grinmarkRecheck(tables, data, p, mask);
            if (q >= 0)
                return q;
        }
    }
    return grinmarkNextScalar(tables, data, p, length);
}

__attribute__((target("ssse3"))) inline __m128i grinmarkClassify(__m128i bytes, __m128i low, __m128i high)
{
    const __m128i nibble = _mm_set1_epi8(0x0F);
    return _mm_and_si128(_mm_shuffle_epi8(low, _mm_and_si128(bytes, nibble)),
                         _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
}

__attribute__((target("ssse3"))) inline int grinmarkNextSsse3(const GrinmarkScanTables &tables, const ushort *data,
                                                              int from, int length)
{
    const auto table = [](const quint8 *t) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)); };
    const __m128i firstLow = table(tables.m_firstLow);
    const __m128i firstHigh = table(tables.m_firstHigh);
    const __m128i nextLow = table(tables.m_nextLow);
    const __m128i nextHigh = table(tables.m_nextHigh);
    const __m128i zero = _mm_setzero_si128();
    int p = from;
    // each of the 16 units is classified with its successor, so one more is read
    for (; p + 17 <= length; p += 16) {
        const __m128i *at = reinterpret_cast<const __m128i *>(data + p);
        const __m128i *after = reinterpret_cast<const __m128i *>(data + p + 1);
        const __m128i units = _mm_packs_epi16(_mm_loadu_si128(at), _mm_loadu_si128(at + 1));
        const __m128i nexts = _mm_packs_epi16(_mm_loadu_si128(after), _mm_loadu_si128(after + 1));
        const __m128i buckets = _mm_and_si128(grinmarkClassify(units, firstLow, firstHigh),
                                              grinmarkClassify(nexts, nextLow, nextHigh));
        const unsigned mask = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(buckets, zero))) & 0xFFFF;
        if (mask) {
            const int q = grinmarkRecheck(tables, data, p, mask);
            if (q >= 0)
                return q;
        }
    }
    return grinmarkNextScalar(tables, data, p, length);
}

#endif

enum class GrinmarkScanTier {
    Scalar,
    Sse2,
    Ssse3,
};

// The best tier that this processor runs, lowered by GRINMARK_SCAN_KERNEL
// ("scalar", "sse2"), for measuring and testing the others.
inline GrinmarkScanTier grinmarkScanTier()
{
    GrinmarkScanTier tier = GrinmarkScanTier::Scalar;
#ifdef GRINMARK_SCAN_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        tier = GrinmarkScanTier::Ssse3;
    else if (__builtin_cpu_supports("sse2"))
        tier = GrinmarkScanTier::Sse2;
#endif
    const char *wanted = std::getenv("GRINMARK_SCAN_KERNEL");
    if (wanted && std::strcmp(wanted, "scalar") == 0)
        tier = GrinmarkScanTier::Scalar;
    else if (wanted && std::strcmp(wanted, "sse2") == 0 && tier > GrinmarkScanTier::Sse2)
        tier = GrinmarkScanTier::Sse2;
    return tier;
}

inline GrinmarkScanKernel grinmarkScanKernel(GrinmarkScanTier tier)
{
    switch (tier) {
#ifdef GRINMARK_SCAN_X86
    case GrinmarkScanTier::Ssse3:
        return grinmarkNextSsse3;
    case GrinmarkScanTier::Sse2:
        return grinmarkNextSse2;
#endif
    default:
        return grinmarkNextScalar;
    }
}

// How often a byte stands in chat text, roughly: the buckets are chosen so that the
// common bytes (space, lower-case letters) seldom give false hits.
inline float grinmarkBytePrior(int byte)
{
    // English letter frequencies in per mille, a to z
    static const short letters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                      67, 75, 19, 1, 60, 63, 91, 28, 10, 24, 2, 20, 1};
    if (byte >= 'a' && byte <= 'z')
        return letters[byte - 'a'];
    if (byte == ' ')
        return 180;
    if (byte >= 'A' && byte <= 'Z')
        return 6;
    if (byte >= '0' && byte <= '9')
        return 5;
    if (byte == 0x7F || byte == 0x80)
        return 10; // text beyond ASCII
    if (byte == '\n' || byte == '.' || byte == ',' || byte == '<' || byte == '>' || byte == '&' || byte == ';'
        || byte == '"' || byte == '=' || byte == '/')
        return 8;
    return byte < 0x20 || byte > 0x80 ? 0.1f : 2;
}

inline void GrinmarkScanTables::finish()
{
    // The first units and their successors in the byte form the vector steps see.
    struct Group
    {
        quint16 m_firstLow = 0, m_firstHigh = 0, m_nextLow = 0, m_nextHigh = 0;
    };
    quint64 nexts[256][4] = {};
    bool isFirst[256] = {};
    const auto addNext = [&nexts](int first, int next) { nexts[first][next >> 6] |= quint64(1) << (next & 63); };
    const auto addAny = [&nexts](int first) { nexts[first][0] = nexts[first][1] = nexts[first][2] = nexts[first][3] = ~quint64(0); };
    for (int unit = 0; unit < 0x10000; ++unit) {
        if (!((m_first[unit >> 6] >> (unit & 63)) & 1))
            continue;
        if (unit >= 0x80) {
            const int byte = unit < 0x8000 ? 0x7F : unit <= 0xFF80 ? 0x80 : unit & 0xFF;
            isFirst[byte] = true;
            addAny(byte);
            continue;
        }
        isFirst[unit] = true;
        for (int column = 0; column < 128; ++column) {
            if (!((m_pairs[unit][column >> 6] >> (column & 63)) & 1))
                continue;
            addNext(unit, column);
            for (int byte = 0x80; column == 0x7F && byte < 0x100; ++byte)
                addNext(unit, byte);
        }
    }

    m_byteCount = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (!isFirst[byte])
            continue;
        if (m_byteCount == s_maxBytes) {
            m_byteCount = -1;
            break;
        }
        m_bytes[m_byteCount++] = quint8(byte);
    }

    // Start with one group per first byte, then merge the two whose union adds the
    // fewest likely false hits, until 8 are left.
    QVarLengthArray<Group, 64> groups;
    for (int byte = 0; byte < 256; ++byte) {
        if (!isFirst[byte])
            continue;
        Group g;
        g.m_firstLow = quint16(1u << (byte & 15));
        g.m_firstHigh = quint16(1u << (byte >> 4));
        for (int next = 0; next < 256; ++next) {
            if ((nexts[byte][next >> 6] >> (next & 63)) & 1) {
                g.m_nextLow |= quint16(1u << (next & 15));
                g.m_nextHigh |= quint16(1u << (next >> 4));
            }
        }
        groups.append(g);
    }
    const auto weight = [](quint16 low, quint16 high) {
        float sum = 0;
        for (int h = 0; h < 16; ++h) {
            if (!(high & (1u << h)))
                continue;
            for (int l = 0; l < 16; ++l) {
                if (low & (1u << l))
                    sum += grinmarkBytePrior(h << 4 | l);
            }
        }
        return sum;
    };
    const auto merged = [](const Group &a, const Group &b) {
        Group g;
        g.m_firstLow = a.m_firstLow | b.m_firstLow;
        g.m_firstHigh = a.m_firstHigh | b.m_firstHigh;
        g.m_nextLow = a.m_nextLow | b.m_nextLow;
        g.m_nextHigh = a.m_nextHigh | b.m_nextHigh;
        return g;
    };
    const auto cost = [&weight](const Group &g) {
        return weight(g.m_firstLow, g.m_firstHigh) * weight(g.m_nextLow, g.m_nextHigh);
    };
    // many first bytes: pair neighbours first, which keeps the search below short
    while (groups.size() > 3 * s_buckets) {
        QVarLengthArray<Group, 64> halved;
        for (int i = 0; i < groups.size(); i += 2)
            halved.append(i + 1 < groups.size() ? merged(groups[i], groups[i + 1]) : groups[i]);
        groups = halved;
    }
    QVarLengthArray<float, 64> costs;
    for (const Group &g : groups)
        costs.append(cost(g));
    while (groups.size() > s_buckets) {
        int bestA = 0;
        int bestB = 1;
        float bestAdded = -1;
        for (int a = 0; a < groups.size(); ++a) {
            for (int b = a + 1; b < groups.size(); ++b) {
                const float added = cost(merged(groups[a], groups[b])) - costs[a] - costs[b];
                if (bestAdded < 0 || added < bestAdded) {
                    bestAdded = added;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        groups[bestA] = merged(groups[bestA], groups[bestB]);
        costs[bestA] = cost(groups[bestA]);
        groups.remove(bestB);
        costs.remove(bestB);
    }

    std::memset(m_firstLow, 0, sizeof m_firstLow);
    std::memset(m_firstHigh, 0, sizeof m_firstHigh);
    std::memset(m_nextLow, 0, sizeof m_nextLow);
    std::memset(m_nextHigh, 0, sizeof m_nextHigh);
    for (int i = 0; i < groups.size(); ++i) {
        const quint8 bit = quint8(1u << i);
        for (int n = 0; n < 16; ++n) {
            if (groups[i].m_firstLow & (1u << n))
                m_firstLow[n] |= bit;
            if (groups[i].m_firstHigh & (1u << n))
                m_firstHigh[n] |= bit;
            if (groups[i].m_nextLow & (1u << n))
                m_nextLow[n] |= bit;
            if (groups[i].m_nextHigh & (1u << n))
                m_nextHigh[n] |= bit;
        }
    }
}

#endif
