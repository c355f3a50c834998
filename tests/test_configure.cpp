/*
 * Drives the settings editor through its own widgets and checks what reaches tblSettings, the
 * config in memory and the scripted prompt. A test opens the editor with Open, works the controls
 * it finds by object name, then usually clicks Save or Cancel. Answers to message boxes and file
 * dialogs are queued on prompt before the click that raises them, and prompt.Records() afterwards
 * tells what was asked. Stored reads the database itself, so a refused save is checked against the
 * stored values and not just against the message.
 */
#include "ConfigFixture.h"
#include "ueConfigure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace {

class ConfigureTest : public ConfigFixture
{
protected:
    // The site of the given edition with the settings given, and an editor open on it.
    TfeConfigure& Open(TEdition edition, const QString& settingsUpdate = QString())
    {
        StoreSiteDetails(edition);
        // The row is changed before the config and the editor are made, so both start from the
        // given values. The text goes unquoted into the UPDATE, so callers write whole SQL
        // assignments and put text values in quotes.
        if (!settingsUpdate.isEmpty())
            Execute(QStringLiteral("UPDATE tblSettings SET ") + settingsUpdate);
        config = MakeConfig(edition);
        editor = std::make_unique<TfeConfigure>(TConfigureContext{*config, prompt, DefaultCaptureBackends}, nullptr);
        editor->show();
        return *editor;
    }

    // Looks at any depth below the editor, by object name and type. T may be a base class, as with
    // QWidget for gbSMTP. A miss is recorded with the name and comes back as null.
    template <class T>
    T* Find(const char* name)
    {
        auto* child = editor->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Change Logo with a JPEG of that size.
    void ChooseLogo(const QSize& size)
    {
        // The picture is a real file because the editor loads the logo from a path. The path is
        // queued before the click, since the dialog is answered during it. A failed ASSERT leaves
        // only this helper, not the calling test.
        QImage logo(size, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        const QString jpeg = folder.FilePath(QStringLiteral("logo.jpg"));
        ASSERT_TRUE(logo.save(jpeg));
        prompt.AnswerOpenFile(jpeg);
        Find<QPushButton>("btnChangeLogo")->click();
    }

    // Replaces the text by key events, as a user would, so the edit's own input handling takes
    // part. The old text is cleared first because typed keys are added to what is there.
    void Type(const char* edit, const QString& text)
    {
        Find<QLineEdit>(edit)->clear();
        QTest::keyClicks(Find<QLineEdit>(edit), text);
    }

    // Declared before editor, which works on this object: members are destroyed in reverse order,
    // so the editor goes first.
    std::unique_ptr<TcbConfig> config;
    std::unique_ptr<TfeConfigure> editor;
};

} // namespace

// Loading must not count as a change, not even for values without a matching control state, such
// as an empty sLoginField, which selects no entry in its combo box.
TEST_F(ConfigureTest, OpeningAndClosingWithoutChangesAsksAndWritesNothing)
{
    Open(TEdition::Tessaly, QStringLiteral("iBarcodeLastNumber = 4711, sLoginField = ''"));
    // Only from here on, because Open itself writes the starting values.
    RefuseWrites(true);
    EXPECT_FALSE(Find<QPushButton>("btnSave")->isEnabled());
    Find<QPushButton>("btnCancel")->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(prompt.Records().empty());
    RefuseWrites(false);
}

// Starts from values that are hidden, overruled or spelled differently in this edition, and
// changes only the organisation and the school code. The hidden ones must come back as they were,
// while the address option, stored as 0 but shown checked, is written as 1.
TEST_F(ConfigureTest, SavingKeepsWhatTheEditorDoesNotShowAndWritesWhatItDoes)
{
    Open(TEdition::Quintrel, QStringLiteral("bAddressEnabled = 0, sExpiryCaption = 'Kept', bConcessionEnabled = 0, "
                                            "bConcessionDefault = 1, iBarcodeLastNumber = 4711, sBarcodeField = "
                                            "'field10', sLoginField = '', sCustom2Caption = 'Bus Pass'"));
    // Outside Tessaly the address is always asked, and there is no expiry row.
    EXPECT_TRUE(Find<QCheckBox>("chkAddressEnabled")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkAddressEnabled")->isEnabled());
    // isHidden asks about the control itself. isVisible would also be false for a control that
    // merely sits on a tab page not in front.
    EXPECT_TRUE(Find<QCheckBox>("chkExpiryEnabled")->isHidden());
    EXPECT_TRUE(Find<QCheckBox>("chkConcessionDefault")->isHidden());
    // The combo box lists fields by caption: field10 carries the second custom caption, here Bus
    // Pass. Saving writes the field name back as Field10, whatever case it was stored in.
    EXPECT_EQ(Find<QComboBox>("cbBarcodeField")->currentText(), QStringLiteral("Bus Pass"));
    EXPECT_EQ(Find<QComboBox>("cbLoginField")->currentIndex(), -1);

    Type("edOrganisation", QStringLiteral("Renamed College"));
    // The school code opens only to a Ctrl-click.
    auto* schoolCode = Find<QLineEdit>("edSchoolCode");
    EXPECT_TRUE(schoolCode->isReadOnly());
    QTest::mouseClick(schoolCode, Qt::LeftButton, Qt::ControlModifier);
    // Nothing is cleared here, so the 7 is added to the stored code and gives S1007.
    QTest::keyClicks(schoolCode, QStringLiteral("7"));
    Find<QPushButton>("btnSave")->click();
    EXPECT_FALSE(editor->isVisible());
    for (const auto& [column, value] :
         std::vector<std::pair<const char*, QVariant>>{{"sOrganization", "Renamed College"},
                                                       {"sSchoolCode", "S1007"},
                                                       {"bAddressEnabled", 1},
                                                       {"sExpiryCaption", "Kept"},
                                                       {"bConcessionDefault", 1},
                                                       {"iBarcodeLastNumber", 4711},
                                                       {"sBarcodeField", "Field10"},
                                                       {"sLoginField", ""}}) {
        // Compared as text, so one loop serves both number and text columns: 1 becomes "1".
        EXPECT_EQ(Stored(QLatin1String(column)).toString(), value.toString()) << column;
    }
}

// One bad value stops the whole save: the new organisation name and the transport are valid, yet
// neither is stored.
TEST_F(ConfigureTest, ABadPortKeepsTheEditorOpenAndWritesNothing)
{
    Open(TEdition::Tessaly);
    Find<QComboBox>("cbTransport")->setCurrentIndex(1);
    EXPECT_FALSE(Find<QWidget>("gbSMTP")->isHidden());
    Type("edSMTPPort", QStringLiteral("25x"));
    Type("edOrganisation", QStringLiteral("Not Stored"));
    prompt.AnswerMessage(TAnswer::Ok);
    Find<QPushButton>("btnSave")->click();
    EXPECT_TRUE(editor->isVisible());
    // Named as the editor shows it, with the focus on it on its own page.
    EXPECT_TRUE(prompt.Records().back().Text.startsWith(QStringLiteral("Port No takes a whole number")))
        << prompt.Records().back().Text.toStdString();
    EXPECT_EQ(Find<QTabWidget>("pcPages")->currentWidget(), Find<QTabWidget>("pcPages")->widget(2));
    // The editor's focusWidget names the child that would have the focus even if the window is not
    // active, which a test run cannot count on. hasFocus would need an active window.
    EXPECT_EQ(editor->focusWidget(), Find<QLineEdit>("edSMTPPort"));
    EXPECT_EQ(Stored(QStringLiteral("sOrganization")).toString(), QStringLiteral("Hillside College"));
    EXPECT_EQ(Stored(QStringLiteral("iTransport")).toInt(), 0);
}

TEST_F(ConfigureTest, BothPasswordsSayTheyAreReadableAndTheMailPasswordCanStayUnstored)
{
    Open(TEdition::Tessaly, QStringLiteral("iTransport = 1, sEmailUsername = 'office', sEmailPassword = '%1'")
                                .arg(cipher.EncryptString(QStringLiteral("s3cret"))));
    // Where each password is typed, in plain words.
    for (const char* box : {"edEmailPassword", "edUserPassword"}) {
        // The note is looked for under the direct parent of the password box, so each box needs
        // its own note beside it, and exactly one.
        QWidget* page = Find<QWidget>(box)->parentWidget();
        const QList<QLabel*> notes = page->findChildren<QLabel*>(QStringLiteral("lblStoredPasswordNote"));
        ASSERT_EQ(notes.size(), 1) << box;
        EXPECT_TRUE(notes[0]->text().contains(QStringLiteral("obscured, not protected: anyone who can log in to the "
                                                             "database can read it")))
            << box;
    }
    EXPECT_EQ(Find<QLineEdit>("edEmailPassword")->text(), QStringLiteral("s3cret"));

    // With the option on, saving empties the stored password, but the config keeps the typed one
    // in memory.
    Find<QCheckBox>("chkAskEmailPassword")->click();
    Find<QPushButton>("btnSave")->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("bAskEmailPassword")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("sEmailPassword")).toString(), QString());
    // What was in the box serves this session.
    EXPECT_EQ(config->sEmailPassword(), QStringLiteral("s3cret"));
}

TEST_F(ConfigureTest, BarcodeSettingsThatCannotMakeASoundBarcodeAreRefusedByTheirCaption)
{
    Open(TEdition::Tessaly, QStringLiteral("bBarcodeEnabled = 1, bBarcodeGenerate = 1"));
    // The spin box accepts 0, so the range is checked on saving and not by the control.
    Find<QSpinBox>("seBarInc")->setValue(0);
    prompt.AnswerMessage(TAnswer::Ok);
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(prompt.Records().back().Text,
              QStringLiteral("Increment takes a whole number from 1 to 2147483647, not 0."));
    EXPECT_EQ(editor->focusWidget(), Find<QSpinBox>("seBarInc"));

    // Each within its range, but together too long for the column.
    Find<QSpinBox>("seBarInc")->setValue(1);
    // The header has 13 characters and the length is 40, so 40 + 13 = 53, with nothing added by
    // the footer. The focus goes to the length, the value named in the message.
    Type("edBarhead", QStringLiteral("NORTH-CAMPUS-"));
    Find<QSpinBox>("seBarLength")->setValue(40);
    prompt.AnswerMessage(TAnswer::Ok);
    Find<QPushButton>("btnSave")->click();
    EXPECT_TRUE(prompt.Records().back().Text.startsWith(
        QStringLiteral("Length is 40: with the header and footer the next barcode would be 53 characters long")))
        << prompt.Records().back().Text.toStdString();
    EXPECT_EQ(editor->focusWidget(), Find<QSpinBox>("seBarLength"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeIncrement")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLength")).toInt(), 10);
}

// While a camera is chosen the editor takes no input; what it switches on meanwhile is on once it takes input again.
TEST_F(ConfigureTest, OptionsSwitchedOnWhileTheEditorWaitsStayOn)
{
    Open(TEdition::Tessaly);
    editor->setEnabled(false);
    // A child of a disabled window reports itself disabled too. If the dependent fields took their
    // state from isEnabled() at this moment, they would stay off after the editor is enabled
    // again.
    Find<QCheckBox>("chkCustom1Enabled")->setChecked(true);
    editor->setEnabled(true);
    EXPECT_TRUE(Find<QLineEdit>("edCustom1Field")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("chkCustom1Required")->isEnabled());
}

TEST_F(ConfigureTest, ANewLogoThenCancelAsksAndDiscardsIt)
{
    Open(TEdition::Tessaly);
    ChooseLogo(QSize(40, 20));
    // pnlLogo gives way as soon as a logo is chosen, before anything is saved.
    EXPECT_TRUE(Find<QLabel>("pnlLogo")->isHidden());
    prompt.AnswerMessage(TAnswer::Yes);
    Find<QPushButton>("btnCancel")->click();
    EXPECT_EQ(prompt.Records().back().Text, QStringLiteral("Cancel changes?"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Stored(QStringLiteral("SiteLogo")).toByteArray().isEmpty());
    EXPECT_TRUE(config->SiteLogo.isNull());

    // A file that is no picture is refused and the logo stays.
    editor = std::make_unique<TfeConfigure>(TConfigureContext{*config, prompt, DefaultCaptureBackends}, nullptr);
    // The name ends in .jpg but the content is text, so the file has to be judged by loading it.
    prompt.AnswerOpenFile(folder.WriteFile(QStringLiteral("notes.jpg"), "not a picture"));
    prompt.AnswerMessage(TAnswer::Ok);
    Find<QPushButton>("btnChangeLogo")->click();
    EXPECT_TRUE(prompt.Records().back().Text.startsWith(
        QStringLiteral("Please specify a valid bitmap or JPEG image to use for the site logo.")));
    // This second editor is never shown, so isVisible would be false in either case; isHidden
    // still tells whether the label was hidden on purpose.
    EXPECT_FALSE(Find<QLabel>("pnlLogo")->isHidden());
}

TEST_F(ConfigureTest, ALogoIsStoredAtTwiceTheCardsSizeAtMost)
{
    Open(TEdition::Tessaly);
    ChooseLogo(QSize(4000, 3000));
    Find<QPushButton>("btnSave")->click();
    // The proportions are kept: 4000 by 3000 brought down to a width of 130 gives a height of
    // 97.5, cut to 97. The config gets the reduced picture as well as the database.
    EXPECT_EQ(config->SiteLogo.size(), QSize(130, 97));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(Stored(QStringLiteral("SiteLogo")).toByteArray()));
    EXPECT_EQ(stored.size(), QSize(130, 97));
}

TEST_F(ConfigureTest, ANewPhotoFolderThatCannotBeReachedIsSavedOnlyWhenTheUserAgrees)
{
    Open(TEdition::Tessaly);
    // Neither folder is created, so the path is well formed but leads nowhere.
    const QString unreachable = folder.FilePath(QStringLiteral("share/typo/"));
    Type("dePhotoDir", unreachable);
    prompt.AnswerMessage(TAnswer::No);
    Find<QPushButton>("btnSave")->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(
        prompt.Records().back().Text.contains(QStringLiteral("does not exist, or this workstation cannot reach it")));
    EXPECT_NE(Stored(QStringLiteral("sPhotoDir")).toString(), unreachable);

    // The path is not typed again: after No the editor still holds it, and the second save asks
    // the same question anew.
    prompt.AnswerMessage(TAnswer::Yes);
    Find<QPushButton>("btnSave")->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("sPhotoDir")).toString(), unreachable);
}
