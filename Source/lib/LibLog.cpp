#include "LibLog.h"

#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void AppendLineToFile(const QString& file, const QString& line)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile output(file);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Append) || output.write(line.toLocal8Bit() + "\r\n") < 0 ||
        !output.flush())
        throw ETollanbyError(QStringLiteral("\"%1\" could not be written (%2)")
                                 .arg(QDir::toNativeSeparators(file), output.errorString()));
}
