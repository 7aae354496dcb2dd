#ifndef GRINMARKPROVIDER_P_H
#define GRINMARKPROVIDER_P_H

#include "grinmarkprovider.h"
#include "grinmarkscan_p.h"

#include <QHash>
#include <QPair>
#include <QStringView>
#include <QScopedPointer>
#include <QVector>

#include <algorithm>
#include <cstring>

// The needles of one parse mode (the plain texts, or the escaped ones) as a trie,
// so that the longest needle at a position is found in one walk.
struct GrinmarkTrie
{
    // 32 bytes, so that a large theme's nodes take half the cache they took: a walk
    // through one is a string of loads, each waiting on the one before.
    struct Node
    {
        int m_firstChild = 0;
        int m_childCount = 0;
        // the record of the needle that ends here, the first one added, or -1
        int m_record = -1;
        // A run of nodes with one child each and no record, as in "&quot;", is compared
        // at once: the m_chain units from m_chainStart in m_chains. A walk goes on from
        // the run's last node: once the trie is built, a node with a run holds that
        // node's children, and m_runRecord is its record. A longer run is cut into
        // runs of at most 0xFFFF.
        int m_runRecord = -1;
        int m_chainStart = 0;
        ushort m_chain = 0;
        bool m_tableHasAll = false;
        // A node with many children finds those from m_base on, m_size of them, at m_at
        // in m_tables; the others, if any, by a search, unless the table has all.
        struct Table
        {
            int m_at;
            ushort m_base;
            ushort m_size;
        };
        // how a child is found by its unit: for 1 to 4 children, their units in the
        // lanes of one word, the first repeated in the unused ones; for more, the
        // table, empty up to s_fewChildren
        union Children {
            quint64 m_fewUnits;
            Table m_table;
        } m_children = {0};
    };
    static_assert(sizeof(Node) == 32, "a node is half a cache line");
    // m_nodes[0] is the root; the children of a node lie side by side, by unit, and
    // the nodes near the root, which most walks visit, come first
    QVector<Node> m_nodes;
    // each node's unit, which only the searches and the building read
    QVector<ushort> m_units;
    // A step from a node to a child: one to a node without children, the end of most
    // walks, is told by its record alone, without a load of that node.
    struct Step
    {
        int m_node; // or -1: no such node, or one without children
        int m_record;
    };
    // the step to `node`, at `index`; one with a run goes on through it, though the
    // run's last node may have no children
    static Step stepTo(const Node &node, int index)
    {
        return Step{node.m_childCount || node.m_chain ? index : -1, node.m_record};
    }
    // for each unit of a node's table: the step to its child
    QVector<Step> m_tables;
    // Most walks begin with two units below 0x80, and skip the two widest nodes, the
    // root and the likes of ":", by one look-up: for a first unit, its row or -1. A
    // row holds a step for each second unit, then the first unit's own.
    static constexpr int s_rowSize = 0x81;
    qint16 m_rows[0x80];
    // A pair's step also finds the third unit's, in m_thirds, without a load of the
    // node: from m_third on, for the units from m_thirdBase on, m_thirdSize of them and
    // then one without a child. For a node with a run, that is the run's first unit,
    // whose step goes on to the node that holds the rest of the run. m_third is -1
    // where the walk goes on through the node instead: one whose children lie far apart.
    struct PairStep
    {
        int m_node = -1;
        int m_record = -1;
        int m_third = 0; // the step to no child
        ushort m_thirdBase = 0;
        ushort m_thirdSize = 0;
    };
    QVector<PairStep> m_pairRows;
    QVector<Step> m_thirds;
    // A walk from a unit from 0x80 on finds its first node by two look-ups, not by a
    // search among the root's children: the page of the unit's high byte, or -1, and
    // in the page's 256 entries, the node or -1.
    qint16 m_pages[0x100];
    QVector<int> m_pageNodes;
    // the units of the runs, and 8 more, so that a run can be read 8 units at a time
    QVector<ushort> m_chains;

    static constexpr int s_fewChildren = 8;

    // The needles that begin with "&", which every entity does, and most begin none: how
    // many there are, and where they are few, their first units for a vector compare
    // (see GrinmarkPrefixes) that tells most entities from them without a walk.
    enum class Entities { None, Few, Many };
    Entities m_entities = Entities::None;
    GrinmarkPrefixes m_entityPrefixes;

    GrinmarkTrie()
    {
        std::fill(std::begin(m_rows), std::end(m_rows), qint16(-1));
        std::fill(std::begin(m_pages), std::end(m_pages), qint16(-1));
    }

    // What a walk reads, in plain pointers: the parser keeps them in registers, where
    // the containers would be read again after every store.
    struct Walker
    {
        const Node *m_nodes;
        const ushort *m_units;
        const Step *m_tables;
        const qint16 *m_rows;
        const PairStep *m_pairRows;
        const Step *m_thirds;
        const qint16 *m_pages;
        const int *m_pageNodes;
        const ushort *m_chains;

        // whether the count units at a and b are the same; a can be read
        // 8 units far when `wide`
        static bool same(const ushort *a, const ushort *b, int count, bool wide)
        {
            if (count > 8 || !wide)
                return std::equal(a, a + count, b);
            // The units beyond count are masked off, without a branch: the 8 units of
            // the window from 8 - count on are count of ones, then zeros.
            static constexpr ushort window[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            quint64 x[2], y[2], mask[2];
            std::memcpy(x, a, 16);
            std::memcpy(y, b, 16);
            std::memcpy(mask, window + 8 - count, 16);
            return !(((x[0] ^ y[0]) & mask[0]) | ((x[1] ^ y[1]) & mask[1]));
        }

        // the child by its unit, or -1
        int childNode(const Node &node, ushort unit) const
        {
            if (unsigned(node.m_childCount - 1) < 4u) {
                // 1 to 4 children: the lowest lane equal to unit, without a branch: the
                // walk's own test of the outcome is the only one
                const quint64 ones = 0x0001000100010001ull;
                const quint64 x = node.m_children.m_fewUnits ^ (quint64(unit) * ones);
                const quint64 equal = (x - ones) & ~x & (ones << 15);
                const int lane = __builtin_ctzll(equal | (quint64(1) << 63)) >> 4;
                return (node.m_firstChild + lane) | -int(equal == 0);
            }
            const ushort *first = m_units + node.m_firstChild;
            if (node.m_childCount <= s_fewChildren) {
                for (int i = 0; i < node.m_childCount; ++i) {
                    if (first[i] == unit)
                        return node.m_firstChild + i;
                }
                return -1;
            }
            const ushort *at = std::lower_bound(first, first + node.m_childCount, unit);
            return at != first + node.m_childCount && *at == unit ? int(at - m_units) : -1;
        }

        // the step to the child by its unit: {-1, -1} where there is none
        Step child(const Node &node, ushort unit) const
        {
            if (unsigned(node.m_childCount - 1) >= 4u) {
                const Node::Table &table = node.m_children.m_table;
                const unsigned inTable = unsigned(unit - table.m_base);
                if (inTable < unsigned(table.m_size))
                    return m_tables[table.m_at + inTable];
                if (node.m_tableHasAll)
                    return Step{-1, -1};
            }
            const int found = childNode(node, unit);
            return found < 0 ? Step{-1, -1} : stepTo(m_nodes[found], found);
        }

        // *record and *end become found and at, without a branch, where found is a record
        static void take(int found, int at, int *record, int *end)
        {
            const int keep = found >> 31; // -1 where found is none
            *record = (found & ~keep) | (*record & keep);
            *end = (at & ~keep) | (*end & keep);
        }

        // The record of the longest needle that stands at data[pos], or -1; *matched is its length.
        int longest(const ushort *data, int pos, int length, int *matched) const
        {
            const ushort first = data[pos];
            int node;
            int record;
            int end = pos + 1;
            int i = pos + 1;
            const int row = first < 0x80 ? m_rows[first] : -1;
            if (row >= 0) {
                const PairStep *pairs = m_pairRows + row * s_rowSize;
                record = pairs[0x80].m_record;
                if (i < length && data[i] < 0x80) {
                    const PairStep step = pairs[data[i]];
                    // Chat text mixes needles of two units and of three: which one
                    // stands is taken without a branch, which would be guessed wrong
                    // about every other time.
                    take(step.m_record, i + 1, &record, &end);
                    ++i;
                    if (step.m_third >= 0 && i < length) {
                        const unsigned at = unsigned(data[i] - step.m_thirdBase);
                        const Step third = m_thirds[step.m_third + (at < step.m_thirdSize ? at : step.m_thirdSize)];
                        take(third.m_record, i + 1, &record, &end);
                        if (third.m_node < 0) {
                            *matched = end - pos;
                            return record;
                        }
                        node = third.m_node;
                        ++i;
                    } else if (step.m_node < 0) {
                        *matched = end - pos;
                        return record;
                    } else {
                        node = step.m_node;
                    }
                } else {
                    node = pairs[0x80].m_node;
                }
            } else {
                // every first unit below 0x80 has its row
                const int page = first < 0x80 ? -1 : m_pages[first >> 8];
                if (page < 0)
                    return -1;
                node = m_pageNodes[page * 0x100 + (first & 0xFF)];
                if (node < 0)
                    return -1;
                record = m_nodes[node].m_record;
            }
            // At each node, its unit taken: the run below it, then a step to a child. A
            // node without a run compares none, which costs less than telling the two
            // apart, and a walk's steps then stay of one kind.
            for (;;) {
                const Node &at = m_nodes[node];
                // none of the run's nodes but the last can end a needle
                if (i + at.m_chain > length
                    || !same(data + i, m_chains + at.m_chainStart, at.m_chain, i + 8 <= length))
                    break;
                i += at.m_chain;
                if (at.m_runRecord >= 0) {
                    record = at.m_runRecord;
                    end = i;
                }
                if (i >= length || !at.m_childCount)
                    break;
                const Step step = child(at, data[i]);
                // a node without children has a record: a needle ends there
                if (step.m_node < 0 && step.m_record < 0)
                    break;
                ++i;
                if (step.m_record >= 0) {
                    record = step.m_record;
                    end = i;
                }
                if (step.m_node < 0)
                    break;
                node = step.m_node;
            }
            *matched = end - pos;
            return record;
        }
    };

    Walker walker() const
    {
        return Walker{m_nodes.constData(), m_units.constData(), m_tables.constData(), m_rows, m_pairRows.constData(),
                      m_thirds.constData(), m_pages, m_pageNodes.constData(), m_chains.constData()};
    }

    // needles: the texts with their records, in the order added; the pairs of units
    // that can begin one go into pairs
    void build(QVector<QPair<QStringView, int>> &needles, GrinmarkScanTables &pairs);

private:
    // the pairs of units that can begin a needle
    void addPairs(GrinmarkScanTables &tables) const;
};

// What the parser works from, built from the index when it is next needed.
struct GrinmarkMatcher
{
    QVector<GrinmarkProvider::Emoticon> m_records;
    // Each record's element, in the record's string: a parse reads them from one small
    // block instead of through each record and its string.
    struct Element
    {
        const QChar *m_text;
        int m_size;
    };
    QVector<Element> m_elements;
    // The elements of a large theme, which are seldom in the cache: side by side in one
    // block, and asked for a few matches ahead of their copy. A small theme's stay in
    // their records' strings, and are in the cache anyway.
    QString m_elementBlock;
    bool m_asksAhead = false;
    static constexpr qint64 s_largeElements = 64 * 1024; // bytes
    GrinmarkTrie m_plain;
    GrinmarkTrie m_escaped;
    // For the plain texts; for the escaped ones, where tags and entities matter too.
    GrinmarkScanTables m_plainScan;
    GrinmarkScanTables m_htmlScan;
    // The code units below 0x80 that key a bucket of the index: an unmatched one
    // ends an entity.
    quint64 m_buckets[2] = {};

    bool hasBucket(ushort unit) const { return unit < 0x80 && ((m_buckets[unit >> 6] >> (unit & 63)) & 1); }
};

class GrinmarkProviderPrivate
{
public:
    static const GrinmarkProviderPrivate *get(const GrinmarkProvider *provider) { return provider->d.data(); }

    QString m_themeName;
    QString m_fileName;
    QString m_themePath;
    QHash<QString, QStringList> m_emoticonsMap;
    // The map's keys in the order first added, which is the order of the theme's
    // file: the hash keeps none.
    QStringList m_mapOrder;
    QHash<QChar, QList<GrinmarkProvider::Emoticon>> m_emoticonsIndex;
    QSize m_preferredSize = QSize(-1, -1);

    // Built from the index on the first parse after it changed: loading a theme only
    // appends, and the whole matcher is built once, in n log n. Held here, not through a
    // pointer: a parse of a short message waits for each load on the way to its tables.
    mutable GrinmarkMatcher m_matcher;
    mutable bool m_stale = true;

    const GrinmarkMatcher &matcher() const
    {
        if (m_stale)
            rebuildMatcher();
        return m_matcher;
    }

private:
    void rebuildMatcher() const;
};

#endif
