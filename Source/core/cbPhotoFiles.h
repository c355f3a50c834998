#pragma once

#include <QString>

class TcbConfig;
class TcbQuery;

// Where a person's photo lives: the photo folder, the configured prefix, the photo key (the value of the column
// the configuration names), the suffix and ".jpg". A key that would lead out of its folder (a path separator, or
// "." or "..") names no photo: the paths are empty for it.

// The photo key of the query's current row.
QString PhotoKey(const TcbConfig& config, const TcbQuery& query);

QString GetPhotoFileName(const TcbConfig& config, const QString& photoKey);

// The name of a photo copy made for a card order in the folder (empty: the name alone).
QString GetEncryptedPhotoFileName(const TcbConfig& config, const QString& databaseDir, const QString& photoKey,
                                  const QString& tempPrefix);
