/*
 * Reads and edits a property list in which a key naming a picture file is followed by a dictionary
 * holding its texts. The base class loads and saves the document, and the methods here work on its
 * nodes and on the provider's map and index, which have to change together. Loading fills both
 * from the document. Adding and removing change the document in memory, and saveTheme() writes it
 * out. Each of these depends on emoticonDictionary() finding the nested dictionary, and gives up
 * when it is null.
 */
#include "adiumemoticons.h"
#include "adium_debug.h"

#include "latin1literal.h"

#include <QFileInfo>

#include <functional>

static constexpr QLatin1String s_plist = latin1Literal("plist");
static constexpr QLatin1String s_dict = latin1Literal("dict");
static constexpr QLatin1String s_key = latin1Literal("key");
static constexpr QLatin1String s_array = latin1Literal("array");
static constexpr QLatin1String s_string = latin1Literal("string");

AdiumEmoticons::AdiumEmoticons(QObject *parent, const QVariantList &args)
    : XmlThemeProvider(parent, GRINMARK_PLUGIN_ADIUM)
{
    Q_UNUSED(args)
}

// The first dictionary inside the set's dictionary, whatever key names it.
QDomElement AdiumEmoticons::emoticonDictionary() const
{
    return m_themeXml.firstChildElement(s_plist).firstChildElement(s_dict).firstChildElement(s_dict);
}

// The entry a key names: the next dictionary, unless another key comes first.
static QDomElement entryOf(const QDomElement &key)
{
    // In key A, key B, dictionary, the dictionary belongs to B, and A gets a null element because
    // the search stops at B. Other elements in between are passed over.
    for (QDomElement element = key.nextSiblingElement(); !element.isNull(); element = element.nextSiblingElement()) {
        if (element.tagName() == s_dict)
            return element;
        if (element.tagName() == s_key)
            break;
    }
    return QDomElement();
}

void AdiumEmoticons::forEachEntry(const QDomElement &dictionary,
                                  const std::function<void(const QString &, const QStringList &)> &take) const
{
    // A key counts only if it leads to a picture in the theme and has a dictionary. An entry
    // without an array or strings is still handed on, with an empty list.
    for (QDomElement key = dictionary.firstChildElement(s_key); !key.isNull(); key = key.nextSiblingElement(s_key)) {
        const QString picture = findPicture(key.text());
        if (picture.isEmpty()) {
            qCDebug(GRINMARK_PLUGIN_ADIUM) << "Skipping an entry without a picture in the theme:" << key.text();
            continue;
        }
        const QDomElement entry = entryOf(key);
        if (entry.isNull())
            continue;
        QStringList texts;
        const QDomElement array = entry.firstChildElement(s_array);
        for (QDomElement string = array.firstChildElement(s_string); !string.isNull(); string = string.nextSiblingElement(s_string))
            texts << string.text();
        take(picture, texts);
    }
}

bool AdiumEmoticons::loadTheme(const QString &path)
{
    if (!loadDocument(path))
        return false;
    const QDomElement dictionary = emoticonDictionary();
    if (dictionary.isNull())
        return false;
    // Cleared only once the dictionary is found, so a document of another shape does not empty the
    // map.
    clearEmoticonsMap();
    forEachEntry(dictionary, [this](const QString &picture, const QStringList &texts) {
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    });
    return true;
}

bool AdiumEmoticons::addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option)
{
    if (!copyIfAsked(emo, option))
        return false;
    const QStringList parts = text.split(QLatin1Char(' '));
    // QDomElement is a handle to a shared node, so appending to this local variable changes
    // m_themeXml itself.
    QDomElement dictionary = emoticonDictionary();
    if (dictionary.isNull())
        return false;

    const auto element = [this](const QString &name, const QString &text) {
        QDomElement element = m_themeXml.createElement(name);
        // A text node lets the writer escape markup: the text "<3" is stored as "&lt;3".
        element.appendChild(m_themeXml.createTextNode(text));
        return element;
    };
    const QFileInfo picture(emo);
    // Nothing but order ties a key to its entry, so the key has to be appended before the
    // dictionary that entryOf() will look for.
    dictionary.appendChild(element(s_key, picture.fileName()));
    QDomElement entry = m_themeXml.createElement(s_dict);
    entry.appendChild(element(s_key, QStringLiteral("Equivalents")));
    // forEachEntry() takes the texts from the first array in the entry. With the text ":) :-)" the
    // array holds the two strings ":)" and ":-)".
    QDomElement array = m_themeXml.createElement(s_array);
    for (const QString &part : parts)
        array.appendChild(element(s_string, part.trimmed()));
    entry.appendChild(array);
    entry.appendChild(element(s_key, QStringLiteral("Name")));
    entry.appendChild(element(s_string, picture.baseName()));
    dictionary.appendChild(entry);

    addIndexItem(emo, parts);
    addMapItem(emo, parts);
    return true;
}

bool AdiumEmoticons::removeEmoticon(const QString &emo)
{
    // The emoticon is named by its texts joined with single blanks, in the order the map holds
    // them: ":) :-)" finds the list of ":)" and ":-)", while ":-) :)" does not.
    const QStringList parts = emo.split(QLatin1Char(' '));
    const QString picture = pictureWithTexts(parts);
    if (picture.isEmpty())
        return false;
    // The map is keyed by the picture's path, but the document's keys hold file names.
    const QString name = QFileInfo(picture).fileName();

    QDomElement dictionary = emoticonDictionary();
    if (dictionary.isNull())
        return false;
    // Of several entries for one picture, the map holds the last one's texts; a key
    // without an entry holds none.
    QDomElement key;
    QDomElement entry;
    for (QDomElement element = dictionary.firstChildElement(s_key); !element.isNull(); element = element.nextSiblingElement(s_key)) {
        if (element.text() != name)
            continue;
        const QDomElement next = entryOf(element);
        // With three keys for a.png, of which the first two have dictionaries, the second is
        // chosen: the third has no entry and cannot replace one already found. If no key has an
        // entry, the last bare key is taken, so it can still be removed.
        if (!next.isNull() || entry.isNull()) {
            key = element;
            entry = next;
        }
    }
    if (key.isNull())
        return false;
    // Entry and key go together. A dictionary left behind could be picked up by an earlier key
    // that has none of its own.
    if (!entry.isNull())
        dictionary.removeChild(entry);
    dictionary.removeChild(key);
    removeMapItem(picture);
    removeIndexItem(picture, parts);

    // Collected after the nodes are gone, so only the surviving entries for this picture are put
    // back into the map and index.
    QList<QStringList> others;
    forEachEntry(dictionary, [&](const QString &found, const QStringList &texts) {
        if (found == picture)
            others << texts;
    });
    keepOtherEntries(picture, others);
    return true;
}

void AdiumEmoticons::saveTheme()
{
    // Additions and removals are already in the shared document, so it only has to be written.
    saveDocument();
}

void AdiumEmoticons::newTheme()
{
    // The document type is handed over at construction, as QDomDocument has no setter for it.
    QDomDocument doc(QDomImplementation().createDocumentType(s_plist, QStringLiteral("-//Apple Computer//DTD PLIST 1.0//EN"),
                                                             QStringLiteral("http://www.apple.com/DTDs/PropertyList-1.0.dtd")));
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement plist = doc.createElement(s_plist);
    plist.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    doc.appendChild(plist);
    QDomElement set = doc.createElement(s_dict);
    plist.appendChild(set);
    const auto element = [&doc](const QString &name, const QString &text) {
        QDomElement element = doc.createElement(name);
        element.appendChild(doc.createTextNode(text));
        return element;
    };
    set.appendChild(element(s_key, QStringLiteral("AdiumSetVersion")));
    set.appendChild(element(QStringLiteral("integer"), QStringLiteral("1")));
    set.appendChild(element(s_key, QStringLiteral("Emoticons")));
    // The dictionary is needed even while empty, because loadTheme() and addEmoticon() fail
    // without it. The version before it is an integer element, so emoticonDictionary() passes over
    // it.
    set.appendChild(doc.createElement(s_dict));
    writeNewTheme(QStringLiteral("Emoticons.plist"), doc);
}
