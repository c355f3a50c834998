/*
 * Prints Qt strings in quotes and string lists in brackets for GoogleTest, and wraps QString's
 * startsWith and contains as gmock matchers.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable Qt values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

// The items get no quotes: a and b print as [a, b].
inline void PrintTo(const QStringList& values, std::ostream* out)
{
    *out << '[' << values.join(QStringLiteral(", ")).toStdString() << ']';
}

#include <gmock/gmock.h>

// Text matchers for QString.
MATCHER_P(QStartsWith, prefix, "begins with " + testing::PrintToString(QString(prefix)))
{
    return arg.startsWith(prefix);
}

MATCHER_P(QContains, part, "contains " + testing::PrintToString(QString(part)))
{
    return arg.contains(part);
}
