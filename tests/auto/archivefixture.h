#ifndef ARCHIVEFIXTURE_H
#define ARCHIVEFIXTURE_H

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Writes the archive that a JSON description asks for (see makearchive.py) to path.
// Returns an empty string, or what went wrong.
inline QString makeArchive(const QString &path, const QByteArray &description)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QStringLiteral("python3 is not installed");
    QProcess process;
    process.start(python, {QStringLiteral(MAKEARCHIVE), path});
    process.write(description);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("makearchive.py failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString();
}

#endif
