#include "xmlthemeprovider.h"

#include "savefile.h"
#include "themepicture.h"
#include "xmlcheck.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

// The category is the function that Q_LOGGING_CATEGORY defines. Keeping it lets warnings raised
// here appear under the name of the format's own plugin.
XmlThemeProvider::XmlThemeProvider(QObject *parent, Category category)
    : GrinmarkProvider(parent)
    , m_category(category)
{
}

bool XmlThemeProvider::loadDocument(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        qCWarning(m_category) << path << "doesn't exist!";
        return false;
    }
    setThemePath(path);
    // Cleared before the first step that can fail after the path has changed. Otherwise the
    // previous theme's document could be saved under the new path.
    m_themeXml.clear();
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(m_category) << path << "can't be open ReadOnly!";
        return false;
    }
    QByteArray data;
    GrinmarkShared::XmlProblem problem;
    if (!GrinmarkShared::readCheckedXml(&file, &data, &problem)) {
        // Malformed XML has a position to report, while a refused file has only a reason.
        if (problem.malformed) {
            qCWarning(m_category) << path << "can't copy to xml!";
            qCWarning(m_category) << problem.text << "line:" << problem.line << "column:" << problem.column;
        } else {
            qCWarning(m_category) << path << "refused:" << problem.text;
        }
        return false;
    }
    file.close();

    QString error;
    int line = 0;
    int column = 0;
    // The parser gets the raw bytes, so it can follow the encoding that the file declares.
    if (!m_themeXml.setContent(data, &error, &line, &column)) {
        qCWarning(m_category) << path << "can't copy to xml!";
        qCWarning(m_category) << error << "line:" << line << "column:" << column;
        // The document has to be null after a failure, because saveDocument() tells by that
        // whether a theme was loaded.
        m_themeXml.clear();
        return false;
    }
    return true;
}

// The file is always written in UTF-8: a declaration that the loaded file brought
// along must not tell a reader otherwise.
static void declareUtf8(QDomDocument &doc)
{
    QDomProcessingInstruction declaration = doc.firstChild().toProcessingInstruction();
    if (declaration.isNull() || declaration.target() != QLatin1String("xml"))
        return;
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*([\"'])[^\"']*\\1"));
    QString data = declaration.data();
    // The group \1 keeps the quotes as they were: encoding='ISO-8859-1' becomes encoding='UTF-8'.
    // A declaration without an encoding stays as it is, since UTF-8 is the default.
    data.replace(encoding, QStringLiteral("encoding=\\1UTF-8\\1"));
    declaration.setData(data);
}

// Written with indentation, a processing instruction is followed by a line break,
// which joins the text after it: an emoticon's text would grow at every save. No
// format reads such an instruction, so it goes. Last child first, so that of a run
// of instructions before a text each goes once those after it have gone. Theme files
// nest 64 levels at most.
static void dropInstructionsBeforeText(QDomNode node)
{
    for (QDomNode child = node.lastChild(); !child.isNull();) {
        const QDomNode previous = child.previousSibling();
        if (child.isProcessingInstruction() && child.nextSibling().isText())
            node.removeChild(child);
        else if (child.isElement())
            dropInstructionsBeforeText(child);
        child = previous;
    }
}

void XmlThemeProvider::saveDocument()
{
    const QString target = themePath() + QLatin1Char('/') + fileName();
    // Saving only replaces a file that is already there; a new theme's file comes from
    // writeNewTheme().
    if (!QFile::exists(target)) {
        qCWarning(m_category) << target << "doesn't exist!";
        setProperty(GrinmarkShared::s_saveErrorProperty, QStringLiteral("the file does not exist"));
        return;
    }
    if (m_themeXml.isNull()) {
        qCWarning(m_category) << target << "was not loaded, not saving over it";
        setProperty(GrinmarkShared::s_saveErrorProperty, QStringLiteral("the theme was not loaded"));
        return;
    }
    // Both steps alter the loaded document itself, not a copy, so their effect outlasts the save.
    declareUtf8(m_themeXml);
    dropInstructionsBeforeText(m_themeXml);
    QString error;
    if (!GrinmarkShared::writeThemeFile(target, m_themeXml.toString(4).toUtf8(), &error)) {
        qCWarning(m_category) << target << "can't open WriteOnly!" << error;
        // An empty reason stands for success, so a failure without a message needs a text of its
        // own.
        if (error.isEmpty())
            error = QStringLiteral("the file could not be written");
    }
    // Also set after a success, where the empty string replaces the reason left by an earlier
    // failed save.
    setProperty(GrinmarkShared::s_saveErrorProperty, error);
}

void XmlThemeProvider::writeNewTheme(const QString &fileName, const QDomDocument &doc)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/emoticons/") + themeName();
    // The directory has to exist before the file can be written; mkpath() also creates missing
    // parents and accepts one that is already there.
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + fileName;
    QString error;
    if (!GrinmarkShared::writeThemeFile(path, doc.toString(4).toUtf8(), &error))
        qCWarning(m_category) << path << "can't open WriteOnly!" << error;
}

bool XmlThemeProvider::copyIfAsked(const QString &emo, AddEmoticonOption option)
{
    return GrinmarkShared::copyIntoThemeIfAsked(option == Copy, themePath(), m_category,
                                                [&] { return copyEmoticon(emo); });
}

QString XmlThemeProvider::pictureWithTexts(const QStringList &texts) const
{
    const QHash<QString, QStringList> map = emoticonsMap();
    // Searches the values, as the map is keyed by picture. Lists match only as a whole, and an
    // empty result tells the caller that none did.
    const auto entry = std::find(map.cbegin(), map.cend(), texts);
    return entry == map.cend() ? QString() : entry.key();
}

// Call this after the removed entry has left the document, map and index. The two loops must stay
// apart: with the entries ":)" and ":(", removing the second after adding the first could take the
// new record of ":)" too, as both begin with a colon.
void XmlThemeProvider::keepOtherEntries(const QString &picture, const QList<QStringList> &entries)
{
    // the removal took every record of the picture whose text began as a removed one did
    for (const QStringList &texts : entries)
        removeIndexItem(picture, texts);
    // as a load would: the last entry with texts is the map's, one without is passed over
    for (const QStringList &texts : entries) {
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }
}

QString XmlThemeProvider::findPicture(const QString &file, const QStringList &suffixes) const
{
    return GrinmarkShared::findThemePicture(themeName(), file, suffixes);
}
