#include "xmppemoticons.h"
#include "xmpp_debug.h"

#include "latin1literal.h"

#include <QFileInfo>
#include <QMimeDatabase>

static constexpr QLatin1String s_root = latin1Literal("icondef");
static constexpr QLatin1String s_icon = latin1Literal("icon");
static constexpr QLatin1String s_text = latin1Literal("text");
static constexpr QLatin1String s_object = latin1Literal("object");
static constexpr QLatin1String s_mime = latin1Literal("mime");

// An icon's other objects (animations, vector pictures, sounds) are not for an <img>.
static bool isPicture(const QString &mime)
{
    return mime == QLatin1String("image/png") || mime == QLatin1String("image/gif")
        || mime == QLatin1String("image/bmp") || mime == QLatin1String("image/jpeg");
}

// A picture's type, by its suffix alone. Where no MIME database can be found (none
// installed, or data directories that leave it out) the four types that the reader
// takes must still come out right, or the picture is gone at the next load.
static QString mimeTypeName(const QString &fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault())
        return type.name();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("gif") || suffix == QLatin1String("bmp"))
        return QLatin1String("image/") + suffix;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpe"))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("application/octet-stream");
}

XmppEmoticons::XmppEmoticons(QObject *parent, const QVariantList &args)
    : XmlThemeProvider(parent, GRINMARK_PLUGIN_XMPP)
{
    Q_UNUSED(args)
}

// The icon's texts, and the picture of its last object that is one.
static QString readIcon(const QDomElement &icon, QStringList *texts)
{
    QString file;
    for (QDomElement child = icon.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == s_text)
            *texts << child.text();
        else if (child.tagName() == s_object && isPicture(child.attribute(s_mime)))
            file = child.text();
    }
    return file;
}

bool XmppEmoticons::loadTheme(const QString &path)
{
    if (!loadDocument(path))
        return false;
    const QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;
    clearEmoticonsMap();
    for (QDomElement icon = root.firstChildElement(s_icon); !icon.isNull(); icon = icon.nextSiblingElement(s_icon)) {
        QStringList texts;
        const QString file = readIcon(icon, &texts);
        const QString picture = findPicture(file);
        if (picture.isEmpty()) {
            qCDebug(GRINMARK_PLUGIN_XMPP) << "Skipping an icon without a picture in the theme:" << texts << file;
            continue;
        }
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }
    return true;
}

bool XmppEmoticons::addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option)
{
    if (!copyIfAsked(emo, option))
        return false;
    const QStringList parts = text.split(QLatin1Char(' '));
    QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;

    QDomElement icon = m_themeXml.createElement(s_icon);
    root.appendChild(icon);
    for (const QString &part : parts) {
        QDomElement element = m_themeXml.createElement(s_text);
        element.appendChild(m_themeXml.createTextNode(part.trimmed()));
        icon.appendChild(element);
    }
    const QString name = QFileInfo(emo).fileName();
    QDomElement object = m_themeXml.createElement(s_object);
    object.setAttribute(s_mime, mimeTypeName(name));
    object.appendChild(m_themeXml.createTextNode(name));
    icon.appendChild(object);

    addIndexItem(emo, parts);
    addMapItem(emo, parts);
    return true;
}

bool XmppEmoticons::removeEmoticon(const QString &emo)
{
    const QStringList parts = emo.split(QLatin1Char(' '));
    const QString picture = pictureWithTexts(parts);
    if (picture.isEmpty())
        return false;
    const QString name = QFileInfo(picture).fileName();

    QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;
    // The icon whose picture this is, as loading reads it: another icon may name the
    // file in an object that is not its picture, and must stay. Of several icons for
    // one picture, the map holds the last one's texts.
    QDomElement found;
    for (QDomElement icon = root.firstChildElement(s_icon); !icon.isNull(); icon = icon.nextSiblingElement(s_icon)) {
        QStringList texts;
        if (readIcon(icon, &texts) == name)
            found = icon;
    }
    if (found.isNull())
        return false;
    root.removeChild(found);
    removeMapItem(picture);
    removeIndexItem(picture, parts);

    QList<QStringList> others;
    for (QDomElement icon = root.firstChildElement(s_icon); !icon.isNull(); icon = icon.nextSiblingElement(s_icon)) {
        QStringList texts;
        if (findPicture(readIcon(icon, &texts)) == picture)
            others << texts;
    }
    keepOtherEntries(picture, others);
    return true;
}

void XmppEmoticons::saveTheme()
{
    saveDocument();
}

void XmppEmoticons::newTheme()
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    doc.appendChild(doc.createElement(s_root));
    writeNewTheme(QStringLiteral("icondef.xml"), doc);
}
