#pragma once

#include "capture/cbTwain.h"
#include "interfaces/cbPrompt.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;

// The scanner and camera windows of a capture.
class TfdCaptureUi final : public TcbCaptureUi
{
public:
    TfdCaptureUi(QWidget* parent, TcbPrompt& prompt) : FParent(parent), FPrompt(prompt) {}

    std::optional<std::size_t> SelectDevice(const std::vector<TCaptureDevice>& devices) override;
    void ShowDevice(const TCaptureDevice& device, TcbCaptureSession& session) override;

private:
    QWidget* FParent;
    TcbPrompt& FPrompt;
};

// The list of scanners and cameras to choose from.
class TfdSelectSource final : public QDialog
{
    Q_OBJECT

public:
    TfdSelectSource(const std::vector<TCaptureDevice>& devices, QWidget* parent);
    int Chosen() const;

private:
    QListWidget* lbSources = nullptr;
};

// A device's own window: its settings, a camera's live picture, and Scan or Capture.
class TfdCaptureDevice final : public QDialog
{
    Q_OBJECT

public:
    TfdCaptureDevice(const TCaptureDevice& device, TcbCaptureSession& session, TcbPrompt& prompt, QWidget* parent);

    void reject() override;

private:
    void AddOptions(class QFormLayout* form);
    void OptionChosen(const QString& name, QComboBox* box);
    void RefreshOptions();
    void Start();

    TcbCaptureSession& FSession;
    TcbPrompt& FPrompt;
    std::vector<QComboBox*> FOptionBoxes;
    QLabel* lblPreview = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnAcquire = nullptr;
};
