#include <grinmarkscan_p.h>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QScopedPointer>
#include <QVector>
#include <QtTest>

// Units that the tables and texts are drawn from: ASCII that themes and HTML use,
// the edges of the entity name ranges, the bytes that saturation folds onto (0x7F,
// 0x80), and units above them.
static const ushort s_alphabet[] = {' ', 'a', 'o', 'x', 'D', ':', ')', '(', '-', '_', ';', '<', '>', '&', '#', '3',
                                    '/', '0', '9', '@', 'A', 'Z', '[', '`', 'z', '{', '"', '\'', 0x161, 0x13C, 0xFF3C,
                                    0x00, 0x0F, 0x7E, 0x7F, 0x80, 0xE9, 0xFF, 0x100, 0x2665, 0x7FFF, 0x8000,
                                    0xD83D, 0xDE00, 0xFFFF, '\t', '\r', 0x08, 0x0E};

static ushort randomUnit(QRandomGenerator &random)
{
    if (random.bounded(8) == 0)
        return ushort(random.bounded(0x10000));
    return s_alphabet[random.bounded(int(sizeof s_alphabet / sizeof *s_alphabet))];
}

// How far past each position handed out the next is asked for: with a seed, now and
// then as far as a tag, a link or a match would take the parser, across blocks.
class Jumps
{
public:
    explicit Jumps(quint32 seed)
        : m_random(seed)
        , m_on(seed != 0)
    {
    }
    int next() { return m_on && m_random.bounded(4) == 0 ? int(m_random.bounded(300)) : 0; }

private:
    QRandomGenerator m_random;
    bool m_on;
};

// Every position that the candidates hand out, from `from` to the end, checked
// against the table or as the kernel flags them.
template<typename Tier, bool exact = true>
static QVector<int> flagged(const GrinmarkScanTables &tables, const QVector<ushort> &text, int from, quint32 seed = 0)
{
    // exactly as long: a read past the end shows under ASan
    QScopedArrayPointer<ushort> data(new ushort[text.size()]);
    std::copy(text.cbegin(), text.cend(), data.data());
    GrinmarkCandidates<Tier, exact> candidates(tables, data.data(), text.size());
    Jumps jumps(seed);
    QVector<int> positions;
    for (int at = candidates.next(from); at < text.size(); at = candidates.next(at + 1 + jumps.next()))
        positions << at;
    return positions;
}

#ifdef GRINMARK_SCAN_X86
static bool contains(const QVector<int> &all, const QVector<int> &some)
{
    return std::includes(all.cbegin(), all.cend(), some.cbegin(), some.cend());
}
#endif

// The same, the obvious way.
static QVector<int> flaggedByTable(const GrinmarkScanTables &tables, const QVector<ushort> &text, int from,
                                   quint32 seed = 0)
{
    Jumps jumps(seed);
    QVector<int> positions;
    for (int at = from; at < text.size(); ++at) {
        if (tables.test(text[at], at + 1 < text.size() ? text[at + 1] : 0)) {
            positions << at;
            at += jumps.next();
        }
    }
    return positions;
}

// The markup of the 64 units at `at`, the plain way.
static GrinmarkMarkup markupOf(const ushort *at, ushort lastNext)
{
    GrinmarkMarkup m;
    for (int i = 0; i < 64; ++i) {
        const ushort c = at[i];
        const bool goesOn = c == '<' || c == '"' || c == '\'';
        m.m_markup |= quint64(goesOn || c == '>') << i;
        m.m_goesOn |= quint64(goesOn) << i;
        m.m_lt |= quint64(c == '<') << i;
        m.m_tags |= quint64(c == '<' && (i < 63 ? at[i + 1] : lastNext) != 'a') << i;
        m.m_quote |= quint64(c == '"') << i;
    }
    return m;
}

#ifdef GRINMARK_SCAN_X86
// The markup of a tier's kernel against the units, for each block of 64 in the text,
// and its flags the same as without.
template<typename Tier>
static void compareMarkup(const GrinmarkScanTables &tables, QVector<ushort> text)
{
    text.resize((text.size() + 63) / 64 * 64 + 1);
    for (int block = 0; block + 64 < text.size(); block += 64) {
        const ushort *at = text.constData() + block;
        const GrinmarkMarkup expected = markupOf(at, at[64]);
        GrinmarkMarkup markup;
        QCOMPARE(Tier::flags(tables, at, at[64], &markup), Tier::flags(tables, at, at[64]));
        QCOMPARE(markup.m_markup, expected.m_markup);
        QCOMPARE(markup.m_goesOn, expected.m_goesOn);
        QCOMPARE(markup.m_lt, expected.m_lt);
        QCOMPARE(markup.m_tags, expected.m_tags);
        QCOMPARE(markup.m_quote, expected.m_quote);
        // after a space, a ">", or a unit from 0x80 on, which the parser judges itself
        const ushort previous = block ? at[-1] : text.at(0);
        quint64 spaced = 0;
        for (int i = 0; i < 64; ++i) {
            const ushort before = i ? at[i - 1] : previous;
            if (before == ' ' || before == '>' || (before >= '\t' && before <= '\r') || before >= 0x7F)
                spaced |= quint64(1) << i;
        }
        QCOMPARE(Tier::spaced(tables, at, previous), spaced);
    }
}
#endif

// What passing over tags leaves of the flags of 64 units, the plain way.
static quint64 passTagsPlainly(quint64 flags, const ushort *at, ushort lastNext)
{
    const auto isMarkup = [](ushort c) { return c == '<' || c == '>' || c == '"' || c == '\''; };
    quint64 cleared = 0;
    quint64 set = 0;
    for (int i = 0; i < 64; ++i) {
        if (isMarkup(at[i]) && at[i] != '<')
            cleared |= quint64(1) << i; // never a needle's first unit
    }
    for (int start = 0; start < 64; ++start) {
        if (at[start] != '<' || (start < 63 ? at[start + 1] : lastNext) == 'a')
            continue;
        int end = start + 1;
        while (end < 64 && !isMarkup(at[end]))
            ++end;
        for (int i = start; i < end; ++i)
            cleared |= quint64(1) << i;
        if (end == 64)
            set |= quint64(1) << start; // the tag goes on past the 64: left to the parser
        else if (at[end] != '>')
            set |= quint64(1) << end; // the tag goes on from there
    }
    return (flags & ~cleared) | set;
}

// What passing over entities leaves of the flags of the 64 units at `at`, the plain way:
// an "&" not after another, a name of at most 7, a ";" within the 64 that no unit of
// `follows` comes after.
static quint64 passEntitiesPlainly(quint64 flags, const ushort *at, ushort lastNext, const QVector<ushort> &follows)
{
    for (int start = 0; start < 64; ++start) {
        if (at[start] != '&' || at[start - 1] == '&')
            continue;
        int end = start + 1;
        while (end < 64 && GrinmarkScanTables::continuesName(at[end]))
            ++end;
        if (end == 64 || end - start - 1 > 7 || at[end] != ';' || follows.contains(end < 63 ? at[end + 1] : lastNext))
            continue;
        for (int i = start; i <= end; ++i)
            flags &= ~(quint64(1) << i);
    }
    return flags;
}

// The masks that passing over entities works from, the plain way.
static GrinmarkMarkup entityMasksOf(const ushort *at, ushort lastNext, const QVector<ushort> &follows)
{
    GrinmarkMarkup m;
    for (int i = 0; i < 64; ++i) {
        m.m_amp |= quint64(at[i] == '&') << i;
        m.m_name |= quint64(GrinmarkScanTables::continuesName(at[i])) << i;
        m.m_entityEnds |= quint64(at[i] == ';' && !follows.contains(i < 63 ? at[i + 1] : lastNext)) << i;
    }
    return m;
}

template<typename Tier>
static void compareSearches(const QVector<ushort> &text)
{
    const int length = text.size();
    for (int from = 0; from <= length; ++from) {
        QCOMPARE(Tier::findMarkup(text.constData(), from, length),
                 GrinmarkScalarTier::findMarkup(text.constData(), from, length));
        QCOMPARE(Tier::findNameEnd(text.constData(), from, length),
                 GrinmarkScalarTier::findNameEnd(text.constData(), from, length));
        for (const ushort unit : {ushort('<'), ushort('"'), ushort(0xD83D)})
            QCOMPARE(Tier::find(text.constData(), from, length, unit),
                     GrinmarkScalarTier::find(text.constData(), from, length, unit));
    }
}

class tst_GrinmarkScan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kernelsAgree_data();
    void kernelsAgree();
    void bytesInBucketsOfTheirOwn();
    void judgesThirds();
    void passesTags();
    void passesEntities();
    void searchesTheWindow();
    void tierFromEnvironment();
    void padsShortTexts();
    void copiesExactly();
    void comparesPrefixes();
};

void tst_GrinmarkScan::kernelsAgree_data()
{
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("firsts");
    QTest::addColumn<bool>("asciiFirsts"); // many ASCII first units: past the SSE2 byte list and the bucket search
    // text of ASCII, now and then another unit: blocks of 64 with and without one
    QTest::addColumn<bool>("asciiText");
    QTest::newRow("empty tables") << 0 << 0 << false << false;
    QTest::newRow("pairs only") << 12 << 0 << false << false;
    QTest::newRow("pairs and firsts") << 30 << 4 << false << false;
    QTest::newRow("many first units") << 20 << 90 << true << false;
    QTest::newRow("ASCII text") << 30 << 4 << false << true;
}

// Every tier hands out the positions that the table flags (those with buckets,
// unchecked, at least those), its searches find what the scalar ones find, from every
// start, and the AVX2 and AVX-512 markup is that of the units.
void tst_GrinmarkScan::kernelsAgree()
{
    QFETCH(int, pairs);
    QFETCH(int, firsts);
    QFETCH(bool, asciiFirsts);
    QFETCH(bool, asciiText);

    const GrinmarkScanTier best = grinmarkScanTier();
    QRandomGenerator random(20270101 + pairs + firsts);
    for (int round = 0; round < 40; ++round) {
        GrinmarkScanTables tables;
        for (int i = 0; i < pairs; ++i)
            tables.addPair(randomUnit(random), randomUnit(random));
        for (int i = 0; i < firsts; ++i)
            tables.addFirst(asciiFirsts ? ushort(random.bounded(0x80)) : randomUnit(random));
        tables.finish();

        // a few long enough for the candidates to flag them a window at a time
        QVector<ushort> text(random.bounded(round % 4 ? 400 : 1500));
        for (ushort &unit : text) {
            unit = randomUnit(random);
            while (asciiText && unit >= 0x80 && random.bounded(100))
                unit = randomUnit(random);
        }
        for (int from = 0; from <= text.size(); from += 1 + random.bounded(8)) {
            const QVector<int> expected = flaggedByTable(tables, text, from);
            const quint32 seed = random.generate() | 1;
            const QVector<int> expectedWithJumps = flaggedByTable(tables, text, from, seed);
            // the scalar and SSE2 kernels flag exactly what the table has
            QCOMPARE((flagged<GrinmarkScalarTier, false>(tables, text, from)), expected);
            QCOMPARE((flagged<GrinmarkScalarTier, false>(tables, text, from, seed)), expectedWithJumps);
#ifdef GRINMARK_SCAN_X86
            if (best >= GrinmarkScanTier::Sse2) {
                QCOMPARE((flagged<GrinmarkSse2Tier, false>(tables, text, from)), expected);
                QCOMPARE((flagged<GrinmarkSse2Tier, false>(tables, text, from, seed)), expectedWithJumps);
            }
            if (best >= GrinmarkScanTier::Ssse3) {
                QCOMPARE(flagged<GrinmarkSsse3Tier>(tables, text, from), expected);
                QCOMPARE(flagged<GrinmarkSsse3Tier>(tables, text, from, seed), expectedWithJumps);
                QVERIFY(contains(flagged<GrinmarkSsse3Tier, false>(tables, text, from), expected));
            }
            if (best >= GrinmarkScanTier::Avx2) {
                QCOMPARE(flagged<GrinmarkAvx2Tier>(tables, text, from), expected);
                QCOMPARE(flagged<GrinmarkAvx2Tier>(tables, text, from, seed), expectedWithJumps);
                QVERIFY(contains(flagged<GrinmarkAvx2Tier, false>(tables, text, from), expected));
            }
            if (best >= GrinmarkScanTier::Avx512) {
                QCOMPARE(flagged<GrinmarkAvx512Tier>(tables, text, from), expected);
                QCOMPARE(flagged<GrinmarkAvx512Tier>(tables, text, from, seed), expectedWithJumps);
                QVERIFY(contains(flagged<GrinmarkAvx512Tier, false>(tables, text, from), expected));
            }
#endif
        }
#ifdef GRINMARK_SCAN_X86
        if (best >= GrinmarkScanTier::Sse2)
            compareSearches<GrinmarkSse2Tier>(text);
        if (best >= GrinmarkScanTier::Avx2)
            compareMarkup<GrinmarkAvx2Tier>(tables, text);
        if (best >= GrinmarkScanTier::Avx512)
            compareMarkup<GrinmarkAvx512Tier>(tables, text);
#else
        Q_UNUSED(best)
#endif
    }
}

// With no more first bytes than buckets, each has one to itself, and the AVX-512
// kernel flags ASCII text exactly as the table does.
void tst_GrinmarkScan::bytesInBucketsOfTheirOwn()
{
#ifdef GRINMARK_SCAN_X86
    if (grinmarkScanTier() < GrinmarkScanTier::Avx512)
        QSKIP("no AVX-512 here");
    QRandomGenerator random(20261231);
    for (int round = 0; round < 200; ++round) {
        GrinmarkScanTables tables;
        ushort firsts[8];
        for (ushort &first : firsts)
            first = ushort(random.bounded(0x80));
        for (int i = 0; i < 40; ++i)
            tables.addPair(firsts[random.bounded(8)], ushort(random.bounded(0x80)));
        tables.addFirst(firsts[0]);
        tables.finish();
        QVector<ushort> text(64 + random.bounded(200));
        for (ushort &unit : text)
            unit = random.bounded(4) ? firsts[random.bounded(8)] : ushort(random.bounded(0x80));
        QCOMPARE((flagged<GrinmarkAvx512Tier, false>(tables, text, 0)), flaggedByTable(tables, text, 0));
    }
#else
    QSKIP("no AVX-512 here");
#endif
}

// With a first unit whose third unit is judged too: the tables allow every third
// added, any after a pair that a needle ends with, and fewer than the pairs alone.
// Every tier, its flags checked against the tables, hands out exactly the positions
// that the pair and the third allow, and the AVX-512 kernel alone at least those.
void tst_GrinmarkScan::judgesThirds()
{
    QRandomGenerator random(20270104);
    int allowed = 0;
    int paired = 0;
    for (int round = 0; round < 100; ++round) {
        GrinmarkScanTables tables;
        const ushort first = ushort("(:;x"[round % 4]);
        tables.setThirdFirst(first);
        QVector<ushort> seconds;
        QVector<QPair<ushort, ushort>> thirds;
        QVector<ushort> anyThird;
        // ASCII in most rounds, where no unit stands for those above 0x7F
        const auto unit = [&random, round] { return round % 3 ? ushort(' ' + random.bounded(0x5F)) : randomUnit(random); };
        for (int i = 0; i < 12; ++i) {
            const ushort second = unit();
            seconds << second;
            tables.addPair(first, second);
            if (random.bounded(6) == 0) {
                tables.addAnyThird(second);
                anyThird << second;
            } else {
                const ushort third = unit();
                tables.addThird(second, third);
                thirds << qMakePair(second, third);
            }
        }
        for (int i = 0; i < 10; ++i)
            tables.addPair(randomUnit(random), randomUnit(random));
        tables.finish();
        for (const auto &t : qAsConst(thirds))
            QVERIFY(tables.testThird(first, t.first, t.second));
        for (const ushort second : qAsConst(anyThird))
            QVERIFY(tables.testThird(first, second, randomUnit(random)));

        // the first unit and its seconds often, with a third added now and then
        const int size = random.bounded(round % 4 ? 400 : 1500);
        QVector<ushort> text;
        while (text.size() < size) {
            const int kind = random.bounded(6);
            if (kind == 0 && !thirds.isEmpty()) {
                const auto &t = thirds.at(random.bounded(thirds.size()));
                text << first << t.first << t.second;
            } else {
                text << (kind == 1 ? first : kind == 2 ? seconds.at(random.bounded(seconds.size())) : randomUnit(random));
            }
        }
        for (int from = 0; from <= text.size(); from += 1 + random.bounded(40)) {
            QVector<int> expected;
            for (int at = from; at < text.size(); ++at) {
                const ushort next = at + 1 < text.size() ? text[at + 1] : 0;
                if (!tables.test(text[at], next))
                    continue;
                ++paired;
                if (tables.testThird(text[at], next, at + 2 < text.size() ? text[at + 2] : 0)) {
                    expected << at;
                    ++allowed;
                }
            }
            QCOMPARE((flagged<GrinmarkScalarTier>(tables, text, from)), expected);
#ifdef GRINMARK_SCAN_X86
            if (grinmarkScanTier() >= GrinmarkScanTier::Avx2)
                QCOMPARE(flagged<GrinmarkAvx2Tier>(tables, text, from), expected);
            if (grinmarkScanTier() >= GrinmarkScanTier::Avx512) {
                QCOMPARE(flagged<GrinmarkAvx512Tier>(tables, text, from), expected);
                QVERIFY(contains(flagged<GrinmarkAvx512Tier, false>(tables, text, from), expected));
            }
#endif
        }
    }
    QVERIFY(allowed < paired);
}

// The bit tricks of passing over tags against the plain way, on markup-heavy text and
// any flags, as a kernel that guesses might leave them.
void tst_GrinmarkScan::passesTags()
{
    static const ushort units[] = {'<', '>', '"', '\'', 'a', 'x', ' '};
    QRandomGenerator random(20261231);
    for (int round = 0; round < 20000; ++round) {
        ushort at[64];
        for (ushort &unit : at)
            unit = units[random.bounded(int(sizeof units / sizeof *units))];
        const ushort lastNext = units[random.bounded(int(sizeof units / sizeof *units))];
        const quint64 flags = random.generate64();
        QCOMPARE(grinmarkPassTags(flags, markupOf(at, lastNext)), passTagsPlainly(flags, at, lastNext));
    }
}

// The bit tricks of passing over entities against the plain way, and the AVX-512
// kernel's masks against the units: the same on ASCII; beyond it, where bytes stand for
// more than one unit, an entity may be left flagged, but never one more dropped.
void tst_GrinmarkScan::passesEntities()
{
    static const ushort units[] = {'&', ';', 'l', 't', '#', '3', 'x', ' ', ':', 0xE9, 0xFFBB, 0xFF26};
    const QVector<ushort> follows = {'3', ':'};
    GrinmarkScanTables tables;
    tables.addFirst('&');
    tables.addFirst('<');
    for (const ushort unit : follows)
        tables.keepEntitiesBefore(unit);
    tables.finish();
    tables.m_passTags = true;
    tables.m_passEntities = true;
    QRandomGenerator random(20270105);
    for (int round = 0; round < 20000; ++round) {
        // ASCII in most rounds, names of up to 9 units in all
        const int kinds = round % 4 ? 9 : int(sizeof units / sizeof *units);
        // the unit before the 64, the 64, the one after them
        ushort block[66];
        for (ushort &unit : block)
            unit = units[random.bounded(kinds)];
        const ushort *at = block + 1;
        const ushort previous = block[0];
        const ushort lastNext = at[64];
        const quint64 flags = random.generate64();
        const quint64 expected = passEntitiesPlainly(flags, at, lastNext, follows);
        QCOMPARE(grinmarkPassEntities(flags, entityMasksOf(at, lastNext, follows), previous), expected);
#ifdef GRINMARK_SCAN_X86
        if (grinmarkScanTier() < GrinmarkScanTier::Avx512)
            continue;
        GrinmarkMarkup markup;
        const quint64 kernelFlags = GrinmarkAvx512Tier::flags(tables, at, lastNext, &markup, true);
        QCOMPARE(kernelFlags, GrinmarkAvx512Tier::flags(tables, at, lastNext));
        const quint64 passed = grinmarkPassEntities(flags, markup, previous);
        if (kinds == 9) {
            QCOMPARE(passed, expected);
        } else {
            QCOMPARE(passed & expected, expected); // none more dropped
            const GrinmarkMarkup plain = entityMasksOf(at, lastNext, follows);
            QCOMPARE(markup.m_amp, plain.m_amp);
            QCOMPARE(markup.m_name, plain.m_name);
        }
#endif
    }
}

#ifdef GRINMARK_SCAN_X86
// The candidates' searches against the tier's, from each position of a markup-heavy
// text, after the candidates have flagged it a window at a time from a random point.
template<typename Tier>
static void compareWindowSearches(const GrinmarkScanTables &tables, const QVector<ushort> &text, int from)
{
    QScopedArrayPointer<ushort> data(new ushort[text.size()]);
    std::copy(text.cbegin(), text.cend(), data.data());
    const int length = text.size();
    GrinmarkCandidates<Tier, false> candidates(tables, data.data(), length);
    candidates.next(from);
    for (int at = 0; at <= length; ++at) {
        QCOMPARE(candidates.findMarkup(at), GrinmarkScalarTier::findMarkup(data.data(), at, length));
        for (const ushort unit : {ushort('<'), ushort('"'), ushort('\''), ushort('x')})
            QCOMPARE(candidates.find(at, unit), GrinmarkScalarTier::find(data.data(), at, length, unit));
    }
}
#endif

void tst_GrinmarkScan::searchesTheWindow()
{
#ifdef GRINMARK_SCAN_X86
    const GrinmarkScanTier best = grinmarkScanTier();
    if (best < GrinmarkScanTier::Avx2)
        QSKIP("no kernel here passes over tags");
    static const ushort units[] = {'<', '>', '"', '\'', 'a', 'x', ' ', ':', 0xE9};
    GrinmarkScanTables tables;
    tables.addPair(':', ')');
    tables.addFirst('<');
    tables.finish();
    tables.m_passTags = true;
    QRandomGenerator random(20270104);
    // shorter than a block, within one window, and longer than one
    for (const int size : {0, 1, 40, 64, 65, 130, 511, 512, 513, 1400}) {
        for (int round = 0; round < 6; ++round) {
            QVector<ushort> text(size);
            for (ushort &unit : text)
                unit = units[random.bounded(int(sizeof units / sizeof *units))];
            const int from = size ? int(random.bounded(size)) : 0;
            compareWindowSearches<GrinmarkAvx2Tier>(tables, text, from);
            if (best >= GrinmarkScanTier::Avx512)
                compareWindowSearches<GrinmarkAvx512Tier>(tables, text, from);
            if (QTest::currentTestFailed())
                return;
        }
    }
#else
    QSKIP("no kernel here passes over tags");
#endif
}

void tst_GrinmarkScan::tierFromEnvironment()
{
    const QByteArray outside = qgetenv("GRINMARK_SCAN_KERNEL");
    qunsetenv("GRINMARK_SCAN_KERNEL");
    const int best = int(grinmarkScanTier());
    qputenv("GRINMARK_SCAN_KERNEL", "scalar");
    QCOMPARE(int(grinmarkScanTier()), int(GrinmarkScanTier::Scalar));
    qputenv("GRINMARK_SCAN_KERNEL", "sse2");
    QCOMPARE(int(grinmarkScanTier()), qMin(best, int(GrinmarkScanTier::Sse2)));
    qputenv("GRINMARK_SCAN_KERNEL", "ssse3");
    QCOMPARE(int(grinmarkScanTier()), qMin(best, int(GrinmarkScanTier::Ssse3)));
    qputenv("GRINMARK_SCAN_KERNEL", "avx2");
    QCOMPARE(int(grinmarkScanTier()), qMin(best, int(GrinmarkScanTier::Avx2)));
    qputenv("GRINMARK_SCAN_KERNEL", "anything else");
    QCOMPARE(int(grinmarkScanTier()), best);
    if (outside.isNull())
        qunsetenv("GRINMARK_SCAN_KERNEL");
    else
        qputenv("GRINMARK_SCAN_KERNEL", outside);
}

// The units, then zeros: every length below 64, from a buffer of exactly that size (a
// read past it shows under ASan) and from the end of a page that no page follows.
static void comparePads(const ushort *data, int length)
{
    ushort expected[64];
    GrinmarkScalarTier::pad(data, length, expected);
    for (int i = 0; i < 64; ++i)
        QCOMPARE(expected[i], ushort(i < length ? 0x8000 + i : 0));
#ifdef GRINMARK_SCAN_X86
    const auto padsTheSame = [&](void (*pad)(const ushort *, int, ushort *)) {
        ushort padded[64];
        std::fill(std::begin(padded), std::end(padded), ushort(0xFFFF));
        pad(data, length, padded);
        return std::equal(std::begin(padded), std::end(padded), std::begin(expected));
    };
    if (grinmarkScanTier() >= GrinmarkScanTier::Avx2)
        QVERIFY(padsTheSame(GrinmarkAvx2Tier::pad));
    if (grinmarkScanTier() >= GrinmarkScanTier::Avx512) {
        // the AVX-512 kernels read the text where it stands, as if so padded
        static const GrinmarkScanTables tables = [] {
            GrinmarkScanTables t;
            t.addPair(0x8000, 0x8001);
            t.addFirst('<');
            t.finish();
            return t;
        }();
        const quint64 valid = length ? ~quint64(0) >> (64 - length) : 0;
        GrinmarkMarkup inPlace;
        GrinmarkMarkup padded;
        QCOMPARE(GrinmarkAvx512Tier::flags(tables, data, 0, &inPlace, valid),
                 GrinmarkAvx512Tier::flags(tables, expected, 0, &padded));
        QCOMPARE(inPlace.m_markup, padded.m_markup);
        QCOMPARE(inPlace.m_tags, padded.m_tags);
        QCOMPARE(GrinmarkAvx512Tier::flags(tables, data, 0, valid), GrinmarkAvx512Tier::flags(tables, expected, 0));
        QCOMPARE(GrinmarkAvx512Tier::spaced(tables, data, ' ', valid), GrinmarkAvx512Tier::spaced(tables, expected, ' '));
    }
#endif
}

// A page that no page follows: a read past its end faults.
class LastPage
{
public:
    LastPage()
        : m_size(sysconf(_SC_PAGESIZE))
        , m_pages(static_cast<char *>(
              mmap(nullptr, size_t(2 * m_size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        m_valid = m_pages != MAP_FAILED && mprotect(m_pages + m_size, size_t(m_size), PROT_NONE) == 0;
    }
    ~LastPage()
    {
        if (m_pages != MAP_FAILED)
            munmap(m_pages, size_t(2 * m_size));
    }
    bool isValid() const { return m_valid; }
    // the count units that end with the page
    ushort *last(int count) const { return reinterpret_cast<ushort *>(m_pages + m_size) - count; }

private:
    const long m_size;
    char *const m_pages;
    bool m_valid = false;
};

void tst_GrinmarkScan::padsShortTexts()
{
    const LastPage page;
    QVERIFY(page.isValid());
    for (int length = 0; length < 64; ++length) {
        QScopedArrayPointer<ushort> exact(new ushort[length]);
        ushort *const atPageEnd = page.last(length);
        for (int i = 0; i < length; ++i)
            exact[i] = atPageEnd[i] = ushort(0x8000 + i);
        comparePads(exact.data(), length);
        if (QTest::currentTestFailed())
            return;
        comparePads(atPageEnd, length);
        if (QTest::currentTestFailed())
            return;
    }
}

// Every count up to a few blocks, from the end of a page that no page follows and to
// just before a guard: a lane that is off and still read faults, one still written
// overwrites the guard.
void tst_GrinmarkScan::copiesExactly()
{
#ifdef GRINMARK_SCAN_X86
    if (grinmarkScanTier() < GrinmarkScanTier::Avx512)
        QSKIP("no AVX-512 here");
    const LastPage page;
    QVERIFY(page.isValid());
    const ushort guard = 0xFFFF;
    for (int count = 0; count <= 130; ++count) {
        ushort *const from = page.last(count);
        for (int i = 0; i < count; ++i)
            from[i] = ushort(0x8000 + i);
        QVector<ushort> to(count + 64, guard);
        GrinmarkAvx512Tier::copy(to.data() + 32, from, count);
        for (int i = 0; i < to.size(); ++i)
            QCOMPARE(to.at(i), i >= 32 && i < 32 + count ? ushort(0x8000 + i - 32) : guard);
    }
#else
    QSKIP("no AVX-512 kernels in this build");
#endif
}

// Up to 8 needles of up to 8 units, and windows of 8 units that begin with one of them
// now and then, whole or changed in one unit: mayBegin says what the obvious compare says.
void tst_GrinmarkScan::comparesPrefixes()
{
#ifdef GRINMARK_SCAN_X86
    if (grinmarkScanTier() < GrinmarkScanTier::Avx2)
        QSKIP("no AVX2 here");
    static const ushort units[] = {'&', 'l', 't', ';', '3', 0, 0xFFFF, 0xD83D};
    QRandomGenerator random(20261231);
    for (int round = 0; round < 4000; ++round) {
        QVector<QVector<ushort>> needles(1 + random.bounded(8));
        for (QVector<ushort> &needle : needles) {
            needle.resize(1 + random.bounded(8));
            for (ushort &unit : needle)
                unit = units[random.bounded(8)];
        }
        GrinmarkPrefixes prefixes;
        for (int lane = 0; lane < 8; ++lane) {
            const QVector<ushort> &needle = needles.at(lane < needles.size() ? lane : 0);
            prefixes.setLane(lane, needle.constData(), needle.size());
        }
        for (int window = 0; window < 8; ++window) {
            ushort at[8];
            for (ushort &unit : at)
                unit = units[random.bounded(8)];
            if (random.bounded(2)) {
                const QVector<ushort> &needle = needles.at(random.bounded(needles.size()));
                std::copy(needle.cbegin(), needle.cend(), at);
                if (random.bounded(2))
                    at[random.bounded(needle.size())] = units[random.bounded(8)];
            }
            const bool expected = std::any_of(needles.cbegin(), needles.cend(), [&at](const QVector<ushort> &needle) {
                return std::equal(needle.cbegin(), needle.cend(), at);
            });
            QCOMPARE(GrinmarkAvx2Tier::mayBegin(at, prefixes.m_units, prefixes.m_lanes), expected);
            if (grinmarkScanTier() >= GrinmarkScanTier::Avx512)
                QCOMPARE(GrinmarkAvx512Tier::mayBegin(at, prefixes.m_units, prefixes.m_lanes), expected);
        }
    }
#else
    QSKIP("no vector kernels in this build");
#endif
}

QTEST_GUILESS_MAIN(tst_GrinmarkScan)
#include "tst_grinmarkscan.moc"
