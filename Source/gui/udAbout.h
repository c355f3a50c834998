#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QUrl;
class TcbInstallSettings;
class TcbPrompt;

// The About box: the product, its edition and version, and the maker's details. Clicking the web address opens it
// in the desktop's browser.
class TfdAbout : public QDialog
{
    Q_OBJECT

public:
    using TUrlOpener = std::function<bool(const QUrl&)>;

    TfdAbout(const QString& brand, const TcbInstallSettings& install, TcbPrompt& prompt, TUrlOpener openUrl,
             QWidget* parent = nullptr);

    static void ShowData(QWidget* parent, const QString& brand, const TcbInstallSettings& install, TcbPrompt& prompt,
                         const TUrlOpener& openUrl);

    void OpenWebAddress();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TcbPrompt& FPrompt;
    TUrlOpener FOpenUrl;
    QString FWebAddress;

    QLabel* Image1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblEdition = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblurl = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sLabel2 = nullptr;
    QPushButton* btnOK = nullptr;
};
