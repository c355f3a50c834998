#pragma once

#include "import/cbPhotoBatch.h"

#include <QDialog>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TcbClock;
class TcbConfig;
class TcbPrompt;
class TfdLasso;
class Tdm;

// Photo day: a photographer's folder or .zip read, matched and cropped, reviewed in groups with an action each, any
// crop adjusted in the crop editor, then stored with a progress bar and Cancel.
class TfdPhotoBatch : public QDialog
{
    Q_OBJECT

public:
    struct TParts
    {
        Tdm& Dm;
        const TcbConfig& Config;
        const TcbClock& Clock;
        TcbPrompt& Prompt;
        // The people of the main window's list, for the list of those without a file; everyone when not given.
        std::optional<std::vector<QVariant>> People;
        // After each photo stored, with its record (the main window queues it).
        TcbPhotoBatch::TStored Stored;
    };

    TfdPhotoBatch(TParts parts, QWidget* parent = nullptr);
    ~TfdPhotoBatch() override;

    // Reads the source and shows the review.
    void ReadSource();
    void Store();
    // Opens one photo's crop in the crop editor.
    void AdjustCrop(int photo);
    bool StoredAny() const { return FStored > 0; }
    TfdLasso* CropEditor() const { return FLasso; }
    void reject() override;
    // The batch read last, or none.
    const TcbPhotoBatch* Batch() const { return FBatch.get(); }

private:
    void ChooseFolder();
    // A file for the box, through the file dialog.
    void ChooseFile(const QString& title, const QString& filter, QLineEdit* into);
    void ChooseZip();
    void ChooseMapping();
    void ShowReview();
    void SetBusy(bool busy);
    // The crop of a photo as a small picture for its row.
    void ShowCrop(int photo, const TPhotoSource& picture);

    TParts FParts;
    std::unique_ptr<TcbPhotoBatch> FBatch;
    TfdLasso* FLasso = nullptr;
    QLineEdit* edSource = nullptr;
    QComboBox* cbPattern = nullptr;
    QLineEdit* edMapping = nullptr;
    QCheckBox* chbFaceCrop = nullptr;
    QPushButton* btnRead = nullptr;
    QTreeWidget* tvReview = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnStore = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;
    std::vector<QTreeWidgetItem*> FRows;
    bool FCancelled = false;
    bool FBusy = false;
    int FStored = 0;
};
