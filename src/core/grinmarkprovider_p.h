#ifndef GRINMARKPROVIDER_P_H
#define GRINMARKPROVIDER_P_H

#include "grinmarkprovider.h"

#include <QHash>
#include <QSet>
#include <QStringView>
#include <QVector>

#include <unordered_map>

// Records whose needle (plain or escaped text) begins with one code unit, kept in
// the order the parser tries them, so that it never sorts while parsing.
struct GrinmarkCandidates
{
    // longest needle first; equal lengths in the order added
    QVector<GrinmarkProvider::Emoticon> m_records;
    // distinct needle lengths, longest first
    QVector<int> m_lengths;
    // the first record added for each needle; the views point into the records' own text
    QHash<QStringView, GrinmarkProvider::Emoticon> m_byNeedle;

    // Replaces the candidates with records, given in the order they were added.
    void assign(const QVector<GrinmarkProvider::Emoticon> &records, bool escaped);

private:
    // Files the record's needle and length; the first record of a needle stays.
    void indexNeedle(const GrinmarkProvider::Emoticon &record, bool escaped);
};

struct GrinmarkLookupEntry
{
    GrinmarkCandidates m_plain;
    GrinmarkCandidates m_escaped;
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

    // Mirrors m_emoticonsIndex once prepared: an entry exists exactly when its bucket does.
    mutable std::unordered_map<ushort, GrinmarkLookupEntry> m_lookup;
    // Entries of the code units below 0x80, so that most positions cost one array read.
    mutable GrinmarkLookupEntry *m_ascii[0x80] = {};
    // Buckets changed since the lookup was last brought up to date. Each is rebuilt
    // with one sort before the next parse, so that loading a theme is not quadratic.
    mutable QSet<ushort> m_stale;

    const GrinmarkLookupEntry *lookup(ushort unit) const
    {
        if (unit < 0x80)
            return m_ascii[unit];
        const auto it = m_lookup.find(unit);
        return it == m_lookup.end() ? nullptr : &it->second;
    }

    void appendToBucket(QChar key, const GrinmarkProvider::Emoticon &record);
    // Brings the lookup up to date with the index.
    void prepare() const;

private:
    void rebuildLookup(ushort unit) const;
};

#endif
