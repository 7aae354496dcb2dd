#ifndef PROVIDERTEST_H
#define PROVIDERTEST_H

#include <grinmarktheme.h>

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

using Map = QMap<QString, QStringList>;
Q_DECLARE_METATYPE(Map)

struct ThemeEmoticon
{
    QString picture; // relative to the theme's directory
    QStringList texts;
};

/*
 * The fixture of every provider's test: private data directories, providers made
 * through the plug-in, themes written on the fly, and the tests that every format
 * must pass alike. A format's test derives from it, says how its file looks, and
 * adds the tables of what only that format does.
 */
class ProviderTest : public QObject
{
    Q_OBJECT
public:
    ~ProviderTest() override;

protected:
    ProviderTest(const QString &plugin, const QString &fileName);

    // The format's file holding emoticons; texts go in as they are, unescaped.
    virtual QByteArray themeFile(const QList<ThemeEmoticon> &emoticons) const = 0;
    // What newTheme writes.
    virtual QByteArray newThemeFile() const = 0;

    GrinmarkTheme newProvider();
    // Writes the theme directory name below root (the user's data directory when
    // empty), with an 8x8 picture for each of pictures, and its file holding content.
    // Returns the file's path.
    QString writeTheme(const QString &name, const QByteArray &content, const QStringList &pictures = QStringList(),
                       const QString &root = QString());
    // Writes an 8x8 picture at path, which it returns.
    static QString writePicture(const QString &path);
    // What the provider made last says of its last save: empty after a success.
    QString saveError() const;
    // The provider's map, with "user:" and "system:" for the two data directories.
    Map relativeMap(const GrinmarkTheme &theme) const;

    const QString m_plugin;
    const QString m_fileName;
    QTemporaryDir m_home;
    QString m_data;
    QString m_system;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void addCopiesWithoutOverwriting();
    void editsNeedALoadedTheme();
    void saveNeedsTheFile();
    void newTheme();
    void failedWriteKeepsTheOldFile();
    void noWriteThroughALinkOut_data();
    void noWriteThroughALinkOut();

private:
    QList<GrinmarkProvider *> m_providers;
};

// The shared tests of the formats that are XML documents with the root element root.
class XmlProviderTest : public ProviderTest
{
    Q_OBJECT
protected:
    XmlProviderTest(const QString &plugin, const QString &fileName, const QString &root);

    const QString m_root;

private Q_SLOTS:
    void brokenFileIsNotSaved();
    void hostileFiles_data();
    void hostileFiles();
    void saveWritesUtf8_data();
    void saveWritesUtf8();
    void saveKeepsMarkupInTexts();
    void removePictureListedTwice();
};

#endif
