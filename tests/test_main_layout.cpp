/*
 * Checks how the main window arranges itself: which toolbar functions, detail panels and pictures
 * show for an edition, user and set of settings, and how widths are shared. A test hands Start a
 * list of column assignments that change the stored settings, then looks at widgets by object
 * name. The barcode tests type into a field, call UpdateCardSample and compare the pixels grabbed
 * from the card with two independent readings: module widths from the Zint encoder and the text
 * that zbarimg decodes. Tests of pixels and sizes show the window and wait until it is exposed
 * before measuring.
 */
#include "MainWindowFixture.h"

#include "orders/cbCardPainter.h"
#include "orders/cbCardSample.h"
#include "udCardPreview.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <zint.h>

#include <cstring>

namespace {

// One row of the edition table: what the toolbar must show for Edition. SyncCaption is compared
// only where SyncShown is true, so the hidden cases leave it empty.
struct TSetupCase
{
    const char* Name;
    TEdition Edition;
    bool SyncShown;
    const char* SyncCaption;
    bool ImportDataShown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// TSetupCase; without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TSetupCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SetupToolbarTest : public MainWindowFixture, public ::testing::WithParamInterface<TSetupCase>
{};

} // namespace

TEST_P(SetupToolbarTest, FollowsTheEdition)
{
    const TSetupCase& c = GetParam();
    Start(QString(), c.Edition);
    QAction* sync = Child<QAction>("actImportSync");
    EXPECT_EQ(sync->isVisible(), c.SyncShown);
    if (c.SyncShown) {
        EXPECT_EQ(QString(sync->text()).remove(QLatin1Char('&')), QLatin1String(c.SyncCaption));
    }
    EXPECT_EQ(Child<QAction>("btnImportDataItem")->isVisible(), c.ImportDataShown);
    // The drop-down offers every wizard, the plain one first.
    QStringList wizards;
    for (const QAction* action : Child<QToolButton>("btnImportData")->menu()->actions())
        wizards << QString(action->text()).remove(QLatin1Char('&'));
    EXPECT_EQ(wizards, QStringList({"Import Wizard", "Quick Import Wizard", "Maze Import Wizard"}));
}

// The sync and import buttons vary independently: Quintrel shows both, FarrowbyDET only the sync,
// the other two only the import. The last argument makes Name part of the test's name, so each
// Name must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Editions, SetupToolbarTest,
                         ::testing::Values(TSetupCase{"Quintrel", TEdition::Quintrel, true, "SIS Sync", true},
                                           TSetupCase{"FarrowbyDET", TEdition::FarrowbyDET, true, "Sync", false},
                                           TSetupCase{"Farrowby", TEdition::Farrowby, false, "", true},
                                           TSetupCase{"Tessaly", TEdition::Tessaly, false, "", true}),
                         [](const ::testing::TestParamInfo<TSetupCase>& info) { return std::string(info.param.Name); });

using MainLayoutTest = MainWindowFixture;

// The bars and spaces the encoder itself gives for a Code 39 value, in modules, as runs from the first bar to the
// last: bar, space, bar, ...
QList<int> Code39Runs(const char* value)
{
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE39;
    QList<int> runs;
    // Codes below ZINT_ERROR are successes or warnings and are accepted. On failure the list stays
    // empty, so the comparison with a drawn barcode fails.
    if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(value), static_cast<int>(strlen(value))) <
            ZINT_ERROR &&
        ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR) {
        // Zint lays out its rectangles in drawing units, while symbol->width counts modules. If
        // 128 units covered 64 modules, a module would be 2 units and a bar 4 units wide would
        // give a run of 2.
        const double unitsPerModule = symbol->vector->width / symbol->width;
        // No bar has been seen yet, so the first one adds no space before itself and the list
        // starts with a bar.
        double end = -1;
        for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next) {
            // A space has no rectangle of its own: it is the gap from the previous bar's right
            // edge, which relies on the rectangles coming in left-to-right order.
            if (end >= 0)
                runs << qRound((bar->x - end) / unitsPerModule);
            runs << qRound(bar->width / unitsPerModule);
            end = bar->x + bar->width;
        }
    }
    ZBarcode_Delete(symbol);
    return runs;
}

// What the label draws, read back from its pixels: the white margin before the first bar, and the runs of black and
// white from the first bar to the last, in pixels.
struct TDrawn
{
    int Margin = 0;
    QList<int> Runs;
};

// Scans the middle row only, since the bars are vertical, and counts a grey value up to 128 as
// black. Pixels W W W B B W B W give Margin 3 and Runs 2, 1, 1. A row with no black gives a Margin
// equal to the image width and no runs.
TDrawn ReadBack(const QImage& image)
{
    const int y = image.height() / 2;
    TDrawn drawn;
    int x = 0;
    while (x < image.width() && qGray(image.pixel(x, y)) > 128)
        ++x;
    drawn.Margin = x;
    // Drops the white after the last bar, so Runs begins and ends with black, as the list from
    // Code39Runs does.
    int last = image.width() - 1;
    while (last > x && qGray(image.pixel(last, y)) > 128)
        --last;
    while (x <= last) {
        const bool black = qGray(image.pixel(x, y)) <= 128;
        int run = 0;
        while (x <= last && (qGray(image.pixel(x, y)) <= 128) == black) {
            ++run;
            ++x;
        }
        drawn.Runs << run;
    }
    return drawn;
}

TEST_F(MainLayoutTest, AdministratorsSeeTheSetupFunctions)
{
    Start();
    window.DisplayDetails();
    for (const char* name :
         {"actUsers", "actChangePass", "actConfigure", "actDatabase", "btnSetupSplit1", "btnSetupSplit2"})
        EXPECT_TRUE(Child<QAction>(name)->isVisible()) << name;
}

TEST_F(MainLayoutTest, OtherUsersSeeNoneOfTheAdministratorsFunctions)
{
    // Started as "user", who has type 2 and an empty password.
    Start(QStringLiteral("sUserName = 'user', sUserPassword = ''"));
    EXPECT_EQ(session.User()->UserTypeID, 2);
    window.DisplayDetails();
    for (const char* name : {"actUsers", "actConfigure", "actDatabase", "btnSetupSplit1"})
        EXPECT_FALSE(Child<QAction>(name)->isVisible()) << name;
    EXPECT_FALSE(Child<QAction>("actUsers")->isEnabled());
    // Their own password they may change.
    EXPECT_TRUE(Child<QAction>("actChangePass")->isVisible());
    EXPECT_TRUE(Child<QAction>("actChangePass")->isEnabled());
    EXPECT_TRUE(Child<QAction>("actUpdate")->isVisible());
}

TEST_F(MainLayoutTest, DetailPanelsStackInOrderAndOnlyWhenEnabled)
{
    // The printed field is moved to Field1 because a custom field that is printed is shown even
    // when switched off, which would put pnlDetailsCustom1 back on the form.
    Start(QStringLiteral("bCustom1Enabled = 0, bCustom2Enabled = 0, bCustom3Enabled = 1, bMemoEnabled = 0, "
                         "sPrintedIDField = 'Field1'"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(Shown("pnlDetailsCustom1"));
    EXPECT_FALSE(Shown("pnlDetailsCustom2"));
    EXPECT_FALSE(Shown("pnlDetailsMemo"));
    ASSERT_TRUE(Shown("pnlDetailsCustom3"));
    const QWidget* dob = Child<QWidget>("pnlDetailsDOB");
    // The third custom panel must sit flush under pnlDetailsDOB: the hidden panels 1 and 2 leave
    // no gap behind.
    EXPECT_EQ(Child<QWidget>("pnlDetailsCustom3")->y(), dob->y() + dob->height());
    EXPECT_EQ(Child<QLabel>("lblCustom3")->text(), QStringLiteral("Login"));
    EXPECT_LT(Child<QWidget>("pnlDetailsName")->y(), Child<QWidget>("pnlDetailsAddress")->y());
    EXPECT_LT(Child<QWidget>("pnlDetailsCustom3")->y(), Child<QWidget>("pnlDetailsOrdered")->y());
}

// Out of the box every edition prints custom field 1 on the card, or names photos by it, with the field switched
// off: it is on the form all the same, or a record typed by hand could never be sent.
class PrintedFieldTest : public MainWindowFixture, public ::testing::WithParamInterface<TEdition>
{};

TEST_P(PrintedFieldTest, IsOnTheFormOutOfTheBox)
{
    Start(QStringLiteral("bCustom1Enabled = 0"), GetParam());
    EXPECT_TRUE(Shown("pnlDetailsCustom1"));
}

INSTANTIATE_TEST_SUITE_P(Editions, PrintedFieldTest,
                         ::testing::Values(TEdition::Tessaly, TEdition::Farrowby, TEdition::FarrowbyDET,
                                           TEdition::Quintrel));

TEST_F(MainLayoutTest, TheFieldThatNamesPhotosIsOnTheFormWhilePhotosAreOn)
{
    // Field1 as the printed field keeps custom field 1 off the form, so the panel that appears is
    // the one the photo name asks for. Field10 is custom field 2, edited in edCustom2.
    Start(QStringLiteral("sPrintedIDField = 'Field1', sPhotoNameField = 'Field10', bPhotoEnabled = 1"));
    EXPECT_FALSE(Shown("pnlDetailsCustom1"));
    EXPECT_TRUE(Shown("pnlDetailsCustom2"));
    EXPECT_FALSE(Shown("pnlDetailsCustom3"));
}

// With every detail panel and the search panel shown the rows are packed tighter, but none covers another.
TEST_F(MainLayoutTest, WithEveryPanelShownNoDetailRowCoversAnother)
{
    Start(QStringLiteral("bAddressEnabled = 1, bDOBEnabled = 1, bCustom1Enabled = 1, bCustom2Enabled = 1, "
                         "bCustom3Enabled = 1, bMemoEnabled = 1, "
                         "bExpiryEnabled = 1, bConcessionEnabled = 1, bParentPermissionRequired = 1, "
                         "bPhotoPermissionRequired = 1, bShowFilter = 1"),
          TEdition::Tessaly);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(Shown("pnlFilter"));
    QList<const QWidget*> rows;
    for (const QWidget* row :
         Child<QWidget>("pnlDetails")->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^pnlDetails.")))) {
        if (row->isVisibleTo(&window))
            rows << row;
    }
    // The exact count keeps the comparison below from passing on an empty or shortened list if a
    // panel is hidden or renamed.
    ASSERT_EQ(rows.size(), 13);
    // Geometry is relative to the parent, so the rows must share one. Rows that merely touch are
    // fine: one at y 0 with height 20 ends at 19 and does not intersect one at y 20.
    for (const QWidget* a : rows) {
        for (const QWidget* b : rows) {
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " covers " << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainLayoutTest, ThePreviewPrintsCustomField1WhenConfigured)
{
    // The field name is in lower case and must still select custom field 1, so the card carries
    // C77 rather than 1001.
    Start(QStringLiteral("sPrintedIDField = 'field9', sCustom1Caption = 'Curriculum No'"));
    Child<QLineEdit>("edStuNo")->setText(QStringLiteral("1001"));
    Child<QLineEdit>("edCustom1")->setText(QStringLiteral("C77"));
    Child<QLineEdit>("edGivenNames")->setText(QStringLiteral("Ann"));
    Child<QLineEdit>("edSurname")->setText(QStringLiteral("Able"));
    window.UpdateCardSample();
    const TCardFace& card = Child<TCardPreview>("pnlCardData")->Face();
    EXPECT_EQ(card.PrintedIdTitle, QStringLiteral("Curriculum No"));
    EXPECT_EQ(card.PrintedId, QStringLiteral("C77"));
    EXPECT_EQ(card.Name, QStringLiteral("Ann Able"));
    EXPECT_EQ(card.Line1, QStringLiteral("Hillside College"));
}

TEST_F(MainLayoutTest, TheBarcodeIsDrawnAsTheEncoderEncodesItWithQuietZones)
{
    Start(QStringLiteral("bBarcodeEnabled = 1, sBarcodeField = 'Field10'"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* card = Child<TCardPreview>("pnlCardData");
    for (const char* value : {"123", "ab-9"}) {
        Child<QLineEdit>("edCustom2")->setText(QLatin1String(value));
        window.UpdateCardSample();
        // Zint adds the start and stop characters itself, so the encoder gets the bare value while
        // the card's text carries the asterisks. Plain Code 39 has no small letters, hence AB-9
        // for ab-9.
        const QByteArray encoded = QByteArray(value).toUpper();
        EXPECT_EQ(card->Face().Barcode, QStringLiteral("*%1*").arg(QLatin1String(encoded)));
        const int module = CardBarcode(card->Face()).ModuleWidth(CardBarcodeBox.width());
        ASSERT_GE(module, 1) << value;
        QList<int> expected;
        // Scales modules to pixels: at 2 pixels a module, runs of 1, 2, 1 become 2, 4, 2.
        for (const int run : Code39Runs(encoded.constData()))
            expected << run * module;
        // Runs are counted in image pixels, so an exact match needs a device pixel ratio of 1,
        // where grab gives one image pixel per widget pixel.
        const TDrawn drawn = ReadBack(card->grab(CardBarcodeBox).toImage());
        EXPECT_EQ(drawn.Runs, expected) << value;
        EXPECT_GE(drawn.Margin, TCode39::QuietZoneModules * module) << value;
    }

    // What cannot be a barcode on the card is said, not drawn.
    for (const QString& value : {QStringLiteral("a_b"), QString(45, QLatin1Char('7'))}) {
        Child<QLineEdit>("edCustom2")->setText(value);
        window.UpdateCardSample();
        const TCode39 bars = CardBarcode(card->Face());
        // The underscore is outside the Code 39 character set, and 45 digits are far more than the
        // 22 characters the box can hold.
        EXPECT_TRUE(bars.Bars.isEmpty());
        EXPECT_TRUE(bars.Problem.startsWith(QStringLiteral("No barcode:"))) << value.toStdString();
    }

    // An empty field is not an error: there is no barcode, and no Problem either.
    Child<QLineEdit>("edCustom2")->clear();
    window.UpdateCardSample();
    const TCode39 bars = CardBarcode(card->Face());
    EXPECT_TRUE(bars.Text.isEmpty());
    EXPECT_TRUE(bars.Bars.isEmpty());
    EXPECT_TRUE(bars.Problem.isEmpty());
    EXPECT_TRUE(card->Face().Barcode.isEmpty());
}

// What a real reader makes of the drawn barcode: zbarimg's reading of the label's pixels, or nothing.
QString ReadWithZbar(const QImage& image, const QString& folder)
{
    const QString path = folder + QStringLiteral("/barcode.png");
    image.save(path);
    QProcess zbar;
    // With --raw the output is the decoded text without a symbology prefix, and -q leaves out the
    // statistics. If zbarimg cannot be started the output is empty and the caller's comparison
    // fails.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    zbar.waitForFinished();
    return QString::fromLatin1(zbar.readAllStandardOutput()).trimmed();
}

TEST_F(MainLayoutTest, EveryBarcodeThatFitsTheCardIsReadBackByARealReaderAndOnlyThoseThatDoNotAreRefused)
{
    Start(QStringLiteral("bBarcodeEnabled = 1, sBarcodeField = 'Field10'"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* card = Child<TCardPreview>("pnlCardData");
    // At a pixel a module and ten-module quiet zones, the card's barcode holds 22 characters.
    for (int length = 1; length <= 23; ++length) {
        // The source string has no small letters, so the reading can be compared with value
        // exactly as typed.
        const QString value = QStringLiteral("S0123456789ABCDEFGHIJKLM").left(length);
        Child<QLineEdit>("edCustom2")->setText(value);
        window.UpdateCardSample();
        // 22 and 23 are the two sides of the limit: the longest value that must still scan and the
        // first that must be refused.
        if (length <= 22) {
            EXPECT_EQ(ReadWithZbar(card->grab(CardBarcodeBox).toImage(), folder.Path()), value) << length;
            EXPECT_LE(QFontMetrics(CardFont(11)).horizontalAdvance(card->Face().Barcode), CardBarcodeTextBox.width())
                << length;
        } else {
            EXPECT_TRUE(CardBarcode(card->Face()).Problem.startsWith(QStringLiteral("No barcode:"))) << length;
        }
    }
}

TEST_F(MainLayoutTest, TheCardPanelStateSurvivesARestart)
{
    Start();
    EXPECT_TRUE(Shown("pnlCardSample"));
    Child<QAction>("actShowCard")->trigger();
    EXPECT_FALSE(Shown("pnlCardSample"));
    window.close();

    TfdMain restarted(session);
    dm.CloseDatabase();
    ASSERT_TRUE(restarted.FormCreate({}));
    // The second window is never shown, so isVisible would be false in any case; isVisibleTo asks
    // whether the panel would show along with its window.
    EXPECT_FALSE(restarted.findChild<QWidget*>(QStringLiteral("pnlCardSample"))->isVisibleTo(&restarted));
    EXPECT_FALSE(restarted.findChild<QAction*>(QStringLiteral("actShowCard"))->isChecked());
}

// The window is no smaller than it always was, and what it grows by goes to the record list.
TEST_F(MainLayoutTest, AtItsSmallestTheListFitsIdAndNamesAndAWiderWindowWidensTheList)
{
    ASSERT_TRUE(dm.OpenDatabase());
    Execute(
        QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES ('240429', 'Fitzgerald-Moore', 'Ann')"));
    dm.CloseDatabase();
    Start();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.minimumSize(), QSize(TfdMain::ClientWidth, TfdMain::ClientHeight));
    EXPECT_EQ(window.size(), window.minimumSize());

    auto* grid = Child<QTableView>("DBGrid1");
    QHeaderView* header = grid->horizontalHeader();
    ASSERT_EQ(header->count(), 3);
    EXPECT_LE(header->length(), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    const QFontMetrics metrics(grid->font());
    for (int column = 0; column < 3; ++column) {
        const QString text = grid->model()->index(0, column).data().toString();
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text)) << text.toStdString();
    }

    // The details keep four digits of postcode readable beside the list.
    auto* postcode = Child<QLineEdit>("sePostCode");
    EXPECT_GE(postcode->contentsRect().width(), postcode->fontMetrics().horizontalAdvance(QStringLiteral("0000")));

    // The details take the width they prefer, the list all the rest.
    auto* details = Child<QGroupBox>("pnlDetails");
    auto* people = Child<QGroupBox>("pnlPeople");
    // The first step may still bring the details up to their preferred width. From then on they
    // stay there, so the whole 200 pixels of the second step must go to the list.
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        const int shared = people->width() + details->width();
        window.resize(window.width() + 200, window.height());
        // The layout is redone by later events, so the new widths are waited for rather than read
        // straight after resize.
        EXPECT_TRUE(QTest::qWaitFor([&] { return people->width() + details->width() == shared + 200; }, 5000));
        EXPECT_EQ(details->width(), details->sizeHint().width());
    }

    // Dragged wider than the list, the columns scroll.
    header->resizeSection(0, grid->viewport()->width());
    EXPECT_TRUE(QTest::qWaitFor([grid] { return grid->horizontalScrollBar()->isVisible(); }, 5000));
}

TEST_F(MainLayoutTest, TheFirstProductPictureFoundIsShown)
{
    QImage picture(8, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(folder.FilePath(QStringLiteral("ProductLogo.bmp")));
    // With only the bitmap there it is found; once the JPEG lies beside it, the JPEG wins although
    // the bitmap is still present.
    EXPECT_EQ(FindProductLogo({folder.Path()}), folder.FilePath(QStringLiteral("ProductLogo.bmp")));
    picture.save(folder.FilePath(QStringLiteral("ProductLogo.jpg")));
    EXPECT_EQ(FindProductLogo({folder.Path()}), folder.FilePath(QStringLiteral("ProductLogo.jpg")));

    Start();
    window.SetProductLogoFolder(folder.Path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* logo = Child<QLabel>("imgProductLogo");
    EXPECT_EQ(logo->property("productLogoFile").toString(), folder.FilePath(QStringLiteral("ProductLogo.jpg")));
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(FindProductLogo({folder.FilePath(QStringLiteral("empty"))}), QString());
}

TEST_F(MainLayoutTest, TheTabsSwitchTheToolbarsAndTheOrderStripHighlights)
{
    Start();
    EXPECT_TRUE(Shown("tbMaintain"));
    EXPECT_FALSE(Shown("tbSetup"));
    window.findChild<QTabBar*>(QStringLiteral("sTabControl1"))->setCurrentIndex(1);
    EXPECT_FALSE(Shown("tbMaintain"));
    EXPECT_TRUE(Shown("tbSetup"));

    // autoFillBackground is what makes the label paint its highlight, and clearing the text has to
    // switch it off again.
    window.SetOrderStatus(QStringLiteral("Photo missing"));
    EXPECT_TRUE(Child<QLabel>("pnlOrder")->autoFillBackground());
    window.SetOrderStatus(QString());
    EXPECT_FALSE(Child<QLabel>("pnlOrder")->autoFillBackground());
}
