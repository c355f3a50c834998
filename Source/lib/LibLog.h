#pragma once

#include <QString>

// Appends one line and a line break to a text file, making its folder and the file when missing. Throws
// ETollanbyError naming the file when it cannot be written.
void AppendLineToFile(const QString& file, const QString& line);

// The program's own log: where failures that are told to the user in words are recorded in detail (a database error
// with its statement, say). Nothing is logged until a file is set.
void SetLogFile(const QString& file);
// Appends the line with the date and time; a log that cannot be written is passed over.
void LogLine(const QString& line);
