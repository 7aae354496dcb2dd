#include "ormelemoticons.h"
#include "ormel_debug.h"

#include "savefile.h"
#include "xmlcheck.h"

#include <grinmarkpaths_p.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

static const QString s_root = QStringLiteral("messaging-emoticon-map");
static const QString s_emoticon = QStringLiteral("emoticon");
static const QString s_string = QStringLiteral("string");
static const QString s_file = QStringLiteral("file");

// A picture named by a theme file stays inside the theme's directory.
static bool staysInTheme(const QString &file)
{
    if (file.isEmpty() || QDir::isAbsolutePath(file) || file.startsWith(QLatin1Char('\\')))
        return false;
    const QStringList parts = file.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !parts.contains(QStringLiteral(".."));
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
    data.replace(encoding, QStringLiteral("encoding=\\1UTF-8\\1"));
    declaration.setData(data);
}

OrmelEmoticons::OrmelEmoticons(QObject *parent, const QVariantList &args)
    : GrinmarkProvider(parent)
{
    Q_UNUSED(args)
}

QString OrmelEmoticons::findPicture(const QString &file) const
{
    if (!staysInTheme(file))
        return QString();
    const QString relative = QLatin1String("emoticons/") + themeName() + QLatin1Char('/') + file;
    QString path = GrinmarkPaths::locate(relative);
    if (!path.isEmpty())
        return path;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &format : formats) {
        path = GrinmarkPaths::locate(relative + QLatin1Char('.') + QString::fromLatin1(format));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

bool OrmelEmoticons::loadTheme(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        qCWarning(GRINMARK_PLUGIN_ORMEL) << path << "doesn't exist!";
        return false;
    }
    setThemePath(path);
    // Whatever an earlier load left, or a parse gave up half-way, must not be
    // edited and saved over this file.
    m_themeXml.clear();
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(GRINMARK_PLUGIN_ORMEL) << path << "can't be open ReadOnly!";
        return false;
    }
    QByteArray data;
    GrinmarkShared::XmlProblem problem;
    if (!GrinmarkShared::readCheckedXml(&file, &data, &problem)) {
        if (problem.malformed) {
            qCWarning(GRINMARK_PLUGIN_ORMEL) << path << "can't copy to xml!";
            qCWarning(GRINMARK_PLUGIN_ORMEL) << problem.text << "line:" << problem.line << "column:" << problem.column;
        } else {
            qCWarning(GRINMARK_PLUGIN_ORMEL) << path << "refused:" << problem.text;
        }
        return false;
    }
    file.close();

    QString error;
    int line = 0;
    int column = 0;
    if (!m_themeXml.setContent(data, &error, &line, &column)) {
        qCWarning(GRINMARK_PLUGIN_ORMEL) << path << "can't copy to xml!";
        qCWarning(GRINMARK_PLUGIN_ORMEL) << error << "line:" << line << "column:" << column;
        m_themeXml.clear();
        return false;
    }

    const QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;
    clearEmoticonsMap();
    for (QDomElement emoticon = root.firstChildElement(s_emoticon); !emoticon.isNull();
         emoticon = emoticon.nextSiblingElement(s_emoticon)) {
        QStringList texts;
        for (QDomElement string = emoticon.firstChildElement(s_string); !string.isNull();
             string = string.nextSiblingElement(s_string)) {
            texts << string.text();
        }
        const QString picture = findPicture(emoticon.attribute(s_file));
        if (picture.isEmpty())
            continue;
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }
    return true;
}

bool OrmelEmoticons::addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option)
{
    if (option == Copy && !copyEmoticon(emo)) {
        qCWarning(GRINMARK_PLUGIN_ORMEL) << "There was a problem copying the emoticon";
        return false;
    }
    const QStringList parts = text.split(QLatin1Char(' '));
    QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;

    QDomElement emoticon = m_themeXml.createElement(s_emoticon);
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
    const QStringList parts = emo.split(QLatin1Char(' '));
    const QHash<QString, QStringList> map = emoticonsMap();
    const auto entry = std::find(map.cbegin(), map.cend(), parts);
    if (entry == map.cend())
        return false;
    const QString picture = entry.key();
    const QString name = QFileInfo(picture).fileName();
    const QString baseName = QFileInfo(picture).baseName();

    QDomElement root = m_themeXml.firstChildElement(s_root);
    if (root.isNull())
        return false;
    for (QDomElement emoticon = root.firstChildElement(s_emoticon); !emoticon.isNull();
         emoticon = emoticon.nextSiblingElement(s_emoticon)) {
        const QString file = emoticon.attribute(s_file);
        if (file == name || file == baseName) {
            root.removeChild(emoticon);
            removeMapItem(picture);
            removeIndexItem(picture, parts);
            return true;
        }
    }
    return false;
}

void OrmelEmoticons::saveTheme()
{
    const QString target = themePath() + QLatin1Char('/') + fileName();
    if (!QFile::exists(target)) {
        qCWarning(GRINMARK_PLUGIN_ORMEL) << target << "doesn't exist!";
        setProperty(GrinmarkShared::s_saveErrorProperty, QStringLiteral("the file does not exist"));
        return;
    }
    if (m_themeXml.isNull()) {
        qCWarning(GRINMARK_PLUGIN_ORMEL) << target << "was not loaded, not saving over it";
        setProperty(GrinmarkShared::s_saveErrorProperty, QStringLiteral("the theme was not loaded"));
        return;
    }
    declareUtf8(m_themeXml);
    QString error;
    if (!GrinmarkShared::writeFileAtomically(target, m_themeXml.toString(4).toUtf8(), &error))
        qCWarning(GRINMARK_PLUGIN_ORMEL) << target << "can't open WriteOnly!" << error;
    setProperty(GrinmarkShared::s_saveErrorProperty, error);
}

void OrmelEmoticons::newTheme()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/emoticons/") + themeName();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1String("/emoticons.xml");

    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    doc.appendChild(doc.createElement(s_root));
    QString error;
    if (!GrinmarkShared::writeFileAtomically(path, doc.toString(4).toUtf8(), &error))
        qCWarning(GRINMARK_PLUGIN_ORMEL) << path << "can't open WriteOnly!" << error;
}
