#include "grinmarkprovider.h"
#include "grinmarkprovider_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <limits>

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
    QFile file(path);
    // unbuffered, or the file would read 16 KB of a picture to give its few header bytes
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QSize(0, 0);
    QImageReader reader(&file);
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

void GrinmarkTrie::addPairs(GrinmarkScanTables &tables) const
{
    const QVector<Node> &nodes = m_nodes;
    const Node &root = nodes.at(0);
    for (int i = root.m_firstChild; i < root.m_firstChild + root.m_childCount; ++i) {
        const Node &first = nodes.at(i);
        if (first.m_record >= 0) {
            tables.addFirst(m_units.at(i));
            continue;
        }
        for (int j = first.m_firstChild; j < first.m_firstChild + first.m_childCount; ++j)
            tables.addPair(m_units.at(i), m_units.at(j));
    }

    // The first unit whose pairs tell the least on their own: the most that no needle
    // ends with, fewer those that one does; worth a look at the third unit from four on.
    int best = -1;
    int bestScore = 3;
    for (int i = root.m_firstChild; i < root.m_firstChild + root.m_childCount; ++i) {
        const Node &first = nodes.at(i);
        if (m_units.at(i) >= 0x7F || first.m_record >= 0)
            continue;
        int score = 0;
        for (int j = first.m_firstChild; j < first.m_firstChild + first.m_childCount; ++j)
            score += nodes.at(j).m_record < 0 ? 1 : -1;
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0)
        return;
    const Node &first = nodes.at(best);
    tables.setThirdFirst(m_units.at(best));
    for (int j = first.m_firstChild; j < first.m_firstChild + first.m_childCount; ++j) {
        const Node &second = nodes.at(j);
        if (second.m_record >= 0)
            tables.addAnyThird(m_units.at(j));
        for (int k = second.m_firstChild; k < second.m_firstChild + second.m_childCount; ++k)
            tables.addThird(m_units.at(j), m_units.at(k));
    }
}

void GrinmarkTrie::build(QVector<QPair<QStringView, int>> &needles, GrinmarkScanTables &pairs)
{
    // by code units; a stable sort keeps equal texts in the order added, the first winning
    std::stable_sort(needles.begin(), needles.end(), [](const QPair<QStringView, int> &a, const QPair<QStringView, int> &b) {
        return std::lexicographical_compare(a.first.utf16(), a.first.utf16() + a.first.size(), b.first.utf16(),
                                            b.first.utf16() + b.first.size());
    });
    m_nodes.clear();
    m_units.clear();
    m_tables.clear();
    m_nodes.append(Node());
    m_units.append(0);

    // Breadth first, so that the children of a node are made side by side. A range
    // holds the needles that share the prefix of its node.
    struct Range
    {
        int m_node;
        int m_begin;
        int m_end;
        int m_depth;
    };
    QVector<Range> ranges{{0, 0, int(needles.size()), 0}};
    for (int r = 0; r < ranges.size(); ++r) {
        const Range range = ranges.at(r);
        int i = range.m_begin;
        // the needles that end here sort first
        for (; i < range.m_end && needles.at(i).first.size() == range.m_depth; ++i) {
            if (m_nodes[range.m_node].m_record < 0)
                m_nodes[range.m_node].m_record = needles.at(i).second;
        }
        const int firstChild = m_nodes.size();
        while (i < range.m_end) {
            const ushort unit = needles.at(i).first.at(range.m_depth).unicode();
            int j = i + 1;
            while (j < range.m_end && needles.at(j).first.at(range.m_depth).unicode() == unit)
                ++j;
            m_nodes.append(Node());
            m_units.append(unit);
            ranges.append({int(m_nodes.size()) - 1, i, j, range.m_depth + 1});
            i = j;
        }
        m_nodes[range.m_node].m_firstChild = firstChild;
        m_nodes[range.m_node].m_childCount = m_nodes.size() - firstChild;
    }
    // A table instead of a search for every node with many children but the root, whose
    // are found by the rows and pages below: over all its children when they lie close
    // together (the low surrogates after a high one), else over those below 0x80.
    for (int n = 0; n < m_nodes.size(); ++n) {
        Node &node = m_nodes[n];
        if (node.m_childCount && node.m_childCount <= 4) {
            for (int lane = 0; lane < 4; ++lane) {
                const int i = node.m_firstChild + (lane < node.m_childCount ? lane : 0);
                node.m_children.m_fewUnits |= quint64(m_units.at(i)) << (16 * lane);
            }
        } else if (node.m_childCount) {
            node.m_children.m_table = Node::Table{0, 0, 0};
        }
        if (!n || node.m_childCount <= s_fewChildren)
            continue;
        const int low = m_units.at(node.m_firstChild);
        const int high = m_units.at(node.m_firstChild + node.m_childCount - 1);
        // all 0x10000 units would not fit the size
        node.m_tableHasAll = high - low < qMax(0x80, 4 * node.m_childCount) && high - low < 0xFFFF;
        Node::Table &table = node.m_children.m_table;
        table.m_base = node.m_tableHasAll ? ushort(low) : 0;
        table.m_size = node.m_tableHasAll ? ushort(high - low + 1) : 0x80;
        table.m_at = m_tables.size();
        m_tables.insert(m_tables.size(), table.m_size, Step{-1, -1});
        for (int i = node.m_firstChild; i < node.m_firstChild + node.m_childCount; ++i) {
            const int at = m_units.at(i) - table.m_base;
            if (at < table.m_size)
                m_tables[table.m_at + at] = stepTo(m_nodes.at(i), i);
        }
    }
    std::fill(std::begin(m_rows), std::end(m_rows), qint16(-1));
    m_pairRows.clear();
    const Node &root = m_nodes.at(0);
    for (int f = root.m_firstChild; f < root.m_firstChild + root.m_childCount; ++f) {
        const Node &first = m_nodes.at(f);
        const ushort unit = m_units.at(f);
        if (unit >= 0x80)
            continue;
        m_rows[unit] = qint16(m_pairRows.size() / s_rowSize);
        const int row = m_pairRows.size();
        m_pairRows.insert(row, s_rowSize, PairStep());
        m_pairRows[row + 0x80] = PairStep{f, first.m_record, -1, 0, 0};
        for (int c = first.m_firstChild; c < first.m_firstChild + first.m_childCount; ++c) {
            const Step step = stepTo(m_nodes.at(c), c);
            if (m_units.at(c) < 0x80)
                m_pairRows[row + m_units.at(c)] = PairStep{step.m_node, step.m_record, 0, 0, 0};
        }
    }
    std::fill(std::begin(m_pages), std::end(m_pages), qint16(-1));
    m_pageNodes.clear();
    for (int f = root.m_firstChild; f < root.m_firstChild + root.m_childCount; ++f) {
        const ushort unit = m_units.at(f);
        if (unit < 0x80)
            continue;
        qint16 &page = m_pages[unit >> 8];
        if (page < 0) {
            page = qint16(m_pageNodes.size() / 0x100);
            m_pageNodes.insert(m_pageNodes.size(), 0x100, -1);
        }
        m_pageNodes[page * 0x100 + (unit & 0xFF)] = f;
    }
    // A walk can begin inside a run (at the node after a pair), so each node of one has
    // its own: the rest of its parent's, in the same units, when its parent's goes on
    // through it. Children come after their parents, and each run's units are stored
    // once, so this stays linear in the nodes however long a theme's texts are. A walk
    // starts below the root, which so needs no run.
    m_chains.clear();
    // the last node of each node's run
    QVector<int> chainEnds(m_nodes.size(), 0);
    for (int n = 1; n < m_nodes.size(); ++n) {
        Node &node = m_nodes[n];
        if (!node.m_chain) {
            int length = 0;
            int end = node.m_childCount == 1 ? node.m_firstChild : -1;
            for (; end >= 0; end = m_nodes.at(end).m_firstChild) {
                ++length;
                const Node &next = m_nodes.at(end);
                if (next.m_record >= 0 || next.m_childCount != 1 || length == 0xFFFF)
                    break;
            }
            if (!length)
                continue;
            node.m_chain = ushort(length);
            node.m_chainStart = m_chains.size();
            chainEnds[n] = end;
            for (int at = node.m_firstChild; length--; at = m_nodes.at(at).m_firstChild)
                m_chains.append(m_units.at(at));
        }
        if (node.m_chain > 1) {
            Node &next = m_nodes[node.m_firstChild];
            next.m_chain = node.m_chain - 1;
            next.m_chainStart = node.m_chainStart + 1;
            chainEnds[node.m_firstChild] = chainEnds.at(n);
        }
    }
    m_chains.insert(m_chains.size(), 8, 0);

    QVector<QStringView> entityPrefixes;
    for (const QPair<QStringView, int> &needle : qAsConst(needles)) {
        const QStringView prefix = needle.first.left(8);
        if (prefix.startsWith(QLatin1Char('&')) && !entityPrefixes.contains(prefix))
            entityPrefixes.append(prefix);
    }
    m_entities = entityPrefixes.isEmpty() ? Entities::None : entityPrefixes.size() <= 8 ? Entities::Few : Entities::Many;
    m_entityPrefixes = GrinmarkPrefixes();
    for (int lane = 0; m_entities == Entities::Few && lane < 8; ++lane) {
        const QStringView prefix = entityPrefixes.at(lane < entityPrefixes.size() ? lane : 0);
        m_entityPrefixes.setLane(lane, reinterpret_cast<const ushort *>(prefix.utf16()), int(prefix.size()));
    }

    // The pairs come from the tree as it stands: below, a node with a run takes the
    // children of the run's last node. Parents come first, so that last node is read
    // as it was.
    addPairs(pairs);
    // each node's first in its run, which goes on with the rest of the run
    QVector<int> runNext(m_nodes.size(), -1);
    for (int n = 1; n < m_nodes.size(); ++n) {
        Node &node = m_nodes[n];
        if (!node.m_chain)
            continue;
        runNext[n] = node.m_firstChild;
        const Node &end = m_nodes.at(chainEnds.at(n));
        node.m_firstChild = end.m_firstChild;
        node.m_childCount = end.m_childCount;
        node.m_tableHasAll = end.m_tableHasAll;
        node.m_children = end.m_children;
        node.m_runRecord = end.m_record;
    }
    // The third units' steps, from the tree as it now stands, with its runs.
    m_thirds = {Step{-1, -1}};
    for (PairStep &step : m_pairRows) {
        if (step.m_node < 0 || step.m_third < 0)
            continue;
        const Node &node = m_nodes.at(step.m_node);
        if (node.m_chain) {
            // the run's first unit alone, to the node that holds the rest of the run
            const int next = runNext.at(step.m_node);
            step.m_third = m_thirds.size();
            step.m_thirdBase = m_units.at(next);
            step.m_thirdSize = 1;
            m_thirds << stepTo(m_nodes.at(next), next) << Step{-1, -1};
            continue;
        }
        const int low = m_units.at(node.m_firstChild);
        const int high = m_units.at(node.m_firstChild + node.m_childCount - 1);
        if (high - low >= 0x80) {
            step.m_third = -1;
            continue;
        }
        step.m_third = m_thirds.size();
        step.m_thirdBase = ushort(low);
        step.m_thirdSize = ushort(high - low + 1);
        m_thirds.insert(m_thirds.size(), step.m_thirdSize + 1, Step{-1, -1});
        for (int c = node.m_firstChild; c < node.m_firstChild + node.m_childCount; ++c)
            m_thirds[step.m_third + m_units.at(c) - low] = stepTo(m_nodes.at(c), c);
    }
    m_nodes.squeeze();
    m_units.squeeze();
    m_tables.squeeze();
    m_pairRows.squeeze();
    m_thirds.squeeze();
    m_pageNodes.squeeze();
    m_chains.squeeze();
}

// Whether the kernels may pass over an entity whose ";" no needle's first entity goes on
// from (those units into tables): where the parser passes over an entity at its "&" in
// one step, which it does when a needle begins with "&", and where each "&" of a needle
// begins a well-formed entity, so that a match that takes in an entity's "&" takes in its
// ";" too.
static bool passesEntities(const QVector<QPair<QStringView, int>> &needles, bool hasAmpBucket,
                           GrinmarkScanTables *tables)
{
    if (!hasAmpBucket)
        return false;
    for (const QPair<QStringView, int> &needle : needles) {
        const QStringView n = needle.first;
        for (qsizetype amp = n.indexOf(QLatin1Char('&')); amp >= 0; amp = n.indexOf(QLatin1Char('&'), amp + 1)) {
            qsizetype end = amp + 1;
            while (end < n.size() && GrinmarkScanTables::continuesName(n.at(end).unicode()))
                ++end;
            if (end == n.size() || n.at(end) != QLatin1Char(';'))
                return false;
            if (amp > 0)
                continue;
            // a needle that ends with its first entity may begin at any such entity
            if (end + 1 == n.size() || n.at(end + 1).unicode() >= 0x7F)
                return false;
            tables->keepEntitiesBefore(n.at(end + 1).unicode());
        }
    }
    return true;
}

void GrinmarkProviderPrivate::rebuildMatcher() const
{
    QScopedPointer<GrinmarkMatcher> matcher(new GrinmarkMatcher);
    QVector<QPair<QStringView, int>> plain;
    QVector<QPair<QStringView, int>> escaped;
    for (auto bucket = m_emoticonsIndex.cbegin(); bucket != m_emoticonsIndex.cend(); ++bucket) {
        const QChar key = bucket.key();
        if (key.unicode() < 0x80)
            matcher->m_buckets[key.unicode() >> 6] |= quint64(1) << (key.unicode() & 63);
        const GrinmarkProvider::Emoticon *previous = nullptr;
        for (const GrinmarkProvider::Emoticon &record : bucket.value()) {
            // a record filed under the same key twice needs looking at once
            if (previous && *previous == record)
                continue;
            previous = &record;
            const bool isPlain = record.matchText.at(0) == key;
            const bool isEscaped = record.matchTextEscaped.at(0) == key;
            if (!isPlain && !isEscaped)
                continue;
            // the views are used only while building, the index keeps their text
            const int at = matcher->m_records.size();
            matcher->m_records.append(record);
            if (isPlain)
                plain.append(qMakePair(QStringView(record.matchText), at));
            if (isEscaped)
                escaped.append(qMakePair(QStringView(record.matchTextEscaped), at));
        }
    }
    matcher->m_records.squeeze();
    // A large theme's elements are copied into one block; a small one's, and any too
    // many for one QString, stay in the records' strings, which are not touched again.
    qint64 elementUnits = 0;
    for (const GrinmarkProvider::Emoticon &record : qAsConst(matcher->m_records))
        elementUnits += record.picHTMLCode.size();
    matcher->m_asksAhead = elementUnits * qint64(sizeof(QChar)) > GrinmarkMatcher::s_largeElements
        && elementUnits < std::numeric_limits<int>::max() / 4;
    matcher->m_elements.reserve(matcher->m_records.size());
    if (matcher->m_asksAhead) {
        matcher->m_elementBlock.reserve(int(elementUnits));
        for (const GrinmarkProvider::Emoticon &record : qAsConst(matcher->m_records))
            matcher->m_elementBlock += record.picHTMLCode;
        const QChar *element = matcher->m_elementBlock.constData();
        for (const GrinmarkProvider::Emoticon &record : qAsConst(matcher->m_records)) {
            matcher->m_elements.append({element, int(record.picHTMLCode.size())});
            element += record.picHTMLCode.size();
        }
    } else {
        for (const GrinmarkProvider::Emoticon &record : qAsConst(matcher->m_records))
            matcher->m_elements.append({record.picHTMLCode.constData(), int(record.picHTMLCode.size())});
    }
    matcher->m_plain.build(plain, matcher->m_plainScan);
    matcher->m_escaped.build(escaped, matcher->m_htmlScan);
    matcher->m_plainScan.finish();
    // a tag or an entity begins there
    matcher->m_htmlScan.addFirst('<');
    matcher->m_htmlScan.addFirst('&');
    matcher->m_htmlScan.m_passTags = std::none_of(escaped.cbegin(), escaped.cend(), [](const QPair<QStringView, int> &n) {
        const QChar first = n.first.at(0);
        return n.first.contains(QLatin1Char('<')) || first == QLatin1Char('>') || first == QLatin1Char('"')
            || first == QLatin1Char('\'');
    });
    matcher->m_htmlScan.m_spacedOnly = std::none_of(escaped.cbegin(), escaped.cend(), [](const QPair<QStringView, int> &n) {
        const QChar first = n.first.at(0);
        return first == QLatin1Char('>') || first.isSpace();
    });
    matcher->m_htmlScan.m_passEntities = passesEntities(escaped, matcher->hasBucket('&'), &matcher->m_htmlScan);
    matcher->m_htmlScan.finish();

    m_matcher = std::move(*matcher);
    m_stale = false;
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
    d->m_themePath = info.absolutePath();
    // of the absolute path, so that "emoticons.xml" in the theme's directory is not "."
    d->m_themeName = QDir(d->m_themePath).dirName();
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

        d->m_emoticonsIndex[record.matchTextEscaped.at(0)].append(record);
        d->m_emoticonsIndex[text.at(0)].append(record);
        d->m_stale = true;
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
        d->m_stale = true;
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
