/*
 * Lets a test fill a provider directly, with no theme file behind it. The overrides satisfy the
 * base class but load, save and change nothing, so the content comes only from add() and the
 * helpers.
 */
#ifndef TESTPROVIDER_H
#define TESTPROVIDER_H

#include <grinmarkprovider.h>

// A provider filled by hand, with the protected helpers made reachable.
class TestProvider : public GrinmarkProvider
{
public:
    using GrinmarkProvider::GrinmarkProvider;
    using GrinmarkProvider::addIndexItem;
    using GrinmarkProvider::addMapItem;
    using GrinmarkProvider::clearEmoticonsMap;
    using GrinmarkProvider::copyEmoticon;
    using GrinmarkProvider::removeIndexItem;
    using GrinmarkProvider::removeMapItem;
    using GrinmarkProvider::setThemePath;

    void add(const QString &picture, const QStringList &texts)
    {
        // Index and map get the same texts; a provider with only one of them filled would be
        // inconsistent.
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }

    bool loadTheme(const QString &) override { return false; }
    bool removeEmoticon(const QString &) override { return false; }
    bool addEmoticon(const QString &, const QString &, AddEmoticonOption) override { return false; }
    void saveTheme() override {}
    void newTheme() override {}
};

#endif
