#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Making written files survive a power cut: the data of a file, the entry of a folder, or everything written to the
// file system a path lives on. Each returns false when the system refused.

bool SyncFile(QFileDevice& file);

// Why the last write to the file failed, in the system's words. A write the system cut short ("disk full") leaves
// no error on the device itself; the system's error number still tells.
QString WriteFailure(const QFileDevice& file);
bool SyncFolder(const QString& folder);
// One call instead of one per file, for many small files written together.
bool SyncFileSystemOf(const QString& path);

// Writes the file whole or not at all: beside the old one, synced, then renamed over it. Throws ETollanbyError
// naming the file and the system's reason; the old file is then unchanged.
void WriteFileWhole(const QString& path, const QByteArray& bytes);
