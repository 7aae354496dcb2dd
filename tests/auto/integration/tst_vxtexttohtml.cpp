/*
 * Checks the conversion of plain text to HTML, with the real plug-in in this process and without a
 * usable one in a separate probe program. The probe is needed because the converter looks for its
 * plug-in once per process. The tests share the temporary home, the current theme and the
 * plug-in's root object: one test deletes that object, another lets a second process switch the
 * theme and then sets it back. The expected elements come from pellowElement(), so the bundled
 * theme must be current when the conversion table runs.
 */
#include "pellowelement.h"
#include "testhelpers.h"

#include <grinmark.h>
#include <vxtexttohtml.h>

#include <QDir>
#include <QImage>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::writeFile;
using VxTextToHTML::convertToHtml;

// Lets the options travel through the data table: addColumn() and QFETCH need a type known to the
// meta-type system, declared before its first use.
Q_DECLARE_METATYPE(VxTextToHTML::Options)

class tst_VxTextToHTML : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void convert_data();
    void convert();
    void rootObjectDestroyed();
    void themeChangedByAnotherProcess();
    void withoutUsablePlugin_data();
    void withoutUsablePlugin();

private:
    QTemporaryDir m_home;
};

void tst_VxTextToHTML::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    // Done before the first conversion. The programs started later inherit this environment and so
    // work on the same temporary home.
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataDirs = QStringList{QStringLiteral(PELLOW_SHARE)};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
}

void tst_VxTextToHTML::convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<VxTextToHTML::Options>("options");
    QTest::addColumn<QStringList>("exclude");
    QTest::addColumn<QString>("expected");

    const VxTextToHTML::Options none = VxTextToHTML::NoOptions;
    const VxTextToHTML::Options emoticons = VxTextToHTML::ReplaceEmoticons;
    const VxTextToHTML::Options strict = VxTextToHTML::ReplaceEmoticons | VxTextToHTML::StrictEmoticons;
    const QString smile = pellowElement(QStringLiteral(":-)"), QStringLiteral("smile.png"));
    // Same picture as smile, but title and alt repeat the characters as typed, so the two
    // spellings give different elements.
    const QString shortSmile = pellowElement(QStringLiteral(":)"), QStringLiteral("smile.png"));
    const QString sad = pellowElement(QStringLiteral(":("), QStringLiteral("sad.png"));

    QTest::newRow("empty") << QString() << emoticons << QStringList() << QString();
    QTest::newRow("markup escaped") << QStringLiteral("a < b & \"c\" <i>") << none << QStringList()
                                    << QStringLiteral("a &lt; b &amp; &quot;c&quot; &lt;i&gt;");
    // A "\r\n" pair counts as one break and a lone "\r" as one too, while the two "\n" at the end
    // give two. That makes five <br> in all.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\rfour\n\n") << none << QStringList()
                                 << QStringLiteral("one<br>two<br>three<br>four<br><br>");
    // HTML folds a run of blanks into one. Of three blanks the first two become &nbsp; and the
    // last stays plain, so the line can still wrap there; a single blank is left alone.
    QTest::newRow("run of blanks") << QStringLiteral("a   b c") << none << QStringList()
                                   << QStringLiteral("a&nbsp;&nbsp; b c");
    // At the start of a line even the last blank becomes &nbsp;, because HTML drops a plain one
    // there. The rule applies after a break as well as at the start of the text.
    QTest::newRow("blanks at line start") << QStringLiteral(" x\n  y") << none << QStringList()
                                          << QStringLiteral("&nbsp;x<br>&nbsp;&nbsp;y");
    // A tab counts as four blanks, hence three &nbsp; and a plain one.
    QTest::newRow("tab") << QStringLiteral("a\tb") << none << QStringList()
                         << QStringLiteral("a&nbsp;&nbsp;&nbsp; b");
    QTest::newRow("emoticons not asked for") << QStringLiteral("Hello :-)") << none << QStringList()
                                             << QStringLiteral("Hello :-)");
    QTest::newRow("emoticon") << QStringLiteral("Hello :-) How are you?") << emoticons << QStringList()
                              << QStringLiteral("Hello ") + smile + QStringLiteral(" How are you?");
    QTest::newRow("escaped text parsed") << QStringLiteral("x < y :(") << emoticons << QStringList()
                                         << QStringLiteral("x &lt; y ") + sad;
    // the element's own blanks are no run of blanks
    QTest::newRow("blanks beside an element") << QStringLiteral(":)  b\n:)") << emoticons << QStringList()
                                              << shortSmile + QStringLiteral("&nbsp; b<br>") + shortSmile;
    // The caller excludes the plain form ">:(" although the converted text holds "&gt;:(", so both
    // must be brought to the same form before they are compared. The ":(" inside the excluded code
    // stays text, while the one standing alone is replaced.
    QTest::newRow("excluded as plain text") << QStringLiteral("grr >:( :(") << emoticons
                                            << QStringList{QStringLiteral(">:(")}
                                            << QStringLiteral("grr &gt;:( ") + sad;
    // In strict mode an emoticon glued to another is not replaced, and here that holds for both of
    // them.
    QTest::newRow("adjacent, strict") << QStringLiteral("Very happy! :-):-)") << strict << QStringList()
                                      << QStringLiteral("Very happy! :-):-)");
    QTest::newRow("adjacent, relaxed") << QStringLiteral("Very happy! :-):-)") << emoticons << QStringList()
                                       << QStringLiteral("Very happy! ") + smile + smile;
    // A line break has to count as a blank for the strict rule, even though the output has a <br>
    // tag right behind the element.
    QTest::newRow("strict before a line break") << QStringLiteral("a :-)\nb") << strict << QStringList()
                                                << QStringLiteral("a ") + smile + QStringLiteral("<br>b");
}

void tst_VxTextToHTML::convert()
{
    QFETCH(QString, text);
    QFETCH(VxTextToHTML::Options, options);
    QFETCH(QStringList, exclude);
    QFETCH(QString, expected);
    QCOMPARE(convertToHtml(text, options, exclude), expected);
}

// The interface lives in the plug-in's root object: once that is gone the converter
// must not call into it.
void tst_VxTextToHTML::rootObjectDestroyed()
{
    const QString expected = pellowElement(QStringLiteral(":("), QStringLiteral("sad.png"));
    // Makes the converter fetch the interface first, so that there is a pointer which can go
    // stale.
    QCOMPARE(convertToHtml(QStringLiteral(":("), VxTextToHTML::ReplaceEmoticons), expected);
    // Loaders for the same library file share one root object, so deleting it through this loader
    // takes away the one the converter got its interface from.
    QPluginLoader loader(QStringLiteral(GRINMARK_INTEGRATION_PLUGIN));
    delete loader.instance();
    // The full element is expected again: giving up on emoticons after the loss would fail here
    // just as a call into the deleted object would.
    QCOMPARE(convertToHtml(QStringLiteral(":("), VxTextToHTML::ReplaceEmoticons), expected);
}

void tst_VxTextToHTML::themeChangedByAnotherProcess()
{
    const QString dir = m_home.filePath(QStringLiteral("data/emoticons/Other"));
    QVERIFY(QDir().mkpath(dir));
    // An 8 by 8 picture, so the element of this theme differs from the bundled one in size as well
    // as in path.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dir + QStringLiteral("/other.png")));
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"),
                      "<messaging-emoticon-map><emoticon file=\"other.png\"><string>:-)</string></emoticon>"
                      "</messaging-emoticon-map>"));

    const QString text = QStringLiteral(":-)");
    // The new folder alone must not change the result; the theme changes only when the tool below
    // selects it.
    QCOMPARE(convertToHtml(text, VxTextToHTML::ReplaceEmoticons),
             pellowElement(QStringLiteral(":-)"), QStringLiteral("smile.png")));

    QProcess tool;
    tool.start(QStringLiteral(GRINMARK_CLI), {QStringLiteral("use"), QStringLiteral("Other")});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);

    // This process hears of it on the bus; its configuration is read only once.
    const QString other = QStringLiteral("<img align=\"center\" title=\":-)\" alt=\":-)\" src=\"file://")
        + dir + QStringLiteral("/other.png\" width=\"8\" height=\"8\" />");
    // The notice arrives through the event loop. QTRY_COMPARE keeps that loop running and converts
    // again until the result fits or its time is up; a plain QCOMPARE would look too early.
    QTRY_COMPARE(convertToHtml(text, VxTextToHTML::ReplaceEmoticons), other);
    // Puts the bundled theme back for whatever runs later with this home.
    Grinmark::setTheme(QStringLiteral("Pellow"));
}

void tst_VxTextToHTML::withoutUsablePlugin_data()
{
    QTest::addColumn<QString>("pluginPath");
    QTest::addColumn<QString>("warning");

    // The folder is never created, so no plug-in is found. The empty warning means that standard
    // error is not searched for one.
    QTest::newRow("none installed") << m_home.filePath(QStringLiteral("noplugins")) << QString();
    QTest::newRow("foreign identifier") << QStringLiteral(FAKE_PLUGINS "/foreign") << QStringLiteral("Not an emoticon plug-in:");
    // This library does get started, but its property holds a string where the interface pointer
    // should be.
    QTest::newRow("no interface") << QStringLiteral(FAKE_PLUGINS "/nointerface") << QStringLiteral("No emoticon interface in");
}

void tst_VxTextToHTML::withoutUsablePlugin()
{
    QFETCH(QString, pluginPath);
    QFETCH(QString, warning);

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child only. It replaces an inherited value, so a path to the real plug-in does
    // not reach the probe this way.
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), pluginPath);
    probe.setProcessEnvironment(env);
    // No shell is involved, so the line break within the argument reaches the probe unchanged.
    probe.start(QStringLiteral(TEXTTOHTMLPROBE), {QStringLiteral("a <b> :-)\n  c")});
    QVERIFY(probe.waitForFinished(30000));
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    // The missing plug-in must not count as an error: the probe still has to end with 0.
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, qPrintable(err));
    // Only the emoticon is left as text. The tag is escaped, the line break becomes <br> and the
    // two blanks after it become &nbsp;, the same as with a working plug-in.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()), QStringLiteral("a &lt;b&gt; :-)<br>&nbsp;&nbsp;c"));
    if (!warning.isEmpty())
        QVERIFY2(err.contains(warning), qPrintable(err));
    // a library whose identifier is not the expected one is never started
    QCOMPARE(err.contains(QLatin1String("fake plug-in started")), pluginPath.endsWith(QLatin1String("nointerface")));
}

QTEST_GUILESS_MAIN(tst_VxTextToHTML)
#include "tst_vxtexttohtml.moc"
