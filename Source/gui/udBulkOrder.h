#pragma once

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QWidget;
class TcbBulkOrder;
class TcbConfig;
class TcbPrompt;

// The "Bulk Order" dialog: queues everyone (or everyone without a card) who passes the order check, or empties
// the queue.
class TfdBulkOrder : public QDialog
{
    Q_OBJECT

public:
    static void ShowBulkOrder(TcbBulkOrder& bulkOrder, const TcbConfig& config, TcbPrompt& prompt);

    TfdBulkOrder(TcbBulkOrder& bulkOrder, const TcbConfig& config, TcbPrompt& prompt);

    void btnOKClick();

private:
    void gbActionsChanging();
    void QueueOrders();
    void ClearQueue();

    TcbBulkOrder& FBulkOrder;
    TcbPrompt& FPrompt;
    QButtonGroup* gbActions = nullptr;
    QGroupBox* gbOptions = nullptr;
    QWidget* pnlPermissions = nullptr;
    QCheckBox* chbAutoParent = nullptr;
    QCheckBox* chbAutoPhoto = nullptr;
    QLabel* lblChecked = nullptr;
    QLabel* lblQueued = nullptr;
};
