#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable Qt values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& values, std::ostream* out)
{
    *out << '[' << values.join(QStringLiteral(", ")).toStdString() << ']';
}
