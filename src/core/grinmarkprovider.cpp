#include "grinmarkprovider.h"
#include "grinmarkprovider_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>

// &, <, > and the double quote, as the element and HTML input have them; an
// ordinary text keeps sharing its buffer.
static QString htmlEscaped(const QString &text)
{
    const QString escaped = text.toHtmlEscaped();
    return escaped.size() == text.size() ? text : escaped;
}

// The path goes into src, a URL, where these three would end the path or start an
// escape. Only they are encoded, so that every ordinary path stands as it is.
static QString urlPath(QString path)
{
    path.replace(QLatin1Char('%'), QLatin1String("%25")); // first: the other escapes add one
    path.replace(QLatin1Char('#'), QLatin1String("%23"));
    path.replace(QLatin1Char('?'), QLatin1String("%3F"));
    return path;
}

// Reads the size from the picture's header; only a format that cannot tell it is decoded.
static QSize pictureSize(const QString &path)
{
    QImageReader reader(path);
    QSize size = reader.size();
    if (!size.isValid())
        size = reader.read().size();
    return size.isValid() ? size : QSize(0, 0);
}

bool GrinmarkProvider::Emoticon::operator==(const Emoticon &other) const
{
    return matchText == other.matchText && matchTextEscaped == other.matchTextEscaped
        && picPath == other.picPath && picHTMLCode == other.picHTMLCode;
}

static const QString &needle(const GrinmarkProvider::Emoticon &e, bool escaped)
{
    return escaped ? e.matchTextEscaped : e.matchText;
}

void GrinmarkCandidates::indexNeedle(const GrinmarkProvider::Emoticon &record, bool escaped)
{
    const int length = needle(record, escaped).size();
    const auto lengthAt = std::lower_bound(m_lengths.begin(), m_lengths.end(), length, std::greater<int>());
    if (lengthAt == m_lengths.end() || *lengthAt != length)
        m_lengths.insert(lengthAt, length);

    // The key views the text's shared buffer, which the record stored beside it keeps alive.
    const QStringView key(needle(record, escaped));
    if (!m_byNeedle.contains(key))
        m_byNeedle.insert(key, record);
}

void GrinmarkCandidates::assign(const QVector<GrinmarkProvider::Emoticon> &records, bool escaped)
{
    m_records = records;
    std::stable_sort(m_records.begin(), m_records.end(),
                     [escaped](const GrinmarkProvider::Emoticon &a, const GrinmarkProvider::Emoticon &b) {
                         return needle(a, escaped).size() > needle(b, escaped).size();
                     });
    m_lengths.clear();
    m_byNeedle.clear();
    m_byNeedle.reserve(records.size());
    // in the order added, so that the first record of a needle is the one kept
    for (const GrinmarkProvider::Emoticon &record : records)
        indexNeedle(record, escaped);
}

void GrinmarkProviderPrivate::appendToBucket(QChar key, const GrinmarkProvider::Emoticon &record)
{
    m_emoticonsIndex[key].append(record);
    m_stale.insert(key.unicode());
}

void GrinmarkProviderPrivate::prepare() const
{
    for (const ushort unit : qAsConst(m_stale))
        rebuildLookup(unit);
    m_stale.clear();
}

void GrinmarkProviderPrivate::rebuildLookup(ushort unit) const
{
    const QChar key(unit);
    const auto bucket = m_emoticonsIndex.constFind(key);
    if (bucket == m_emoticonsIndex.constEnd()) {
        m_lookup.erase(unit);
        if (unit < 0x80)
            m_ascii[unit] = nullptr;
        return;
    }
    QVector<GrinmarkProvider::Emoticon> plain;
    QVector<GrinmarkProvider::Emoticon> escaped;
    const GrinmarkProvider::Emoticon *previous = nullptr;
    for (const GrinmarkProvider::Emoticon &record : *bucket) {
        // a record filed under the same key twice needs trying only once
        if (previous && *previous == record)
            continue;
        previous = &record;
        if (record.matchText.at(0) == key)
            plain.append(record);
        if (record.matchTextEscaped.at(0) == key)
            escaped.append(record);
    }
    GrinmarkLookupEntry &entry = m_lookup[unit];
    entry.m_plain.assign(plain, false);
    entry.m_escaped.assign(escaped, true);
    if (unit < 0x80)
        m_ascii[unit] = &entry;
}

GrinmarkProvider::GrinmarkProvider(QObject *parent)
    : QObject(parent)
    , d(new GrinmarkProviderPrivate)
{
}

GrinmarkProvider::~GrinmarkProvider() = default;

void GrinmarkProvider::save()
{
    saveTheme();
}

void GrinmarkProvider::createNew()
{
    newTheme();
}

QString GrinmarkProvider::themeName() const
{
    return d->m_themeName;
}

void GrinmarkProvider::setThemeName(const QString &name)
{
    d->m_themeName = name;
}

QString GrinmarkProvider::themePath() const
{
    return d->m_themePath;
}

QString GrinmarkProvider::fileName() const
{
    return d->m_fileName;
}

QHash<QString, QStringList> GrinmarkProvider::emoticonsMap() const
{
    return d->m_emoticonsMap;
}

QHash<QChar, QList<GrinmarkProvider::Emoticon>> GrinmarkProvider::emoticonsIndex() const
{
    return d->m_emoticonsIndex;
}

void GrinmarkProvider::setPreferredEmoticonSize(const QSize &size)
{
    d->m_preferredSize = size;
}

QSize GrinmarkProvider::preferredEmoticonSize() const
{
    return d->m_preferredSize;
}

void GrinmarkProvider::setThemePath(const QString &path)
{
    const QFileInfo info(path);
    d->m_fileName = info.fileName();
    d->m_themeName = info.dir().dirName();
    d->m_themePath = info.absolutePath();
}

bool GrinmarkProvider::copyEmoticon(const QString &emo)
{
    // a provider that has no theme yet has no directory: the copy would land below "/"
    if (d->m_themePath.isEmpty())
        return false;
    const QString target = d->m_themePath + QLatin1Char('/') + QFileInfo(emo).fileName();
    return QFile::copy(emo, target);
}

void GrinmarkProvider::clearEmoticonsMap()
{
    d->m_emoticonsMap.clear();
    d->m_mapOrder.clear();
}

void GrinmarkProvider::addMapItem(QString key, QStringList value)
{
    if (value.isEmpty())
        return;
    // a picture listed again keeps its place
    if (!d->m_emoticonsMap.contains(key))
        d->m_mapOrder.append(key);
    d->m_emoticonsMap.insert(key, value);
}

void GrinmarkProvider::addEmoticonsMap(QString key, QStringList value)
{
    addMapItem(key, value);
}

void GrinmarkProvider::removeMapItem(QString key)
{
    if (d->m_emoticonsMap.remove(key))
        d->m_mapOrder.removeOne(key);
}

void GrinmarkProvider::removeEmoticonsMap(QString key)
{
    removeMapItem(key);
}

void GrinmarkProvider::addIndexItem(const QString &path, const QStringList &emoList)
{
    QSize size;
    const QString src = htmlEscaped(urlPath(path));
    for (const QString &text : emoList) {
        if (text.isEmpty())
            continue;
        if (!size.isValid()) {
            size = d->m_preferredSize.isValid() ? d->m_preferredSize : pictureSize(path);
        }
        Emoticon record;
        record.matchText = text;
        record.matchTextEscaped = htmlEscaped(text);
        record.picPath = path;
        // The path is escaped too: a picture named with a double quote must not be
        // able to add attributes to the element.
        record.picHTMLCode = QLatin1String("<img align=\"center\" title=\"") + record.matchTextEscaped
            + QLatin1String("\" alt=\"") + record.matchTextEscaped + QLatin1String("\" src=\"file://") + src
            + QLatin1String("\" width=\"") + QString::number(size.width()) + QLatin1String("\" height=\"")
            + QString::number(size.height()) + QLatin1String("\" />");

        d->appendToBucket(record.matchTextEscaped.at(0), record);
        d->appendToBucket(text.at(0), record);
    }
}

void GrinmarkProvider::addEmoticonIndex(const QString &path, const QStringList &emoList)
{
    addIndexItem(path, emoList);
}

void GrinmarkProvider::removeIndexItem(const QString &path, const QStringList &emoList)
{
    const auto removeFrom = [this, &path](QChar key) {
        auto bucket = d->m_emoticonsIndex.find(key);
        if (bucket == d->m_emoticonsIndex.end())
            return;
        const auto end = std::remove_if(bucket->begin(), bucket->end(),
                                        [&path](const Emoticon &e) { return e.picPath == path; });
        if (end == bucket->end())
            return;
        bucket->erase(end, bucket->end());
        if (bucket->isEmpty())
            d->m_emoticonsIndex.erase(bucket);
        d->m_stale.insert(key.unicode());
    };
    for (const QString &text : emoList) {
        if (text.isEmpty())
            continue;
        removeFrom(htmlEscaped(text).at(0));
        removeFrom(text.at(0));
    }
}

void GrinmarkProvider::removeEmoticonIndex(const QString &path, const QStringList &emoList)
{
    removeIndexItem(path, emoList);
}
