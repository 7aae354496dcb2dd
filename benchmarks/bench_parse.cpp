// Parser throughput on a generated chat corpus of HTML messages, in one run:
//   regex    one QRegularExpression alternation of the escaped texts, longest first, JIT
//            (strict mode adds whitespace and markup look-arounds): the usual hand-written way
//   floor    one pass testing each code unit against a bitmap of the first units, and one
//            copy of the text: what no parser can beat by much
//   library  GrinmarkTheme::parseEmoticons, checked byte for byte against the reference parser
// for a common theme and a 2000-text one, the whole text at once and one call per message,
// relaxed (with SkipHTML) and strict. Then theme loading: 2000 pictures on disk, and 110 000
// emoticons in memory.
//
//   bench_parse [--megabytes N] [--reps N] [--rounds N] [--only CONFIG] [--no-check] [--no-load]
//               [--warm-up SECONDS]   the processor kept busy first (2 s)
//   bench_parse --callgrind CONFIG [--repeat N]   N passes (1) of the library alone, for
//       valgrind --tool=callgrind --instr-atstart=no bench_parse --callgrind common-whole-relaxed
// CONFIG is theme-text-mode, e.g. large-message-strict; --only also takes "cold" for the common
// theme's messages parsed cold, or "load" for the loading alone.
#include "referenceparser.h"
#include "testprovider.h"

#include <grinmark.h>
#include <grinmarkscan_p.h>
#include <grinmarktheme.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <numeric>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

struct Options
{
    int megabytes = 2;
    int reps = 5;
    int rounds = 5;
    QString only;
    QString callgrind;
    int repeat = 1;
    bool check = true;
    bool load = true;
    double warmUp = 2;
};

// One row of the table. All eight combinations are run, and name() ties the printed row to the
// command line.
struct Config
{
    bool large;
    bool perMessage;
    bool strict;
    // Doubles as the key that --only and --callgrind are compared with: true, true, false gives
    // large-message-relaxed.
    QString name() const
    {
        return QLatin1String(large ? "large" : "common") + QLatin1String(perMessage ? "-message" : "-whole")
            + QLatin1String(strict ? "-strict" : "-relaxed");
    }
    // SkipHTML is set in both modes, so strict and relaxed rows differ only in the strictness
    // flag.
    Mode mode() const
    {
        return (strict ? GrinmarkTheme::StrictParse : GrinmarkTheme::RelaxedParse) | GrinmarkTheme::SkipHTML;
    }
};

// The hand-written parser: one alternation, a hash from text to element.
class RegexParser
{
public:
    // Collects the escaped texts with their elements, then compiles them into one pattern. When
    // the index holds a text twice, the first one met is kept.
    RegexParser(const GrinmarkProvider &provider, bool strict)
    {
        const auto index = provider.emoticonsIndex();
        for (const auto &bucket : index) {
            for (const GrinmarkProvider::Emoticon &e : bucket) {
                if (!m_elements.contains(e.matchTextEscaped))
                    m_elements.insert(e.matchTextEscaped, e.picHTMLCode);
            }
        }
        QStringList texts = m_elements.keys();
        // An alternation takes the first branch that matches, so without this order U+1F466 could
        // win over U+1F466 U+1F3FB and leave the skin tone behind. Texts of equal length cannot
        // both match at one place, so the varying order of the hash keys does not affect the
        // result.
        std::stable_sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        // Texts such as :-) or ^_^ are full of pattern characters.
        for (QString &text : texts)
            text = QRegularExpression::escape(text);
        QString pattern = QLatin1String("(?:") + texts.join(QLatin1Char('|')) + QLatin1Char(')');
        // The double negative lets a match begin at the start of the text as well as after
        // whitespace or the > of a tag. So "ok :)" matches and "ok:)" does not.
        if (strict)
            pattern = QLatin1String("(?<![^\\s>])") + pattern + QLatin1String("(?=[\\s<&\\x{0}]|$)");
        m_regex.setPattern(pattern);
        // Compiles now, so that the first timed parse does not pay for it.
        m_regex.optimize();
    }

    // Copies the text between matches and puts the element in place of each match. It knows
    // nothing of tags, so emoticon texts inside attributes can be replaced too; its output is
    // timed but not compared with the reference.
    QString parse(const QString &text) const
    {
        QString out;
        int cursor = 0;
        QRegularExpressionMatchIterator it = m_regex.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            out += QStringView(text).mid(cursor, match.capturedStart() - cursor);
            out += m_elements.value(match.captured());
            cursor = match.capturedEnd();
        }
        // The texts are not empty, so a cursor still at 0 means no match, and the shared string
        // goes back without a copy.
        if (!cursor)
            return text;
        out += QStringView(text).mid(cursor);
        return out;
    }

private:
    QRegularExpression m_regex;
    QHash<QString, QString> m_elements;
};

// The floor: a bitmap test of every code unit and one copy of the text.
class Floor
{
public:
    explicit Floor(const GrinmarkProvider &provider)
    {
        const auto index = provider.emoticonsIndex();
        for (const auto &bucket : index) {
            for (const GrinmarkProvider::Emoticon &e : bucket) {
                const ushort first = e.matchTextEscaped.at(0).unicode();
                // 65,536 bits in 1024 words: the upper ten bits of the unit choose the word and
                // the lower six the bit. For ^, which is 94, that is word 1, bit 30.
                m_bits[first >> 6] |= quint64(1) << (first & 63);
            }
        }
    }

    // Out of line and its loop on a line of its own: inlined, the loop's place moved with
    // every change to the code around it, and its speed per message by up to 13% with it.
    __attribute__((noinline, aligned(64), optimize("align-loops=64"))) int pass(const QString &text, QString *copy) const
    {
        const ushort *data = reinterpret_cast<const ushort *>(text.constData());
        int hits = 0;
        for (int i = 0; i < text.size(); ++i)
            hits += int((m_bits[data[i] >> 6] >> (data[i] & 63)) & 1);
        *copy = QString(text.constData(), text.size());
        return hits;
    }

private:
    quint64 m_bits[1024] = {};
};

// The same messages in two forms, so whole-text and per-message rows measure the same content; in
// whole, each message ends with a newline.
struct Corpus
{
    QString whole;
    QStringList messages;
    int emoticons = 0;
    // Counts every piece, emoticons included, and is the base of the printed percentage.
    int words = 0;
};

}

// Sixty plain texts, not yet escaped; some, such as <3, look different in the corpus, where they
// are written with entities. Their order fixes the picture numbers and, together with the seed,
// the corpus.
static QStringList commonTexts()
{
    return {QStringLiteral(":-)"), QStringLiteral(":)"), QStringLiteral("=)"), QStringLiteral(":]"),
            QStringLiteral(":-("), QStringLiteral(":("), QStringLiteral("=("), QStringLiteral(":["),
            QStringLiteral(";-)"), QStringLiteral(";)"), QStringLiteral(":-D"), QStringLiteral(":D"),
            QStringLiteral("=D"), QStringLiteral("XD"), QStringLiteral("xD"), QStringLiteral(":-P"),
            QStringLiteral(":P"), QStringLiteral(":-p"), QStringLiteral(":p"), QStringLiteral(";P"),
            QStringLiteral(":-O"), QStringLiteral(":O"), QStringLiteral(":o"), QStringLiteral(":'("),
            QStringLiteral(":'-("), QStringLiteral(":-/"), QStringLiteral(":/"), QStringLiteral(":-|"),
            QStringLiteral(":|"), QStringLiteral(":-*"), QStringLiteral(":*"), QStringLiteral(":-$"),
            QStringLiteral(":$"), QStringLiteral(":S"), QStringLiteral(":s"), QStringLiteral(":@"),
            QStringLiteral(">:("), QStringLiteral(">:)"), QStringLiteral("<3"), QStringLiteral("</3"),
            QStringLiteral("O:-)"), QStringLiteral("O:)"), QStringLiteral("B-)"), QStringLiteral("8-)"),
            QStringLiteral("(y)"), QStringLiteral("(n)"), QStringLiteral("^_^"), QStringLiteral("^^"),
            QStringLiteral("-_-"), QStringLiteral("o_O"), QStringLiteral("O_o"), QStringLiteral(":3"),
            QStringLiteral("*_*"), QStringLiteral(":-X"), QStringLiteral(":X"), QStringLiteral("T_T"),
            QStringLiteral(">_<"), QStringLiteral("\\o/"), QStringLiteral(":-&"), QStringLiteral("\"-_-\"")};
}

// The common texts, emoji (single, skin-toned, ZWJ sequences), :name: and (name) codes: 2000 in all.
static QStringList largeTexts()
{
    QStringList texts = commonTexts();
    const auto add = [&texts](const QVector<uint> &codePoints) {
        texts << QString::fromUcs4(codePoints.constData(), codePoints.size());
    };
    for (uint cp = 0x1F600; cp < 0x1F650; ++cp)
        add({cp});
    // With 60 common texts and 80 faces already in the list, the limit of 900 admits 760 symbols,
    // up to U+1F5F7, just before the range ends.
    for (uint cp = 0x1F300; cp < 0x1F5FF && texts.size() < 900; ++cp)
        add({cp});
    for (uint cp = 0x2600; cp < 0x2700; cp += 3)
        add({cp});
    // Each base also stands alone in the list above, so the longer sequences test that the longest
    // text wins.
    for (uint cp = 0x1F466; cp <= 0x1F469; ++cp) {
        for (uint tone = 0x1F3FB; tone <= 0x1F3FF; ++tone)
            add({cp, tone});
        add({cp, 0x200D, 0x1F467});
        add({cp, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
    }
    add({0x2764, 0xFE0F});
    add({0x1F3F3, 0xFE0F, 0x200D, 0x1F308});
    static const char *const syllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "vu", "ze", "bo", "de",
                                            "fi", "gu", "ha", "jo"};
    // A fixed seed, so each run gets the same theme.
    QRandomGenerator random(7);
    int code = 0;
    texts.removeDuplicates();
    // At this point there are 1016 texts, so 984 codes are made up. A repeat is dropped and the
    // loop goes on, so the list ends at exactly 2000.
    while (texts.size() < 2000) {
        QString name;
        const int parts = 2 + random.bounded(3);
        for (int i = 0; i < parts; ++i)
            name += QLatin1String(syllables[random.bounded(16)]);
        // The test sees the old value of code and the digit comes from the new one: the first name
        // ends in 0, the second in 2.
        name += QString::number(code++ % 7 ? code % 10 : 0);
        const QString text = code % 3 ? QLatin1Char(':') + name + QLatin1Char(':') : QLatin1Char('(') + name + QLatin1Char(')');
        if (!texts.contains(text))
            texts << text;
    }
    return texts;
}

// Chat-like HTML messages: words, entities, tags, links, about 3% emoticons. Deterministic.
static Corpus corpus(const QStringList &emoticons, int megabytes)
{
    // Some words look like emoticons in part: 20:30 contains :3, which the relaxed regex replaces
    // and the strict one leaves.
    static const char *const words[] = {
        "hello", "the", "meeting", "is", "at", "noon", "see", "you", "there", "ok", "thanks", "a", "lot", "what",
        "about", "tomorrow", "lunch?", "sure", "I", "think", "so", "it's", "fine", "20:30", "yes", "no", "maybe",
        "great", "idea,", "let", "me", "know", "when", "we", "can", "do", "that.", "haha", "lol", "anyway", "on",
        "my", "way", "home", "now", "sounds", "good", "to", "talk", "later", "x", "(for", "real)", "-", "b/c"};
    static const char *const entities[] = {"&amp;", "&quot;quoted&quot;", "x&lt;y", "&gt;", "&nbsp;", "&#39;s", "&lt;b&gt;"};
    // The last one carries a > inside a quoted attribute, followed by :), so ending the tag at the
    // first > would expose the text.
    static const char *const tags[] = {"<b>bold</b>", "<i>this</i>", "<u>one</u>", "<br>", "<span class=\"q\">said</span>",
                                       "<img src=\"x.png\" alt=\"a > b :)\">"};
    static const char *const links[] = {"<a href=\"https://example.org/p?q=1&amp;r=2\">example.org :)</a>",
                                        "<a href=\"http://x.example/:D\" title=\"see :P\">the link</a>"};
    QRandomGenerator random(42);
    Corpus c;
    const int target = megabytes * 1024 * 1024 / 2; // code units
    c.whole.reserve(target + 1024);
    while (c.whole.size() < target) {
        QString message;
        const int count = 3 + random.bounded(23);
        for (int i = 0; i < count; ++i) {
            // One draw in a thousand parts: 3% emoticons, 3% entities, 3% tags, 1% links and 90%
            // words.
            const int kind = random.bounded(1000);
            if (kind < 30) {
                // Parsers match the escaped form, so the corpus must hold that form too.
                message += emoticons.at(random.bounded(emoticons.size())).toHtmlEscaped();
                ++c.emoticons;
            } else if (kind < 60) {
                message += QLatin1String(entities[random.bounded(int(sizeof entities / sizeof *entities))]);
            } else if (kind < 90) {
                message += QLatin1String(tags[random.bounded(int(sizeof tags / sizeof *tags))]);
            } else if (kind < 100) {
                message += QLatin1String(links[random.bounded(int(sizeof links / sizeof *links))]);
            } else {
                message += QLatin1String(words[random.bounded(int(sizeof words / sizeof *words))]);
            }
            ++c.words;
            if (i + 1 < count)
                message += QLatin1Char(' ');
        }
        c.messages << message;
        c.whole += message + QLatin1Char('\n');
    }
    return c;
}

// Joins the reference tokens back into a string, images as their HTML and the rest as their own
// text, to get something comparable with parseEmoticons.
static QString referenceParse(const GrinmarkProvider &provider, const QString &text, Mode mode)
{
    QString out;
    for (const GrinmarkTheme::Token &t : referenceTokenize(provider, text, mode))
        out += t.type == GrinmarkTheme::Image ? t.picHTMLCode : t.text;
    return out;
}

static double seconds(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

// Keeps the processor busy for a while before the first measurement. A virtual machine's
// processor here ran at about two thirds of its speed for the first second or two of
// load, which the first configurations measured and the later ones did not.
static void warmUp(double forSeconds)
{
    std::vector<ushort> text(1 << 19);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = ushort(' ' + i * 7919 % 90);
    volatile quint64 sink = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < forSeconds * 1e9) {
        quint64 sum = 0;
        for (const ushort unit : text)
            sum += unit * 3 >> 2;
        sink = sink + sum;
    }
}

// Takes its list by value because it sorts it. With an even count the upper of the two middle
// values is returned, so 4 rounds give the third smallest; no rounds give 0.
static double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

static QString kernelName()
{
    switch (grinmarkScanTier()) {
    case GrinmarkScanTier::Avx512:
        return QStringLiteral("avx512");
    case GrinmarkScanTier::Avx2:
        return QStringLiteral("avx2");
    case GrinmarkScanTier::Ssse3:
        return QStringLiteral("ssse3");
    case GrinmarkScanTier::Sse2:
        return QStringLiteral("sse2");
    default:
        return QStringLiteral("scalar");
    }
}

// The provider and the plain texts it was filled with; the position in texts is the number in the
// picture's path.
struct Theme
{
    TestProvider provider;
    QStringList texts;
};

static void fill(Theme &theme, bool large)
{
    theme.texts = large ? largeTexts() : commonTexts();
    theme.provider.setPreferredEmoticonSize(QSize(24, 24)); // no picture is read: this is the parser alone
    for (int i = 0; i < theme.texts.size(); ++i)
        theme.provider.add(QStringLiteral("/usr/share/emoticons/Bench/%1.png").arg(i), {theme.texts.at(i)});
}

// Compares in the same portions that the row will time, and in message mode stops at the first
// difference. The cast is needed because GrinmarkTheme takes a pointer to a non-const provider.
static bool sameAsReference(const Theme &theme, const Corpus &corpus, const Config &config)
{
    const GrinmarkTheme handle(const_cast<TestProvider *>(&theme.provider));
    if (!config.perMessage)
        return handle.parseEmoticons(corpus.whole, config.mode()) == referenceParse(theme.provider, corpus.whole, config.mode());
    for (const QString &message : corpus.messages) {
        if (handle.parseEmoticons(message, config.mode()) != referenceParse(theme.provider, message, config.mode()))
            return false;
    }
    return true;
}

// Finds the Config with the wanted name and runs only the library on it. Theme and corpus are
// built after the name matches, so other configurations cost nothing.
static int runCallgrind(const Options &options)
{
    for (const bool large : {false, true}) {
        for (const bool perMessage : {false, true}) {
            for (const bool strict : {false, true}) {
                const Config config{large, perMessage, strict};
                if (config.name() != options.callgrind)
                    continue;
                Theme theme;
                fill(theme, large);
                const Corpus c = corpus(theme.texts, options.megabytes);
                const GrinmarkTheme handle(&theme.provider);
                handle.parseEmoticons(c.messages.first(), config.mode()); // builds the parser's tables
                qint64 length = 0;
                // Everything before this, generation and table building included, stays out of the
                // profile when Callgrind starts with instrumentation off. Without its header the
                // macros are empty and the passes simply run.
                CALLGRIND_START_INSTRUMENTATION;
                for (int i = 0; i < options.repeat; ++i) {
                    if (perMessage) {
                        for (const QString &message : c.messages)
                            length += handle.parseEmoticons(message, config.mode()).size();
                    } else {
                        length += handle.parseEmoticons(c.whole, config.mode()).size();
                    }
                }
                CALLGRIND_STOP_INSTRUMENTATION;
                // The input is that of one pass, while the output adds up all repeats.
                std::printf("%s: %lld input bytes, %lld output units\n", qPrintable(config.name()),
                            qint64(c.whole.size()) * 2, length);
                return 0;
            }
        }
    }
    std::fprintf(stderr, "no configuration named %s\n", qPrintable(options.callgrind));
    return 2;
}

// Bytes this process has obtained through read calls, whether they came from disk or from the page
// cache, so the loading figures do not depend on a cold cache. Returns -1 when the counter is
// unavailable; callers work with differences.
static qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// mallinfo2 reports sizes as size_t, where the int fields of mallinfo would wrap beyond 2 GiB.
static qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

// A 2000-text theme with 2000 pictures on disk, loaded through the manager and its provider.
static void measureLoad(const QString &dataHome)
{
    const QStringList texts = largeTexts();
    // The manager finds the theme by its directory name here, because main has pointed
    // XDG_DATA_HOME at dataHome.
    const QString dir = dataHome + QStringLiteral("/emoticons/Bench2000");
    QDir().mkpath(dir);
    // large noisy pictures, so that reading more than their headers would show
    QImage image(160, 160, QImage::Format_ARGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate());
    }
    const QString first = dir + QStringLiteral("/e0.png");
    image.save(first, "PNG");
    const qint64 pictureSize = QFileInfo(first).size();
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<messaging-emoticon-map>\n");
    for (int i = 0; i < texts.size(); ++i) {
        const QString name = QStringLiteral("e%1.png").arg(i);
        // hard links: 2000 pictures to read, one to store
        if (i)
            ::link(QFile::encodeName(first).constData(), QFile::encodeName(dir + QLatin1Char('/') + name).constData());
        xml += QStringLiteral("<emoticon file=\"%1\"><string>%2</string></emoticon>\n").arg(name, texts.at(i).toHtmlEscaped());
    }
    xml += QStringLiteral("</messaging-emoticon-map>\n");
    QFile file(dir + QStringLiteral("/emoticons.xml"));
    file.open(QIODevice::WriteOnly);
    file.write(xml.toUtf8());
    file.close();

    Grinmark manager;
    const qint64 heapBefore = heapInUse();
    const qint64 readBefore = bytesRead();
    QElapsedTimer timer;
    timer.start();
    const GrinmarkTheme theme = manager.theme(QStringLiteral("Bench2000"));
    const double loadMs = timer.nsecsElapsed() / 1e6;
    const qint64 read = bytesRead() - readBefore;
    const qint64 heapLoaded = heapInUse() - heapBefore;
    timer.restart();
    // Any text would do: the first parse builds the tables, and two characters add next to nothing
    // to the time.
    theme.parseEmoticons(QStringLiteral(":)"), GrinmarkTheme::RelaxedParse);
    const double buildMs = timer.nsecsElapsed() / 1e6;
    const qint64 heapParsing = heapInUse() - heapBefore;
    // The read total less the XML file, divided by the number of pictures, shows how much of each
    // was touched; a value near the picture's size would mean that whole files are read.
    std::printf("2000-text theme, %d pictures of %lld bytes on disk: loaded (%d emoticons) in %.1f ms, reading %.1f KB "
                "(%.0f bytes a picture besides the XML); heap %.0f KB loaded, %.0f KB after the first parse built the "
                "parser's tables (%.1f ms)\n",
                int(texts.size()), pictureSize, int(theme.emoticonsMap().size()), loadMs, read / 1024.0,
                double(read - xml.toUtf8().size()) / texts.size(), heapLoaded / 1024.0, heapParsing / 1024.0, buildMs);
}

// Times table building at a size where anything quadratic would show. The provider is filled with
// paths and texts in memory, so no theme has to be written to disk first.
static void measureHugeTheme()
{
    TestProvider provider;
    provider.setPreferredEmoticonSize(QSize(24, 24));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 110000; ++i)
        provider.add(QStringLiteral("/usr/share/emoticons/Huge/%1.png").arg(i), {QStringLiteral(":e%1:").arg(i)});
    const double addMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    GrinmarkTheme(&provider).parseEmoticons(QStringLiteral(":e5:"), GrinmarkTheme::RelaxedParse);
    std::printf("110000 emoticons: added in %.0f ms, the parser's tables built in %.0f ms\n", addMs,
                timer.nsecsElapsed() / 1e6);
}

// One call per message on messages that are not in the caches, as when a chat program shows
// its history again: each message's copy among other allocations, parsed in random order,
// the caches pushed out before each pass. The library against the floor, ns a message.
static void measureColdMessages(const Theme &theme, const Corpus &c, const Options &options)
{
    QRandomGenerator random(11);
    std::vector<QString> messages;
    std::vector<void *> between;
    messages.reserve(c.messages.size());
    for (const QString &message : c.messages) {
        messages.emplace_back(message.constData(), message.size());
        between.push_back(std::malloc(256 + random.bounded(4096)));
    }
    std::vector<int> order(messages.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<char> evict(64 << 20);
    // a template, not a std::function: no indirect call in the timed loop
    const auto cold = [&](const auto &parse) {
        for (char &byte : evict)
            byte = char(byte + 1);
        volatile qint64 sink = 0;
        QElapsedTimer timer;
        timer.start();
        for (const int i : order)
            sink = sink + parse(messages[size_t(i)]);
        return timer.nsecsElapsed() / double(order.size());
    };
    const GrinmarkTheme handle(const_cast<TestProvider *>(&theme.provider));
    const Floor floor(theme.provider);
    const Mode mode = Config{false, true, false}.mode();
    QVector<double> library, floorNs, toFloor;
    for (int round = 0; round < options.rounds; ++round) {
        const double lib = cold([&](const QString &t) { return qint64(handle.parseEmoticons(t, mode).size()); });
        const double fl = cold([&](const QString &t) {
            QString copy;
            return qint64(floor.pass(t, &copy) + copy.size());
        });
        library << lib;
        floorNs << fl;
        toFloor << fl / lib;
    }
    for (void *block : between)
        std::free(block);
    std::printf("common-message-relaxed, cold messages: library %.0f ns a message, floor %.0f ns, lib/floor %.2f\n",
                median(library), median(floorNs), median(toFloor));
    std::fflush(stdout);
}

// The rows of one configuration; returns false when the library and the reference differ.
static bool measure(const Theme &theme, const Corpus &c, const Config &config, const Options &options)
{
    if (options.check && !sameAsReference(theme, c, config)) {
        std::printf("%-22s %-7s output differs from the reference parser\n", qPrintable(config.name()),
                    qPrintable(kernelName()));
        return false;
    }
    const GrinmarkTheme handle(const_cast<TestProvider *>(&theme.provider));
    const RegexParser regex(theme.provider, config.strict);
    const Floor floor(theme.provider);
    const Mode mode = config.mode();
    volatile qint64 sink = 0;

    const auto forEach = [&](auto parse) {
        if (config.perMessage) {
            for (const QString &message : c.messages)
                sink = sink + parse(message);
        } else {
            sink = sink + parse(c.whole);
        }
    };
    const auto runLibrary = [&] { forEach([&](const QString &t) { return handle.parseEmoticons(t, mode).size(); }); };
    const auto runRegex = [&] { forEach([&](const QString &t) { return regex.parse(t).size(); }); };
    const auto runFloor = [&] {
        forEach([&](const QString &t) {
            QString copy;
            return floor.pass(t, &copy) + copy.size();
        });
    };

    // The rows take turns within each rep, so that a busy spell of the machine hits all
    // three alike, and each timed run of a row follows an untimed one of the same row,
    // which leaves the caches as its work needs them: timed right after the regex, which
    // on the large theme pushes the parser's tables out of the caches, every rep of the
    // library was a cold one. A round keeps each row's best rep.
    const auto warmThenTime = [](const std::function<void()> &run) {
        run();
        return seconds(run);
    };
    QVector<double> library, regexRate, floorRate, toRegex, toFloor;
    double best = 1e30;
    const double mb = c.whole.size() * 2 / 1e6;
    for (int round = 0; round < options.rounds; ++round) {
        double lib = 1e30, re = 1e30, fl = 1e30;
        for (int rep = 0; rep < options.reps; ++rep) {
            lib = std::min(lib, warmThenTime(runLibrary));
            // the slow regex of the large theme: one rep of more than 0.2 s is enough
            if (rep == 0 || re < 0.2)
                re = std::min(re, warmThenTime(runRegex));
            fl = std::min(fl, warmThenTime(runFloor));
        }
        best = std::min(best, lib);
        library << mb / lib;
        regexRate << mb / re;
        floorRate << mb / fl;
        toRegex << re / lib;
        toFloor << fl / lib;
    }
    std::printf("%-22s %-7s %9.1f %9.1f %9.1f %9.1f %9.1f %9.2f\n", qPrintable(config.name()), qPrintable(kernelName()),
                median(regexRate), median(floorRate), median(library), mb / best, median(toRegex), median(toFloor));
    std::fflush(stdout);
    return true;
}

int main(int argc, char **argv)
{
    // nothing of the real home is read or written
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("datadirs"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("configdirs"))));
    qputenv("QT_PLUGIN_PATH", GRINMARK_BUILD_PLUGIN_DIR);
    QCoreApplication app(argc, argv);
    // one processor for the whole run (the children too): a move to another costs its caches
    cpu_set_t cpu;
    CPU_ZERO(&cpu);
    CPU_SET(sched_getcpu(), &cpu);
    sched_setaffinity(0, sizeof cpu, &cpu);

    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString value = args.value(i + 1);
        if (arg == QLatin1String("--megabytes"))
            options.megabytes = value.toInt(), ++i;
        else if (arg == QLatin1String("--reps"))
            options.reps = value.toInt(), ++i;
        else if (arg == QLatin1String("--rounds"))
            options.rounds = value.toInt(), ++i;
        else if (arg == QLatin1String("--only"))
            options.only = value, ++i;
        else if (arg == QLatin1String("--callgrind"))
            options.callgrind = value, ++i;
        else if (arg == QLatin1String("--repeat"))
            options.repeat = value.toInt(), ++i;
        else if (arg == QLatin1String("--no-check"))
            options.check = false;
        else if (arg == QLatin1String("--no-load"))
            options.load = false;
        else if (arg == QLatin1String("--warm-up"))
            options.warmUp = value.toDouble(), ++i;
        else {
            std::fprintf(stderr, "usage: bench_parse [--megabytes N] [--reps N] [--rounds N] [--only CONFIG] "
                                 "[--no-check] [--no-load] [--warm-up SECONDS] | --callgrind CONFIG [--repeat N]\n");
            return 2;
        }
    }
    if (!options.callgrind.isEmpty())
        return runCallgrind(options);

    if (options.only == QLatin1String("cold")) {
        Theme theme;
        fill(theme, false);
        measureColdMessages(theme, corpus(theme.texts, options.megabytes), options);
        return 0;
    }
    if (options.only == QLatin1String("load")) {
        measureLoad(home.filePath(QStringLiteral("data")));
        measureHugeTheme();
        return 0;
    }
    warmUp(options.warmUp);
    bool same = true;
    const bool child = !options.only.isEmpty();
    for (const bool large : {false, true}) {
        Theme theme;
        fill(theme, large);
        const Corpus c = corpus(theme.texts, options.megabytes);
        if (!child && !large) {
            std::printf("corpus: %.1f MB of UTF-16 in %d messages, %.1f%% emoticons; MB/s of input and ratios: "
                        "median over %d rounds of the best of %d reps (best: the library's best rep)\n",
                        c.whole.size() * 2 / 1e6, int(c.messages.size()), 100.0 * c.emoticons / c.words,
                        options.rounds, options.reps);
            std::printf("%-22s %-7s %9s %9s %9s %9s %9s %9s\n", "configuration", "kernel", "regex", "floor", "library",
                        "best", "lib/regex", "lib/floor");
        }
        for (const bool perMessage : {false, true}) {
            for (const bool strict : {false, true}) {
                const Config config{large, perMessage, strict};
                if (!child || config.name() == options.only)
                    same = measure(theme, c, config, options) && same;
            }
        }
        if (!child && !large)
            measureColdMessages(theme, c, options);
    }
    if (child)
        return same ? 0 : 1;

    // the lower kernels on the whole text, each in a process of its own
    for (const char *kernel : {"avx2", "ssse3", "sse2", "scalar"}) {
        if (std::strcmp(kernel, "avx2") == 0 && grinmarkScanTier() != GrinmarkScanTier::Avx512)
            continue;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GRINMARK_SCAN_KERNEL"), QLatin1String(kernel));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList childArgs = {QStringLiteral("--only"), QStringLiteral("common-whole-relaxed"),
                                 QStringLiteral("--megabytes"), QString::number(options.megabytes),
                                 QStringLiteral("--reps"), QString::number(options.reps),
                                 QStringLiteral("--rounds"), QString::number(options.rounds),
                                 QStringLiteral("--warm-up"), QString::number(options.warmUp)};
        if (!options.check)
            childArgs << QStringLiteral("--no-check");
        process.start(QCoreApplication::applicationFilePath(), childArgs);
        process.waitForFinished(-1);
        same = same && process.exitCode() == 0;
    }

    if (options.load) {
        measureLoad(home.filePath(QStringLiteral("data")));
        measureHugeTheme();
    }
    if (!same)
        std::printf("FAILED: the library's output differs from the reference parser's\n");
    return same ? 0 : 1;
}
