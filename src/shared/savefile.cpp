#include "savefile.h"

#include <QByteArray>
#include <QSaveFile>

namespace GrinmarkShared {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorString)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    // QSaveFile::commit() alone reports success after a short write or a flush that
    // hit a full disk, and would then replace the old file with a truncated one.
    const qint64 written = file.write(data);
    if (written != data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}

}
