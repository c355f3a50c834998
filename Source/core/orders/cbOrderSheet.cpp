/*
 * Draws the queued card orders as an A4 review sheet: the cards the order run would send, then a
 * list of the records it would hold back. Write checks the target, opens a temporary file that
 * replaces it on commit, and has Paint draw into it; Paint also works straight on a printer. Paint
 * puts each queued row through the run's own refusal check and photo preparation, so a row ends
 * either as a drawn card or as a held-back entry. The page helper keeps the page count and the
 * next free place, and starts pages as they fill. Failures are thrown, and one thrown before the
 * commit leaves an existing sheet as it was.
 */
#include "cbOrderSheet.h"

#include "cbCardPainter.h"
#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "person/cbPerson.h"
#include "photos/cbPhotoFiles.h"
#include "LibClock.h"
#include "LibDate.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibFileModes.h"
#include "LibPhoto.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

// A device pixel is a tenth of a millimetre.
constexpr int kResolution = 254;
// A4 is 210 by 297 mm, counted here in tenths of a millimetre like the other layout sizes.
constexpr int kPageWidth = 2100;
constexpr int kPageHeight = 2970;
constexpr int kMargin = 100;
// A card at its real size, 85.6 mm wide, in the preview's proportions.
constexpr int kCardWidth = 856;
// Multiplied before it is divided: these are integers, and the ratio taken first would lose its
// fraction.
constexpr int kCardHeight = kCardWidth * CardSize.height() / CardSize.width();
// Leaves room for the two heading lines, which end 215 units down the page.
constexpr int kCardTop = 300;
constexpr int kRowPitch = kCardHeight + 80;
// The photo prints at 300 dpi: decoding it larger only costs memory.
constexpr double kPhotoDotsPerUnit = 300.0 / 25.4 * kCardWidth / 10.0 / CardSize.width();

QString PersonText(const TOrderRejection& person)
{
    const QString name = (person.GivenNames + QLatin1Char(' ') + person.Surname).trimmed();
    // Left-to-right marks keep a right-to-left name from taking the brackets and the reason after it along.
    const QString marked = QChar(0x200E) + name + QChar(0x200E);
    // Both values go in by one arg() call, so a "%2" inside a name is not taken for a placeholder.
    return QStringLiteral("%1 (ID %2)").arg(name.isEmpty() ? QStringLiteral("(no name)") : marked, person.Id);
}

// A record the run holds back, in words: the run's own reason.
QString HeldBackText(const TOrderRejection& person)
{
    QString reason = person.Reason;
    // An empty reason has no first character to change.
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    // Messages may break their lines with a carriage return; in the list the reason runs on as one
    // paragraph.
    reason.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return PersonText(person) + QStringLiteral(": ") + reason;
}

// The sheet's pages as they are drawn: the heading of each, then the cards, then the held-back list.
class TSheetPages
{
public:
    TSheetPages(QPagedPaintDevice& writer, QPainter& painter, QString title, QString subtitle)
        : FWriter(writer), FPainter(painter), FTitle(std::move(title)), FSubtitle(std::move(subtitle))
    {
    }

    int Pages() const { return FPages; }

    void AddCard(const TCardFace& face)
    {
        // With 2 columns of 4 rows, the ninth card starts a new page. The first page also starts
        // here, so a sheet without cards has no empty card page.
        if (FPages == 0 || FCardsOnPage == TcbOrderSheet::Columns * TcbOrderSheet::Rows)
            NewPage();
        // Cards fill a row before the next one starts: with five on the page, the next goes to
        // column 1 of row 2, both counted from 0.
        const int column = FCardsOnPage % TcbOrderSheet::Columns;
        const int row = FCardsOnPage / TcbOrderSheet::Columns;
        // The width left over goes between the columns: 2100 - 200 - 2 * 856 = 188, so the second
        // card starts at 1144 and ends at 2000, on the right margin. Needs at least two columns,
        // as it divides by their number less one.
        const int gap = (kPageWidth - 2 * kMargin - TcbOrderSheet::Columns * kCardWidth) / (TcbOrderSheet::Columns - 1);
        PaintCard(FPainter,
                  QRectF(kMargin + column * (kCardWidth + gap), kCardTop + row * kRowPitch, kCardWidth, kCardHeight),
                  face);
        ++FCardsOnPage;
    }

    // A heading and lines below the cards, on pages of their own.
    void AddList(const QString& heading, const QStringList& lines)
    {
        // Lines start at the height of the first card row, so on a page with cards they would be
        // drawn over them.
        NewPage();
        Line(heading, CardFont(38, true));
        for (const QString& line : lines)
            Line(line, CardFont(30));
    }

    void AddNote(const QString& text)
    {
        // Does not look for cards on an open page, so it suits a sheet that has none.
        if (FPages == 0)
            NewPage();
        Line(text, CardFont(30));
    }

private:
    void NewPage()
    {
        // The device has its first page as soon as the painter begins; asking for one then would
        // leave a blank sheet in front.
        if (FPages > 0 && !FWriter.newPage())
            throw ETollanbyError(QStringLiteral("The review sheet could not be written (no room for a new page)."));
        ++FPages;
        FCardsOnPage = 0;
        FPainter.setPen(Qt::black);
        FPainter.setFont(CardFont(45, true));
        FPainter.drawText(QRect(kMargin, kMargin, kPageWidth - 2 * kMargin, 60), Qt::AlignLeft | Qt::AlignVCenter,
                          FTitle);
        FPainter.setFont(CardFont(30));
        FPainter.drawText(QRect(kMargin, kMargin + 70, kPageWidth - 2 * kMargin, 45), Qt::AlignLeft | Qt::AlignVCenter,
                          FSubtitle + QStringLiteral(" \u2014 page %1").arg(FPages));
        FListTop = kCardTop;
    }

    void Line(const QString& text, const QFont& font)
    {
        FPainter.setFont(font);
        // Forced left to right, so that a line beginning with a right-to-left name still starts at
        // the left margin.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextForceLeftToRight;
        const QRect area(kMargin, FListTop, kPageWidth - 2 * kMargin, kPageHeight);
        // Measured before it is drawn, because wrapping decides the height; it still holds after a
        // page break, as the width stays the same.
        int height = FPainter.boundingRect(area, flags, text).height();
        if (FListTop + height > kPageHeight - kMargin) {
            NewPage();
            // NewPage leaves the subtitle's font set.
            FPainter.setFont(font);
        }
        FPainter.drawText(QRect(kMargin, FListTop, kPageWidth - 2 * kMargin, height), flags, text);
        FListTop += height + font.pixelSize() / 2;
    }

    QPagedPaintDevice& FWriter;
    QPainter& FPainter;
    QString FTitle;
    QString FSubtitle;
    // 0 until the first heading is drawn; also the number printed in the heading.
    int FPages = 0;
    int FCardsOnPage = 0;
    // The top of the next line of text; it moves down with each line and goes back to the top on a
    // new page.
    int FListTop = kCardTop;
};

void RefuseSharedFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw ETollanbyError(QStringLiteral("The review sheet cannot be written: the folder \"%1\" does not exist.")
                                 .arg(QDir::toNativeSeparators(folder)));
    // Looks only at the write permission for others: a folder with mode 0775 passes, while 0777 is
    // refused, and so is 1777, where the sticky bit stops deletion but not writing.
    if (info.permissions() & QFile::WriteOther)
        throw ETollanbyError(
            QStringLiteral("The review sheet holds the children's photos, names and birthdays, so it is not written "
                           "into \"%1\", where every user of the computer may write: please choose a folder of your "
                           "own.")
                .arg(QDir::toNativeSeparators(folder)));
}

} // namespace

// Keeps references only, so all three must outlive this object.
TcbOrderSheet::TcbOrderSheet(Tdm& dm, const TcbConfig& config, const TcbClock& clock)
    : FDm(dm), FConfig(config), FClock(clock)
{
}

TcbOrderSheet::TResult TcbOrderSheet::Write(const QString& path, TcbProgress& progress)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    // Checked before the open, which already creates a temporary file in the folder.
    CheckSheetTarget(target);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw ETollanbyError(QStringLiteral("The review sheet \"%1\" could not be written (%2).")
                                 .arg(QDir::toNativeSeparators(target), file.errorString()));
    // Set while the file is still empty, so no photo or name is ever in it under a wider mode.
    ApplyNewFileMode(file, target);
    TResult result;
    {
        // Confined to this block so that the writer is finished with the file before the commit
        // closes and renames it.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Card order review"));
        writer.setCreator(QStringLiteral("Tollanby"));
        writer.setResolution(kResolution);
        result = Paint(writer, progress);
    }
    // Also fails when an earlier write did, such as on a full disk; the old file then stays.
    if (!file.commit())
        throw ETollanbyError(QStringLiteral("The review sheet \"%1\" could not be written (%2).")
                                 .arg(QDir::toNativeSeparators(target), file.errorString()));
    return result;
}

TcbOrderSheet::TResult TcbOrderSheet::Paint(QPagedPaintDevice& device, TcbProgress& progress)
{
    // Without the folder the run sends nothing; a sheet of cards without photos would mislead.
    if (const std::optional<QString> missing = MissingPhotoFolder(FConfig))
        throw ETollanbyError(*missing);
    // RecordNo comes last to give rows with equal names a fixed order.
    auto queued =
        FDm.CreateQuery(QStringLiteral("SELECT * FROM Details WHERE Queued <> 0 ORDER BY Field2") + UnicodeNoCase +
                            QStringLiteral(", Field3") + UnicodeNoCase + QStringLiteral(", RecordNo"),
                        true);
    progress.Start(QStringLiteral("Drawing the review sheet of the queued cards..."), queued->RecordCount());

    // Set before the painter begins, so that it holds for the first page; without margins the
    // origin is the corner of the paper.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&device))
        throw ETollanbyError(QStringLiteral("The review sheet could not be drawn: its file or printer refused it."));
    // Lets the drawing keep its tenths of a millimetre on any device: the PDF at 254 dpi is scaled
    // by 1, a 600 dpi printer by about 2.36.
    painter.scale(device.logicalDpiX() / double(kResolution), device.logicalDpiY() / double(kResolution));
    const QString title = QStringLiteral("Card order review: %1").arg(FConfig.sOrganization);
    const QString made = QStringLiteral("Queued cards as the bureau will print them, %1; not yet sent")
                             .arg(FClock.Today().toString(ShortDateFormat));
    TSheetPages pages(device, painter, title, made);
    // A card 85.6 mm wide is about 1011 dots at 300 dpi; the photo box gets its share of them,
    // rounded to whole pixels.
    const QSize photoSize(qRound(CardPhotoBox.width() * kPhotoDotsPerUnit),
                          qRound(CardPhotoBox.height() * kPhotoDotsPerUnit));
    TResult result;
    int position = 0;
    for (queued->First(); !queued->IsEmpty() && !queued->Eof(); queued->Next()) {
        progress.SetPosition(++position);
        const TPersonValues values = PersonValuesOfRow(*queued);
        // Asked before the photo is prepared, so a refused record costs no photo work.
        if (std::optional<TOrderRejection> refusal = OrderRefusal(FConfig, FClock, values)) {
            result.HeldBack.push_back(std::move(*refusal));
            continue;
        }
        TCardFace face = CardFace(FConfig, {values.GivenNames, values.Surname, values.DateOfBirth, values.StuNo,
                                            values.Custom1, ColumnValue(values, FConfig.sBarcodeField)});
        try {
            // As the bureau gets it, and no larger than it prints.
            const QByteArray sent = PhotoToSend(FConfig, values);
            // Empty bytes mean that no photo goes with the order, and the card is drawn without
            // one.
            if (!sent.isEmpty())
                face.Photo = DecodePicture(
                    sent, GetPhotoFileName(FConfig, ColumnValue(values, FConfig.sPhotoNameField)), photoSize);
        } catch (const ETollanbyError& error) {
            // A photo that fails holds back its own record only; the other cards are still drawn.
            result.HeldBack.push_back({TOrderRejection::TCause::PhotoFailed, values.GivenNames, values.Surname,
                                       values.StuNo, error.Message()});
            continue;
        }
        // Outside the try block: a page that cannot be started must end the sheet, not be listed
        // as this person's photo failure.
        pages.AddCard(face);
        ++result.Cards;
    }
    if (result.Cards == 0)
        pages.AddNote(QStringLiteral("No queued card would be sent."));
    if (!result.HeldBack.empty()) {
        QStringList lines;
        for (const TOrderRejection& person : result.HeldBack)
            lines << HeldBackText(person);
        pages.AddList(QStringLiteral("Held back: %1 queued record(s) that Send Order would not send, and why")
                          .arg(result.HeldBack.size()),
                      lines);
    }
    // Read after the note and the list, which add pages of their own.
    result.Pages = pages.Pages();
    if (!painter.end())
        throw ETollanbyError(QStringLiteral("The review sheet could not be written."));
    progress.Finish();
    return result;
}

void CheckSheetTarget(const QString& path)
{
    const QFileInfo target(path);
    // Tells a link from a file even when the link leads nowhere.
    if (target.isSymLink())
        throw ETollanbyError(QStringLiteral("The review sheet is not written to \"%1\": it is a link to another place. "
                                            "Please choose a file name of its own.")
                                 .arg(QDir::toNativeSeparators(path)));
    const QString folder = target.absolutePath();
    // Follows links in the folder's path, so the permissions tested are those of the real folder.
    // Empty when the folder does not exist; the path as given then goes on, and is refused as
    // missing.
    const QString reached = QFileInfo(folder).canonicalFilePath();
    RefuseSharedFolder(reached.isEmpty() ? folder : reached);
}

QString ReviewSheetFolder()
{
    const QString runtime = GetRuntimeFolderPath();
    if (runtime.isEmpty())
        throw ETollanbyError(QStringLiteral("There is no private folder for the review sheet: the user's runtime "
                                            "folder cannot be had safely."));
    const QString folder = runtime + QStringLiteral("/tollanby-review");
    if (!QFileInfo(folder).isDir() && !MakeFolderPath(folder))
        throw ETollanbyError(QStringLiteral("The folder \"%1\" for the review sheet could not be made.")
                                 .arg(QDir::toNativeSeparators(folder)));
    // Ours alone, whatever the folder around it shares.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// Tidies up without throwing and without making the folder, unlike ReviewSheetFolder; when the
// folder is missing the listing is empty. Other files and subfolders stay.
void RemoveReviewSheets()
{
    const QString runtime = GetRuntimeFolderPath();
    if (runtime.isEmpty())
        return;
    QDir folder(runtime + QStringLiteral("/tollanby-review"));
    for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        folder.remove(name);
}
