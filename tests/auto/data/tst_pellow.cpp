/*
 * Reads the theme's emoticons.xml once in initTestCase() and keeps the result in members that the
 * later tests only read, so a failed parse stops the whole run. The tests then check the list
 * itself, its texts, and the picture files it names. The generator tests stand apart: they run the
 * program in a temporary directory with an obstacle in place and look at its exit code and error
 * output. PELLOW_DIR and PELLOWART have to be defined as string literals when this is compiled.
 */
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Checks the bundled theme as the build leaves it, and that its picture
// generator fails loudly rather than leaving a partial theme behind.
class tst_Pellow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void structure();
    void textsUnique();
    void requiredTexts_data();
    void requiredTexts();
    void pictures_data();
    void pictures();
    void picturesDiffer();
    void generatorFailure_data();
    void generatorFailure();

private:
    struct Emoticon
    {
        QString file;
        QStringList texts;
    };

    QString m_rootName;
    // Tag names found where "emoticon" or "string" was expected. Parsing only collects them, so
    // that structure() can report them all together.
    QStringList m_unexpected;
    QVector<Emoticon> m_emoticons;
};

static QString pellowPath(const QString &name)
{
    return QStringLiteral(PELLOW_DIR "/") + name;
}

void tst_Pellow::initTestCase()
{
    QFile file(pellowPath(QStringLiteral("emoticons.xml")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QDomDocument doc;
    QString error;
    int line = 0;
    // setContent() also reports where parsing stopped, so a malformed file fails with its line
    // number.
    QVERIFY2(doc.setContent(&file, &error, &line), qPrintable(error + QLatin1String(" at line ") + QString::number(line)));

    const QDomElement root = doc.documentElement();
    m_rootName = root.tagName();
    // Readers skip elements they do not know, so a misspelt one silently loses its texts.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String("emoticon")) {
            m_unexpected << e.tagName();
            continue;
        }
        // A missing attribute gives an empty file name, which structure() rejects because it does
        // not end in ".png".
        Emoticon emoticon{e.attribute(QStringLiteral("file")), {}};
        for (QDomElement s = e.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
            if (s.tagName() == QLatin1String("string"))
                emoticon.texts << s.text();
            else
                m_unexpected << s.tagName();
        }
        m_emoticons << emoticon;
    }
}

void tst_Pellow::structure()
{
    QCOMPARE(m_rootName, QStringLiteral("messaging-emoticon-map"));
    QVERIFY2(m_unexpected.isEmpty(), qPrintable(m_unexpected.join(QLatin1Char(' '))));
    // A lower bound rather than an exact count, so emoticons can be added without touching the
    // test.
    QVERIFY2(m_emoticons.size() >= 40, qPrintable(QString::number(m_emoticons.size())));

    QSet<QString> files;
    for (const Emoticon &emoticon : qAsConst(m_emoticons)) {
        // Names must be plain, without a slash, so that each picture lies directly beside the map.
        QVERIFY2(emoticon.file.endsWith(QLatin1String(".png")) && !emoticon.file.contains(QLatin1Char('/')),
                 qPrintable(emoticon.file));
        QVERIFY2(!emoticon.texts.isEmpty(), qPrintable(emoticon.file));
        QVERIFY2(!files.contains(emoticon.file), qPrintable(emoticon.file));
        files.insert(emoticon.file);
    }
}

// Faults are gathered over the whole list and checked once at the end, so one run names every
// clash.
void tst_Pellow::textsUnique()
{
    QHash<QString, QString> owner;
    QStringList faults;
    for (const Emoticon &emoticon : qAsConst(m_emoticons)) {
        for (const QString &text : emoticon.texts) {
            // Matching is exact, so stray whitespace would make a text unmatchable.
            if (text.isEmpty() || text != text.trimmed())
                faults << emoticon.file + QLatin1String(": '") + text + QLatin1Char('\'');
            else if (owner.contains(text))
                faults << text + QLatin1String(" in ") + owner.value(text) + QLatin1String(" and ") + emoticon.file;
            // The newest holder replaces the earlier one. A text found in a, b and c is thus
            // reported as "a and b" and then "b and c".
            owner.insert(text, emoticon.file);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
}

void tst_Pellow::requiredTexts_data()
{
    QTest::addColumn<QString>("text");
    static const char *const texts[] = {
        ":-)", ":)", ":(", ":-(", ";)", ";-)", ":D", ":-D", ":P", ":p", ":-P", ":-p", ":O", ":o",
        ":'(", "<3", ">:(", "XD", "xD", "O:-)", "B-)", ":-/", ":|", ":*", "</3", ":-O", ":-o",
        ":-|", ":-*", ":$", ":-$", ":S", ":s", ":-S", ">:)", "8-)", ":@", "(y)", "(n)", ":-X",
        "^_^", "-_-", "o_O", "O_o", ":3", ";P", ";-P", "*_*", ":'-(",
    };
    for (const char *text : texts)
        QTest::newRow(text) << QString::fromLatin1(text);
}

// Zero means the text is missing, and two or more mean it is ambiguous. The comparison is
// case-sensitive, so ":P" and ":p" each need an entry of their own.
void tst_Pellow::requiredTexts()
{
    QFETCH(QString, text);
    int count = 0;
    for (const Emoticon &emoticon : qAsConst(m_emoticons))
        count += emoticon.texts.count(text);
    QCOMPARE(count, 1);
}

// Qt Test calls this after initTestCase(), so the list is already filled when the rows are made
// from it.
void tst_Pellow::pictures_data()
{
    QTest::addColumn<QString>("file");
    for (const Emoticon &emoticon : qAsConst(m_emoticons))
        QTest::newRow(qPrintable(emoticon.file)) << emoticon.file;
}

void tst_Pellow::pictures()
{
    QFETCH(QString, file);
    // Checked first so that a missing file is reported by its path and not as a wrong format.
    QVERIFY2(QFile::exists(pellowPath(file)), qPrintable(pellowPath(file)));
    QImageReader reader(pellowPath(file));
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(24, 24));
    QVERIFY(image.hasAlphaChannel());

    // A see-through background, and enough drawn on it to be seen in a line of text.
    int clear = 0;
    // Partly transparent pixels, such as smoothed edges, count towards neither total.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            clear += alpha == 0;
            opaque += alpha == 255;
        }
    }
    QVERIFY2(clear > 0, "no transparent pixel");
    // Integer division makes the limit 57 of the 576 pixels, about a tenth.
    QVERIFY2(opaque >= 24 * 24 / 10, qPrintable(QString::number(opaque)));
}

void tst_Pellow::picturesDiffer()
{
    QHash<QByteArray, QString> seen;
    QStringList same;
    for (const Emoticon &emoticon : qAsConst(m_emoticons)) {
        // Equal pictures could be stored in different pixel formats. Converting them to one format
        // makes their bytes comparable; at 32 bits a pixel the rows have no padding that could
        // differ.
        const QImage image = QImage(pellowPath(emoticon.file)).convertToFormat(QImage::Format_ARGB32);
        // This constructor copies the bytes, which is needed because the image is gone after this
        // pass while the hash keeps the key. Two unreadable pictures would both give an empty
        // array and be listed as the same.
        const QByteArray pixels(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
        if (seen.contains(pixels))
            same << seen.value(pixels) + QLatin1Char('=') + emoticon.file;
        else
            seen.insert(pixels, emoticon.file);
    }
    QVERIFY2(same.isEmpty(), qPrintable(same.join(QLatin1Char(' '))));
}

// An empty blockingFile or blockingDir means that obstacle is not set up. Both paths are relative
// to the temporary directory, where "out" is the directory the generator is told to fill.
void tst_Pellow::generatorFailure_data()
{
    QTest::addColumn<QString>("blockingFile");
    QTest::addColumn<QString>("blockingDir");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("message");

    QTest::newRow("output directory is a file")
        << QStringLiteral("out") << QString() << QStringList() << QStringLiteral("Could not create");
    // A directory already stands where the picture should go, so the output directory is usable
    // but writing that one file fails.
    QTest::newRow("picture path is a directory")
        << QString() << QStringLiteral("out/smile.png") << QStringList() << QStringLiteral("Could not write");
    QTest::newRow("listed picture without a drawing")
        << QString() << QString() << QStringList{QStringLiteral("smile.png"), QStringLiteral("nosuch.png")}
        << QStringLiteral("No drawing for \"nosuch.png\"");
}

void tst_Pellow::generatorFailure()
{
    QFETCH(QString, blockingFile);
    QFETCH(QString, blockingDir);
    QFETCH(QStringList, pictures);
    QFETCH(QString, message);

    QTemporaryDir tmp;
    QVERIFY2(tmp.isValid(), qPrintable(tmp.errorString()));
    if (!blockingFile.isEmpty()) {
        // Opening for writing creates the empty file, and the end of the block closes it before
        // the generator starts.
        QFile file(tmp.filePath(blockingFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (!blockingDir.isEmpty())
        QVERIFY(QDir().mkpath(tmp.filePath(blockingDir)));

    QProcess generator;
    // The output directory comes first and the picture names follow. With an empty list the
    // directory is the only argument.
    generator.start(QStringLiteral(PELLOWART), QStringList{tmp.filePath(QStringLiteral("out"))} + pictures);
    // This is also false if the program could not be started, so a wrong path fails here.
    QVERIFY(generator.waitForFinished());
    const QString errors = QString::fromLocal8Bit(generator.readAllStandardError());
    // An exit code means something only after a normal exit, and a crash must not pass for a
    // reported failure.
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QVERIFY2(generator.exitCode() != 0, qPrintable(errors));
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

// QImage and QImageReader work without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(tst_Pellow)
#include "tst_pellow.moc"
