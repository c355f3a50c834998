#pragma once

#include <QString>

// Appends one line and a line break to a text file, making its folder and the file when missing. Throws
// ETollanbyError naming the file when it cannot be written.
void AppendLineToFile(const QString& file, const QString& line);
