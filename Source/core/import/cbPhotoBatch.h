#pragma once

#include "photos/cbPhotoArchive.h"
#include "LibPhoto.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class TcbClock;
class TcbConfig;
class TcbProgress;
class Tdm;

// Photo day: a photographer's folder or .zip of photos matched to the people, each cropped on the face, reviewed in
// groups and stored as the people's photos.
//
// A file matches the person whose photo name (the configured photo-name field) equals the file's name without its
// extension, ignoring letter case, blanks and leading zeros; or, with a pattern such as "{Field2}_{Field3}", the
// person whose fields equal the parts of the name; or, for a file the mapping file names, the person with the student
// number it gives. Nothing is guessed: a name that fits two people, and two files for one person, go to the
// ambiguous group.

enum class TPhotoGroup { New, Replaces, NoMatch, Ambiguous, Unreadable, NoFace };
inline constexpr int kPhotoGroups = 6;

enum class TPhotoAction { Import, Skip, Replace, Keep };

// The group's name in the review, and the actions it offers (the first is its default).
QString PhotoGroupName(TPhotoGroup group);
std::vector<TPhotoAction> PhotoGroupActions(TPhotoGroup group);
QString PhotoActionName(TPhotoAction action);

// One picture of the source.
struct TBatchPhoto
{
    int Entry = -1;
    QString Name;
    TPhotoGroup Group = TPhotoGroup::NoMatch;
    // Why the photo is in its group, for every group but new and replaces.
    QString Reason;
    // The person it is for, and the photo file it becomes.
    QVariant RecordNo;
    QString Person;
    QString Target;
    // The picture as shown (EXIF orientation applied), and the crop in it.
    QSize Size;
    QRectF Crop;
    // Set in the review by hand: the photo is stored with this crop even from the no-face group.
    bool Adjusted = false;
    QImage Thumbnail;
    QImage CropPreview;
};

// A person of the list the batch is for.
struct TBatchPerson
{
    QVariant RecordNo;
    QString Text;
};

class TcbPhotoBatch
{
public:
    struct TOptions
    {
        // A folder or a .zip.
        QString Source;
        // Empty: the photo name. Placeholders {Field1} to {Field11}.
        QString Pattern;
        // A CSV file of file name, student number.
        QString MappingFile;
        bool FaceCrop = true;
        // Thumbnails and crop previews for the review.
        bool Thumbnails = false;
        // The people the review lists as without a file: the main window's list; everyone when not given.
        std::optional<std::vector<QVariant>> People;
        // For tests: the largest entry read.
        qint64 MaximumEntryBytes = TcbPhotoArchive::MaximumEntryBytes;
    };

    // Called on the calling thread after a photo was stored, for the person's record (to queue it).
    using TStored = std::function<void(const QVariant& recordNo)>;
    // Asked between photos.
    using TCancelled = std::function<bool()>;

    struct TResult
    {
        int Planned = 0;
        int Stored = 0;
        int Replaced = 0;
        bool Cancelled = false;
        // The photos that were to be stored but were not, each with its reason.
        QStringList Failed;
        // Where the photos that were replaced are kept.
        QString ReplacedFolder;
        // For the user, "\r" between lines.
        QString Summary;
    };

    TcbPhotoBatch(Tdm& dm, const TcbConfig& config, const TcbClock& clock);

    // Why the pattern cannot be used, or nothing.
    static std::optional<QString> PatternProblem(const QString& pattern);

    // Reads the source's names and the people, and matches them. Throws ETollanbyError when the source, the mapping
    // file or the people cannot be read.
    void Scan(const TOptions& options);
    // Decodes the matched pictures on the worker threads and places their crops; pictures that cannot be read go to
    // the unreadable group, those without one clear face to the no-face group. Throws ETollanbyError when the face
    // finder is missing.
    void Analyse(TcbProgress& progress, const TCancelled& cancelled);

    const std::vector<TBatchPhoto>& Photos() const { return FPhotos; }
    int Count(TPhotoGroup group) const;
    const std::vector<TBatchPerson>& WithoutFile() const { return FWithoutFile; }
    const std::vector<TBatchPerson>& Unnamed() const { return FUnnamed; }

    TPhotoAction Action(TPhotoGroup group) const { return FActions[static_cast<std::size_t>(group)]; }
    void SetAction(TPhotoGroup group, TPhotoAction action);
    // A crop chosen by hand for one photo.
    void SetCrop(int photo, const QRectF& crop);
    // Whether the photo is stored by the plan as it stands.
    bool Planned(const TBatchPhoto& photo) const;

    // The picture of one photo as shown, for the crop editor. Throws ETollanbyError.
    TPhotoSource Picture(int photo);
    const TcbPhotoArchive::TEntry& EntryOf(int photo) const;

    // Stores the planned photos, each whole or not at all, keeping a replaced photo in a dated folder beside the
    // photos; the cancel is asked between photos, and what was stored stays.
    TResult Store(TcbProgress& progress, const TCancelled& cancelled, const TStored& stored);

private:
    struct TPerson
    {
        QVariant RecordNo;
        QString Text;
        QString PhotoKey;
        // The values the pattern or the mapping compare, made comparable.
        QString Key;
        QString StuNo;
        bool Named = false;
    };
    void LoadPeople();
    void Match();
    std::vector<int> MatchesOf(const QString& name) const;
    // Runs work on each photo's picture on the worker pool, a bounded number in hand, and hands the results to
    // finish on this thread in order.
    template <class TWork, class TFinish>
    void ForEachPicture(const std::vector<int>& photos, TWork work, TFinish finish, const TCancelled& cancelled);
    QString BackupFolder() const;

    Tdm& FDm;
    const TcbConfig& FConfig;
    const TcbClock& FClock;
    TOptions FOptions;
    std::optional<TcbPhotoArchive> FArchive;
    std::vector<TPerson> FPeople;
    std::vector<TBatchPhoto> FPhotos;
    std::vector<TBatchPerson> FWithoutFile;
    std::vector<TBatchPerson> FUnnamed;
    std::array<TPhotoAction, kPhotoGroups> FActions{};
};
