/*
 * Matches a folder's or archive's pictures to the people in the database, works out a crop for
 * each and stores the chosen ones as their photos. Scan has to come first: it lists the entries,
 * loads the people and gives each entry a group. Analyse then reads the pictures and may move some
 * to the unreadable or faceless groups, and Store writes those that Planned lets through under the
 * groups' actions. These steps share FPhotos, whose indexes callers use, and FPeople, whose
 * indexes live only inside the matching. Analyse and Store both run their pictures through
 * ForEachPicture, which shares the work among threads.
 */
#include "cbPhotoBatch.h"

#include "cbDelimitedReader.h"
#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "photos/cbFaceCrop.h"
#include "photos/cbPhotoFiles.h"
#include "LibClock.h"
#include "LibError.h"
#include "LibFileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <map>
#include <type_traits>

namespace {

// Bounds rather than exact sizes, as pictures are scaled into them with their proportions kept:
// one of 600 x 800 gives a thumbnail of 72 x 96.
const QSize kThumbnail(96, 96);
const QSize kCropPreview(60, 80);

// A name or value as matching compares it: letter case, blanks and leading zeros do not count.
QString Comparable(const QString& text)
{
    QString folded;
    for (const QChar c : text.toCaseFolded()) {
        if (!c.isSpace())
            folded += c;
    }
    // Zeros are counted after the blanks are gone, so that " 00 42" and "42" both come out as
    // "42". Zeros inside or at the end stay: "0100" becomes "100".
    qsizetype zeros = 0;
    while (zeros < folded.size() && folded.at(zeros) == QLatin1Char('0'))
        ++zeros;
    // A name of zeros alone is the number 0, not nothing.
    if (zeros == folded.size() && zeros > 0)
        return QStringLiteral("0");
    // Empty only when the text was empty or blank. The matching relies on this, since an empty
    // result means there is nothing to compare.
    return folded.mid(zeros);
}

// A file name pattern: literal text and the fields between it.
// A pattern's fields and the text around them: Literals has one more entry than Fields.
struct TPattern
{
    QStringList Literals;
    QStringList Fields;
};

// Every way the name can be read by the pattern, as the fields' values: "Mary_Ann_Lee" by "{Field2}_{Field3}" is both
// Mary / Ann_Lee and Mary_Ann / Lee.
void ReadingsOf(const TPattern& pattern, QStringView name, int field, QStringList& values,
                std::vector<QStringList>& readings)
{
    // Each call handles one literal and the field after it. The last call, where field equals the
    // number of fields, has only the closing literal left, which exists because Literals is one
    // entry longer.
    const QString& literal = pattern.Literals.at(field);
    if (!name.startsWith(literal, Qt::CaseInsensitive))
        return;
    name = name.mid(literal.size());
    // After the closing literal nothing may be left over, otherwise the pattern covers only the
    // beginning of the name and this is no reading.
    if (field == pattern.Fields.size()) {
        if (name.isEmpty())
            readings.push_back(values);
        return;
    }
    // A name no longer than a file's has few readings; the bound keeps a hostile one from having millions.
    constexpr std::size_t kMostReadings = 1000;
    // A field takes at least one character, so no reading has an empty value. Each length is
    // tried: "ab1" by "{Field1}{Field2}" gives a / b1 and ab / 1.
    for (qsizetype length = 1; length <= name.size() && readings.size() < kMostReadings; ++length) {
        values << name.left(length).toString();
        // A wrong length ends at once when the next literal does not follow. For "Mary_Ann" with
        // "_" between the fields, "M", "Ma" and "Mar" fail there and "Mary" goes on.
        ReadingsOf(pattern, name.mid(length), field + 1, values, readings);
        // The list is shared by the whole recursion, so each level must take its own value off
        // again before trying a longer one.
        values.removeLast();
    }
}

// Matches a pair of braces with no brace between them and captures what is inside, valid field or
// not, so that ParsePattern can name a wrong one in its message.
const QRegularExpression& Placeholder()
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    return placeholder;
}

// Gives the pattern in parts, or nothing with the reason in problem, which must therefore point to
// a string. "IMG_{field2}-{Field3}" becomes the literals "IMG_", "-" and "" and the fields Field2
// and Field3.
std::optional<TPattern> ParsePattern(const QString& text, QString* problem)
{
    TPattern pattern;
    qsizetype at = 0;
    auto match = Placeholder().globalMatch(text);
    while (match.hasNext()) {
        const QRegularExpressionMatch m = match.next();
        const QString field = m.captured(1).trimmed();
        // Anchored at both ends, so that Field12 or Field0 is refused instead of being read as a
        // shorter number.
        static const QRegularExpression column(QStringLiteral("^Field([1-9]|1[01])$"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (!column.match(field).hasMatch()) {
            *problem = QStringLiteral("the pattern's {%1} is no field; use {Field1} to {Field11}").arg(field);
            return std::nullopt;
        }
        pattern.Literals << text.mid(at, m.capturedStart() - at);
        // The check above proves that the first five letters are "Field" in some case. They are
        // written anew in the spelling that LoadPeople asks the query for, and only the number is
        // kept.
        pattern.Fields << QStringLiteral("Field") + field.mid(5);
        at = m.capturedEnd();
    }
    // The text after the last field. A brace in it belongs to no complete pair, and a pattern
    // without fields would say nothing about a person, so both are refused.
    const QString rest = text.mid(at);
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')) || pattern.Fields.isEmpty()) {
        *problem = QStringLiteral("the pattern needs at least one field in braces, such as {Field1} or "
                                  "{Field2}_{Field3}");
        return std::nullopt;
    }
    pattern.Literals << rest;
    return pattern;
}

// The separator is a control character, so that the border between the values counts: "ab" with
// "c" must not give the same key as "a" with "bc".
QString JoinKey(const QStringList& values)
{
    return values.join(QChar(0x1F));
}

// The delimiter of a mapping file: the first comma, semicolon or tab of its first line (a comma when none).
QChar MappingDelimiter(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETollanbyError(QStringLiteral("The mapping file \"%1\" could not be read (%2).")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
    // An empty file gives an empty line here and so falls through to the comma. Whichever of the
    // three characters stands first decides: "name;a,b" is read with semicolons.
    const QByteArray first = file.readLine();
    for (const char c : first) {
        if (c == ',' || c == ';' || c == '\t')
            return QLatin1Char(c);
    }
    return QLatin1Char(',');
}

// The mapping file: file name (compared without case, with or without its extension) to student number. Read as the
// import reads a school's file, so that Excel's quotes and encodings come out the same.
QHash<QString, QString> ReadMapping(const QString& path)
{
    TcbDelimitedReader reader(path, MappingDelimiter(path), QLatin1Char('"'));
    QHash<QString, QString> mapping;
    bool first = true;
    while (const std::optional<TDelimitedRecord> record = reader.Next()) {
        // A missing column reads as empty, so short rows are passed over by the check below like
        // rows with blanks.
        const QString name = record->Fields.value(0).trimmed();
        const QString number = record->Fields.value(1).trimmed();
        // Only the first record can be a heading, and only if its name has no dot and its number
        // does not begin with a digit: "File;Number" is skipped, "lee.jpg;A17" is kept.
        const bool heading = first && !name.contains(QLatin1Char('.')) && !number.isEmpty() && !number.at(0).isDigit();
        first = false;
        if (name.isEmpty() || number.isEmpty() || heading)
            continue;
        // A file name listed twice keeps the number of its last row, as insert replaces the
        // earlier value.
        mapping.insert(name.toCaseFolded(), number);
    }
    return mapping;
}

// The workers of every batch: their threads, and the face detector each keeps, outlive one batch.
QThreadPool& PhotoWorkers()
{
    static QThreadPool workers;
    return workers;
}

// What a worker hands back for one picture. A text in Unreadable means that the picture cannot be
// used; the two images stay null unless thumbnails were asked for.
struct TAnalysis
{
    std::optional<QString> Unreadable;
    bool NoFace = false;
    QString NoFaceReason;
    QSize Size;
    // In pixels of the full picture, not of the smaller one that the face was looked for in.
    QRectF Crop;
    QImage Thumbnail;
    QImage CropPreview;
};

// An entry without a file of its own comes as bytes, which are moved out of read; call this once
// for each read, as a second call would find them gone. Throws ETollanbyError when the reading had
// failed.
TPhotoSource SourceOf(const TcbPhotoArchive::TEntry& entry, TcbPhotoArchive::TRead& read)
{
    if (!read.Error.isEmpty())
        throw ETollanbyError(read.Error);
    return entry.File.isEmpty() ? TPhotoSource::FromBytes(std::exchange(read.Bytes, QByteArray()), entry.Name)
                                : TPhotoSource::FromFile(entry.File);
}

// Runs on a worker thread and touches nothing of the batch: it takes its input by value or as an
// entry that is only read, and its ETollanbyError failures become text in the result.
TAnalysis AnalysePicture(const TcbPhotoArchive::TEntry& entry, TcbPhotoArchive::TRead read, bool faceCrop,
                         bool thumbnails)
{
    TAnalysis result;
    try {
        const TPhotoSource source = SourceOf(entry, read);
        result.Size = source.Size();
        if (result.Size.width() < PhotoBox.width() || result.Size.height() < PhotoBox.height()) {
            result.Unreadable = QStringLiteral("too small: %1 x %2 pixels, a photo needs at least %3 x %4")
                                    .arg(result.Size.width())
                                    .arg(result.Size.height())
                                    .arg(PhotoBox.width())
                                    .arg(PhotoBox.height());
            return result;
        }
        // Decoded small (libjpeg's DCT scaling): a face fills much of a portrait.
        const QImage picture =
            source.Picture(FitSize(result.Size.width(), result.Size.height(), FaceDetectionSide, FaceDetectionSide)
                               .boundedTo(result.Size));
        // Scale from the decoded picture back to the full one. If 3000 pixels of width were
        // decoded to 600, k is 5 and a crop beginning at x = 100 is reported at x = 500.
        const double k = static_cast<double>(result.Size.width()) / picture.width();
        // Stays the crop when faces are not looked for; otherwise the finder's own crop takes its
        // place, also when it reports no single face.
        QRectF crop = CentredCrop(picture.size());
        if (faceCrop) {
            const TFaceCrop found = FindFaceCrop(picture);
            crop = found.Crop;
            if (found.Outcome != TFaceCrop::TOutcome::Face) {
                result.NoFace = true;
                result.NoFaceReason = found.Outcome == TFaceCrop::TOutcome::SeveralFaces
                                          ? QStringLiteral("several faces of like size; a centred crop")
                                          : QStringLiteral("no face found; a centred crop");
            }
        }
        result.Crop = QRectF(crop.x() * k, crop.y() * k, crop.width() * k, crop.height() * k);
        if (thumbnails) {
            // Both previews come from the small decoded picture, so the cut for the second uses
            // crop as it was before scaling by k.
            result.Thumbnail = picture.scaled(kThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            result.CropPreview =
                picture.copy(crop.toRect()).scaled(kCropPreview, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    } catch (const ETollanbyError& error) {
        // SourceOf takes only the bytes out of read, so its error text is still there to compare.
        // That text is kept as it is; in others the carriage returns become blanks, to give a
        // reason on one line.
        if (!read.Error.isEmpty() && error.Message() == read.Error)
            result.Unreadable = read.Error;
        else
            result.Unreadable = QString(error.Message()).replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    return result;
}

} // namespace

QString PhotoGroupName(TPhotoGroup group)
{
    switch (group) {
    case TPhotoGroup::New: return QStringLiteral("New photo");
    case TPhotoGroup::Replaces: return QStringLiteral("Replaces a stored photo");
    case TPhotoGroup::NoMatch: return QStringLiteral("No matching person");
    case TPhotoGroup::Ambiguous: return QStringLiteral("Ambiguous");
    case TPhotoGroup::Unreadable: return QStringLiteral("Unreadable or too small");
    case TPhotoGroup::NoFace: return QStringLiteral("No face found");
    }
    return QString();
}

// The first action listed is the group's default, since the constructor takes the front one, so
// the order matters and no list may be empty. Photos without a face are therefore skipped until
// the user decides otherwise.
std::vector<TPhotoAction> PhotoGroupActions(TPhotoGroup group)
{
    switch (group) {
    case TPhotoGroup::New: return {TPhotoAction::Import, TPhotoAction::Skip};
    case TPhotoGroup::Replaces: return {TPhotoAction::Replace, TPhotoAction::Keep};
    case TPhotoGroup::NoFace: return {TPhotoAction::Skip, TPhotoAction::Import};
    default: return {TPhotoAction::Skip};
    }
}

QString PhotoActionName(TPhotoAction action)
{
    switch (action) {
    case TPhotoAction::Import: return QStringLiteral("Import");
    case TPhotoAction::Skip: return QStringLiteral("Skip");
    case TPhotoAction::Replace: return QStringLiteral("Replace");
    case TPhotoAction::Keep: return QStringLiteral("Keep the stored photo");
    }
    return QString();
}

// Each group starts with its default action. Scan does not reset them, so a choice made with
// SetAction lasts over a new scan.
TcbPhotoBatch::TcbPhotoBatch(Tdm& dm, const TcbConfig& config, const TcbClock& clock)
    : FDm(dm), FConfig(config), FClock(clock)
{
    for (int g = 0; g < kPhotoGroups; ++g)
        FActions[static_cast<std::size_t>(g)] = PhotoGroupActions(static_cast<TPhotoGroup>(g)).front();
}

// An empty pattern is no problem: it means that files are matched by the people's photo names
// instead.
std::optional<QString> TcbPhotoBatch::PatternProblem(const QString& pattern)
{
    QString problem;
    if (pattern.isEmpty() || ParsePattern(pattern, &problem))
        return std::nullopt;
    return problem;
}

// Counts the groups as they stand now; Analyse can move photos between them, so counts taken after
// Scan may change.
int TcbPhotoBatch::Count(TPhotoGroup group) const
{
    return static_cast<int>(
        std::count_if(FPhotos.begin(), FPhotos.end(), [group](const TBatchPhoto& p) { return p.Group == group; }));
}

// An action that the group does not offer is ignored without a message, and the earlier choice
// stays.
void TcbPhotoBatch::SetAction(TPhotoGroup group, TPhotoAction action)
{
    const std::vector<TPhotoAction> offered = PhotoGroupActions(group);
    if (std::find(offered.begin(), offered.end(), action) != offered.end())
        FActions[static_cast<std::size_t>(group)] = action;
}

// The crop is in pixels of the full picture, as Store cuts it from there. Marking the photo as
// adjusted makes Planned accept one without a face even while its group is set to be skipped.
void TcbPhotoBatch::SetCrop(int photo, const QRectF& crop)
{
    TBatchPhoto& p = FPhotos.at(static_cast<std::size_t>(photo));
    p.Crop = crop;
    p.Adjusted = true;
}

// Decides for Store whether a photo is written. The faceless group needs the extra look at the
// disk because Analyse moves photos there from both the new and the replacing ones, and the group
// no longer tells which it was.
bool TcbPhotoBatch::Planned(const TBatchPhoto& photo) const
{
    switch (photo.Group) {
    case TPhotoGroup::New: return Action(photo.Group) == TPhotoAction::Import;
    case TPhotoGroup::Replaces: return Action(photo.Group) == TPhotoAction::Replace;
    case TPhotoGroup::NoFace:
        // A stored photo is replaced only as the group of replacements says, whatever the face.
        return (photo.Adjusted || Action(photo.Group) == TPhotoAction::Import) &&
               (!QFileInfo::exists(photo.Target) || Action(TPhotoGroup::Replaces) == TPhotoAction::Replace);
    default: return false;
    }
}

// Goes from the photo's index to its entry's index in the archive. The reference belongs to the
// archive that the last Scan opened, and the next Scan replaces that one.
const TcbPhotoArchive::TEntry& TcbPhotoBatch::EntryOf(int photo) const
{
    return FArchive->Entries().at(static_cast<std::size_t>(FPhotos.at(static_cast<std::size_t>(photo)).Entry));
}

// Starts the batch afresh. The old results are cleared before anything can throw, so a failed scan
// does not leave the photos of an earlier one behind.
void TcbPhotoBatch::Scan(const TOptions& options)
{
    FOptions = options;
    FPhotos.clear();
    FWithoutFile.clear();
    FUnnamed.clear();
    if (const std::optional<QString> problem = PatternProblem(options.Pattern))
        throw ETollanbyError(*problem);
    FArchive.emplace(options.Source, options.MaximumEntryBytes);
    FArchive->Scan();
    // Match needs the archive's entries as well as the people, whose keys depend on the options
    // taken over above, so it comes last.
    LoadPeople();
    Match();
}

// Builds each person's key in the form that the file names will be brought to: from the pattern's
// fields if there is a pattern, otherwise from the photo name. A person whose key stays empty can
// still be reached through the mapping file.
void TcbPhotoBatch::LoadPeople()
{
    FPeople.clear();
    std::optional<TPattern> pattern;
    if (!FOptions.Pattern.isEmpty()) {
        QString problem;
        pattern = ParsePattern(FOptions.Pattern, &problem);
    }
    // All columns are read because the pattern and the configured photo name field decide at run
    // time which ones are needed. The order by record number also fixes the order of people in
    // messages.
    const auto rows = FDm.CreateQuery(QStringLiteral("SELECT * FROM Details ORDER BY RecordNo"), true);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TPerson person;
        person.RecordNo = rows->Value(QStringLiteral("RecordNo"));
        const QString stuNo = rows->Value(QStringLiteral("Field1")).toString();
        person.Text = QStringLiteral("%1, %2 (%3)")
                          .arg(rows->Value(QStringLiteral("Field2")).toString(),
                               rows->Value(QStringLiteral("Field3")).toString(), stuNo);
        person.PhotoKey = rows->Value(FConfig.sPhotoNameField).toString();
        // Tells whether a photo could be stored for this person at all. Match refuses a file for
        // somebody without a usable photo name, even if the pattern or the mapping file leads to
        // them.
        person.Named = PhotoKeyUsable(person.PhotoKey) && !GetPhotoFileName(FConfig, person.PhotoKey).isEmpty();
        person.StuNo = Comparable(stuNo);
        if (pattern) {
            QStringList values;
            for (const QString& field : pattern->Fields)
                values << Comparable(rows->Value(field).toString());
            // A person with an empty field cannot be told from others by the pattern.
            if (!values.contains(QString()))
                person.Key = JoinKey(values);
        } else if (person.Named) {
            person.Key = Comparable(person.PhotoKey);
        }
        FPeople.push_back(person);
    }
}

// Gives the indexes in FPeople of everybody whose key equals one of the name's readings.
// "Mary_Ann_Lee.jpg" by "{Field2}_{Field3}" looks for Mary with Ann_Lee and for Mary_Ann with Lee
// in one pass.
std::vector<int> TcbPhotoBatch::MatchesOf(const QString& name) const
{
    const QString stem = QFileInfo(name).completeBaseName();
    QSet<QString> keys;
    if (!FOptions.Pattern.isEmpty()) {
        QString problem;
        // Taken without a check below, because Scan has already refused a pattern that cannot be
        // parsed.
        const std::optional<TPattern> pattern = ParsePattern(FOptions.Pattern, &problem);
        QStringList values;
        std::vector<QStringList> readings;
        ReadingsOf(*pattern, stem, 0, values, readings);
        for (const QStringList& reading : readings) {
            QStringList comparable;
            for (const QString& value : reading)
                comparable << Comparable(value);
            keys.insert(JoinKey(comparable));
        }
    } else {
        keys.insert(Comparable(stem));
    }
    // A value of blanks alone gives an empty key, which would equal the empty key of every person
    // who has none.
    keys.remove(QString());
    // Everybody any reading fits: two are never guessed between.
    std::vector<int> found;
    for (int i = 0; i < static_cast<int>(FPeople.size()); ++i) {
        if (keys.contains(FPeople[static_cast<std::size_t>(i)].Key))
            found.push_back(i);
    }
    return found;
}

// Adds one photo for each entry, in the archive's order. For the person, the mapping file goes
// before the pattern and the photo name; a second pass then finds people with several files, and a
// third lists those without one.
void TcbPhotoBatch::Match()
{
    const QHash<QString, QString> mapping =
        FOptions.MappingFile.isEmpty() ? QHash<QString, QString>() : ReadMapping(FOptions.MappingFile);
    // People are indexed once, so that a file matched by photo name or mapped number does not
    // search them all. A vector holds those sharing a key, which must show up as ambiguous.
    QHash<QString, std::vector<int>> byKey;
    QHash<QString, std::vector<int>> byStuNo;
    for (int i = 0; i < static_cast<int>(FPeople.size()); ++i) {
        const TPerson& person = FPeople[static_cast<std::size_t>(i)];
        if (!person.Key.isEmpty())
            byKey[person.Key].push_back(i);
        if (!person.StuNo.isEmpty())
            byStuNo[person.StuNo].push_back(i);
    }
    std::map<int, std::vector<int>> filesOf;
    const auto& entries = FArchive->Entries();
    std::vector<int> personOf(entries.size(), -1);
    for (int e = 0; e < static_cast<int>(entries.size()); ++e) {
        const TcbPhotoArchive::TEntry& entry = entries[static_cast<std::size_t>(e)];
        TBatchPhoto photo;
        photo.Entry = e;
        photo.Name = entry.Name;
        // The archive refused this entry, so its name is not matched and its person, if any,
        // counts as having no file.
        if (!entry.Refused.isEmpty()) {
            photo.Group = TPhotoGroup::Unreadable;
            photo.Reason = entry.Refused;
            FPhotos.push_back(photo);
            continue;
        }
        const QString fileName = QFileInfo(entry.Name).fileName().toCaseFolded();
        // The whole file name is looked up before the name without its extension: rows for
        // "lee.jpg" and "lee" may both exist, and the more exact one wins.
        const QString mapped = mapping.value(fileName, mapping.value(QFileInfo(fileName).completeBaseName()));
        std::vector<int> candidates;
        if (!mapped.isEmpty()) {
            // A mapped number that belongs to nobody ends as no match; the file's own name is not
            // tried instead. Numbers compare without leading zeros, so 42 finds 0042.
            candidates = byStuNo.value(Comparable(mapped));
        } else {
            const QString stem = QFileInfo(entry.Name).completeBaseName();
            if (!FOptions.Pattern.isEmpty()) {
                candidates = MatchesOf(entry.Name);
            } else {
                candidates = byKey.value(Comparable(stem));
            }
        }
        if (candidates.empty()) {
            photo.Group = TPhotoGroup::NoMatch;
            photo.Reason =
                !mapped.isEmpty() ? QStringLiteral("the mapping file's student number %1 is nobody's").arg(mapped)
                : FOptions.Pattern.isEmpty()
                    ? QStringLiteral("nobody's photo name is \"%1\"").arg(QFileInfo(entry.Name).completeBaseName())
                    : QStringLiteral("nobody fits the pattern %1 with this name").arg(FOptions.Pattern);
        } else if (candidates.size() > 1) {
            photo.Group = TPhotoGroup::Ambiguous;
            QStringList people;
            for (const int c : candidates)
                people << FPeople[static_cast<std::size_t>(c)].Text;
            photo.Reason =
                QStringLiteral("fits %1 people: %2").arg(candidates.size()).arg(people.join(QStringLiteral("; ")));
        } else {
            const TPerson& person = FPeople[static_cast<std::size_t>(candidates.front())];
            photo.RecordNo = person.RecordNo;
            photo.Person = person.Text;
            if (!person.Named) {
                photo.Group = TPhotoGroup::NoMatch;
                photo.Reason = QStringLiteral("%1 has no photo name (%2) that can name a file")
                                   .arg(person.Text, FConfig.sPhotoNameField);
            } else {
                photo.Target = GetPhotoFileName(FConfig, person.PhotoKey);
                photo.Group = QFileInfo::exists(photo.Target) ? TPhotoGroup::Replaces : TPhotoGroup::New;
                // The index that this photo gets when it is added at the end of the loop, so
                // nothing may be added to FPhotos in between.
                filesOf[candidates.front()].push_back(static_cast<int>(FPhotos.size()));
            }
        }
        FPhotos.push_back(photo);
    }
    std::vector<bool> hasFile(FPeople.size(), false);
    for (const auto& [person, photos] : filesOf) {
        // Two files for one person are ambiguous, not missing.
        hasFile[static_cast<std::size_t>(person)] = true;
        if (photos.size() == 1)
            continue;
        QStringList names;
        for (const int p : photos)
            names << FPhotos[static_cast<std::size_t>(p)].Name;
        for (const int p : photos) {
            TBatchPhoto& photo = FPhotos[static_cast<std::size_t>(p)];
            // All files of that person are set aside, not only the later ones, as with "lee.jpg"
            // and "lee.png": nothing tells which is the right one.
            photo.Group = TPhotoGroup::Ambiguous;
            photo.Reason = QStringLiteral("%1 files for %2: %3")
                               .arg(photos.size())
                               .arg(photo.Person, names.join(QStringLiteral(", ")));
        }
    }
    // The chosen people limit only the two lists below; files of other people are matched all the
    // same. Record numbers are compared as text, so that variants of different types still agree.
    QSet<QString> listed;
    if (FOptions.People) {
        for (const QVariant& recordNo : *FOptions.People)
            listed.insert(recordNo.toString());
    }
    for (std::size_t i = 0; i < FPeople.size(); ++i) {
        const TPerson& person = FPeople[i];
        if (FOptions.People && !listed.contains(person.RecordNo.toString()))
            continue;
        // Somebody without a usable photo name is listed only here, even if a file led to them,
        // because no file could be stored for them before the name is put right.
        if (!person.Named)
            FUnnamed.push_back({person.RecordNo, person.Text});
        else if (!hasFile[i])
            FWithoutFile.push_back({person.RecordNo, person.Text});
    }
}

// Reads the photos' entries, runs work for each on the pool and hands the outcomes to finish one
// at a time, in the order read. It ends early when finish returns false or cancelled says so. As
// work runs on several threads at once, it must not change shared state.
template <class TWork, class TFinish>
void TcbPhotoBatch::ForEachPicture(const std::vector<int>& photos, TWork work, TFinish finish,
                                   const TCancelled& cancelled)
{
    using TOut = std::invoke_result_t<TWork, const TcbPhotoArchive::TEntry&, TcbPhotoArchive::TRead, int>;
    QThreadPool& pool = PhotoWorkers();
    // A few pictures in hand for each worker: memory stays bounded by them, whatever the batch's size.
    const std::size_t window = static_cast<std::size_t>(pool.maxThreadCount()) * 2;
    std::deque<std::pair<int, QFuture<TOut>>> inHand;
    bool stopped = false;
    // Waits for the oldest picture in hand. Once stopped, the remaining ones are still waited for,
    // but their outcomes are dropped and finish is not called again.
    const auto finishFront = [&] {
        auto [photo, future] = std::move(inHand.front());
        inHand.pop_front();
        TOut out = future.result();
        if (!stopped && !finish(photo, std::move(out)))
            stopped = true;
        if (!stopped && cancelled && cancelled())
            stopped = true;
    };
    // Read works with entry indexes and the callers with photo indexes, so the way back is kept in
    // the map. Match makes one photo for each entry, so no two share one.
    std::vector<int> entries;
    std::map<int, int> photoOfEntry;
    for (const int p : photos) {
        entries.push_back(FPhotos[static_cast<std::size_t>(p)].Entry);
        photoOfEntry[entries.back()] = p;
    }
    std::vector<int> order(entries);
    // Entries are read in the archive's own order, whatever order the photos were given in.
    std::sort(order.begin(), order.end());
    FArchive->Read(order, [&](int entry, TcbPhotoArchive::TRead read) {
        const int photo = photoOfEntry.at(entry);
        const TcbPhotoArchive::TEntry& e = FArchive->Entries().at(static_cast<std::size_t>(entry));
        // The entry is captured by reference, so the archive must stay as it is until each worker
        // is done. The bytes are moved along, which spares a copy of the picture.
        inHand.emplace_back(photo, QtConcurrent::run(&pool, [work, &e, photo, read = std::move(read)]() mutable {
                                return work(e, std::move(read), photo);
                            }));
        // Reading pauses here while the window is full. With 4 workers it holds 8 pictures, and
        // the ninth is read only after the first is finished.
        while (!inHand.empty() && (inHand.size() >= window || stopped))
            finishFront();
        return !stopped;
    });
    // The last pictures are still in hand when reading ends. After a stop, too, none may be left
    // running, as they refer to the archive.
    while (!inHand.empty())
        finishFront();
}

// Fills in size, crop and previews, and regroups photos that cannot be read or show no single
// face. Cancelling keeps what was found so far; the photos not reached stay as Scan left them.
void TcbPhotoBatch::Analyse(TcbProgress& progress, const TCancelled& cancelled)
{
    std::vector<int> matched;
    for (int p = 0; p < static_cast<int>(FPhotos.size()); ++p) {
        const TPhotoGroup group = FPhotos[static_cast<std::size_t>(p)].Group;
        // Photos without a person, or with several, are read only for their thumbnails. Unreadable
        // ones are left out, as they already have their reason.
        const bool wanted = group == TPhotoGroup::New || group == TPhotoGroup::Replaces ||
                            (FOptions.Thumbnails && group != TPhotoGroup::Unreadable);
        if (wanted)
            matched.push_back(p);
    }
    // Missing data is said once, before any picture.
    if (FOptions.FaceCrop && !matched.empty() && FaceCascadePath().isEmpty())
        FindFaceCrop(QImage(8, 8, QImage::Format_RGB32));
    progress.Start(QStringLiteral("Finding the faces..."), static_cast<int>(matched.size()));
    int done = 0;
    const bool faceCrop = FOptions.FaceCrop;
    const bool thumbnails = FOptions.Thumbnails;
    ForEachPicture(
        matched,
        [faceCrop, thumbnails](const TcbPhotoArchive::TEntry& entry, TcbPhotoArchive::TRead read, int) {
            return AnalysePicture(entry, std::move(read), faceCrop, thumbnails);
        },
        [&](int p, TAnalysis analysis) {
            TBatchPhoto& photo = FPhotos[static_cast<std::size_t>(p)];
            photo.Size = analysis.Size;
            photo.Crop = analysis.Crop;
            photo.Thumbnail = analysis.Thumbnail;
            photo.CropPreview = analysis.CropPreview;
            // Only a photo that would be stored may move to the faceless group; an ambiguous or
            // unmatched one has to keep its own group and reason. A failure to read, however,
            // overrides them all.
            const bool matchedPhoto = photo.Group == TPhotoGroup::New || photo.Group == TPhotoGroup::Replaces;
            if (analysis.Unreadable) {
                photo.Group = TPhotoGroup::Unreadable;
                photo.Reason = *analysis.Unreadable;
            } else if (analysis.NoFace && matchedPhoto) {
                photo.Group = TPhotoGroup::NoFace;
                photo.Reason = analysis.NoFaceReason;
            }
            progress.SetPosition(++done);
            return true;
        },
        cancelled);
    progress.Finish();
}

// Reads one photo's picture again from the archive, as the batch itself keeps only the previews.
// Scan must have run.
TPhotoSource TcbPhotoBatch::Picture(int photo)
{
    TPhotoSource source;
    const TcbPhotoArchive::TEntry& entry = EntryOf(photo);
    FArchive->Read({FPhotos.at(static_cast<std::size_t>(photo)).Entry}, [&](int, TcbPhotoArchive::TRead read) {
        source = SourceOf(entry, read);
        // One entry was asked for, so the reading ends here.
        return false;
    });
    return source;
}

// One folder for each day, beside the photos. The photo folder's path has to end with a separator,
// since none is added here.
QString TcbPhotoBatch::BackupFolder() const
{
    return FConfig.sPhotoDir + QStringLiteral("Replaced photos %1/").arg(FClock.Today().toString(Qt::ISODate));
}

// Writes the planned photos, keeping a copy of each file it replaces. Cutting and scaling happen
// on the workers; copying and storing happen in the finish step, one photo after the other, and a
// photo that fails does not stop those after it.
TcbPhotoBatch::TResult TcbPhotoBatch::Store(TcbProgress& progress, const TCancelled& cancelled, const TStored& stored)
{
    TResult result;
    std::vector<int> planned;
    for (int p = 0; p < static_cast<int>(FPhotos.size()); ++p) {
        if (Planned(FPhotos[static_cast<std::size_t>(p)]))
            planned.push_back(p);
    }
    result.Planned = static_cast<int>(planned.size());
    progress.Start(QStringLiteral("Storing the photos..."), result.Planned);
    // Taken once for the whole run, so that a run past midnight keeps its replaced photos in a
    // single folder and the result names the right one.
    const QString backups = BackupFolder();
    bool stop = false;
    ForEachPicture(
        planned,
        [this](const TcbPhotoArchive::TEntry& entry, TcbPhotoArchive::TRead read, int p) -> std::pair<QImage, QString> {
            try {
                // Workers read FPhotos while others are being stored, so the finish step must not
                // change it during the run.
                const QRectF crop = FPhotos[static_cast<std::size_t>(p)].Crop;
                const QImage cut = CutCrop(SourceOf(entry, read), crop, Qt::white);
                // Fitted by the crop's own proportions: the cut's whole pixels would make a photo a line short.
                const QSize fit = FitSize(qRound(crop.width() * 1000), qRound(crop.height() * 1000), PhotoBox.width(),
                                          PhotoBox.height());
                // Only a cut beyond the fitted size is scaled down; a smaller one is stored as it
                // is, since enlarging would add no detail.
                const bool larger = cut.width() > fit.width() || cut.height() > fit.height();
                return {larger ? ResampleBitmap(cut, fit) : cut, QString()};
            } catch (const ETollanbyError& error) {
                return {QImage(), error.Message()};
            }
        },
        [&](int p, std::pair<QImage, QString> made) {
            if (stop)
                return false;
            const TBatchPhoto& photo = FPhotos[static_cast<std::size_t>(p)];
            try {
                if (!made.second.isEmpty())
                    throw ETollanbyError(made.second);
                // Asked again for each photo instead of trusting the group, so a file that
                // appeared after the scan is also kept before it is overwritten.
                if (QFileInfo::exists(photo.Target)) {
                    // The photo it replaces is kept first; a second replacement on one day keeps both.
                    if (!MakeFolderPath(backups))
                        throw ETollanbyError(QStringLiteral("the folder \"%1\" for the replaced photos could not be "
                                                            "made")
                                                 .arg(QDir::toNativeSeparators(backups)));
                    const QFileInfo target(photo.Target);
                    // QFile::copy does not overwrite, so a free name is needed: if "17.jpg" is
                    // there, "17 (2).jpg" is tried, then "17 (3).jpg".
                    QString kept = backups + target.fileName();
                    for (int n = 2; QFileInfo::exists(kept); ++n)
                        kept = backups +
                               QStringLiteral("%1 (%2).%3").arg(target.completeBaseName()).arg(n).arg(target.suffix());
                    if (!QFile::copy(photo.Target, kept))
                        throw ETollanbyError(QStringLiteral("the photo it replaces could not be kept in \"%1\"")
                                                 .arg(QDir::toNativeSeparators(backups)));
                    ApplyNewFileMode(kept);
                    ++result.Replaced;
                }
                // Reached only when there was nothing to replace or its copy was made. A failed
                // copy throws before this, and the stored photo stays untouched.
                StorePhoto(made.first, photo.Target, FConfig.sPhotoFormat);
                ++result.Stored;
                // Told only after the photo is written, so the receiver does not hear of failed
                // ones.
                if (stored)
                    stored(photo.RecordNo);
            } catch (const ETollanbyError& error) {
                result.Failed << QStringLiteral("%1: %2").arg(
                    photo.Name, QString(error.Message()).replace(QLatin1Char('\r'), QLatin1Char(' ')));
            }
            progress.SetPosition(result.Stored + static_cast<int>(result.Failed.size()));
            // Asked here and not by ForEachPicture, which gets an empty function below, because
            // only here can the result note that the run was cancelled. A photo already begun is
            // finished first.
            if (cancelled && cancelled()) {
                result.Cancelled = true;
                stop = true;
                return false;
            }
            return true;
        },
        TCancelled());
    progress.Finish();
    if (result.Replaced > 0)
        result.ReplacedFolder = backups;
    QStringList lines;
    if (result.Cancelled)
        lines << QStringLiteral("Cancelled after %1 of %2 photos: the photos stored so far stay stored, the others "
                                "were not touched.")
                     .arg(result.Stored + result.Failed.size())
                     .arg(result.Planned);
    lines << QStringLiteral("%1 of %2 photos were stored.").arg(result.Stored).arg(result.Planned);
    if (!result.Failed.isEmpty())
        lines << QStringLiteral("%1 could not be stored:").arg(result.Failed.size()) << result.Failed;
    if (result.Replaced > 0)
        lines << QStringLiteral("%1 kept in \"%2\". To put one back, copy it from there into the photo folder "
                                "\"%3\" over the new one (the names are the same; a name with \" (2)\" is a later "
                                "replacement on the same day).")
                     .arg(result.Replaced == 1 ? QStringLiteral("The photo it replaced is")
                                               : QStringLiteral("The %1 photos they replaced are").arg(result.Replaced),
                          QDir::toNativeSeparators(backups), QDir::toNativeSeparators(FConfig.sPhotoDir));
    // A carriage return separates the lines, which is why it was replaced by a blank in the
    // messages of failed photos: each of them takes one line.
    result.Summary = lines.join(QLatin1Char('\r'));
    return result;
}
