#ifndef XMLTHEMEPROVIDER_H
#define XMLTHEMEPROVIDER_H

#include <grinmarkprovider.h>

#include <QDomDocument>
#include <QLoggingCategory>

/*
 * What the providers of XML formats share: the guarded load of the document, saving
 * it and writing a new theme's file through the safe save, and the warnings of each
 * step in the format's own category. A format adds only how it reads and edits its
 * elements. Compiled into each such plug-in.
 */
class XmlThemeProvider : public GrinmarkProvider
{
    Q_OBJECT
protected:
    // what Q_DECLARE_LOGGING_CATEGORY declares: the format's category
    using Category = const QLoggingCategory &(*)();

    XmlThemeProvider(QObject *parent, Category category);

    // Records path as the theme file and parses it into m_themeXml. False, with the
    // warnings, when the file is missing, unreadable, refused or malformed; then
    // m_themeXml is null, so that nothing half-read is ever saved over the file.
    bool loadDocument(const QString &path);
    // Writes m_themeXml over the file that was loaded, in UTF-8.
    void saveDocument();
    // Writes doc as the file fileName of a new theme named themeName(), in the user's
    // theme directory.
    void writeNewTheme(const QString &fileName, const QDomDocument &doc);

    // Copies emo into the theme directory when option asks for it; false, with the
    // warning, when that fails.
    bool copyIfAsked(const QString &emo, AddEmoticonOption option);
    // The picture of the first map entry whose texts are exactly texts, or empty.
    QString pictureWithTexts(const QStringList &texts) const;
    // After the removal of one of several entries for picture: makes the map and index
    // hold what a reload would, the texts of the entries left, given in file order.
    void keepOtherEntries(const QString &picture, const QList<QStringList> &entries);
    // The theme's picture named file (relative to its directory), or empty.
    QString findPicture(const QString &file, const QStringList &suffixes = QStringList()) const;

    QDomDocument m_themeXml;

private:
    const Category m_category;
};

#endif
