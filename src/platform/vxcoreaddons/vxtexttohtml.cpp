#include "vxtexttohtml.h"
#include "vxcoreaddons_debug.h"
#include "vxpluginloader.h"
#include "vxtexttohtmlemoticonsinterface.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPluginLoader>
#include <QPointer>
#include <QVariant>

VxTextToHTMLEmoticonsInterface::~VxTextToHTMLEmoticonsInterface() = default;

namespace {

// The library is found once and never unloaded; the root object is asked for again
// should someone destroy it, since the interface lives inside it.
class EmoticonsPlugin
{
public:
    EmoticonsPlugin();
    VxTextToHTMLEmoticonsInterface *interface();

private:
    QString m_fileName;
    QPointer<QObject> m_root;
    VxTextToHTMLEmoticonsInterface *m_interface = nullptr;
};

}

Q_GLOBAL_STATIC(EmoticonsPlugin, s_emoticonsPlugin)

EmoticonsPlugin::EmoticonsPlugin()
{
    // found where the provider plug-ins are: below Qt's library paths, then in the
    // installed copy's own plug-in directory
    const QString fileName = VxPluginLoader(QStringLiteral("vxtexttohtml/grinmarkintegrationplugin")).fileName();
    if (fileName.isEmpty()) {
        qCDebug(VXCOREADDONS) << "No emoticon plug-in below" << QCoreApplication::libraryPaths();
        return;
    }
    // Checked before anything of the library runs: another plug-in of that name is
    // not to be started.
    const QString iid = QPluginLoader(fileName).metaData().value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(VxTextToHTMLEmoticonsInterface_iid)) {
        qCWarning(VXCOREADDONS) << "Not an emoticon plug-in:" << fileName << iid;
        return;
    }
    m_fileName = fileName;
}

VxTextToHTMLEmoticonsInterface *EmoticonsPlugin::interface()
{
    if (m_root)
        return m_interface;
    m_interface = nullptr;
    if (m_fileName.isEmpty())
        return nullptr;
    QPluginLoader loader(m_fileName);
    QObject *root = loader.instance();
    if (!root) {
        qCWarning(VXCOREADDONS) << "Could not load" << m_fileName << loader.errorString();
        m_fileName.clear();
        return nullptr;
    }
    m_interface = root->property("VxTextToHTMLEmoticons").value<VxTextToHTMLEmoticonsInterface *>();
    if (!m_interface) {
        qCWarning(VXCOREADDONS) << "No emoticon interface in" << m_fileName;
        m_fileName.clear();
        return nullptr;
    }
    m_root = root;
    return m_interface;
}

static bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Line breaks and runs of blanks outside the tags, which the emoticon plug-in may
// have added, made to survive HTML's collapsing of white space.
static QString keepLayout(const QString &html)
{
    QString out;
    out.reserve(html.size() + html.size() / 8);
    bool lineStart = true;
    const int size = html.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            QChar quote;
            for (; i < size; ++i) {
                const QChar t = html.at(i);
                out += t;
                if (!quote.isNull()) {
                    if (t == quote)
                        quote = QChar();
                } else if (t == QLatin1Char('"') || t == QLatin1Char('\'')) {
                    quote = t;
                } else if (t == QLatin1Char('>')) {
                    break;
                }
            }
            lineStart = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < size && html.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("<br>");
            lineStart = true;
        } else if (isBlank(c)) {
            int blanks = 0;
            for (; i < size && isBlank(html.at(i)); ++i)
                blanks += html.at(i) == QLatin1Char('\t') ? 4 : 1;
            --i;
            // One ordinary space stays, so that the line can still wrap there; at the
            // start of a line it would vanish.
            const bool keepSpace = !lineStart;
            for (int n = keepSpace ? 1 : 0; n < blanks; ++n)
                out += QLatin1String("&nbsp;");
            if (keepSpace)
                out += QLatin1Char(' ');
            lineStart = false;
        } else {
            out += c;
            lineStart = false;
        }
    }
    return out;
}

QString VxTextToHTML::convertToHtml(const QString &plainText, Options options, const QStringList &exclude)
{
    QString html = plainText.toHtmlEscaped();
    if (options & ReplaceEmoticons) {
        // none during static destruction: then the text is only converted
        EmoticonsPlugin *plugin = s_emoticonsPlugin();
        if (VxTextToHTMLEmoticonsInterface *emoticons = plugin ? plugin->interface() : nullptr) {
            QStringList escaped;
            escaped.reserve(exclude.size());
            for (const QString &text : exclude)
                escaped.append(text.toHtmlEscaped());
            html = emoticons->parseEmoticons(html, options.testFlag(StrictEmoticons), escaped);
        }
    }
    return keepLayout(html);
}
