/*
 * Builds and shows a modal box with the product's logo, name, edition and version above the
 * maker's contact details. The constructor fills the labels from the brand and the installation
 * settings, and keeps only the web address for later use. Activating the link leads to
 * OpenWebAddress, which calls the opener supplied by the caller and falls back to a message
 * through the prompt. Each time the box is shown, it is centred on its screen.
 */
#include "udAbout.h"

#include "config/cbInstallSettings.h"
#include "interfaces/cbPrompt.h"
#include "udHelp.h"
#include "LibEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kTextWidth = 420;

// The installation's texts are shown as written, never as markup, and wrap rather than widen the box.
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment)
{
    // The parent owns the label, so nothing here deletes it.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(kTextWidth);
    return label;
}

// Scales the size the label has now, so a second call compounds: a 9-point font becomes 18 at 2.0,
// then 36. It needs a font sized in points, since pointSizeF gives -1 for one sized in pixels.
void SetFont(QLabel* label, qreal scale, bool bold, bool italic)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
}

} // namespace

TfdAbout::TfdAbout(const QString& brand, const TcbInstallSettings& install, TcbPrompt& prompt, TUrlOpener openUrl,
                   QWidget* parent)
    : QDialog(parent), FPrompt(prompt), FOpenUrl(std::move(openUrl)), FWebAddress(install.MakerWebAddress)
{
    setObjectName(QStringLiteral("fdAbout"));
    setWindowTitle(QStringLiteral("About Tollanby"));
    BindHelpKey(this, QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Image1 = NamedLabel(this, "Image1", QString(), Qt::AlignCenter);
    Image1->setPixmap(QPixmap(QStringLiteral(":/tollanby/ProductLogo.png")));
    Label3 = NamedLabel(this, "Label3", QStringLiteral("Tollanby"), Qt::AlignCenter);
    SetFont(Label3, 2.0, true, false);
    lblEdition = NamedLabel(this, "lblEdition", QStringLiteral("%1 Edition").arg(brand), Qt::AlignCenter);
    SetFont(lblEdition, 1.2, true, true);
    lblVersion = NamedLabel(this, "lblVersion", QStringLiteral("Version %1").arg(GetAppVersion()), Qt::AlignCenter);
    SetFont(lblVersion, 1.0, true, false);
    // A link label: underlined, the hand pointer, and reachable with the keyboard too.
    lblurl = NamedLabel(this, "lblurl", QStringLiteral("<a href=\"web\">%1</a>").arg(FWebAddress.toHtmlEscaped()),
                        Qt::AlignCenter);
    // Replaces the plain text format set by NamedLabel, because the link needs markup. That is why
    // the address is escaped above. The link target "web" is only a placeholder: OpenWebAddress
    // ignores it and uses FWebAddress.
    lblurl->setTextFormat(Qt::RichText);
    lblurl->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(lblurl, &QLabel::linkActivated, this, &TfdAbout::OpenWebAddress);
    Label5 = NamedLabel(this, "Label5", install.MakerName, Qt::AlignRight);
    sLabel3 = NamedLabel(this, "sLabel3", install.MakerEmail, Qt::AlignRight);
    sLabel2 = NamedLabel(this, "sLabel2", install.MakerTelephone, Qt::AlignRight);
    for (QLabel* label : {Label5, sLabel3, sLabel2})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden label takes no room in the layout, so a missing or blank number leaves no empty
    // line.
    sLabel2->setVisible(!install.MakerTelephone.trimmed().isEmpty());

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK is also the cancel button: Escape closes the box the same way.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    for (QLabel* label : {Image1, Label3, lblEdition, lblVersion, lblurl})
        layout->addWidget(label);
    layout->addSpacing(12);
    for (QLabel* label : {Label5, sLabel3, sLabel2})
        layout->addWidget(label);
    layout->addSpacing(12);
    layout->addWidget(btnOK, 0, Qt::AlignRight);
    // Ties the box to its size hint, so it fits its labels and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns only once the box is closed, so the prompt needs to live no longer than this call.
void TfdAbout::ShowData(QWidget* parent, const QString& brand, const TcbInstallSettings& install, TcbPrompt& prompt,
                        const TUrlOpener& openUrl)
{
    TfdAbout about(brand, install, prompt, openUrl, parent);
    about.exec();
}

// The opener must be callable, as an empty std::function throws when called. If it returns false,
// the message gives the address as configured, for the user to copy.
void TfdAbout::OpenWebAddress()
{
    // "www.example.com" is a web address too.
    if (!FOpenUrl(QUrl::fromUserInput(FWebAddress)))
        FPrompt.ShowError(QStringLiteral("Error : cannot get default browser\rPlease open %1 in a web browser "
                                         "yourself.")
                              .arg(FWebAddress));
}

// Centres the whole frame, title bar included, within the area the desktop leaves free. With a
// free area of 1920 by 1040 at the origin and a frame of 460 by 400, the centre is (959, 519) and
// the box moves to (730, 320).
void TfdAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
}
