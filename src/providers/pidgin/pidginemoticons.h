#ifndef PIDGINEMOTICONS_H
#define PIDGINEMOTICONS_H

#include <grinmarkprovider.h>

#include <QStringList>
#include <QVariantList>

// The Pidgin theme format: a text file "theme" whose [default] section lists each
// picture with its texts, one picture a line.
class PidginEmoticons : public GrinmarkProvider
{
    Q_OBJECT
public:
    PidginEmoticons(QObject *parent, const QVariantList &args);
    ~PidginEmoticons() override;

    bool loadTheme(const QString &path) override;
    bool removeEmoticon(const QString &emo) override;
    bool addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option) override;
    void saveTheme() override;
    void newTheme() override;

private:
    // the reason when the file was not written
    QString writeTheme(const QString &target);

    enum class FileState {
        NotRead,
        Read,
        // held bytes the encoding could not decode: a save would destroy them
        ReadWithLoss,
    };

    // every line of the file, headers, comments and other sections included
    QStringList m_text;
    FileState m_fileState = FileState::NotRead;
};

#endif
