/*
 * Types into the preview window and checks two things: the HTML its label is given and the
 * characters a reader would see. A temporary home holds a small second theme, Other, beside the
 * bundled one. The directories are set again before each test, because noThemes() points them to
 * an empty place, and a window is made only after that. Widgets are found by type, the result
 * label by its object name.
 */
#include "grinmarktest.h"
#include "pellowelement.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using GrinmarkTesting::writeFile;

// What the label puts on screen as characters, whatever its text format.
static QString shownText(const QLabel *label)
{
    // Follows QLabel's own rule: with Qt::AutoText the label treats its text as rich only if
    // Qt::mightBeRichText() says so. Without a tag, "fish &amp; chips" would then be shown with
    // its entity.
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    // The document decodes entities and turns each image into one object replacement character, so
    // "&lt;b&gt;" gives "<b>" and an emoticon picture gives a single character.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

class tst_GrinmarkPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before every test function and before every data row.
    void init();
    void startsWithTheCurrentTheme();
    void typing_data();
    void typing();
    void choosingAThemeRendersAgain();
    void noThemes();

private:
    QTemporaryDir m_home;
};

void tst_GrinmarkPreview::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));

    // a user theme beside the bundled one, drawing ":(" with a picture of its own
    const QString dir = m_home.filePath(QStringLiteral("data/emoticons/Other"));
    QVERIFY(QDir().mkpath(dir));
    // The size comes back in the expected element as width and height 16, which tells this picture
    // from the bundled theme's 24.
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(dir + QStringLiteral("/other.png")));
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"),
                      "<messaging-emoticon-map><emoticon file=\"other.png\"><string>:(</string></emoticon>"
                      "</messaging-emoticon-map>"));
}

void tst_GrinmarkPreview::init()
{
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataDirs = QStringList{QStringLiteral(PELLOW_SHARE)};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
}

void tst_GrinmarkPreview::startsWithTheCurrentTheme()
{
    // An announced message that never arrives fails the test, so these two lines are checks as
    // well. They must come before the window is made, as its construction writes the messages.
    QTest::ignoreMessage(QtDebugMsg, "Theme list: (\"Other\", \"Pellow\")");
    QTest::ignoreMessage(QtDebugMsg, "Theme name: \"Pellow\"");
    GrinmarkTest window;
    auto *comboBox = window.findChild<QComboBox *>();
    QVERIFY(comboBox);
    QCOMPARE(comboBox->count(), 2);
    // The current theme is the second entry, after "Other"; choosingAThemeRendersAgain() relies on
    // this when it presses the Up key.
    QCOMPARE(comboBox->currentText(), QStringLiteral("Pellow"));
    QVERIFY(window.findChild<QLineEdit *>());
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("result"))->text().isEmpty());
}

void tst_GrinmarkPreview::typing_data()
{
    // "typed" is sent as key presses, "html" is the label's exact text, and "shown" is what
    // shownText() makes of it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("shown");

    const QString sad = pellowElement(QStringLiteral(":("), QStringLiteral("sad.png"));
    QTest::newRow("markup shown as characters") << QStringLiteral("<b>bold?</b>")
                                                << QStringLiteral("&lt;b&gt;bold?&lt;/b&gt;")
                                                << QStringLiteral("<b>bold?</b>");
    // no tag in it: a label that guesses the format would show the entity
    QTest::newRow("ampersand shown as itself") << QStringLiteral("fish & chips")
                                               << QStringLiteral("fish &amp; chips") << QStringLiteral("fish & chips");
    // Only ":(" becomes a picture here; ":)" and ":-)" must stay as typed, although the theme has
    // a picture for them.
    QTest::newRow("smiles stay text") << QStringLiteral("a :) b :-) c :(")
                                      << QStringLiteral("a :) b :-) c ") + sad
                                      << QStringLiteral("a :) b :-) c ") + QChar(QChar::ObjectReplacementCharacter);
    // The "<" is escaped and must not be taken for the start of a tag, which would hide the ":("
    // behind it from the parser.
    QTest::newRow("escaped text still parsed") << QStringLiteral("x<y :(")
                                               << QStringLiteral("x&lt;y ") + sad
                                               << QStringLiteral("x<y ") + QChar(QChar::ObjectReplacementCharacter);
}

void tst_GrinmarkPreview::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, html);
    QFETCH(QString, shown);

    GrinmarkTest window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *lineEdit = window.findChild<QLineEdit *>();
    QLabel *label = window.findChild<QLabel *>(QStringLiteral("result"));
    // Every character is a key event of its own, so the label passes through all the shorter texts
    // first; the checks look at the last state.
    QTest::keyClicks(lineEdit, typed);
    QCOMPARE(label->text(), html);
    QCOMPARE(shownText(label), shown);
}

void tst_GrinmarkPreview::choosingAThemeRendersAgain()
{
    GrinmarkTest window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *lineEdit = window.findChild<QLineEdit *>();
    auto *comboBox = window.findChild<QComboBox *>();
    QLabel *label = window.findChild<QLabel *>(QStringLiteral("result"));
    QTest::keyClicks(lineEdit, QStringLiteral("oh :("));
    // Fixes the starting point, so that the change seen below can only come from the choice of
    // theme.
    QCOMPARE(label->text(), QStringLiteral("oh ") + pellowElement(QStringLiteral(":("), QStringLiteral("sad.png")));

    // the user picks the entry above the current one, without touching the text
    QTest::keyClick(comboBox, Qt::Key_Up);
    QCOMPARE(comboBox->currentText(), QStringLiteral("Other"));
    const QString other = QStringLiteral("oh <img align=\"center\" title=\":(\" alt=\":(\" src=\"file://")
        + m_home.filePath(QStringLiteral("data/emoticons/Other/other.png")) + QStringLiteral("\" width=\"16\" height=\"16\" />");
    // The line edit was not touched, so the window has to render again on the theme change alone.
    QCOMPARE(label->text(), other);
}

void tst_GrinmarkPreview::noThemes()
{
    // Both the user's and the system's data directories are replaced, which hides Other as well as
    // the bundled theme. The next init() would undo it.
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataHome = QStringLiteral("empty");
    dirs.dataDirs = QStringList{QStringLiteral("empty")};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
    QTest::ignoreMessage(QtDebugMsg, "Theme list: ()");
    QTest::ignoreMessage(QtDebugMsg, "Theme name: \"\"");
    GrinmarkTest window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *comboBox = window.findChild<QComboBox *>();
    QCOMPARE(comboBox->count(), 0);
    // QComboBox reports -1 when it has no entries, so code that reads the current theme must cope
    // with that index and an empty name.
    QCOMPARE(comboBox->currentIndex(), -1);

    QTest::keyClicks(window.findChild<QLineEdit *>(), QStringLiteral("<3 :("));
    // Without a theme the text is still escaped: "<" becomes "&lt;" and ":(" stays as it is.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("result"))->text(), QStringLiteral("&lt;3 :("));
}

QTEST_MAIN(tst_GrinmarkPreview)
#include "tst_grinmarkpreview.moc"
