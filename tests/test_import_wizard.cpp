/*
 * Drives the real import wizard through its child widgets and checks what it shows, stores and
 * saves. A test writes a small data file into a temporary folder, enters its path in the file box,
 * and clicks the right-hand button from page to page: file, delimiter, fields, result. The click
 * that leaves the fields page runs the import, and one more click on the result page writes the
 * settings when that box is ticked. Message boxes are answered by a scripted prompt, so an answer
 * has to be queued before the step that asks. Results are read back from labels, the preview grid,
 * the database and the settings file.
 */
#include "ConfigFixture.h"
#include "ModalHelpers.h"

#include "udImportWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Turns on the optional fields that the tests map, so that their boxes exist on the fields page. A
// test that needs one switched off changes config before it opens a wizard.
class ImportWizardTest : public ConfigFixture
{
protected:
    ImportWizardTest()
    {
        config = MakeConfig(TEdition::Tessaly);
        config->sIDCaption = QStringLiteral("Student ID");
        config->sCustom1Caption = QStringLiteral("House");
        config->bCustom1Enabled = true;
        config->bCustom3Enabled = true;
        config->bAddressEnabled = true;
        config->bParentPermissionRequired = true;
        config->bPhotoPermissionRequired = true;
    }

    TImportWizardContext Context() { return {dm, *config, prompt, clock, settings.DatabaseDir(), folder.Path()}; }

    // Shows the wizard and loads the bytes as people.csv. Only a null array skips loading:
    // QByteArray() leaves the file box alone, while an empty but non-null array would still be
    // written and loaded.
    std::unique_ptr<TfdImportWizard> Open(const QByteArray& file)
    {
        auto wizard = std::make_unique<TfdImportWizard>(Context(), nullptr);
        wizard->show();
        if (!file.isNull())
            LoadOn(*wizard, folder.WriteFile(QStringLiteral("people.csv"), file));
        return wizard;
    }

    // Setting the text does not submit it, since QLineEdit reports a finished entry on Return. The
    // key press is what makes the wizard read the file.
    static void LoadOn(TfdImportWizard& wizard, const QString& path)
    {
        auto* name = Find<QLineEdit>(wizard, "edFileName");
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    }

    // Looks a child up by object name and type, so renaming a widget in the wizard breaks these
    // tests at run time and not at compile time. The failure message carries the name that was not
    // found.
    template <class T>
    static T* Find(QWidget& wizard, const char* name)
    {
        T* child = wizard.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // click() runs the handler before it returns, so when this starts an import, the import is
    // over by the next line of the test.
    static void Next(QWidget& wizard) { Find<QPushButton>(wizard, "btnRight")->click(); }

    static QStringList Items(QWidget& wizard, const char* box)
    {
        QStringList items;
        auto* combo = Find<QComboBox>(wizard, box);
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // Row 0 holds the headings and row 1 the first line of data. A cell without an item reads as
    // an empty string, so the list has as many entries as the grid has columns.
    static QStringList PreviewRow(QWidget& wizard, int row)
    {
        auto* grid = Find<QTableWidget>(wizard, "sgPreview");
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column)
            cells << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
        return cells;
    }

    // Takes the zero-based column of the data file, which is also the position in the box.
    static void Choose(QWidget& wizard, const char* box, int column)
    {
        Find<QComboBox>(wizard, box)->setCurrentIndex(column);
    }

    // The column name is put into the SQL text because an identifier cannot be bound, while the ID
    // is bound as a parameter. An empty result can mean either no such person or an empty value.
    QString StoredOf(const char* column, const QString& id)
    {
        auto query = dm.CreateQuery(
            QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)), true, {id});
        return query->IsEmpty() ? QString() : query->Value(QLatin1String(column)).toString();
    }

    std::unique_ptr<TcbConfig> config;
};

} // namespace

TEST_F(ImportWizardTest, ATabFileWithTitlesListsTheTitlesAndImports)
{
    auto wizard = Open("ID\tSurname\tGiven\nS1\tAble\tAnn\n");
    // The first page shows each line whole under a single heading. Splitting starts on the next
    // page, where a delimiter can be chosen.
    EXPECT_EQ(PreviewRow(*wizard, 0), QStringList{"Field 1"});
    EXPECT_EQ(PreviewRow(*wizard, 1), QStringList{"ID\tSurname\tGiven"});
    Next(*wizard);
    Find<QRadioButton>(*wizard, "rbTab")->click();
    EXPECT_EQ(PreviewRow(*wizard, 0), QStringList({"Field 1", "Field 2", "Field 3"}));
    // Ticking this moves the first line out of the data and into the headings, and the field boxes
    // then list the same names.
    Find<QCheckBox>(*wizard, "chbTitles")->click();
    EXPECT_EQ(PreviewRow(*wizard, 0), QStringList({"ID", "Surname", "Given"}));
    Next(*wizard);
    EXPECT_EQ(Items(*wizard, "cbStuNo"), QStringList({"ID", "Surname", "Given"}));
    Choose(*wizard, "cbStuNo", 0);
    Choose(*wizard, "cbSurname", 1);
    Choose(*wizard, "cbGivenNames", 2);
    // The sample comes from the first data line, not from the line of titles.
    EXPECT_EQ(Find<QLabel>(*wizard, "lblSurnameSample")->text(), QStringLiteral("Able"));
    Next(*wizard);
    EXPECT_EQ(wizard->Page(), TfdImportWizard::TPage::Done);
    EXPECT_EQ(Find<QLabel>(*wizard, "lblInserted")->text(), QStringLiteral("1 new records were inserted."));
    EXPECT_EQ(Find<QLabel>(*wizard, "lblErrors")->styleSheet(), QString());
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("S1")), QStringLiteral("Ann"));
}

// The first record has a surname of 273 characters and a quoted street with a line break in it;
// the second has a surname of ten million characters. Both must load without stretching the
// window.
TEST_F(ImportWizardTest, ALongValueIsCutToItsBoxAndNeverWidensTheWizard)
{
    auto wizard = Open("ID,Surname,Street\r\nS1," + QByteArray(273, 'x') + ",\"Unit 4\r\nBlock B\"\r\nS2," +
                       QByteArray(10'000'000, 'y') + ",2 Way\r\n");
    Next(*wizard);
    Find<QCheckBox>(*wizard, "chbTitles")->click();
    // A quoted line break stays inside its value, with CR LF turned into a single LF. The 273
    // characters are still shown in full here.
    EXPECT_EQ(PreviewRow(*wizard, 1), QStringList({"S1", QString(273, QLatin1Char('x')), "Unit 4\nBlock B"}));
    Next(*wizard);
    Choose(*wizard, "cbSurname", 1);
    Choose(*wizard, "cbStreet", 2);
    // Lets pending layout work run, so that the label texts and window widths below are the
    // settled ones.
    QApplication::processEvents();
    auto* surname = Find<QLabel>(*wizard, "lblSurnameSample");
    // The label ends in an ellipsis (U+2026), and its tooltip keeps the full value. The street
    // sample shows the line break as a space to stay on one line.
    EXPECT_TRUE(surname->text().endsWith(QChar(0x2026))) << surname->text().toStdString();
    EXPECT_EQ(surname->toolTip(), QString(273, QLatin1Char('x')));
    EXPECT_EQ(Find<QLabel>(*wizard, "lblStreetSample")->text(), QStringLiteral("Unit 4 Block B"));
    // The Back and Import buttons stay on a small screen.
    EXPECT_LT(wizard->minimumSizeHint().width(), 1024);
    EXPECT_LT(wizard->width(), 1024);
    // The preview holds the start of a value too long to show, not the value.
    Find<QPushButton>(*wizard, "btnLeft")->click();
    EXPECT_EQ(PreviewRow(*wizard, 2).value(1).size(), 501);
}

// Entering the same path again must not be skipped as unchanged, because the file's content may
// differ. When a file cannot be opened, the box returns to the last good path, so that path and
// preview still belong together.
TEST_F(ImportWizardTest, TheBoxNamesTheFileShownAndChoosingItAgainReadsItAgain)
{
    auto wizard = Open("S1,Able\n");
    const QString file = folder.FilePath(QStringLiteral("people.csv"));
    folder.WriteFile(QStringLiteral("people.csv"), "S1,Edited\n");
    LoadOn(*wizard, file);
    EXPECT_EQ(PreviewRow(*wizard, 1), QStringList{"S1,Edited"});

    prompt.AnswerMessage(TAnswer::Ok);
    LoadOn(*wizard, folder.FilePath(QStringLiteral("missing.csv")));
    EXPECT_EQ(Find<QLineEdit>(*wizard, "edFileName")->text(), file);
    EXPECT_EQ(PreviewRow(*wizard, 1), QStringList{"S1,Edited"});
}

TEST_F(ImportWizardTest, WithoutTitlesTheColumnsAreNumberedAndAnEmptyOtherCharacterMeansComma)
{
    auto wizard = Open("S1,Able,Ann\n");
    Next(*wizard);
    Find<QRadioButton>(*wizard, "rbOther")->click();
    // With no character given, Other falls back to the comma, so the line still splits into three
    // fields.
    Find<QLineEdit>(*wizard, "edOther")->clear();
    EXPECT_EQ(PreviewRow(*wizard, 0), QStringList({"Field 1", "Field 2", "Field 3"}));
    EXPECT_EQ(PreviewRow(*wizard, 1), QStringList({"S1", "Able", "Ann"}));
    Next(*wizard);
    // The boxes number untitled columns as "File Field 1", while the preview grid says just "Field
    // 1".
    EXPECT_EQ(Items(*wizard, "cbSurname"), QStringList({"File Field 1", "File Field 2", "File Field 3"}));
}

// Nothing is mapped here, so the third click must leave the wizard on the fields page. The message
// offers the first custom field as a key only while that field is enabled, and it uses the
// configured captions.
TEST_F(ImportWizardTest, WithoutAKeyColumnTheImportIsRefusedNamingTheCaptions)
{
    for (const bool custom1 : {true, false}) {
        config->bCustom1Enabled = custom1;
        auto wizard = Open("S1,Able,Ann\n");
        Next(*wizard);
        Next(*wizard);
        prompt.AnswerMessage(TAnswer::Ok);
        Next(*wizard);
        EXPECT_EQ(wizard->Page(), TfdImportWizard::TPage::Fields);
    }
    EXPECT_EQ(prompt.Texts(), QStringList({"Please map Student ID or House to a key field in the data file.",
                                           "Please map Student ID to a key field in the data file."}));
}

TEST_F(ImportWizardTest, ConsentSamplesShowTheValueAsTheImportReadsIt)
{
    // Column 1 is Y and reads as True, column 2 is no valid answer, and column 3 is " no ", which
    // reads as False despite its spaces and lower case.
    auto wizard = Open("S1,Y,maybe, no \n");
    Next(*wizard);
    Next(*wizard);
    Choose(*wizard, "cbParent", 1);
    Choose(*wizard, "cbPhoto", 2);
    EXPECT_EQ(Find<QLabel>(*wizard, "lblParentSample")->text(), QStringLiteral("True"));
    EXPECT_EQ(Find<QLabel>(*wizard, "lblPhotoSample")->text(), QStringLiteral("INVALID"));
    Choose(*wizard, "cbPhoto", 3);
    EXPECT_EQ(Find<QLabel>(*wizard, "lblPhotoSample")->text(), QStringLiteral("False"));
    // Delete clears a box and its sample.
    QTest::keyClick(Find<QComboBox>(*wizard, "cbPhoto"), Qt::Key_Delete);
    EXPECT_EQ(Find<QComboBox>(*wizard, "cbPhoto")->currentIndex(), -1);
    EXPECT_EQ(Find<QLabel>(*wizard, "lblPhotoSample")->text(), QString());
}

// Compares the whole file as text, so key names, their order, the blank line and the CR LF endings
// are all fixed. A box left unmapped is written as -1, and State stands between Field12 and
// Field13.
TEST_F(ImportWizardTest, SavedSettingsAreWrittenInTheWizardsOwnKeysAndOrder)
{
    const QString file = folder.WriteFile(QStringLiteral("people.csv"), "S1,Able,Ann,1 Main St,Town,WA,6000,H1,C3\n");
    // Opened without a file, because the path is needed again for the expected text.
    auto wizard = Open(QByteArray());
    LoadOn(*wizard, file);
    Next(*wizard);
    Next(*wizard);
    const std::vector<std::pair<const char*, int>> boxes = {{"cbStuNo", 0},    {"cbSurname", 1}, {"cbGivenNames", 2},
                                                            {"cbStreet", 3},   {"cbSuburb", 4},  {"cbState", 5},
                                                            {"cbPostCode", 6}, {"cbCustom1", 7}, {"cbCustom3", 8}};
    for (const auto& [box, column] : boxes)
        Choose(*wizard, box, column);
    // This click imports. The option to save settings is ticked on the result page, and the click
    // after that writes them.
    Next(*wizard);
    Find<QCheckBox>(*wizard, "chbSaveSettings")->setChecked(true);
    Next(*wizard);
    EXPECT_EQ(QString::fromUtf8(folder.ReadFile(QStringLiteral("ImportWizard.ini"))),
              QStringLiteral(
                  "[Main]\r\nFilename=%1\r\nDelimiter=44\r\nRemoveQuotes=1\r\nIgnoreFirstLine=0\r\n\r\n[Fields]\r\n"
                  "Field1=0\r\nField2=1\r\nField3=2\r\nField4=-1\r\nField5=3\r\nField6=4\r\nField7=6\r\n"
                  "Field8=-1\r\nField9=7\r\nField10=-1\r\nField11=-1\r\nField12=-1\r\nState=5\r\nField13=8\r\n")
                  .arg(file));
}

TEST_F(ImportWizardTest, TheQuickWizardPresetsEverythingFromASavedFile)
{
    const QString file = folder.WriteFile(QStringLiteral("people.csv"), "S1,Able,Ann,Y,N,C3,H1\n");
    folder.WriteFile(
        QStringLiteral("ImportWizard.ini"),
        QStringLiteral("[Main]\r\nFilename=%1\r\nDelimiter=44\r\nRemoveQuotes=1\r\nIgnoreFirstLine=0\r\n"
                       "[Fields]\r\nField1=0\r\nField2=1\r\nField3=2\r\nField9=6\r\nField11=3\r\nField12=4\r\n"
                       "State=-1\r\nField13=5\r\n")
            .arg(file)
            .toUtf8());
    // The quick wizard is modal, so its widgets can only be read from inside the callback. The
    // findings are copied out here and compared after the dialog has closed.
    std::map<QString, int> chosen;
    bool otherWithComma = false;
    const auto watch = WhenModalShows([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quick Import Wizard"));
        Next(*dialog);
        // The saved comma comes back as Other with "," in its box.
        otherWithComma = Find<QRadioButton>(*dialog, "rbOther")->isChecked() &&
                         Find<QLineEdit>(*dialog, "edOther")->text() == QLatin1String(",");
        Next(*dialog);
        for (const char* box :
             {"cbStuNo", "cbSurname", "cbGivenNames", "cbCustom1", "cbParent", "cbPhoto", "cbCustom3", "cbState"})
            chosen[QLatin1String(box)] = Find<QComboBox>(*dialog, box)->currentIndex();
        // Closes the dialog before anything is imported; without this, ShowWizardQuick would not
        // return.
        static_cast<QDialog*>(dialog)->reject();
    });
    TfdImportWizard::ShowWizardQuick(Context(), nullptr);
    EXPECT_TRUE(otherWithComma);
    EXPECT_EQ(chosen, (std::map<QString, int>{{"cbStuNo", 0},
                                              {"cbSurname", 1},
                                              {"cbGivenNames", 2},
                                              {"cbCustom1", 6},
                                              {"cbParent", 3},
                                              {"cbPhoto", 4},
                                              {"cbCustom3", 5},
                                              {"cbState", -1}}));
}

// The folder holds no ImportWizard.ini, so a single message appears and then the wizard opens
// under its ordinary title.
TEST_F(ImportWizardTest, WithoutSavedSettingsTheQuickWizardSaysSoAndRunsThePlainOne)
{
    prompt.AnswerMessage(TAnswer::Ok);
    QString title;
    const auto watch = WhenModalShows([&title](QWidget* dialog) {
        title = dialog->windowTitle();
        static_cast<QDialog*>(dialog)->reject();
    });
    TfdImportWizard::ShowWizardQuick(Context(), nullptr);
    EXPECT_EQ(prompt.Texts(), QStringList{"Quick import settings cannot be found. Default values are being used."});
    EXPECT_EQ(title, QStringLiteral("Import Wizard"));
}

TEST_F(ImportWizardTest, DisabledAddressRowsAreAbsentAndLeaveTheStoredAddressAlone)
{
    config->bAddressEnabled = false;
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field5) VALUES ('S1', 'Old', '1 Main St')"));
    auto wizard = Open("S1,H1,Able,Ann,01/02/2010,9 New Rd,Town,6000\n");
    // The fourth default still points at column 5, "9 New Rd", although the address rows are
    // hidden. The import has to ignore it, while the surname from column 2 does replace 'Old'.
    wizard->Defaults = {0, 2, 3, 5, 6, -1, 7, 4, 1, -1, -1, -1, -1, -1};
    Next(*wizard);
    Next(*wizard);
    for (const char* row : {"cbStreet", "cbSuburb", "cbState", "cbPostCode"})
        EXPECT_FALSE(Find<QComboBox>(*wizard, row)->isVisible()) << row;
    Next(*wizard);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S1")), QStringLiteral("Able"));
    EXPECT_EQ(StoredOf("Field5", QStringLiteral("S1")), QStringLiteral("1 Main St"));
}

// Escape normally closes a dialog. Here it arrives during the import and must neither hide the
// wizard nor cut the 3000 inserts short.
TEST_F(ImportWizardTest, EscapeWaitsForARunningImport)
{
    QByteArray file;
    for (int i = 0; i < 3000; ++i)
        file += QStringLiteral("S%1,Able,Ann\n").arg(i).toUtf8();
    auto wizard = Open(file);
    Next(*wizard);
    Next(*wizard);
    Choose(*wizard, "cbStuNo", 0);
    // Queued before the click, the timer fires as soon as the import lets events run. Starting it
    // after Next would be too late, as the import would be over.
    QTimer::singleShot(0, wizard.get(), [&wizard] { QTest::keyClick(wizard.get(), Qt::Key_Escape); });
    Next(*wizard);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->Page(), TfdImportWizard::TPage::Done);
    EXPECT_EQ(wizard->Import().iInsertCount, 3000);
}
