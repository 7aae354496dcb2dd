#ifndef GRINMARKSCAN_P_H
#define GRINMARKSCAN_P_H

/*
 * The parser's skip test: which positions of a text can matter, judged from the
 * code unit there and the one after it. Everything else is passed over without
 * running the parser's state machine. Kernels flag 64 units at a time: a scalar
 * one, which is always there, and SSE2, SSSE3, AVX2 and AVX-512 ones chosen at run
 * time, the AVX2 one the SSSE3 one with twice the buckets, the AVX-512 one with
 * buckets of whole bytes. The first two test the first unit, then check the pairs of
 * the positions that passed against one exact table; the others judge pairs
 * themselves, and their few extra positions are left to the parser, which finds
 * nothing there. The tiers also search tags and entity names for their end, and
 * those from AVX2 on drop the flags of simple tags, so that the parser does not stop
 * there, keep the markup they found for the searches in other tags and links, and
 * compare the needles that begin with "&" with the text at an entity. After a first
 * unit that begins codes such as "(name)", the AVX-512 one judges the third unit too,
 * and it drops the flags of the entities that the parser would pass over whole.
 *
 * Header only, so that the tests can run every kernel against the scalar one.
 */

#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if !defined(GRINMARK_SCALAR_SCAN) && (defined(__x86_64__) || defined(__i386__)) \
    && (defined(__GNUC__) || defined(__clang__))
#define GRINMARK_SCAN_X86 1
#include <immintrin.h>
#endif

struct GrinmarkScanTables
{
    static constexpr int s_maxBytes = 24;

    // Units that can begin something, as a 64K-bit set.
    quint64 m_first[1024] = {};
    // The same for the units below 0x80, a byte each: 1 where m_first has the unit.
    quint8 m_asciiFirst[0x80] = {};
    // For a first unit below 0x80: the units that may follow it, 0x7F standing for
    // itself and every unit above. A first unit from 0x80 up matters whatever follows:
    // the last row, which they all share, has every unit.
    quint64 m_pairs[129][2] = {};

    // SSE2: the first units as bytes after signed saturation, which leaves ASCII as
    // it is and turns 0x80-0x7FFF into 0x7F, 0x8000-0xFF80 into 0x80 and the units
    // above, negative as signed, into their low byte. A count of -1 means too many
    // to compare one by one: past s_maxBytes the scalar kernel is as fast on ASCII.
    int m_byteCount = 0;
    // each byte 16 times over, a vector ready to compare with
    alignas(16) quint8 m_bytes[s_maxBytes][16] = {};

    // The pairs sorted into buckets, 8 to a set, one bit each: a position can matter
    // when the buckets of its unit's nibbles and of its successor's nibbles meet.
    struct Buckets
    {
        quint8 m_firstLow[16] = {};
        quint8 m_firstHigh[16] = {};
        quint8 m_nextLow[16] = {};
        quint8 m_nextHigh[16] = {};
    };
    // SSSE3: one set
    Buckets m_buckets;
    // AVX2: two sets, 16 buckets, either of which may flag. With fewer first units
    // sharing a bucket, fewer common pairs that begin nothing are flagged: a stop of
    // the parser costs about as much as the second set on a dozen blocks.
    Buckets m_wideBuckets[2];
    // AVX-512: the buckets of whole bytes, which one permute looks up 128 at a time,
    // those from 0x80 on all alike. Exact sets of bytes, not of nibbles: on chat text,
    // 8 of these flag fewer pairs that begin nothing than 16 of the others.
    // The bucket bits of the bytes from 0x80 on, 64 times over: the kernel blends them
    // in as they stand.
    struct ByteBuckets
    {
        alignas(64) quint8 m_first[0x80] = {};
        quint8 m_next[0x80] = {};
        quint8 m_firstAbove[64] = {};
        quint8 m_nextAbove[64] = {};
    };
    ByteBuckets m_byteBuckets;
    // The bytes that the AVX-512 kernel compares with, each 64 times over, as it loads
    // them with its compares: a constant would be broadcast anew for each block, by the
    // shuffles that its permutes wait for too, and a block took 12% longer.
    struct Splats
    {
        alignas(64) quint8 m_lt[64], m_quote[64], m_apostrophe[64], m_gt[64], m_a[64];
        // m_thirdFirst's, when it is one
        quint8 m_thirdFirst[64] = {};
        // for the entities
        quint8 m_amp[64], m_semicolon[64];
    };
    Splats m_splats;
    // The bytes after which a strict parse may begin a needle, 0x80 each: \t to \r, a
    // space, ">", and 0x7F, which stands for units above it that the parser judges itself.
    alignas(64) quint8 m_spaceBytes[0x80] = {};

    // A first unit below 0x7F that begins many needles, none shorter than three units,
    // as codes like "(name)" do: after it the pairs alone flag ordinary words, as in
    // "(for", and the AVX-512 kernel tests the third unit too. Each second unit after
    // it (0x7F standing for itself and every unit above) has the buckets of the third
    // units that may follow it, all of them where a needle ends with the pair; each
    // third unit has its bucket. Of the eight, the seven most common units in chat text
    // have one each and all others share the last. Each entry holds that of 0x7F too, so
    // that the kernel may look a byte from 0x80 on up as the one 0x80 below it. -1: none.
    int m_thirdFirst = -1;
    quint8 m_thirdsAfter[0x80] = {};
    quint8 m_thirdBucket[0x80] = {};

    // Whether the kernels that can may pass over tags themselves (see grinmarkPassTags):
    // set for markup where no needle has a "<" or begins with a ">" or a quote.
    bool m_passTags = false;
    // Whether a strict parse, where an emoticon must follow a space or ">", may drop the
    // flags of units that follow neither: set where no needle begins with one. After a
    // match the previous unit is the needle's first, after an entity one of its name's,
    // and so never one that separates either.
    bool m_spacedOnly = false;
    // Whether the kernels that can may pass over entities too (see grinmarkPassEntities),
    // the units below 0x80 that continue an entity's name, and those after whose entity
    // a needle may begin at the "&": 0x80 each, for the kernel's byte masks.
    bool m_passEntities = false;
    alignas(64) quint8 m_entityName[0x80] = {};
    quint8 m_entityFollows[0x80] = {};

    GrinmarkScanTables()
    {
        m_pairs[0x80][0] = m_pairs[0x80][1] = ~quint64(0);
        const auto splat = [](quint8 *to, int byte) { std::memset(to, byte, 64); };
        splat(m_splats.m_lt, '<');
        splat(m_splats.m_quote, '"');
        splat(m_splats.m_apostrophe, '\'');
        splat(m_splats.m_gt, '>');
        splat(m_splats.m_a, 'a');
        splat(m_splats.m_amp, '&');
        splat(m_splats.m_semicolon, ';');
        for (const int byte : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, int(' '), int('>'), 0x7F})
            m_spaceBytes[byte] = 0x80;
        for (ushort unit = 0; unit < 0x80; ++unit)
            m_entityName[unit] = continuesName(unit) ? 0x80 : 0;
    }

    // A unit, below 0x7F, after whose entity a needle may begin at the "&"
    void keepEntitiesBefore(ushort unit) { m_entityFollows[unit] = 0x80; }

    // a-z, A-Z, 0-9 and #
    static bool continuesName(ushort unit)
    {
        static constexpr quint64 name[2] = {0x03FF000800000000, 0x07FFFFFE07FFFFFE};
        return unit < 0x80 && ((name[unit >> 6] >> (unit & 63)) & 1);
    }

    void addPair(ushort first, ushort next)
    {
        addFirstUnit(first);
        if (first < 0x80)
            m_pairs[first][column(next) >> 6] |= quint64(1) << (column(next) & 63);
    }

    // Whatever follows
    void addFirst(ushort first)
    {
        addFirstUnit(first);
        if (first < 0x80)
            m_pairs[first][0] = m_pairs[first][1] = ~quint64(0);
    }

    bool test(ushort unit, ushort next) const { return testBit(unit, next); }

    // whether the third unit may follow the pair, which test() has; at the text's end
    // the third is taken for 0
    bool testThird(ushort unit, ushort next, ushort third) const
    {
        return int(unit) != m_thirdFirst || (m_thirdsAfter[column(next)] & m_thirdBucket[column(third)]);
    }

    // The third units that may follow m_thirdFirst and `next` (see m_thirdFirst), or
    // any: before finish(), which sorts them into buckets.
    void setThirdFirst(ushort first) { m_thirdFirst = first; }
    void addThird(ushort next, ushort third)
    {
        m_thirds[column(next)][column(third) >> 6] |= quint64(1) << (column(third) & 63);
    }
    void addAnyThird(ushort next) { m_anyThird[column(next) >> 6] |= quint64(1) << (column(next) & 63); }

    // test() as a number, without a branch
    quint64 testBit(ushort unit, ushort next) const
    {
        return (m_first[unit >> 6] >> (unit & 63)) & pairBit(unit < 0x80 ? unit : 0x80, next);
    }

    // Of the flags of the 64 units at `at`, keeps those that test() keeps. One step per
    // flag and no branch on its outcome: a common letter that begins a pair now and then
    // is flagged often and seldom kept, which a branch would guess wrong now and then.
    quint64 keepPairs(const ushort *at, ushort lastNext, quint64 flags) const
    {
        return keep(at, lastNext, flags, [this](ushort unit, ushort next) { return testBit(unit, next); });
    }

    // The same where the 64 units are all below 0x80: a row below 0x80 has bits only
    // for a unit that m_first has, so the pairs alone need looking up.
    quint64 keepAsciiPairs(const ushort *at, ushort lastNext, quint64 flags) const
    {
        return keep(at, lastNext, flags, [this](ushort unit, ushort next) { return pairBit(unit, next); });
    }

    // Derives the SIMD tables from the pairs; call once they are all added.
    void finish();

private:
    // the third units after m_thirdFirst and each second, and the seconds after which
    // any may stand, until finish()
    quint64 m_thirds[0x80][2] = {};
    quint64 m_anyThird[2] = {};

    // a unit's place in the rows of second units and the tables of third units
    static int column(ushort unit) { return unit < 0x7F ? unit : 0x7F; }

    void finishThirds();

    // the pair's bit of the row, 0 or 1
    quint64 pairBit(int row, ushort next) const
    {
        return (m_pairs[row][column(next) >> 6] >> (column(next) & 63)) & 1;
    }

    template<typename Bit>
    static quint64 keep(const ushort *at, ushort lastNext, quint64 flags, Bit bit)
    {
        quint64 kept = 0;
        for (; flags; flags &= flags - 1) {
            const int i = __builtin_ctzll(flags);
            const ushort *next = i < 63 ? at + i + 1 : &lastNext;
            kept |= bit(at[i], *next) << i;
        }
        return kept;
    }

    // Of the groups, one per first byte, merges the two whose union adds the least
    // cost, until `count` are left.
    template<typename Group, typename Merged, typename Cost>
    static QVarLengthArray<Group, 64> mergeGroups(QVarLengthArray<Group, 64> left, int count, Merged merged, Cost cost)
    {
        // many first bytes: pair neighbours first, which keeps the search below short
        while (left.size() > 3 * count) {
            QVarLengthArray<Group, 64> halved;
            for (int i = 0; i < left.size(); i += 2)
                halved.append(i + 1 < left.size() ? merged(left[i], left[i + 1]) : left[i]);
            left = halved;
        }
        QVarLengthArray<float, 64> costs;
        for (const Group &g : left)
            costs.append(cost(g));
        while (left.size() > count) {
            int bestA = 0;
            int bestB = 1;
            float bestAdded = -1;
            for (int a = 0; a < left.size(); ++a) {
                for (int b = a + 1; b < left.size(); ++b) {
                    const float added = cost(merged(left[a], left[b])) - costs[a] - costs[b];
                    if (bestAdded < 0 || added < bestAdded) {
                        bestAdded = added;
                        bestA = a;
                        bestB = b;
                    }
                }
            }
            left[bestA] = merged(left[bestA], left[bestB]);
            costs[bestA] = cost(left[bestA]);
            left.remove(bestB);
            costs.remove(bestB);
        }
        return left;
    }

    void addFirstUnit(ushort first)
    {
        m_first[first >> 6] |= quint64(1) << (first & 63);
        if (first < 0x80)
            m_asciiFirst[first] = 1;
    }
};

// The markup of 64 units, a bit each.
struct GrinmarkMarkup
{
    quint64 m_markup = 0; // < > " '
    quint64 m_goesOn = 0; // < " ', after which a tag goes on
    quint64 m_lt = 0; // <
    quint64 m_tags = 0; // < not followed by a, which would make it a link
    quint64 m_quote = 0; // "
    // where the kernel passes over entities
    quint64 m_amp = 0; // &
    quint64 m_name = 0; // a unit of an entity's name
    quint64 m_entityEnds = 0; // a ";" after which no needle that begins with "&" goes on
};

// Of the flags of 64 units, drops the entities that the parser would pass over in one
// step: an "&", a name of at most 7 units, and a ";" after which no needle that begins
// with "&" goes on. The parser passes over such an entity's name and ";" too, so their
// flags go with it. Any other entity stays flagged, as do one that the 64 do not hold
// whole and one whose "&" follows another "&", `previous` being the unit before the 64:
// the parser may pass over that "&" with the one before it, and look at the name.
inline quint64 grinmarkPassEntities(quint64 flags, const GrinmarkMarkup &m, ushort previous)
{
    // The units from which a run of name units, none or more, reaches an end: runs of
    // 1, 2 and 4 units, doubled, cover names of up to 7.
    quint64 reach = m.m_entityEnds;
    quint64 run = m.m_name;
    reach |= (reach >> 1) & run;
    run &= run >> 1;
    reach |= (reach >> 2) & run;
    run &= run >> 2;
    reach |= (reach >> 4) & run;
    const quint64 starts = m.m_amp & (reach >> 1) & ~(m.m_amp << 1 | quint64(previous == '&'));
    // the carry from after each start runs over its name and stops at its ";"
    const quint64 entities = starts | (((starts << 1) + m.m_name) ^ m.m_name);
    return flags & ~entities;
}

// Of the flags of 64 units, drops the tags that the parser would pass over in one step,
// so that it does not stop there at all: a "<" not followed by "a" whose first markup
// after it is a ">". Where the first markup after a "<" is another "<" or a quote, the
// tag goes on: that unit is flagged in place of the "<", and the parser takes the tag
// up from there. The units between a "<" and its first markup are inside the tag
// whatever follows, and their flags go. A "<" whose first markup lies beyond the 64 is
// left flagged. A ">" or quote never begins a needle here: where a kernel flags one
// all the same, as a guess, the flag goes.
//
// Sound because the parser never passes over a "<" but by passing over a tag from
// there: no needle holds one, and nothing else it jumps over does.
inline quint64 grinmarkPassTags(quint64 flags, const GrinmarkMarkup &m)
{
    const quint64 starts = m.m_tags;
    // A carry from after each start runs over the units that are not markup and stops
    // at the first that is: the units it clears are the run, the one it sets its end.
    quint64 sum;
    const bool out = __builtin_add_overflow(starts << 1, ~m.m_markup, &sum);
    const quint64 run = ~(sum | m.m_markup);
    // the start whose run leaves the block, or that is the last unit; either means
    // that there is a start
    const quint64 open = (out || starts >> 63) ? quint64(1) << (63 - __builtin_clzll(starts)) : 0;
    return (flags & ~(starts | run | (m.m_markup & ~m.m_lt))) | (sum & m.m_goesOn) | open;
}

// Up to 8 needles' first 8 units (all of a shorter one), for a vector compare: lane l
// holds one needle, m_lanes has bit 8 * l + k set when its unit k is compared. Unused
// lanes repeat the first needle.
struct GrinmarkPrefixes
{
    alignas(64) ushort m_units[64] = {};
    quint64 m_lanes = 0;

    // the count units, at most 8, into the empty lane
    void setLane(int lane, const ushort *units, int count)
    {
        std::copy(units, units + count, m_units + 8 * lane);
        m_lanes |= quint64((1u << count) - 1) << (8 * lane);
    }
};

// The kernels of one tier, as static functions:
//   flags(tables, at, lastNext)  bit i set where at[i] may matter, for 64 units, lastNext being
//                              the successor of the last; at least the bits that the table sets,
//                              and for the scalar and SSE2 tiers exactly those; the AVX-512 one
//                              leaves out some whose third unit testThird() rules out
//   pad(data, length, padded)  the units of a text shorter than 64, then zeros to 64
//   find(data, from, length, unit)   the first `unit` from `from` on, or length
//   findMarkup(data, from, length)   the first of < > " ' from `from` on, or length
//   findNameEnd(data, from, length)  the first unit from `from` on that no entity name
//                              has (a-z, A-Z, 0-9, #), or length
// and, in the AVX-512 tier, for the parse's result:
//   copy(to, from, count)      count units from `from` to `to`, nothing read or written past
//                              either
// and, where s_comparesPrefixes (from AVX2 on):
//   mayBegin(at, prefixes, lanes)  whether any of 8 needles' first units (see
//                              GrinmarkPrefixes) stand at the 8 units at `at`
// and, where s_passesTags:
//   flags(tables, at, lastNext, markup)  the same, and the markup of the 64 units into
//                              *markup, for grinmarkPassTags
// and, where s_passesEntities (AVX-512):
//   flags(tables, at, lastNext, markup, entities)  with `entities`, the entities' masks
//                              into *markup too, for grinmarkPassEntities
// and, where s_marksSpaced (from AVX2 on):
//   spaced(tables, at, previous)  bit i set where the unit before at[i] (previous for at[0])
//                              is a space or ">", or may be one
// and, where s_masksLoads (AVX-512), for a text shorter than 64 read where it stands, in
// place of pad: the units whose bit in `valid` is off are taken for zeros, and not read:
//   flags(tables, at, lastNext, valid), flags(tables, at, lastNext, markup, valid[, entities]),
//   spaced(tables, at, previous, valid)
struct GrinmarkScalarTier
{
    static constexpr bool s_passesTags = false;
    static constexpr bool s_passesEntities = false;
    static constexpr bool s_comparesPrefixes = false;
    static constexpr bool s_marksSpaced = false;
    static constexpr bool s_masksLoads = false;

    // The first unit alone, without a branch per unit, then the pairs of the few flagged
    static quint64 flags(const GrinmarkScanTables &tables, const ushort *at, ushort lastNext)
    {
        // Chat text is mostly ASCII: a block of it has its units looked up a byte each.
        quint64 lanes[16];
        std::memcpy(lanes, at, sizeof lanes);
        quint64 any = 0;
        for (const quint64 lane : lanes)
            any |= lane;
        if (!(any & 0xFF80FF80FF80FF80ull)) {
            const quint64 flags = shiftIn(at, [&tables](uint unit) { return quint64(tables.m_asciiFirst[unit]); });
            return tables.keepAsciiPairs(at, lastNext, flags);
        }
        const quint64 flags = shiftIn(at, [&tables](uint unit) { return (tables.m_first[unit >> 6] >> (unit & 63)) & 1; });
        return tables.keepPairs(at, lastNext, flags);
    }

    // bit(unit), 0 or 1, for the 64 units at `at`. From the last unit down, each bit
    // shifted in, which takes no shift by a variable count; the two halves apart, as one
    // word would wait on each shift before the next.
    template<typename Bit>
    static quint64 shiftIn(const ushort *at, Bit bit)
    {
        quint64 low = 0;
        quint64 high = 0;
#pragma GCC unroll 16
        for (int i = 31; i >= 0; --i) {
            low = low * 2 + bit(at[i]);
            high = high * 2 + bit(at[32 + i]);
        }
        return low | high << 32;
    }

    static void pad(const ushort *data, int length, ushort *padded)
    {
        std::memset(padded, 0, 64 * sizeof(ushort));
        std::memcpy(padded, data, length * sizeof(ushort));
    }

    static int find(const ushort *data, int from, int length, ushort unit)
    {
        while (from < length && data[from] != unit)
            ++from;
        return from;
    }

    static int findMarkup(const ushort *data, int from, int length)
    {
        for (; from < length; ++from) {
            const ushort c = data[from];
            if (c == '<' || c == '>' || c == '"' || c == '\'')
                break;
        }
        return from;
    }

    static int findNameEnd(const ushort *data, int from, int length)
    {
        while (from < length && GrinmarkScanTables::continuesName(data[from]))
            ++from;
        return from;
    }
};

#ifdef GRINMARK_SCAN_X86

struct GrinmarkSse2Tier
{
    // the markup in four steps of 16 costs more than the tags passed over save
    static constexpr bool s_passesTags = false;
    static constexpr bool s_passesEntities = false;
    static constexpr bool s_comparesPrefixes = false;
    static constexpr bool s_marksSpaced = false;
    static constexpr bool s_masksLoads = false;

    // 16 units as bytes, by signed saturation (see m_bytes)
    __attribute__((target("sse2"))) static __m128i bytes(const ushort *at)
    {
        return _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 8)));
    }

    __attribute__((target("sse2"))) static quint64 flags(const GrinmarkScanTables &tables, const ushort *at,
                                                         ushort lastNext)
    {
        const int count = tables.m_byteCount;
        if (count < 0)
            return GrinmarkScalarTier::flags(tables, at, lastNext);
        __m128i units[4];
        __m128i hits[4];
        __m128i any = _mm_setzero_si128();
        for (int block = 0; block < 4; ++block) {
            const auto load = [at](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i)); };
            const __m128i low = load(16 * block);
            const __m128i high = load(16 * block + 8);
            any = _mm_or_si128(any, _mm_or_si128(low, high));
            units[block] = _mm_packs_epi16(low, high);
            hits[block] = _mm_setzero_si128();
        }
        for (int k = 0; k < count; ++k) {
            const __m128i byte = _mm_load_si128(reinterpret_cast<const __m128i *>(tables.m_bytes[k]));
            for (int block = 0; block < 4; ++block)
                hits[block] = _mm_or_si128(hits[block], _mm_cmpeq_epi8(units[block], byte));
        }
        quint64 flags = 0;
        for (int block = 0; block < 4; ++block)
            flags |= quint64(unsigned(_mm_movemask_epi8(hits[block]))) << (16 * block);
        // in a block of ASCII, saturation left every unit as it was
        const __m128i above = _mm_and_si128(any, _mm_set1_epi16(short(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xFFFF)
            return tables.keepAsciiPairs(at, lastNext, flags);
        return tables.keepPairs(at, lastNext, flags);
    }

    // The first position from `from` on whose unit the mask function picks.
    template<typename Mask, typename Unit>
    __attribute__((target("sse2"))) static int search(const ushort *data, int from, int length, Mask mask, Unit unit)
    {
        for (; from + 8 <= length; from += 8) {
            const unsigned bits = unsigned(_mm_movemask_epi8(mask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from)))));
            if (bits)
                return from + __builtin_ctz(bits) / 2;
        }
        while (from < length && !unit(data[from]))
            ++from;
        return from;
    }

    __attribute__((target("sse2"))) static int find(const ushort *data, int from, int length, ushort unit)
    {
        const __m128i wanted = _mm_set1_epi16(short(unit));
        return search(
            data, from, length, [wanted](__m128i v) { return _mm_cmpeq_epi16(v, wanted); },
            [unit](ushort c) { return c == unit; });
    }

    __attribute__((target("sse2"))) static int findMarkup(const ushort *data, int from, int length)
    {
        const __m128i lt = _mm_set1_epi16('<');
        const __m128i gt = _mm_set1_epi16('>');
        const __m128i dq = _mm_set1_epi16('"');
        const __m128i sq = _mm_set1_epi16('\'');
        return search(
            data, from, length,
            [=](__m128i v) {
                return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lt), _mm_cmpeq_epi16(v, gt)),
                                    _mm_or_si128(_mm_cmpeq_epi16(v, dq), _mm_cmpeq_epi16(v, sq)));
            },
            [](ushort c) { return c == '<' || c == '>' || c == '"' || c == '\''; });
    }

    static void pad(const ushort *data, int length, ushort *padded) { GrinmarkScalarTier::pad(data, length, padded); }

    // Entity names are short: one step finds the end of most, without a branch per unit.
    __attribute__((target("sse2"))) static int findNameEnd(const ushort *data, int from, int length)
    {
        const __m128i zero = _mm_setzero_si128();
        // low <= v < low + count, as unsigned units
        const auto within = [zero](__m128i v, short low, short count) {
            return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(low)), _mm_set1_epi16(short(count - 1))),
                                   zero);
        };
        return search(
            data, from, length,
            [=](__m128i v) {
                // setting 0x20 folds A-Z onto a-z and nothing else onto them
                const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi16(0x20)), 'a', 26);
                const __m128i name = _mm_or_si128(_mm_or_si128(letter, within(v, '0', 10)),
                                                  _mm_cmpeq_epi16(v, _mm_set1_epi16('#')));
                return _mm_cmpeq_epi16(name, zero);
            },
            [](ushort c) { return !GrinmarkScanTables::continuesName(c); });
    }
};

struct GrinmarkSsse3Tier : GrinmarkSse2Tier
{
    // Each unit is classified with its successor: a pair can matter when the buckets
    // of the unit's two nibbles and of the successor's two nibbles have one in common.
    // The successor's nibbles are the unit's, shifted by one byte across blocks.
    __attribute__((target("ssse3"))) static quint64 flags(const GrinmarkScanTables &tables, const ushort *at,
                                                          ushort lastNext)
    {
        const auto table = [](const quint8 *t) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)); };
        const GrinmarkScanTables::Buckets &buckets = tables.m_buckets;
        const __m128i firstLow = table(buckets.m_firstLow);
        const __m128i firstHigh = table(buckets.m_firstHigh);
        const __m128i nextLow = table(buckets.m_nextLow);
        const __m128i nextHigh = table(buckets.m_nextHigh);
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i zero = _mm_setzero_si128();
        const auto low = [nibble](__m128i b) { return _mm_and_si128(b, nibble); };
        const auto high = [nibble](__m128i b) { return _mm_and_si128(_mm_srli_epi16(b, 4), nibble); };

        __m128i units = bytes(at);
        __m128i lows = low(units);
        __m128i highs = high(units);
        quint64 flags = 0;
        for (int block = 0; block < 4; ++block) {
            // of what follows the last block only its first unit counts
            const __m128i after = block < 3 ? bytes(at + 16 * (block + 1)) : _mm_packs_epi16(_mm_cvtsi32_si128(lastNext), zero);
            const __m128i afterLows = low(after);
            const __m128i afterHighs = high(after);
            const __m128i first = _mm_and_si128(_mm_shuffle_epi8(firstLow, lows), _mm_shuffle_epi8(firstHigh, highs));
            const __m128i next = _mm_and_si128(_mm_shuffle_epi8(nextLow, _mm_alignr_epi8(afterLows, lows, 1)),
                                               _mm_shuffle_epi8(nextHigh, _mm_alignr_epi8(afterHighs, highs, 1)));
            const unsigned none = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(first, next), zero)));
            flags |= quint64(~none & 0xFFFF) << (16 * block);
            lows = afterLows;
            highs = afterHighs;
        }
        return flags;
    }
};

struct GrinmarkAvx2Tier : GrinmarkSsse3Tier
{
    // The SSSE3 classification, 32 units a step and with both sets of buckets. The byte
    // operations work within each 16-byte lane, so the packed units are put back in
    // order and the successors are taken across the lanes.
    __attribute__((target("avx2"))) static __m256i bytes(const ushort *at)
    {
        const __m256i packed = _mm256_packs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)),
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 16)));
        return _mm256_permute4x64_epi64(packed, 0xD8);
    }

    __attribute__((target("avx2"))) static __m256i table(const quint8 *t)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
    }

    // the buckets of the bytes of b, by their nibbles
    __attribute__((target("avx2"))) static __m256i classify(__m256i low, __m256i high, __m256i b)
    {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(b, nibble)),
                                _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)));
    }

    // the bytes of b from the second on, then the first of after
    __attribute__((target("avx2"))) static __m256i successors(__m256i b, __m256i after)
    {
        return _mm256_alignr_epi8(_mm256_permute2x128_si256(b, after, 0x21), b, 1);
    }

    // Masked loads, which read no lane that is off: most messages are short, and the
    // memset and memcpy of a padded copy cost more than the kernel. A lane holds two
    // units; the last unit of an odd length comes on its own. Whether a lane that is off
    // can still fault is left to each processor by the manuals, so a text whose 64 units
    // would reach a page past its own last one is padded the plain way.
    __attribute__((target("avx2"))) static void pad(const ushort *data, int length, ushort *padded)
    {
        const quintptr page = 4096;
        if ((quintptr(data) + 64 * sizeof(ushort) - 1) / page != (quintptr(data + length) - 1) / page) {
            GrinmarkScalarTier::pad(data, length, padded);
            return;
        }
        const __m256i lastOfLane = _mm256_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15);
        for (int v = 0; v < 4; ++v) {
            const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(length - 16 * v), lastOfLane);
            const auto lanes = reinterpret_cast<const int *>(data + 16 * v);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(padded + 16 * v), _mm256_maskload_epi32(lanes, inside));
        }
        if (length & 1)
            padded[length - 1] = data[length - 1];
    }

    static constexpr bool s_passesTags = true;
    static constexpr bool s_comparesPrefixes = true;
    static constexpr bool s_marksSpaced = true;

    // As the bytes of flags(), where every unit from 0x80 on becomes 0x7F or 0x80, which
    // are taken for spaces: the parser looks at those itself.
    __attribute__((target("avx2"))) static quint64 spaced(const GrinmarkScanTables &, const ushort *at, ushort previous)
    {
        __m256i before = _mm256_broadcastb_epi8(_mm_packs_epi16(_mm_cvtsi32_si128(previous), _mm_setzero_si128()));
        quint64 spaced = 0;
        for (int half = 0; half < 2; ++half) {
            const __m256i b = bytes(at + 32 * half);
            // each byte's predecessor: the last of `before`, then bytes 0 to 30
            const __m256i x = _mm256_alignr_epi8(b, _mm256_permute2x128_si256(before, b, 0x21), 15);
            // \t to \r, the only spaces below " ", and from 0x7F on, unsigned
            const __m256i controls = _mm256_sub_epi8(x, _mm256_set1_epi8('\t'));
            const __m256i found = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(controls, _mm256_set1_epi8('\r' - '\t')), controls),
                                _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(0x7F)), x)),
                _mm256_or_si256(equal(x, ' '), equal(x, '>')));
            spaced |= bits(found) << (32 * half);
            before = b;
        }
        return spaced;
    }

    // The 8 units twice over against two lanes at a time, packed to a byte a unit. Within
    // each half of the vectors that puts the lanes in the order 0, 2, 1, 3, so the lanes'
    // bytes are put in that order too. Then as in the AVX-512 tier below.
    __attribute__((target("avx2"))) static bool mayBegin(const ushort *at, const ushort *prefixes, quint64 lanes)
    {
        const __m256i units = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
        const auto lanePair = [prefixes](int lane) { return reinterpret_cast<const __m256i *>(prefixes + 8 * lane); };
        const __m256i low = _mm256_packs_epi16(_mm256_cmpeq_epi16(units, _mm256_load_si256(lanePair(0))),
                                               _mm256_cmpeq_epi16(units, _mm256_load_si256(lanePair(2))));
        const __m256i high = _mm256_packs_epi16(_mm256_cmpeq_epi16(units, _mm256_load_si256(lanePair(4))),
                                                _mm256_cmpeq_epi16(units, _mm256_load_si256(lanePair(6))));
        const quint64 equal = quint64(unsigned(_mm256_movemask_epi8(low)))
            | quint64(unsigned(_mm256_movemask_epi8(high))) << 32;
        const quint64 ordered = (lanes & 0xFF0000FFFF0000FFull) | (lanes & 0x0000FF000000FF00ull) << 8
            | (lanes & 0x00FF000000FF0000ull) >> 8;
        return hasLane(~equal & ordered);
    }

    // whether a byte of the lanes' units that differ or are not compared is zero
    static bool hasLane(quint64 missing) { return (missing - 0x0101010101010101ull) & ~missing & 0x8080808080808080ull; }

    __attribute__((target("avx2"))) static quint64 flags(const GrinmarkScanTables &tables, const ushort *at,
                                                         ushort lastNext)
    {
        return flags<false>(tables, at, lastNext, nullptr);
    }

    // the flags, and the markup of the same units
    __attribute__((target("avx2"))) static quint64 flags(const GrinmarkScanTables &tables, const ushort *at,
                                                         ushort lastNext, GrinmarkMarkup *markup)
    {
        return flags<true>(tables, at, lastNext, markup);
    }

private:
    // the bytes of b equal to c
    __attribute__((target("avx2"))) static __m256i equal(__m256i b, char c)
    {
        return _mm256_cmpeq_epi8(b, _mm256_set1_epi8(c));
    }

    __attribute__((target("avx2"))) static quint64 bits(__m256i b)
    {
        return unsigned(_mm256_movemask_epi8(b));
    }

    template<bool withMarkup>
    __attribute__((target("avx2"))) static quint64 flags(const GrinmarkScanTables &tables, const ushort *at,
                                                         ushort lastNext, GrinmarkMarkup *markup)
    {
        const GrinmarkScanTables::Buckets *buckets = tables.m_wideBuckets;
        __m256i firstLow[2], firstHigh[2], nextLow[2], nextHigh[2];
        for (int set = 0; set < 2; ++set) {
            firstLow[set] = table(buckets[set].m_firstLow);
            firstHigh[set] = table(buckets[set].m_firstHigh);
            nextLow[set] = table(buckets[set].m_nextLow);
            nextHigh[set] = table(buckets[set].m_nextHigh);
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i last = _mm256_inserti128_si256(zero, _mm_packs_epi16(_mm_cvtsi32_si128(lastNext), _mm_setzero_si128()), 0);
        const __m256i units[3] = {bytes(at), bytes(at + 32), last};
        quint64 flags = 0;
        for (int half = 0; half < 2; ++half) {
            const __m256i after = successors(units[half], units[half + 1]);
            __m256i meet = zero;
            for (int set = 0; set < 2; ++set) {
                meet = _mm256_or_si256(meet, _mm256_and_si256(classify(firstLow[set], firstHigh[set], units[half]),
                                                              classify(nextLow[set], nextHigh[set], after)));
            }
            const unsigned none = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(meet, zero)));
            flags |= quint64(~none) << (32 * half);
            if (withMarkup) {
                const __m256i b = units[half];
                const __m256i lt = equal(b, '<');
                const __m256i quote = equal(b, '"');
                const __m256i goesOn = _mm256_or_si256(lt, _mm256_or_si256(quote, equal(b, '\'')));
                const int shift = 32 * half;
                markup->m_quote |= bits(quote) << shift;
                markup->m_markup |= bits(_mm256_or_si256(goesOn, equal(b, '>'))) << shift;
                markup->m_goesOn |= bits(goesOn) << shift;
                markup->m_lt |= bits(lt) << shift;
                markup->m_tags |= bits(_mm256_andnot_si256(equal(after, 'a'), lt)) << shift;
            }
        }
        return flags;
    }
};

// The AVX2 kernel 64 units a step, with the masks straight from the compares and the
// buckets of whole bytes: one permute of two vectors looks up 128 bytes, where the
// nibbles took two shuffles a set. The markup is the same; the searches stay those of
// AVX2. What the AVX-512 kernel needs, for it and for the scan it is inlined into.
#define GRINMARK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2")))

struct GrinmarkAvx512Tier : GrinmarkAvx2Tier
{
    static constexpr bool s_passesEntities = true;
    static constexpr bool s_marksSpaced = true;
    static constexpr bool s_masksLoads = true;

    GRINMARK_AVX512 static quint64 spaced(const GrinmarkScanTables &tables, const ushort *at, ushort previous)
    {
        return spaced(tables, bytesOf64(at), previous);
    }
    GRINMARK_AVX512 static quint64 spaced(const GrinmarkScanTables &tables, const ushort *at, ushort previous,
                                          quint64 valid)
    {
        return spaced(tables, bytesOf64(at, valid), previous);
    }

    GRINMARK_AVX512 static quint64 flags(const GrinmarkScanTables &tables, const ushort *at, ushort lastNext)
    {
        return flags<false>(tables, bytesOf64(at), lastNext, nullptr, false);
    }
    GRINMARK_AVX512 static quint64 flags(const GrinmarkScanTables &tables, const ushort *at, ushort lastNext,
                                         quint64 valid)
    {
        return flags<false>(tables, bytesOf64(at, valid), lastNext, nullptr, false);
    }

    // with `entities`, the entities' masks too
    GRINMARK_AVX512 static quint64 flags(const GrinmarkScanTables &tables, const ushort *at, ushort lastNext,
                                         GrinmarkMarkup *markup, bool entities = false)
    {
        return flags<true>(tables, bytesOf64(at), lastNext, markup, entities);
    }
    GRINMARK_AVX512 static quint64 flags(const GrinmarkScanTables &tables, const ushort *at, ushort lastNext,
                                         GrinmarkMarkup *markup, quint64 valid, bool entities = false)
    {
        return flags<true>(tables, bytesOf64(at, valid), lastNext, markup, entities);
    }

    // 64 units a step, then the rest in two masked steps, whose lanes that are off neither
    // fault nor store: no call, and no branch on the size but the loop's. The pieces of
    // a parse's result run from none to a few hundred units, where this beat memcpy. Most
    // elements take one step and the rest, whatever their size, so the loop's end is
    // guessed right for them; by 32 units it was not.
    GRINMARK_AVX512 static void copy(ushort *to, const ushort *from, int count)
    {
        for (; count > 64; count -= 64, to += 64, from += 64) {
            _mm512_storeu_si512(to, _mm512_loadu_si512(from));
            _mm512_storeu_si512(to + 32, _mm512_loadu_si512(from + 32));
        }
        const quint64 rest = count == 64 ? ~quint64(0) : (quint64(1) << count) - 1;
        const __mmask32 low = __mmask32(rest);
        const __mmask32 high = __mmask32(rest >> 32);
        _mm512_mask_storeu_epi16(to, low, _mm512_maskz_loadu_epi16(low, from));
        _mm512_mask_storeu_epi16(to + 32, high, _mm512_maskz_loadu_epi16(high, from + 32));
    }

    // The 8 units four times over against four lanes at once. A lane stands when the
    // units it compares are all equal: its byte of the units that differ or are not
    // compared is then zero, which the usual test for a zero byte finds.
    GRINMARK_AVX512 static bool mayBegin(const ushort *at, const ushort *prefixes, quint64 lanes)
    {
        // maskz with every lane on for the plain broadcast, as in flags() below
        const __m512i units = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
        const quint64 equal = quint64(_mm512_cmpeq_epi16_mask(units, _mm512_load_si512(prefixes)))
            | quint64(_mm512_cmpeq_epi16_mask(units, _mm512_load_si512(prefixes + 32))) << 32;
        return hasLane(~equal & lanes);
    }

private:
    // The 64 units at `at` as bytes, by signed saturation, in order: packed, they are
    // within each 128-bit lane the first 32 units' bytes then the others'. The maskz
    // form with every lane on stands for the plain one, whose undefined fill GCC 12
    // takes for an uninitialized variable.
    GRINMARK_AVX512 static __m512i bytesOf64(const ushort *at)
    {
        const __m512i packed = _mm512_packs_epi16(_mm512_loadu_si512(at), _mm512_loadu_si512(at + 32));
        return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
    }

    // the same, the units whose bit in valid is off taken for zeros and not read
    GRINMARK_AVX512 static __m512i bytesOf64(const ushort *at, quint64 valid)
    {
        const __m512i packed = _mm512_packs_epi16(_mm512_maskz_loadu_epi16(__mmask32(valid), at),
                                                  _mm512_maskz_loadu_epi16(__mmask32(valid >> 32), at + 32));
        return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
    }

    // Packed to bytes as in flags(), where every unit from 0x80 on becomes 0x7F or 0x80,
    // which are taken for spaces: the parser looks at those itself.
    GRINMARK_AVX512 static quint64 spaced(const GrinmarkScanTables &tables, __m512i b, ushort previous)
    {
        // the bytes that are spaces, those from 0x80 on looking up the one 0x80 below them
        // but taken for spaces anyway; each one's successor gets the bit
        const quint64 spaces = _mm512_movepi8_mask(lookUpFolded(tables.m_spaceBytes, b)) | _mm512_movepi8_mask(b);
        return spaces << 1 | quint64(previous >= 0x7F || tables.m_spaceBytes[previous]);
    }

    // one unit's byte, the same way, first of a vector of zeros
    GRINMARK_AVX512 static __m512i byteOf(ushort unit)
    {
        return _mm512_zextsi128_si512(_mm_packs_epi16(_mm_cvtsi32_si128(unit), _mm_setzero_si128()));
    }

    // the bucket bits of each byte; one from 0x80 on would look up the one 0x80 below it
    GRINMARK_AVX512 static __m512i lookUp(const quint8 *table, const quint8 *above, __m512i bytes)
    {
        const __m512i below = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), bytes, _mm512_loadu_si512(table + 64));
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), below, load(above));
    }

    // the same with a table whose entries each hold that of 0x7F too: a byte from 0x80 on
    // may look up the one 0x80 below it, which saves the blend
    GRINMARK_AVX512 static __m512i lookUpFolded(const quint8 *table, __m512i bytes)
    {
        return _mm512_permutex2var_epi8(_mm512_loadu_si512(table), bytes, _mm512_loadu_si512(table + 64));
    }

    GRINMARK_AVX512 static __m512i load(const quint8 *splat) { return _mm512_loadu_si512(splat); }
    GRINMARK_AVX512 static quint64 equal(__m512i b, const quint8 *splat) { return _mm512_cmpeq_epi8_mask(b, load(splat)); }

    // the flags of the units' bytes b
    template<bool withMarkup>
    GRINMARK_AVX512 static quint64 flags(const GrinmarkScanTables &tables, __m512i b, ushort lastNext,
                                         GrinmarkMarkup *markup, bool entities)
    {
        // each byte's successor: bytes 1 to 63, then the first of lastNext's
        alignas(64) static constexpr quint8 successor[64] = {
            1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
            23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
            45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};
        const __m512i after = _mm512_permutex2var_epi8(b, _mm512_load_si512(successor), byteOf(lastNext));
        const GrinmarkScanTables::ByteBuckets &set = tables.m_byteBuckets;
        quint64 flags = _mm512_test_epi8_mask(lookUp(set.m_first, set.m_firstAbove, b),
                                              lookUp(set.m_next, set.m_nextAbove, after));
        if (tables.m_thirdFirst >= 0) {
            // each byte's second successor: bytes 2 to 63, then lastNext's; the last
            // unit's is not known here, and it stays flagged
            alignas(64) static constexpr quint8 third[64] = {
                2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65};
            const __m512i afterNext = _mm512_permutex2var_epi8(b, _mm512_load_si512(third), byteOf(lastNext));
            const quint64 thirdOk = _mm512_test_epi8_mask(lookUpFolded(tables.m_thirdsAfter, after),
                                                          lookUpFolded(tables.m_thirdBucket, afterNext));
            flags &= ~equal(b, tables.m_splats.m_thirdFirst) | thirdOk | quint64(1) << 63;
        }
        if (withMarkup) {
            const GrinmarkScanTables::Splats &splats = tables.m_splats;
            const quint64 lt = equal(b, splats.m_lt);
            const quint64 quote = equal(b, splats.m_quote);
            const quint64 goesOn = lt | quote | equal(b, splats.m_apostrophe);
            markup->m_quote = quote;
            markup->m_markup = goesOn | equal(b, splats.m_gt);
            markup->m_goesOn = goesOn;
            markup->m_lt = lt;
            markup->m_tags = lt & ~equal(after, splats.m_a);
            if (entities) {
                // Bytes from 0x80 on look up the one 0x80 below them: no name has them, but
                // a needle may follow one, which keeps an entity flagged.
                const __mmask64 name = _mm512_movepi8_mask(lookUpFolded(tables.m_entityName, b));
                const __mmask64 follows = _mm512_movepi8_mask(lookUpFolded(tables.m_entityFollows, after));
                markup->m_amp = equal(b, splats.m_amp);
                markup->m_name = _kandn_mask64(_mm512_movepi8_mask(b), name);
                markup->m_entityEnds = _kandn_mask64(follows, equal(b, splats.m_semicolon));
            }
        }
        return flags;
    }
};

#endif

// The positions of a text that the tier's kernel flags, in order; with `exact`, only
// those that the table has, each checked when its position comes up (the tests use
// this to hold the kernels with buckets to the table).
//
// A long text is flagged a window of blocks of 64 units at a time, in one go: the
// blocks do not wait on each other, so the processor runs their kernels side by side,
// and the scan waits for the first block only, once a window. Each block takes the
// place of the one before without a branch once its last flag is handed out: chat text
// has something to look at every few dozen units, so a branch at the end of each 64
// would be guessed wrong about as often as not.
template<typename Tier, bool exact = false>
class GrinmarkCandidates
{
public:
    // With `strict`, a strict parse's: where the tables allow it (m_spacedOnly), the
    // units that no space or ">" comes before are flagged only for markup.
    GrinmarkCandidates(const GrinmarkScanTables &tables, const ushort *data, int length, bool strict = false)
        : m_tables(tables)
        , m_data(data)
        , m_length(length)
        , m_spacedOnly(Tier::s_marksSpaced && strict && tables.m_spacedOnly)
    {
    }

    // Whether the kernel passes over tags (see grinmarkPassTags): then a quote that is
    // handed out is inside a tag whose "<" was passed over.
    bool passesTags() const { return Tier::s_passesTags && !exact && m_tables.m_passTags; }

    // Whether it passes over entities too (see grinmarkPassEntities), where it passes over
    // tags: not where a strict parse has it drop the flags of units that no space comes
    // before, which leaves few entities flagged, and the kernel was slower by more than
    // their stops took.
    bool passesEntities() const { return Tier::s_passesEntities && m_tables.m_passEntities && !m_spacedOnly; }

    // The first flagged position from `from` on, or the length; `from` never goes back.
    //
    // A flag is cleared as its position is handed out, so that the next one does not
    // wait for the parser to be done with this one: the processor can start on it while
    // the parser works. `from` is only checked; the few flags that a tag, an entity or a
    // match passes over are cleared then.
    int next(int from)
    {
        for (;;) {
            if (m_flags) {
                const int at = m_base + __builtin_ctzll(m_flags);
                if (at >= from) {
                    m_flags &= m_flags - 1;
                    const quint64 spent = -quint64(m_flags == 0);
                    m_flags |= m_blocks[m_block + 1] & spent;
                    m_block += int(spent & 1);
                    m_base += int(spent & 64);
                    if (!exact)
                        return at;
                    const ushort next = at + 1 < m_length ? m_data[at + 1] : 0;
                    if (m_tables.test(m_data[at], next)
                        && m_tables.testThird(m_data[at], next, at + 2 < m_length ? m_data[at + 2] : 0))
                        return at;
                    continue;
                }
                m_flags = from < m_base + 64 ? m_flags & (~quint64(0) << (from - m_base)) : 0;
                continue;
            }
            if (from < m_end && m_block + 1 < m_count) {
                m_flags = m_blocks[++m_block];
                m_base += 64;
                continue;
            }
            if (from < m_end)
                from = m_end;
            if (from >= m_length)
                return m_length;
            fill(from);
        }
    }

    // The tier's searches, from the markup that the kernel found in the window where it
    // has it: a bit test in place of a loop over the text, whose end on data would be
    // guessed wrong about once a search.
    int findMarkup(int from) const
    {
        return search(from, [](const Masks &m) { return m.m_markup; },
                      [this](int at) { return Tier::findMarkup(m_data, at, m_length); });
    }

    // Only "<" and the quotes are looked up in the markup.
    int find(int from, ushort unit) const
    {
        const auto text = [this, unit](int at) { return Tier::find(m_data, at, m_length, unit); };
        switch (unit) {
        case '<':
            return search(from, [](const Masks &m) { return m.m_lt; }, text);
        case '"':
            return search(from, [](const Masks &m) { return m.m_quote; }, text);
        case '\'':
            return search(from, [](const Masks &m) { return m.m_apostrophe; }, text);
        default:
            return text(from);
        }
    }

private:
    // 1024 units: with the markup kept for the searches, 8 blocks were a few percent slower
    static constexpr int s_window = 16;

    // a block's markup, for the searches
    struct Masks
    {
        quint64 m_markup;
        quint64 m_lt;
        quint64 m_quote;
        quint64 m_apostrophe;

        Masks operator>>(int shift) const
        {
            return Masks{m_markup >> shift, m_lt >> shift, m_quote >> shift, m_apostrophe >> shift};
        }
    };

    template<typename Pick, typename Text>
    int search(int from, Pick pick, Text text) const
    {
        if (passesTags() && from >= m_start && from < m_end) {
            const int offset = from - m_start;
            int block = offset >> 6;
            const quint64 bits = pick(m_masks[block]) >> (offset & 63);
            if (bits)
                return from + __builtin_ctzll(bits);
            while (++block < m_count) {
                if (const quint64 later = pick(m_masks[block]))
                    return m_start + 64 * block + __builtin_ctzll(later);
            }
            from = m_end;
        }
        return text(from);
    }

    // previous: the unit before at[0], or a space at the text's start, which the parser
    // takes for one there; with `masked`, the units whose bit in valid is off are zeros
    template<bool masked = false>
    quint64 kernel(const ushort *at, ushort previous, ushort lastNext, Masks *masks, quint64 valid = 0) const
    {
        if constexpr (Tier::s_passesTags && !exact) {
            if (passesTags()) {
                GrinmarkMarkup markup;
                quint64 flags;
                if constexpr (Tier::s_passesEntities) {
                    const bool entities = passesEntities();
                    if constexpr (masked)
                        flags = Tier::flags(m_tables, at, lastNext, &markup, valid, entities);
                    else
                        flags = Tier::flags(m_tables, at, lastNext, &markup, entities);
                    if (entities)
                        flags = grinmarkPassEntities(flags, markup, previous);
                } else if constexpr (masked) {
                    flags = Tier::flags(m_tables, at, lastNext, &markup, valid);
                } else {
                    flags = Tier::flags(m_tables, at, lastNext, &markup);
                }
                *masks = Masks{markup.m_markup, markup.m_lt, markup.m_quote,
                               markup.m_goesOn & ~(markup.m_lt | markup.m_quote)};
                const quint64 passed = grinmarkPassTags(flags, markup);
                if constexpr (Tier::s_marksSpaced) {
                    // a "<" or a quote left flagged is where a tag goes on
                    if (m_spacedOnly) {
                        if constexpr (masked)
                            return passed & (Tier::spaced(m_tables, at, previous, valid) | markup.m_goesOn);
                        else
                            return passed & (Tier::spaced(m_tables, at, previous) | markup.m_goesOn);
                    }
                }
                return passed;
            }
        }
        if constexpr (masked)
            return Tier::flags(m_tables, at, lastNext, valid);
        else
            return Tier::flags(m_tables, at, lastNext);
    }

    ushort before(int at) const { return at > 0 ? m_data[at - 1] : ' '; }

    // The flags from `from` on, none before it.
    void fill(int from)
    {
        m_base = from;
        m_block = 0;
        if (from + 64 < m_length) {
            int count = 0;
            m_end = from + 64 * s_window;
            for (int at = from; count < s_window; at += 64) {
                if (at + 64 < m_length) {
                    m_blocks[count] = kernel(m_data + at, before(at), m_data[at + 64], &m_masks[count]);
                    ++count;
                    continue;
                }
                // The rest is in the last block, which ends with the text, the last unit
                // followed by 0: one fill for all of a message that the window holds.
                m_blocks[count] = kernel(m_data + m_length - 64, before(m_length - 64), 0, &m_masks[count]) >> (at + 64 - m_length);
                m_masks[count] = m_masks[count] >> (at + 64 - m_length);
                ++count;
                m_end = m_length;
                break;
            }
            m_count = count;
        } else if (m_length >= 64) {
            // The last block ends with the text, the last unit followed by 0.
            m_end = m_length;
            m_base = m_length - 64;
            m_blocks[0] = kernel(m_data + m_base, before(m_base), 0, &m_masks[0]) & (~quint64(0) << (from - m_base));
            m_count = 1;
        } else {
            // A short text goes through the kernel as if padded with zeros to 64: where
            // the tier masks its loads, read where it stands, else from a padded copy.
            // The copy's stores and the kernel's loads of them cost a short message
            // about 3% of its parse.
            const quint64 valid = ~quint64(0) >> (64 - m_length);
            m_end = m_length;
            m_base = 0;
            if constexpr (Tier::s_masksLoads) {
                m_blocks[0] = kernel<true>(m_data, ' ', 0, &m_masks[0], valid);
            } else {
                ushort padded[64];
                Tier::pad(m_data, m_length, padded);
                m_blocks[0] = kernel(padded, ' ', 0, &m_masks[0]);
            }
            m_blocks[0] &= valid & (~quint64(0) << from);
            m_count = 1;
        }
        m_blocks[m_count] = 0;
        m_flags = m_blocks[0];
        m_start = m_base;
    }

    const GrinmarkScanTables &m_tables;
    const ushort *m_data;
    int m_length;
    bool m_spacedOnly;
    // the units of block m_block of the window begin at m_base, those of its first at
    // m_start; it ends at m_end
    int m_base = 0;
    int m_start = 0;
    int m_end = 0;
    int m_block = 0;
    int m_count = 0;
    // the flags left of the units from m_base on
    quint64 m_flags = 0;
    // the window's blocks, then a 0 to take in place of one past its last
    quint64 m_blocks[s_window + 1];
    // their markup, where the kernel passes over tags
    Masks m_masks[s_window];
};

enum class GrinmarkScanTier {
    Scalar,
    Sse2,
    Ssse3,
    Avx2,
    Avx512,
};

// The best tier that this processor runs, lowered by GRINMARK_SCAN_KERNEL
// ("scalar", "sse2", "ssse3", "avx2"), for measuring and testing the others.
inline GrinmarkScanTier grinmarkScanTier()
{
    GrinmarkScanTier tier = GrinmarkScanTier::Scalar;
#ifdef GRINMARK_SCAN_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        tier = GrinmarkScanTier::Avx512;
    else if (__builtin_cpu_supports("avx2"))
        tier = GrinmarkScanTier::Avx2;
    else if (__builtin_cpu_supports("ssse3"))
        tier = GrinmarkScanTier::Ssse3;
    else if (__builtin_cpu_supports("sse2"))
        tier = GrinmarkScanTier::Sse2;
#endif
    static const struct
    {
        const char *m_name;
        GrinmarkScanTier m_tier;
    } lower[] = {{"scalar", GrinmarkScanTier::Scalar},
                 {"sse2", GrinmarkScanTier::Sse2},
                 {"ssse3", GrinmarkScanTier::Ssse3},
                 {"avx2", GrinmarkScanTier::Avx2}};
    const char *wanted = std::getenv("GRINMARK_SCAN_KERNEL");
    for (const auto &choice : lower) {
        if (wanted && std::strcmp(wanted, choice.m_name) == 0 && tier > choice.m_tier)
            tier = choice.m_tier;
    }
    return tier;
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

inline void GrinmarkScanTables::finishThirds()
{
    // a first unit that a tag or an entity begins, or that any unit may follow, has
    // nothing to test the third against
    if (m_thirdFirst < 0 || m_thirdFirst >= 0x7F
        || (m_pairs[m_thirdFirst][0] == ~quint64(0) && m_pairs[m_thirdFirst][1] == ~quint64(0))) {
        m_thirdFirst = -1;
        return;
    }
    quint64 all[2] = {};
    for (const auto &thirds : m_thirds) {
        all[0] |= thirds[0];
        all[1] |= thirds[1];
    }
    int ranked[0x80];
    int count = 0;
    for (int unit = 0; unit < 0x80; ++unit) {
        if ((all[unit >> 6] >> (unit & 63)) & 1)
            ranked[count++] = unit;
    }
    std::stable_sort(ranked, ranked + count, [](int a, int b) { return grinmarkBytePrior(a) > grinmarkBytePrior(b); });
    std::fill(std::begin(m_thirdBucket), std::end(m_thirdBucket), quint8(0x80));
    for (int i = 0; i < count && i < 7; ++i)
        m_thirdBucket[ranked[i]] = quint8(1u << i);
    for (int next = 0; next < 0x80; ++next) {
        quint8 buckets = 0;
        for (int third = 0; third < 0x80; ++third) {
            if ((m_thirds[next][third >> 6] >> (third & 63)) & 1)
                buckets |= m_thirdBucket[third];
        }
        m_thirdsAfter[next] = (m_anyThird[next >> 6] >> (next & 63)) & 1 ? 0xFF : buckets;
    }
    for (int unit = 0; unit < 0x7F; ++unit) {
        m_thirdsAfter[unit] |= m_thirdsAfter[0x7F];
        m_thirdBucket[unit] |= m_thirdBucket[0x7F];
    }
}

inline void GrinmarkScanTables::finish()
{
    finishThirds();
    std::memset(m_splats.m_thirdFirst, m_thirdFirst >= 0 ? m_thirdFirst : 0, 64);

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
        std::memset(m_bytes[m_byteCount++], byte, 16);
    }

    // Start with one group per first byte, then merge the two whose union adds the
    // fewest likely false hits, until as many are left as there are buckets.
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
    const auto assign = [&](int count, Buckets *sets) {
        const QVarLengthArray<Group, 64> left = mergeGroups(groups, count, merged, cost);
        for (int set = 0; set < count / 8; ++set)
            sets[set] = Buckets();
        for (int i = 0; i < left.size(); ++i) {
            Buckets &set = sets[i / 8];
            const quint8 bit = quint8(1u << (i % 8));
            for (int n = 0; n < 16; ++n) {
                if (left[i].m_firstLow & (1u << n))
                    set.m_firstLow[n] |= bit;
                if (left[i].m_firstHigh & (1u << n))
                    set.m_firstHigh[n] |= bit;
                if (left[i].m_nextLow & (1u << n))
                    set.m_nextLow[n] |= bit;
                if (left[i].m_nextHigh & (1u << n))
                    set.m_nextHigh[n] |= bit;
            }
        }
    };
    assign(8, &m_buckets);
    assign(16, m_wideBuckets);

    // The same for whole bytes, those from 0x80 on as one, the element 0x80 of the sets.
    struct ByteGroup
    {
        quint64 m_first[3] = {}, m_next[3] = {};
    };
    const auto element = [](int byte) { return byte < 0x80 ? byte : 0x80; };
    const auto has = [](const quint64 *set, int e) { return (set[e >> 6] >> (e & 63)) & 1; };
    const auto add = [](quint64 *set, int e) { set[e >> 6] |= quint64(1) << (e & 63); };
    QVarLengthArray<ByteGroup, 64> byteGroups;
    for (int byte = 0; byte < 256; ++byte) {
        if (!isFirst[byte])
            continue;
        ByteGroup g;
        add(g.m_first, element(byte));
        for (int next = 0; next < 256; ++next) {
            if (has(nexts[byte], next))
                add(g.m_next, element(next));
        }
        byteGroups.append(g);
    }
    float above = 0;
    for (int byte = 0x80; byte < 0x100; ++byte)
        above += grinmarkBytePrior(byte);
    const auto byteWeight = [&](const quint64 *set) {
        float sum = 0;
        for (int e = 0; e <= 0x80; ++e) {
            if (has(set, e))
                sum += e < 0x80 ? grinmarkBytePrior(e) : above;
        }
        return sum;
    };
    const auto byteMerged = [](const ByteGroup &a, const ByteGroup &b) {
        ByteGroup g;
        for (int w = 0; w < 3; ++w) {
            g.m_first[w] = a.m_first[w] | b.m_first[w];
            g.m_next[w] = a.m_next[w] | b.m_next[w];
        }
        return g;
    };
    const auto byteCost = [&byteWeight](const ByteGroup &g) { return byteWeight(g.m_first) * byteWeight(g.m_next); };
    const QVarLengthArray<ByteGroup, 64> left = mergeGroups(byteGroups, 8, byteMerged, byteCost);
    m_byteBuckets = ByteBuckets();
    quint8 firstAbove = 0;
    quint8 nextAbove = 0;
    for (int i = 0; i < left.size(); ++i) {
        const quint8 bit = quint8(1u << i);
        for (int e = 0; e <= 0x80; ++e) {
            if (has(left[i].m_first, e))
                (e < 0x80 ? m_byteBuckets.m_first[e] : firstAbove) |= bit;
            if (has(left[i].m_next, e))
                (e < 0x80 ? m_byteBuckets.m_next[e] : nextAbove) |= bit;
        }
    }
    std::memset(m_byteBuckets.m_firstAbove, firstAbove, 64);
    std::memset(m_byteBuckets.m_nextAbove, nextAbove, 64);
}

#endif
