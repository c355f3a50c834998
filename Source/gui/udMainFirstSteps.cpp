// The main window's first steps: on a database without records, what to do first, each step a button that opens it.

#include "udMain.h"

#include "config/cbConfig.h"
#include "photos/cbPhotoFiles.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* StepButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    return button;
}

QLabel* Note(const QString& text)
{
    auto* note = new QLabel(text);
    note->setWordWrap(true);
    return note;
}

} // namespace

QWidget* TfdMain::BuildFirstStepsPanel()
{
    pnlFirstSteps = new QFrame;
    pnlFirstSteps->setObjectName(QStringLiteral("pnlFirstSteps"));
    pnlFirstSteps->setFrameShape(QFrame::StyledPanel);
    auto* steps = new QVBoxLayout(pnlFirstSteps);
    steps->setContentsMargins(6, 6, 6, 6);
    steps->setSpacing(3);
    steps->addWidget(Note(QStringLiteral("<b>Getting started</b><br>There are no student records yet. Bring them "
                                         "in from the school system's export, or type one in:")));
    btnFirstImport = StepButton("btnFirstImport", QStringLiteral("&Import Students..."));
    btnFirstAdd = StepButton("btnFirstAdd", QStringLiteral("Add a Student"));
    steps->addWidget(btnFirstImport);
    steps->addWidget(btnFirstAdd);
    // A step of the configuration: what it holds now, and the button that opens the editor on its control.
    const auto configurationStep = [this, steps](const char* name, const QString& caption, const QString& control,
                                                 QPushButton*& button) {
        steps->addSpacing(6);
        QLabel* state = Note(QString());
        state->setObjectName(QStringLiteral("lbl%1").arg(QLatin1String(name)));
        button = StepButton(QStringLiteral("btn%1").arg(QLatin1String(name)).toLatin1().constData(), caption);
        steps->addWidget(state);
        steps->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, control] { OpenConfiguration(control); });
        return state;
    };
    lblFirstPhotoFolder = configurationStep("FirstPhotoFolder", QStringLiteral("Photo Folder..."),
                                            QStringLiteral("dePhotoDir"), btnFirstPhotoFolder);
    lblFirstDelivery = configurationStep("FirstDelivery", QStringLiteral("Order Delivery..."),
                                         QStringLiteral("cbTransport"), btnFirstDelivery);

    // The import the edition has: the Sync where it has no file import.
    connect(btnFirstImport, &QPushButton::clicked, this,
            [this] { (btnImportDataItem->isVisible() ? actImportWizard : actImportSync)->trigger(); });
    connect(btnFirstAdd, &QPushButton::clicked, actDataAdd, &QAction::trigger);
    pnlFirstSteps->hide();
    return pnlFirstSteps;
}

void TfdMain::UpdateFirstSteps()
{
    const TcbConfig& config = *FcConfig;
    pnlFirstSteps->setVisible(iPeopleTotal == 0 && !InsertMode());
    btnFirstImport->setEnabled(actImportWizard->isEnabled() || actImportSync->isVisible());

    // Only an administrator may change the configuration; everybody may read what it says.
    const bool configurable = MayConfigure();
    const QString askAdministrator = QStringLiteral("Only an administrator can change this (Setup > Configure).");
    for (QPushButton* button : {btnFirstPhotoFolder, btnFirstDelivery}) {
        button->setEnabled(configurable);
        button->setToolTip(configurable ? QString() : askAdministrator);
    }
    btnFirstPhotoFolder->setVisible(config.bPhotoEnabled);
    lblFirstPhotoFolder->setVisible(config.bPhotoEnabled);
    // A zero-width space after each separator lets a long folder wrap in the narrow panel.
    const QString folder = QDir::toNativeSeparators(config.sPhotoDir)
                               .toHtmlEscaped()
                               .replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    lblFirstPhotoFolder->setText(MissingPhotoFolder(config) ? QStringLiteral("Choose where the photos are kept:")
                                                            : QStringLiteral("Photos are kept in %1:").arg(folder));

    // In the words of what happens, not of the configuration's list.
    static const QStringList ways = {QStringLiteral("e-mail through the desktop's mail system"),
                                     QStringLiteral("e-mail through the school's mail server"),
                                     QStringLiteral("a file written into a folder"),
                                     QStringLiteral("e-mail through the separate send utility")};
    QString delivery = QStringLiteral("Card orders go by %1").arg(ways.value(config.iTransport));
    if (config.iTransport == 1 && config.sEmailServer.trimmed().isEmpty())
        delivery += QStringLiteral(", but no mail server is set yet");
    lblFirstDelivery->setText(delivery + QLatin1Char(':'));
}
