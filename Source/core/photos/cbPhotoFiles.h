#pragma once

#include <QString>

#include <optional>
#include <utility>

class TcbConfig;
class TcbQuery;

// Where a person's photo lives: the photo folder, the configured prefix, the photo key (the value of the column
// the configuration names), the suffix and ".jpg". An empty key, and a key that cannot name a file of its own (a
// path separator, a control character such as NUL, "." or ".."), names no photo: the paths are empty for it.

// Whether the key names a photo file of its own.
bool PhotoKeyUsable(const QString& photoKey);

// The photo key of the query's current row.
QString PhotoKey(const TcbConfig& config, const TcbQuery& query);

// Empty as well while no photo folder is set.
QString GetPhotoFileName(const TcbConfig& config, const QString& photoKey);

// Why photos can be neither stored nor sent (they are on, and no photo folder is set), or nothing.
std::optional<QString> MissingPhotoFolder(const TcbConfig& config);

// The name of a photo copy made for a card order in the folder (empty: the name alone).
QString GetEncryptedPhotoFileName(const TcbConfig& config, const QString& databaseDir, const QString& photoKey,
                                  const QString& tempPrefix);

// Moves a record's photo to the name its new key gives, unless there is none or the new name is taken; returns the
// move made (from, to) so that it can be undone. Throws ETollanbyError when the move fails.
std::optional<std::pair<QString, QString>> FollowPhoto(const QString& from, const QString& to);
