// Parser throughput on a generated chat corpus of HTML-escaped messages, against
// the obvious scan that copies and sorts the candidates at every position.
//   bench_parse [megabytes]
#include "referenceparser.h"
#include "testprovider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

static QStringList classicTexts()
{
    return {QStringLiteral(":-)"), QStringLiteral(":)"), QStringLiteral(":("), QStringLiteral(":-("),
            QStringLiteral(";)"), QStringLiteral(";-)"), QStringLiteral(":D"), QStringLiteral(":-D"),
            QStringLiteral(":P"), QStringLiteral(":p"), QStringLiteral(":-P"), QStringLiteral(":-p"),
            QStringLiteral(":O"), QStringLiteral(":o"), QStringLiteral(":'("), QStringLiteral("<3"),
            QStringLiteral("</3"), QStringLiteral(">:("), QStringLiteral(">:)"), QStringLiteral("XD"),
            QStringLiteral("xD"), QStringLiteral("O:-)"), QStringLiteral("B-)"), QStringLiteral("8-)"),
            QStringLiteral(":-/"), QStringLiteral(":|"), QStringLiteral(":-|"), QStringLiteral(":*"),
            QStringLiteral(":-*"), QStringLiteral(":$"), QStringLiteral(":S"), QStringLiteral(":s"),
            QStringLiteral(":@"), QStringLiteral("(y)"), QStringLiteral("(n)"), QStringLiteral("^_^"),
            QStringLiteral("-_-"), QStringLiteral("o_O"), QStringLiteral("O_o"), QStringLiteral(":3"),
            QStringLiteral(";P"), QStringLiteral("*_*"), QStringLiteral(":-X"), QStringLiteral(":-O")};
}

static QStringList emojiTexts()
{
    QStringList texts;
    for (uint cp = 0x1F300; cp < 0x1F8A0; ++cp)
        texts << QString::fromUcs4(&cp, 1);
    // family and skin-tone sequences share first code units with the singles
    for (uint cp = 0x1F466; cp < 0x1F46A; ++cp) {
        const uint seq[] = {cp, 0x200D, 0x1F467};
        texts << QString::fromUcs4(seq, 3);
        for (uint tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) {
            const uint toned[] = {cp, tone};
            texts << QString::fromUcs4(toned, 2);
        }
    }
    return texts;
}

static QString corpus(const QStringList &emoticons, int megabytes)
{
    static const char *const words[] = {"hello", "the", "meeting", "is", "at", "noon", "see", "you", "there",
                                        "ok", "thanks", "a", "lot", "what", "about", "tomorrow", "lunch?",
                                        "sure", "I", "think", "so", "&amp;", "&quot;quoted&quot;", "x&lt;y",
                                        "<br>", "<b>bold</b>", "&nbsp;", "it's", "fine", "20:30"};
    QRandomGenerator random(42);
    QString text;
    const int target = megabytes * 1024 * 1024 / 2; // code units
    text.reserve(target + 256);
    while (text.size() < target) {
        const int count = 3 + random.bounded(15);
        for (int i = 0; i < count; ++i) {
            if (random.bounded(100) < 6)
                text += emoticons.at(random.bounded(emoticons.size())).toHtmlEscaped();
            else if (random.bounded(200) == 0)
                text += QStringLiteral("<a href=\"https://example.org/:)\">link :)</a>");
            else
                text += QLatin1String(words[random.bounded(int(sizeof words / sizeof *words))]);
            text += QLatin1Char(' ');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

static QString referenceParse(const GrinmarkProvider &provider, const QString &text, Mode mode)
{
    QString out;
    for (const GrinmarkTheme::Token &t : referenceTokenize(provider, text, mode | GrinmarkTheme::SkipHTML))
        out += t.type == GrinmarkTheme::Image ? t.picHTMLCode : t.text;
    return out;
}

template<typename F>
static double secondsPerRun(F run)
{
    QElapsedTimer timer;
    int runs = 0;
    timer.start();
    do {
        run();
        ++runs;
    } while (timer.elapsed() < 1000);
    return timer.nsecsElapsed() / 1e9 / runs;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    std::printf("%-8s %-8s %6s %12s %12s %8s\n", "theme", "mode", "MB", "MB/s", "obvious MB/s", "ratio");
    for (const bool emoji : {false, true}) {
        TestProvider provider;
        const QStringList texts = emoji ? emojiTexts() : classicTexts();
        QElapsedTimer filling;
        filling.start();
        // a valid size, so that no picture is read: this times the index alone
        provider.setPreferredEmoticonSize(QSize(24, 24));
        for (int i = 0; i < texts.size(); ++i)
            provider.add(QStringLiteral("/usr/share/emoticons/Bench/%1.png").arg(i), {texts.at(i)});
        std::printf("%-8s %d texts indexed in %.2f ms\n", emoji ? "emoji" : "classic", int(texts.size()),
                    filling.nsecsElapsed() / 1e6);
        const GrinmarkTheme theme(&provider);
        const QString text = corpus(texts, megabytes);
        // the obvious scan is slow; a slice of the corpus is enough to time it
        const QString slice = text.left(text.size() / 16);
        for (const Mode mode : {Mode(GrinmarkTheme::RelaxedParse), Mode(GrinmarkTheme::StrictParse)}) {
            if (theme.parseEmoticons(slice, mode) != referenceParse(provider, slice, mode)) {
                std::fprintf(stderr, "results differ from the obvious scan\n");
                return 1;
            }
            const double fast = secondsPerRun([&] { theme.parseEmoticons(text, mode); });
            const double slow = secondsPerRun([&] { referenceParse(provider, slice, mode); }) * 16;
            const double mb = text.size() * 2 / 1048576.0;
            std::printf("%-8s %-8s %6.1f %12.1f %12.1f %7.1fx\n", emoji ? "emoji" : "classic",
                        mode & GrinmarkTheme::StrictParse ? "strict" : "relaxed", mb, mb / fast, mb / slow,
                        slow / fast);
        }
    }
    return 0;
}
