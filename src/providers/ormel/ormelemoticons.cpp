/*
 * Reads and edits an XML map in which each emoticon element names a picture file in an attribute
 * and holds its texts as child elements. Loading turns the elements into entries of the provider's
 * map and index. Adding and removing change the document together with both, and saveTheme() then
 * writes the document through the base class. Since a file name may lack its suffix, elements are
 * matched to pictures through the same lookup that loading uses.
 */
#include "ormelemoticons.h"
#include "ormel_debug.h"

#include "latin1literal.h"

#include <QFileInfo>
#include <QImageReader>

static constexpr QLatin1String s_root = latin1Literal("messaging-emoticon-map");
static constexpr QLatin1String s_emoticon = latin1Literal("emoticon");
static constexpr QLatin1String s_string = latin1Literal("string");
static constexpr QLatin1String s_file = latin1Literal("file");

OrmelEmoticons::OrmelEmoticons(QObject *parent, const QVariantList &args)
    : XmlThemeProvider(parent, GRINMARK_PLUGIN_ORMEL)
{
    Q_UNUSED(args)
}

// a file may leave out the picture's suffix
static QStringList pictureSuffixes()
{
    // The formats come from Qt's image plugins, so the accepted suffixes depend on what is
    // installed.
    QStringList suffixes;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        suffixes << QString::fromLatin1(format);
    return suffixes;
}

static QStringList stringsOf(const QDomElement &emoticon)
{
    QStringList texts;
    for (QDomElement string = emoticon.firstChildElement(s_string); !string.isNull(); string = string.nextSiblingElement(s_string))
        texts << string.text();
    return texts;
}

bool OrmelEmoticons::loadTheme(const QString &path)
{
    if (!loadDocument(path))
        return false;
    const QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;

    // Fetched once for the whole loop rather than for each emoticon.
    const QStringList suffixes = pictureSuffixes();
    clearEmoticonsMap();
    // Two elements may name the same picture. Both are handed on in document order, and an element
    // whose picture is not found adds nothing to the map or index.
    for (QDomElement emoticon = root.firstChildElement(s_emoticon); !emoticon.isNull();
         emoticon = emoticon.nextSiblingElement(s_emoticon)) {
        const QString picture = findPicture(emoticon.attribute(s_file), suffixes);
        if (picture.isEmpty()) {
            qCDebug(GRINMARK_PLUGIN_ORMEL) << "Skipping an emoticon without a picture in the theme:"
                                           << emoticon.attribute(s_file);
            continue;
        }
        const QStringList texts = stringsOf(emoticon);
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }
    return true;
}

bool OrmelEmoticons::addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option)
{
    if (!copyIfAsked(emo, option))
        return false;
    const QStringList parts = text.split(QLatin1Char(' '));
    // The element is a handle into m_themeXml, so what is appended to it becomes part of the
    // document that is saved.
    QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;

    QDomElement emoticon = m_themeXml.createElement(s_emoticon);
    // The name is written with its suffix and without its directory, which lets removeEmoticon()
    // match it directly.
    emoticon.setAttribute(s_file, QFileInfo(emo).fileName());
    root.appendChild(emoticon);
    for (const QString &part : parts) {
        QDomElement string = m_themeXml.createElement(s_string);
        string.appendChild(m_themeXml.createTextNode(part.trimmed()));
        emoticon.appendChild(string);
    }
    addIndexItem(emo, parts);
    addMapItem(emo, parts);
    return true;
}

bool OrmelEmoticons::removeEmoticon(const QString &emo)
{
    // The texts have to equal the map's list in number and order, so the caller joins them with
    // single blanks as they were loaded.
    const QStringList parts = emo.split(QLatin1Char(' '));
    const QString picture = pictureWithTexts(parts);
    if (picture.isEmpty())
        return false;
    const QString name = QFileInfo(picture).fileName();
    const QString baseName = QFileInfo(picture).baseName();

    QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;
    // Of several elements for one picture, the map holds the last one's texts. A base
    // name may stand for another picture with the same name (a.bmp beside a.png), so it
    // counts only when it leads to this one.
    const QStringList suffixes = pictureSuffixes();
    QDomElement found;
    for (QDomElement emoticon = root.firstChildElement(s_emoticon); !emoticon.isNull();
         emoticon = emoticon.nextSiblingElement(s_emoticon)) {
        const QString file = emoticon.attribute(s_file);
        // For the picture a.png, "a.png" matches at once, while "a" matches only if the lookup
        // leads to that same path. Assigning without leaving the loop makes the last match win.
        if (file == name || (file == baseName && findPicture(file, suffixes) == picture))
            found = emoticon;
    }
    if (found.isNull())
        return false;
    // Removed before the search below, so that the element does not count among the survivors.
    root.removeChild(found);
    removeMapItem(picture);
    removeIndexItem(picture, parts);

    QList<QStringList> others;
    for (QDomElement emoticon = root.firstChildElement(s_emoticon); !emoticon.isNull();
         emoticon = emoticon.nextSiblingElement(s_emoticon)) {
        // Comparing the found paths brings together elements that write the picture as "a" and as
        // "a.png".
        if (findPicture(emoticon.attribute(s_file), suffixes) == picture)
            others << stringsOf(emoticon);
    }
    // The picture returns to the map if another element still gives it texts.
    keepOtherEntries(picture, others);
    return true;
}

void OrmelEmoticons::saveTheme()
{
    saveDocument();
}

void OrmelEmoticons::newTheme()
{
    QDomDocument doc;
    // No encoding is declared, and XML then defaults to UTF-8, which is what writeNewTheme()
    // writes.
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    // An empty root is enough for loadTheme() and addEmoticon() to accept the file.
    doc.appendChild(doc.createElement(s_root));
    writeNewTheme(QStringLiteral("emoticons.xml"), doc);
}
