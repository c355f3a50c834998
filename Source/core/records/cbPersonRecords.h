#pragma once

#include "cbDetails.h"
#include "cbNameSortKeys.h"
#include "cbPersonList.h"
#include "cbPersonSearch.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class TcbClock;
class TcbConfig;
class TcbQuery;
class Tdm;

// The counts of the status bar.
struct TRecordCounts
{
    int Visible = 0;
    int Total = 0;
    int Queued = 0;
};

// What the Order Card command does for the record on screen: its caption follows the command.
enum class TOrderCommand { Order, ReOrder, Cancel };

struct TOrderState
{
    TOrderCommand Command = TOrderCommand::Order;
    bool Enabled = false;
    // Why the record cannot be ordered; empty when it can, or when there is no record.
    QString Refusal;
};

// A photo file that may follow its record's new key.
struct TPhotoRename
{
    QString From;
    QString To;
};

struct TSaveResult
{
    // Reloaded: another workstation changed or deleted the record meanwhile; the edits were dropped and the stored
    // record is current again.
    enum class TOutcome { Saved, NothingToSave, InvalidDate, Refused, Failed, Reloaded };
    TOutcome Outcome = TOutcome::Failed;
    // The message of an invalid date, a refusal, a reload or a failure.
    QString Message;
    // The automatic barcode given to the record (kept by the configuration even when the save then failed).
    QString AssignedBarcode;
    // Offered when the photo's key changed, the old photo exists and no file has the new name yet.
    std::optional<TPhotoRename> PhotoRename;
};

// The record work of the main window, so that the window only maps its controls to person values and shows what
// comes back: the person list and its counts, the current record, adding, saving and deleting, the photo rename,
// and the order queue. The window and tollanby-admin reach the records through this one object and the card order
// run. Failures throw ETollanbyError unless a result says otherwise.
class TcbPersonRecords : public QObject
{
    Q_OBJECT

public:
    // The postcode a new record starts with.
    static inline const QString NewPostCode = QStringLiteral("0");

    TcbPersonRecords(Tdm& dm, TcbConfig& config, const TcbClock& clock);
    ~TcbPersonRecords() override;

    // The list: opening it for a search, and reopening it (the first row becomes current). Only the records' keys are
    // read for it; a row's list columns are read when a view shows the row, the whole record when it becomes current.
    void ApplySearch(const TPersonSearch& search);
    void Reopen();
    bool IsOpen() const { return FOpen; }
    int RowCount() const { return FList ? FList->Count() : 0; }
    // The current row's place in the list, -1 when there is none.
    int CurrentRow() const { return FIndex; }
    // The columns a view of the list can show: the ID and the two names the default sort goes by.
    static const std::vector<const TPersonColumn*>& ListColumns();
    // The row's person with the list columns filled in (the rest empty). Read a page of rows at a time and kept until
    // the list is read again, as after a save.
    const TPersonValues& ListValuesAt(int row) const;
    QString IdAt(int row) const { return ListValuesAt(row).StuNo; }
    TRecordCounts Counts();

    // A stored row is current, or a new one is being entered.
    bool HasRow() const;
    QVariant RecordNoAt(int row) const;
    QVariant CurrentRecordNo() const;
    // Makes the record current (or the row, when the record has gone); pending edits are dropped.
    void MoveToRecord(const QVariant& recordNo, int fallbackRow);

    // The current record as stored, and the facts the panel shows beside it.
    TPersonValues Current() const;
    QString PhotoFile() const;
    bool Queued() const;
    QString DateOrdered() const;

    // Editing: the window reports what its controls hold after every change by the user.
    void NoteEdits(const TPersonValues& shown);
    bool HasUnsavedChanges() const;
    // Whether the values differ from the current record as stored.
    bool Differs(const TPersonValues& values) const;
    bool InsertMode() const { return FInsertMode; }
    // Starts a new record with the defaults of the configuration.
    void Add();
    TSaveResult Save(TPersonValues values, const TDetailPanels& panels);
    // Deletes the current record, or drops the new one.
    void Delete();
    // Returns to the stored values; a new record stays new.
    void UndoEdits();
    // Drops whatever was not saved, a new record included.
    void AbandonEdits();
    void RenamePhoto(const TPhotoRename& rename);

    // Orders for the record on screen, as the controls show it.
    TOrderState OrderState(const TPersonValues& shown) const;
    // Why no photo may be taken or imported for it yet, in words that say what to do: its photo key is empty or
    // cannot name a file, or consent is needed and not given. Empty when a photo may be taken.
    QString PhotoBlocked(const TPersonValues& shown) const;
    bool PhotoAllowed(const TPersonValues& shown) const { return PhotoBlocked(shown).isEmpty(); }
    // Why the record shown can have no photo file: a key that cannot name one; empty otherwise.
    QString PhotoKeyProblem(const TPersonValues& shown) const;
    void SetQueued(bool queued);
    // With automatic ordering, queues the stored record when it passes the order check.
    void CheckAutoOrder(const TPersonValues& shown);
    // The same for the record a photo was just stored for, which need not be the one shown any more.
    void CheckAutoOrderOf(const QVariant& recordNo, const TPersonValues& shown);

signals:
    // Around every reload of the list, for views of it.
    void AboutToReload();
    void Reloaded();
    // A row's list values were read again with its record.
    void ListRowRead(int row);

private:
    void Open(const TPersonSearch& search);
    // Reads the record at the row into the current record (none for -1).
    void LoadRow(int row);
    // A new record's row with the configuration's defaults.
    void StartNewRow();
    // After a save that did not go through, the row goes back as stored (a new one to its defaults): the values typed
    // stay noted, so that leaving the record still asks about them.
    void KeepEditsUnsaved();
    void ReadListPage(int row) const;
    qint64 KeyAt(int row) const { return FList ? FList->KeyAt(row) : -1; }
    QString AssignNextBarcode();

    Tdm& FDm;
    TcbConfig& FConfig;
    const TcbClock& FClock;
    TPersonSearch FSearch;
    bool FOpen = false;
    TcbNameSortKeys FSortKeys;
    // Read further as rows are asked for, also by the views' const calls.
    mutable std::unique_ptr<TcbPersonList> FList;
    mutable QHash<qint64, TPersonValues> FListValues;
    int FIndex = -1;
    // The current record, or the new one being entered: one row, written back by its key.
    std::unique_ptr<TcbQuery> FQuery;
    std::optional<TPersonValues> FEdited;
    bool FInsertMode = false;
};
