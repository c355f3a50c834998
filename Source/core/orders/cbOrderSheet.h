#pragma once

#include "cbCardOrder.h"

#include <QString>

#include <vector>

class QPagedPaintDevice;
class TcbClock;
class TcbConfig;
class TcbProgress;
class Tdm;

// The review sheet of the queued cards, for the clerk to check before the cards are paid for: a PDF of every card the
// order run would send, drawn as the preview draws it (with the photo as it will be sent), several to an A4 page,
// then the queued records the run would hold back, each with the run's reason. It changes nothing in the database.
class TcbOrderSheet
{
public:
    static constexpr int Columns = 2;
    static constexpr int Rows = 4;

    struct TResult
    {
        int Cards = 0;
        int Pages = 0;
        std::vector<TOrderRejection> HeldBack;
    };

    TcbOrderSheet(Tdm& dm, const TcbConfig& config, const TcbClock& clock);

    // Writes the sheet to the file, whole or not at all, made as the folder's new files are (the user's alone outside
    // a group's folder); a page at a time, each photo decoded no larger than it is printed. A folder every user may
    // write to (a shared temporary folder) is refused: the sheet holds children's photos, names and birthdays. Throws
    // ETollanbyError when the sheet cannot be made.
    TResult Write(const QString& path, TcbProgress& progress);
    // Draws the sheet on an A4 device (a printer) from the corner of the paper.
    TResult Paint(QPagedPaintDevice& device, TcbProgress& progress);

private:
    Tdm& FDm;
    const TcbConfig& FConfig;
    const TcbClock& FClock;
};

// Throws ETollanbyError when the sheet must not be written to the path: a link (to a shared folder, or over another
// file), or a folder that does not exist or where every user may write, whatever link leads there.
void CheckSheetTarget(const QString& path);

// Where the window keeps the sheet it opens or prints: a folder of the user's own (0700) in the user's runtime folder.
// Made when missing; throws ETollanbyError when none can be had.
QString ReviewSheetFolder();
// Removes the sheets left there, by a viewer still open when the program ended.
void RemoveReviewSheets();
