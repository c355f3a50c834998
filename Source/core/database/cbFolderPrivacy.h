#pragma once

#include "LibFileModes.h"

#include <QString>
#include <QStringList>

#include <functional>

class TcbPrompt;
class TcbSettings;

// Tells the user, once per folder, that a folder of children's records (the database's, the photos', an order
// folder) can be read by every user of this computer, with the command that closes it; or, on a share whose modes
// come from how it is mounted, that this computer cannot close it. What was said is remembered in the settings file.
class TcbFolderPrivacy
{
public:
    using TProbe = std::function<TFolderAccess(const QString& folder)>;

    TcbFolderPrivacy(TcbSettings& settings, TcbPrompt& prompt, TProbe probe = FolderAccessOf);

    // What: how the user knows the folder, such as "photo folder".
    void Check(const QString& what, const QString& folder);

private:
    TcbSettings& FSettings;
    TcbPrompt& FPrompt;
    TProbe FProbe;
    // The folders this check found open, in the order checked.
    QStringList FOpenFolders;
};

// The command that closes a folder to other users, as the user is told to type it.
QString CloseFolderCommand(const QString& folder);
