#pragma once

#include <QString>

class TcbConfig;
class TcbQuery;

// Where a person's photo lives: the photo folder, the configured prefix, the photo key (the value of the
// column the configuration names), the suffix and ".jpg".

// The photo key of the query's current row.
QString PhotoKey(const TcbConfig& config, const TcbQuery& query);

// The photo path for a key. Path separators in the key are replaced, so no key leads out of the photo folder.
QString GetPhotoFileName(const TcbConfig& config, const QString& photoKey);
