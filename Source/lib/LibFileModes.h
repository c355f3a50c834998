#pragma once

#include <QIODevice>
#include <QString>

class QFile;
class QFileDevice;

// Who may read the files the programs make. The records are children's: a new file is its maker's alone (0600,
// folders 0700), unless the folder it is made in is shared by a group (set-group-id or group-writable), where it
// gets the folder's group with group read and write and nothing for others, so that the other office accounts of
// a shared database folder can still open it. Decided file by file, not by a process-wide umask.

// The mode and group a new file or folder made in that folder gets.
struct TNewFileMode
{
    unsigned File = 0600;
    unsigned Folder = 0700;
    // The folder's group, or -1 when the new file keeps its maker's.
    long long Group = -1;
};
TNewFileMode NewFileModeIn(const QString& folder);

// Gives a file just made (an open descriptor, or a path) the mode and group its folder calls for; a group the maker
// cannot give leaves the file the maker's alone. Where the system refuses modes (a share whose modes its mount sets)
// the file stays as the mount makes it, and the writing goes on.
void ApplyNewFileMode(int descriptor, const QString& folder);
void ApplyNewFileMode(const QString& path);
// For a file written under another name and renamed over the target (QSaveFile, a ".part" file): the mode it will
// end with is the written file's, so the target's folder decides it before the rename.
void ApplyNewFileMode(QFileDevice& written, const QString& target);

// Opens the file, making it with its folder's mode when it does not exist yet (an existing file keeps its mode).
bool OpenMakingFile(QFile& file, QIODevice::OpenMode mode);
// Takes other users' access away from an open file of the user's own that is written to again (an order file
// appended to, made by an earlier version open to all); another user's file is left as it is.
void CloseOwnFileToOthers(int descriptor);
// Makes an empty file that must not exist yet, with its folder's mode. False (errno set) when it cannot be made.
bool MakeNewFile(const QString& path);

// Makes the folder and any missing folders above it, each with the mode of the folder it is made in.
bool MakeFolderPath(const QString& path);

// Who besides its owner and group may read what a folder holds.
enum class TFolderAccess {
    // Nobody else: the folder, or one above it, is closed to other users.
    Closed,
    // Every local user: the folder and those above it let others in.
    OpenToEveryone,
    // Every local user, and its modes are not this computer's to change: a network share (CIFS) or a FAT disk,
    // whose modes come from how it is mounted.
    OpenByMount,
};
TFolderAccess FolderAccessOf(const QString& folder);

// Takes other users' access away from the folder (chmod o-rwx), keeping its owner's and group's. False when the
// system refused, or the folder's modes are the mount's.
bool CloseFolderToOthers(const QString& folder);
// Why the folder is not closed here even on request (a link, another user's or the system's folder, a mount's
// modes); empty when it may be.
QString WhyFolderCannotBeClosed(const QString& folder);
