/*
 * Appends lines to text files and, on top of that, keeps one log for the whole process, whose path
 * SetLogFile stores and LogLine looks up at each call.
 */
#include "LibLog.h"

#include "LibError.h"
#include "LibFileModes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

void AppendLineToFile(const QString& file, const QString& line)
{
    MakeFolderPath(QFileInfo(file).absolutePath());
    QFile output(file);
    // The flush belongs to the test: a buffered write can succeed although the disk then refuses
    // the bytes.
    if (!OpenMakingFile(output, QIODevice::WriteOnly | QIODevice::Append) || output.write(line.toLocal8Bit() + "\r\n") < 0 ||
        !output.flush())
        throw ETollanbyError(QStringLiteral("\"%1\" could not be written (%2)")
                                 .arg(QDir::toNativeSeparators(file), output.errorString()));
}

namespace {

// Built at its first use, so it is ready even for a caller that runs during static initialisation.
QString& LogFile()
{
    static QString file;
    return file;
}

} // namespace

void SetLogFile(const QString& file)
{
    LogFile() = file;
}

void LogLine(const QString& line)
{
    if (LogFile().isEmpty())
        return;
    try {
        AppendLineToFile(LogFile(), QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line);
    } catch (const ETollanbyError&) {
        // The log is the last resort; the user has been told already.
    }
}
