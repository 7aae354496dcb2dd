#include <grinmarkscan_p.h>

#include <QRandomGenerator>
#include <QVector>
#include <QtTest>

// Units that the tables and texts are drawn from: ASCII that themes and HTML use,
// the bytes that saturation folds onto (0x7F, 0x80), and units above them.
static const ushort s_alphabet[] = {' ', 'a', 'o', 'x', 'D', ':', ')', '(', '-', '_', ';', '<', '>', '&', '#', '3',
                                    0x00, 0x0F, 0x7E, 0x7F, 0x80, 0xE9, 0xFF, 0x100, 0x2665, 0x7FFF, 0x8000,
                                    0xD83D, 0xDE00, 0xFFFF};

static ushort randomUnit(QRandomGenerator &random)
{
    if (random.bounded(8) == 0)
        return ushort(random.bounded(0x10000));
    return s_alphabet[random.bounded(int(sizeof s_alphabet / sizeof *s_alphabet))];
}

class tst_GrinmarkScan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kernelsAgree_data();
    void kernelsAgree();
    void tierFromEnvironment();
};

void tst_GrinmarkScan::kernelsAgree_data()
{
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("firsts");
    QTest::addColumn<bool>("asciiFirsts"); // many ASCII first units: past the SSE2 byte list and the bucket search
    QTest::newRow("empty tables") << 0 << 0 << false;
    QTest::newRow("pairs only") << 12 << 0 << false;
    QTest::newRow("pairs and firsts") << 30 << 4 << false;
    QTest::newRow("many first units") << 20 << 90 << true;
}

// Every kernel finds the same next position as the scalar one, from every start.
void tst_GrinmarkScan::kernelsAgree()
{
    QFETCH(int, pairs);
    QFETCH(int, firsts);
    QFETCH(bool, asciiFirsts);

    QVector<GrinmarkScanKernel> kernels;
    const GrinmarkScanTier best = grinmarkScanTier();
    for (const GrinmarkScanTier tier : {GrinmarkScanTier::Sse2, GrinmarkScanTier::Ssse3}) {
        if (tier <= best && grinmarkScanKernel(tier) != grinmarkNextScalar)
            kernels << grinmarkScanKernel(tier);
    }
    if (kernels.isEmpty())
        QSKIP("no vector kernel on this processor or build");

    QRandomGenerator random(20270101 + pairs + firsts);
    for (int round = 0; round < 60; ++round) {
        GrinmarkScanTables tables;
        for (int i = 0; i < pairs; ++i)
            tables.addPair(randomUnit(random), randomUnit(random));
        for (int i = 0; i < firsts; ++i)
            tables.addFirst(asciiFirsts ? ushort(random.bounded(0x80)) : randomUnit(random));
        tables.finish();

        QVector<ushort> text(random.bounded(300));
        for (ushort &unit : text)
            unit = randomUnit(random);
        const int length = text.size();
        for (int from = 0; from <= length; ++from) {
            const int expected = grinmarkNextScalar(tables, text.constData(), from, length);
            // the scalar kernel itself against the table, position by position
            int obvious = from;
            while (obvious < length && !tables.test(text[obvious], obvious + 1 < length ? text[obvious + 1] : 0))
                ++obvious;
            QCOMPARE(expected, obvious);
            for (const GrinmarkScanKernel kernel : qAsConst(kernels))
                QCOMPARE(kernel(tables, text.constData(), from, length), expected);
        }
    }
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
    qputenv("GRINMARK_SCAN_KERNEL", "anything else");
    QCOMPARE(int(grinmarkScanTier()), best);
    if (outside.isNull())
        qunsetenv("GRINMARK_SCAN_KERNEL");
    else
        qputenv("GRINMARK_SCAN_KERNEL", outside);
}

QTEST_GUILESS_MAIN(tst_GrinmarkScan)
#include "tst_grinmarkscan.moc"
