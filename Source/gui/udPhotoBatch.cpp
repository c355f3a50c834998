/*
 * Imports a folder or zip of photos in two steps, reading and storing, with a review in between.
 * ReadSource scans and analyses into a new batch and hands it to FBatch only when that has
 * succeeded; ShowReview then lays it out as a tree, where chosen actions and crops go straight
 * into the batch that Store writes. FRows leads from a photo's index to its tree row. While either
 * step runs, FBusy locks the controls and FCancelled carries the user's wish to stop, which the
 * batch asks for through a callback.
 */
#include "udPhotoBatch.h"

#include "config/cbConfig.h"
#include "interfaces/cbPrompt.h"
#include "udHelp.h"
#include "udLasso.h"
#include "udProgress.h"
#include "LibError.h"
#include "LibPhoto.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The values are the tree's column numbers, so their order must match the header labels set in the
// constructor.
enum TColumn { ColPhoto, ColCrop, ColPerson, ColNote };

// Holds a photo's index in the batch. Group headings and people carry no such value, which is how
// a double-click tells them from photos.
constexpr int kPhotoRole = Qt::UserRole + 1;

QString GroupTitle(const QString& name, std::size_t count)
{
    return QStringLiteral("%1 (%2)").arg(name).arg(count);
}

} // namespace

TfdPhotoBatch::TfdPhotoBatch(TParts parts, QWidget* parent) : QDialog(parent), FParts(std::move(parts))
{
    setObjectName(QStringLiteral("fdPhotoBatch"));
    setWindowTitle(QStringLiteral("Import Photos"));
    BindHelpKey(this, QStringLiteral("ImportPhotos"));
    // Both callbacks are stubs here: a crop drawn in this dialog comes back through the callback
    // that AdjustCrop passes.
    FLasso = new TfdLasso(
        FParts.Prompt, [] { return QString(); }, [](const QVariant&) {}, this);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* sourceRow = new QHBoxLayout;
    edSource = new QLineEdit(this);
    edSource->setObjectName(QStringLiteral("edSource"));
    edSource->setPlaceholderText(QStringLiteral("A folder of photos, or a .zip"));
    auto* btnFolder = new QPushButton(QStringLiteral("&Folder..."), this);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    auto* btnZip = new QPushButton(QStringLiteral("&Zip..."), this);
    btnZip->setObjectName(QStringLiteral("btnZip"));
    sourceRow->addWidget(edSource, 1);
    sourceRow->addWidget(btnFolder);
    sourceRow->addWidget(btnZip);
    form->addRow(QStringLiteral("Photos from:"), sourceRow);

    cbPattern = new QComboBox(this);
    cbPattern->setObjectName(QStringLiteral("cbPattern"));
    cbPattern->setEditable(true);
    // The visible text is only a description; the item data, here an empty pattern, is what
    // ReadSource passes on. In the entries added below, text and data are the same.
    cbPattern->addItem(QStringLiteral("The photo name (%1)").arg(FParts.Config.sPhotoNameField), QString());
    for (const char* pattern : {"{Field1}", "{Field2}_{Field3}", "{Field3} {Field2}", "{Field2}, {Field3}"})
        cbPattern->addItem(QLatin1String(pattern), QLatin1String(pattern));
    cbPattern->setToolTip(QStringLiteral("How the files are named: the photo name, or a pattern of fields from "
                                         "{Field1} to {Field11}. Letter case, blanks and leading zeros do not count."));
    form->addRow(QStringLiteral("File names are:"), cbPattern);

    auto* mappingRow = new QHBoxLayout;
    edMapping = new QLineEdit(this);
    edMapping->setObjectName(QStringLiteral("edMapping"));
    edMapping->setPlaceholderText(QStringLiteral("Optional: a CSV file of file name, student number"));
    auto* btnMapping = new QPushButton(QStringLiteral("&Browse..."), this);
    btnMapping->setObjectName(QStringLiteral("btnMapping"));
    mappingRow->addWidget(edMapping, 1);
    mappingRow->addWidget(btnMapping);
    form->addRow(QStringLiteral("Mapping file:"), mappingRow);

    auto* readRow = new QHBoxLayout;
    chbFaceCrop = new QCheckBox(QStringLiteral("Crop on the &face"), this);
    chbFaceCrop->setObjectName(QStringLiteral("chbFaceCrop"));
    chbFaceCrop->setChecked(true);
    btnRead = new QPushButton(QStringLiteral("&Read"), this);
    btnRead->setObjectName(QStringLiteral("btnRead"));
    readRow->addWidget(chbFaceCrop);
    readRow->addStretch(1);
    readRow->addWidget(btnRead);
    layout->addLayout(readRow);

    tvReview = new QTreeWidget(this);
    tvReview->setObjectName(QStringLiteral("tvReview"));
    tvReview->setHeaderLabels(
        {QStringLiteral("Photo"), QStringLiteral("Crop"), QStringLiteral("Person"), QStringLiteral("Action or note")});
    tvReview->setIconSize(QSize(72, 96));
    tvReview->setRootIsDecorated(true);
    tvReview->header()->setSectionResizeMode(ColNote, QHeaderView::Stretch);
    tvReview->setToolTip(QStringLiteral("Double-click a photo to adjust its crop."));
    layout->addWidget(tvReview, 1);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->hide();
    layout->addWidget(pbProgress);

    auto* buttons = new QHBoxLayout;
    btnStore = new QPushButton(QStringLiteral("&Store"), this);
    btnStore->setObjectName(QStringLiteral("btnStore"));
    // Stays off until a batch has been read.
    btnStore->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a dialog are auto-default otherwise, and Enter in an edit box would also
    // press one of them.
    for (QPushButton* b : {btnStore, btnCancel, btnClose, btnRead, btnFolder, btnZip, btnMapping})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnStore);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnFolder, &QPushButton::clicked, this, &TfdPhotoBatch::ChooseFolder);
    connect(btnZip, &QPushButton::clicked, this, &TfdPhotoBatch::ChooseZip);
    connect(btnMapping, &QPushButton::clicked, this, &TfdPhotoBatch::ChooseMapping);
    connect(btnRead, &QPushButton::clicked, this, &TfdPhotoBatch::ReadSource);
    // Enter after typing a folder or a mapping file reads it, as Read does.
    for (QLineEdit* box : {edSource, edMapping})
        connect(box, &QLineEdit::returnPressed, btnRead, &QPushButton::click);
    connect(btnStore, &QPushButton::clicked, this, &TfdPhotoBatch::Store);
    // Only leaves a note: the run under way ends when it next asks for the flag.
    connect(btnCancel, &QPushButton::clicked, this, [this] { FCancelled = true; });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click in any column counts, since the index is always looked up in the photo
    // column.
    connect(tvReview, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QVariant photo = item->data(ColPhoto, kPhotoRole);
        if (photo.isValid())
            AdjustCrop(photo.toInt());
    });
    // Small enough for a small screen, large enough for the source row and a few photos of the review.
    setMinimumSize(720, 480);
    resize(900, 680);
}

TfdPhotoBatch::~TfdPhotoBatch() = default;

void TfdPhotoBatch::ChooseFolder()
{
    const QString folder = FParts.Prompt.ChooseFolder(QStringLiteral("Import Photos"),
                                                      QStringLiteral("The photographer's folder"), edSource->text());
    // An empty answer means the dialog was cancelled, and the earlier choice stays. Paths are
    // shown with the system's own separators; ReadSource turns them back.
    if (!folder.isEmpty())
        edSource->setText(QDir::toNativeSeparators(folder));
}

// Only fills in the box; nothing is read until the user asks for it.
void TfdPhotoBatch::ChooseFile(const QString& title, const QString& filter, QLineEdit* into)
{
    TFileDialogOptions options;
    options.Title = title;
    options.Filters = {filter, QStringLiteral("All files (*)")};
    const QString file = FParts.Prompt.OpenFile(options);
    if (!file.isEmpty())
        into->setText(QDir::toNativeSeparators(file));
}

void TfdPhotoBatch::ChooseZip()
{
    // Goes into the same box as the folder, so the later choice of the two replaces the earlier
    // one.
    ChooseFile(QStringLiteral("Import Photos"), QStringLiteral("Zip archives (*.zip)"), edSource);
}

void TfdPhotoBatch::ChooseMapping()
{
    ChooseFile(QStringLiteral("Mapping File"), QStringLiteral("CSV files (*.csv *.txt)"), edMapping);
}

// The Close button ends up here as well, but it is disabled while a run is under way.
void TfdPhotoBatch::reject()
{
    // Escape or the window's close while the photos are read or stored cancels between photos instead.
    if (FBusy) {
        FCancelled = true;
        return;
    }
    QDialog::reject();
}

// Every way out of a run has to call this with false. Otherwise FBusy stays set, reject keeps
// turning the close into a cancel, and the dialog cannot be left.
void TfdPhotoBatch::SetBusy(bool busy)
{
    FBusy = busy;
    // A crop chosen while the photos are stored would change the plan under way.
    if (busy)
        FLasso->hide();
    // The tree is locked too, so that neither an action nor a crop can be changed during a run.
    for (QWidget* w : std::initializer_list<QWidget*>{btnRead, btnStore, btnClose, edSource, cbPattern, edMapping,
                                                      chbFaceCrop, tvReview})
        w->setEnabled(!busy);
    btnCancel->setEnabled(busy);
    // The loop above has just enabled Store along with the rest; this takes it back when there is
    // no batch, as after a failed or cancelled read.
    if (!busy)
        btnStore->setEnabled(FBatch != nullptr);
}

// Starts afresh each time: the old batch and its review are dropped before reading, so a failed or
// cancelled read leaves nothing to store.
void TfdPhotoBatch::ReadSource()
{
    TcbPhotoBatch::TOptions options;
    options.Source = QDir::fromNativeSeparators(edSource->text().trimmed());
    if (options.Source.isEmpty()) {
        FParts.Prompt.ShowError(QStringLiteral("Please choose the photographer's folder or .zip file."));
        edSource->setFocus();
        return;
    }
    const int chosen = cbPattern->currentIndex();
    // Typing in the box does not by itself change the current index, so the text is compared as
    // well. Choosing "{Field1}" gives the data of entry 1; extending it to "{Field1}_{Field2}" may
    // leave the index at 1, but the text no longer matches and the typed pattern is used.
    options.Pattern = chosen >= 0 && cbPattern->itemText(chosen) == cbPattern->currentText()
                          ? cbPattern->itemData(chosen).toString()
                          : cbPattern->currentText().trimmed();
    options.MappingFile = QDir::fromNativeSeparators(edMapping->text().trimmed());
    options.FaceCrop = chbFaceCrop->isChecked();
    options.Thumbnails = true;
    options.People = FParts.People;
    // Held locally until reading has succeeded, which keeps a half-read batch out of FBatch.
    auto batch = std::make_unique<TcbPhotoBatch>(FParts.Dm, FParts.Config, FParts.Clock);
    FBatch.reset();
    tvReview->clear();
    // Clearing the tree has deleted the rows these pointers led to.
    FRows.clear();
    // Must be cleared before each run, or a cancel from the run before would stop this one at
    // once.
    FCancelled = false;
    SetBusy(true);
    TfdProgress progress(lblStatus, pbProgress);
    try {
        // Scan takes no cancel callback; a cancel is only asked for during Analyse.
        batch->Scan(options);
        batch->Analyse(progress, [this] { return FCancelled; });
    } catch (const ETollanbyError& error) {
        SetBusy(false);
        progress.Finish();
        lblStatus->clear();
        FParts.Prompt.ShowError(error.Message());
        return;
    }
    // The partly analysed batch goes away with the local pointer.
    if (FCancelled) {
        SetBusy(false);
        lblStatus->setText(QStringLiteral("Reading was cancelled; nothing was stored."));
        return;
    }
    // Moved before SetBusy, which enables Store only when FBatch is set.
    FBatch = std::move(batch);
    SetBusy(false);
    ShowReview();
}

// Builds the whole tree anew from FBatch, which must be set: one heading for each group that has
// photos, with its action box, then the lists of people without photos.
void TfdPhotoBatch::ShowReview()
{
    tvReview->clear();
    // One entry for each photo, in the batch's order, so that ShowCrop can find a row by index; an
    // entry stays null until its row is made.
    FRows.assign(FBatch->Photos().size(), nullptr);
    for (int g = 0; g < kPhotoGroups; ++g) {
        const auto group = static_cast<TPhotoGroup>(g);
        if (FBatch->Count(group) == 0)
            continue;
        auto* groupItem = new QTreeWidgetItem(tvReview);
        groupItem->setText(ColPhoto, GroupTitle(PhotoGroupName(group), static_cast<std::size_t>(FBatch->Count(group))));
        groupItem->setFirstColumnSpanned(false);
        QFont bold = groupItem->font(ColPhoto);
        bold.setBold(true);
        groupItem->setFont(ColPhoto, bold);
        auto* action = new QComboBox(tvReview);
        action->setObjectName(QStringLiteral("cbAction%1").arg(g));
        for (const TPhotoAction a : PhotoGroupActions(group))
            action->addItem(PhotoActionName(a), static_cast<int>(a));
        // Set before the signal is connected, so that showing the batch's current action does not
        // store it again.
        action->setCurrentIndex(action->findData(static_cast<int>(FBatch->Action(group))));
        // A group with a single possible action shows it, but leaves nothing to choose.
        action->setEnabled(action->count() > 1);
        connect(action, &QComboBox::currentIndexChanged, this, [this, action, group] {
            // Takes the action from the item data, because the position in the box depends on
            // which actions the group offers.
            FBatch->SetAction(group, static_cast<TPhotoAction>(action->currentData().toInt()));
        });
        // The tree takes over the box and deletes it when it is cleared.
        tvReview->setItemWidget(groupItem, ColNote, action);
        // Goes through all the photos once for each group, which keeps the batch's order within
        // the group and gives p as the index to store in the row.
        for (int p = 0; p < static_cast<int>(FBatch->Photos().size()); ++p) {
            const TBatchPhoto& photo = FBatch->Photos()[static_cast<std::size_t>(p)];
            if (photo.Group != group)
                continue;
            auto* row = new QTreeWidgetItem(groupItem);
            row->setText(ColPhoto, photo.Name);
            row->setData(ColPhoto, kPhotoRole, p);
            if (!photo.Thumbnail.isNull())
                row->setIcon(ColPhoto, QIcon(QPixmap::fromImage(photo.Thumbnail)));
            if (!photo.CropPreview.isNull())
                row->setIcon(ColCrop, QIcon(QPixmap::fromImage(photo.CropPreview)));
            row->setText(ColPerson, photo.Person);
            row->setText(ColNote, photo.Reason);
            FRows[static_cast<std::size_t>(p)] = row;
        }
        // Long groups of photos that will simply be stored start folded; problems are always shown.
        groupItem->setExpanded(FBatch->Count(group) <= 100 ||
                               (group != TPhotoGroup::New && group != TPhotoGroup::Replaces));
    }
    // These rows get neither an action box nor a photo index, so they are for information only. An
    // empty list adds no heading.
    const auto people = [this](const QString& name, const std::vector<TBatchPerson>& list) {
        if (list.empty())
            return;
        auto* groupItem = new QTreeWidgetItem(tvReview);
        groupItem->setText(ColPhoto, GroupTitle(name, list.size()));
        for (const TBatchPerson& person : list)
            (new QTreeWidgetItem(groupItem))->setText(ColPerson, person.Text);
    };
    people(QStringLiteral("People in the list without a file"), FBatch->WithoutFile());
    people(QStringLiteral("People whose photo name cannot name a file"), FBatch->Unnamed());
    // Measured last, when all the rows are in place.
    tvReview->resizeColumnToContents(ColPhoto);
    tvReview->resizeColumnToContents(ColCrop);
    tvReview->resizeColumnToContents(ColPerson);
    lblStatus->setText(QStringLiteral("%1 files read. Choose each group's action, double-click a photo to adjust "
                                      "its crop, then Store.")
                           .arg(FBatch->Photos().size()));
    btnStore->setEnabled(true);
}

void TfdPhotoBatch::AdjustCrop(int photo)
{
    const TBatchPhoto& p = FBatch->Photos().at(static_cast<std::size_t>(photo));
    // Without a picture size there is nothing to place a crop on.
    if (p.Size.isEmpty() || FBusy)
        return;
    TPhotoSource picture;
    try {
        picture = FBatch->Picture(photo);
    } catch (const ETollanbyError& error) {
        FParts.Prompt.ShowError(error.Message());
        return;
    }
    // The callback runs when the user has set the crop, which may be later, so it keeps the
    // photo's index and its own copy of the picture instead of a reference into the batch.
    FLasso->AdjustCrop(picture, p.Crop, [this, photo, picture](const QRectF& crop) {
        // ReadSource may have dropped the batch in the meantime.
        if (!FBatch)
            return;
        // Stored first, because ShowCrop reads the crop back from the batch.
        FBatch->SetCrop(photo, crop);
        ShowCrop(photo, picture);
    });
}

void TfdPhotoBatch::ShowCrop(int photo, const TPhotoSource& picture)
{
    QTreeWidgetItem* row = FRows.at(static_cast<std::size_t>(photo));
    // A photo without a row has nowhere to show its preview.
    if (!row)
        return;
    const TBatchPhoto& p = FBatch->Photos().at(static_cast<std::size_t>(photo));
    try {
        const QImage crop = CutCrop(picture, p.Crop, Qt::white);
        // Fits the crop into 60 by 80 pixels and keeps its shape: 600 by 800 becomes 60 by 80,
        // while 600 by 600 becomes 60 by 60.
        row->setIcon(ColCrop,
                     QIcon(QPixmap::fromImage(crop.scaled(60, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    } catch (const ETollanbyError&) {
        // The crop is stored whatever its preview.
    }
    // Stands outside the try block, so the note replaces the earlier reason even when no preview
    // could be drawn.
    row->setText(ColNote, QStringLiteral("crop set by hand; it is stored"));
}

// Stores the batch with the actions and crops as they stand after the review. A cancel is noticed
// through the same flag as in reading, and what was stored up to then still counts in the result.
void TfdPhotoBatch::Store()
{
    if (!FBatch)
        return;
    FCancelled = false;
    SetBusy(true);
    TfdProgress progress(lblStatus, pbProgress);
    TcbPhotoBatch::TResult result;
    try {
        result = FBatch->Store(
            progress, [this] { return FCancelled; }, FParts.Stored);
    } catch (const ETollanbyError& error) {
        // FBatch is kept after an error, so this makes Store available again.
        SetBusy(false);
        FParts.Prompt.ShowError(error.Message());
        return;
    }
    // Adds up over all the imports made while the dialog is open; a run that ends in an error adds
    // nothing.
    FStored += result.Stored;
    SetBusy(false);
    // What was stored is stored: reading again shows it as replacing.
    btnStore->setEnabled(false);
    // The summary's lines are separated by carriage returns: the label shows the first one, the
    // message below the whole text.
    lblStatus->setText(QString(result.Summary).section(QLatin1Char('\r'), 0, 0));
    // A single failed photo is enough to turn the message into a warning.
    FParts.Prompt.Message(result.Failed.isEmpty() ? TMessageKind::Information : TMessageKind::Warning,
                          QStringLiteral("Import Photos"), result.Summary, TButtons::Ok);
}
