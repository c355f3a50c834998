/*
 * Checks who may be ordered a card and how orders are queued in bulk. One parameterised test
 * starts from a person who passes, lets a case change the person, the photo path or the
 * configuration, and compares the reason CanOrder gives. The other tests put five people into the
 * Details table, run TcbBulkOrder over them and read back the counts, the queue and the stored
 * consent.
 */
#include "ConfigFixture.h"

#include "orders/cbOrders.h"
#include "photos/cbPhotoFiles.h"

namespace {

// One row of the rule table. Rows stay independent because the test builds the valid person, photo
// and configuration anew before it applies Change.
struct TRuleCase
{
    const char* Name;
    std::function<void(TPersonValues&, QString& photoFile, TcbConfig&)> Change;
    const char* Reason; // empty: may be ordered
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRuleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TRuleCase& c, std::ostream* out)
{
    *out << c.Name;
}

class CanOrderTest : public ConfigFixture, public ::testing::WithParamInterface<TRuleCase>
{
protected:
    // A Quintrel person who passes every rule.
    TPersonValues Valid()
    {
        TPersonValues v;
        v.StuNo = QStringLiteral("1001");
        v.Surname = QStringLiteral("Able");
        v.GivenNames = QStringLiteral("Ann");
        v.DateOfBirth = QStringLiteral("25/01/1993");
        v.Street = QStringLiteral("1 High St");
        v.Suburb = QStringLiteral("Perth");
        v.State = QStringLiteral("WA");
        v.PostCode = QStringLiteral("6000");
        v.ParentConsent = true;
        v.PhotoConsent = true;
        return v;
    }
};

} // namespace

TEST_P(CanOrderTest, AppliesTheRulesInOrder)
{
    auto config = MakeConfig(TEdition::Quintrel);
    TPersonValues values = Valid();
    // The file has to exist for the valid case to pass; NoPhotoFile adds an x to this path so that
    // it names no file.
    QString photoFile = folder.WriteFile(QStringLiteral("1001.jpg"), "photo");
    // Runs after the valid values and the edition's settings are in place, so that the case
    // overrides them.
    GetParam().Change(values, photoFile, *config);
    // No reason becomes an empty string here, and Qt treats null and empty strings as equal, so an
    // expected "" means that the order is allowed.
    EXPECT_EQ(CanOrder(*config, values, photoFile).value_or(QString()), QString::fromUtf8(GetParam().Reason));
}

// Post codes are judged as text and as number: 0800 passes with its leading zero, 999, 0 and 12345
// have the wrong length, and WA60 has four characters but is no number. The function at the end
// puts Name into the test's name, so names must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Rules, CanOrderTest,
                         ::testing::Values(TRuleCase{"Valid", [](TPersonValues&, QString&, TcbConfig&) {}, ""},
                                           TRuleCase{"BlankId",
                                                     [](TPersonValues& v, QString&, TcbConfig& c) {
                                                         // Three blanks count as no ID, while the single
                                                         // blank in the surname case below passes.
                                                         v.StuNo = "   ";
                                                         // The refusal quotes the configured caption, so the
                                                         // expected text changes with it.
                                                         c.sIDCaption = "SRKS Number";
                                                     },
                                                     "The SRKS Number has not been entered."},
                                           TRuleCase{"OneBlankSurnamePasses",
                                                     [](TPersonValues& v, QString&, TcbConfig&) { v.Surname = " "; },
                                                     ""},
                                           TRuleCase{
                                               "NoGivenNames",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.GivenNames.clear(); },
                                               "The given names have not been entered."},
                                           TRuleCase{
                                               "SeparatorsAreNoDate",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.DateOfBirth = " // "; },
                                               "The date of birth has not been entered."},
                                           TRuleCase{
                                               "BlanksBetweenSeparatorsAreADate",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.DateOfBirth = "/ /"; },
                                               ""},
                                           TRuleCase{"PostCode999",
                                                     [](TPersonValues& v, QString&, TcbConfig&) { v.PostCode = "999"; },
                                                     "The post code must be 4 digits long."},
                                           TRuleCase{
                                               "PostCode0800",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.PostCode = "0800"; }, ""},
                                           TRuleCase{"PostCodeZero",
                                                     [](TPersonValues& v, QString&, TcbConfig&) { v.PostCode = "0"; },
                                                     "The post code must be 4 digits long."},
                                           TRuleCase{
                                               "PostCode12345",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.PostCode = "12345"; },
                                               "The post code must be 4 digits long."},
                                           TRuleCase{
                                               "PostCodeLetters",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.PostCode = "WA60"; },
                                               "'WA60' is not a valid integer value"},
                                           TRuleCase{"AddressNotRequired",
                                                     [](TPersonValues& v, QString&, TcbConfig& c) {
                                                         // This would be refused as WA60 is if addresses were
                                                         // checked.
                                                         v.PostCode = "x";
                                                         v.Street.clear();
                                                         c.bAddressRequired = false;
                                                     },
                                                     ""},
                                           TRuleCase{"IdAndCustom1BothZero",
                                                     [](TPersonValues& v, QString&, TcbConfig&) {
                                                         // A zero ID is refused only together with a zero in
                                                         // Custom1; the next case keeps the ID at 0 and
                                                         // passes.
                                                         v.StuNo = "0";
                                                         v.Custom1 = "0";
                                                     },
                                                     "The student number and Curriculum No are both 0."},
                                           TRuleCase{"IdZeroAlone",
                                                     [](TPersonValues& v, QString&, TcbConfig&) { v.StuNo = "0"; }, ""},
                                           TRuleCase{"RequiredCustom3",
                                                     [](TPersonValues&, QString&, TcbConfig& c) {
                                                         // Valid leaves Custom3 unset, so enabling and
                                                         // requiring it is enough for a refusal.
                                                         c.bCustom3Enabled = c.bCustom3Required = true;
                                                     },
                                                     "The Login has not been entered."},
                                           TRuleCase{"NoPhotoFile",
                                                     [](TPersonValues&, QString& photo, TcbConfig&) { photo += "x"; },
                                                     "The patron does not have a photo."},
                                           TRuleCase{
                                               "NoParentalConsent",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.ParentConsent = false; },
                                               "Parental consent has not been given."},
                                           TRuleCase{
                                               "NoPhotoConsent",
                                               [](TPersonValues& v, QString&, TcbConfig&) { v.PhotoConsent = false; },
                                               "Photo consent has not been given."},
                                           TRuleCase{"PhotosDisabled",
                                                     [](TPersonValues& v, QString& photo, TcbConfig& c) {
                                                         // With photos off, neither the withheld consent nor
                                                         // the empty path may cause a refusal, though
                                                         // NoPhotoConsent shows that the first does
                                                         // otherwise.
                                                         c.bPhotoEnabled = false;
                                                         v.PhotoConsent = false;
                                                         photo.clear();
                                                     },
                                                     ""}),
                         [](const ::testing::TestParamInfo<TRuleCase>& info) { return std::string(info.param.Name); });

namespace {

// The five rows cover the outcomes of a bulk run: Able can be queued, Baker lacks parental
// consent, Cole was ordered before, Dee lacks both consent and given names, and Eve is already
// queued.
class BulkOrderTest : public ConfigFixture
{
protected:
    BulkOrderTest()
    {
        config = MakeConfig(TEdition::Tessaly); // no photo, address or consent rules besides the photo itself
        // The rows come without photo files, so the photo rule must not decide the outcome.
        config->bPhotoRequired = false;
        // Makes consent the one thing that keeps Baker out.
        config->bParentPermissionRequired = true;
        for (const char* row : {"('1', 'Able', 'Ann', 1, NULL, 0)", "('2', 'Baker', 'Bob', 0, NULL, 0)",
                                "('3', 'Cole', 'Cy', 1, '01/02/2020', 0)", "('4', 'Dee', '', 0, NULL, 0)",
                                "('5', 'Eve', 'Em', 1, NULL, 1)"})
            dm.ExecuteSQL(
                QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, ParentConsent, DateOrdered, Queued) "
                               "VALUES ") +
                QLatin1String(row));
    }

    TcbBulkOrder Bulk() { return TcbBulkOrder(dm, *config); }

    std::unique_ptr<TcbConfig> config;
};

} // namespace

TEST_F(BulkOrderTest, QueuesPeopleWithoutCardsOnceAndReportsEveryRow)
{
    TcbBulkOrder bulk = Bulk();
    int reports = 0;
    // Cole is passed over for having an order date. Of the others only Able has consent and is not
    // yet queued, so five rows checked give one queued.
    const auto first = bulk.QueueOrders(TcbBulkOrder::TAction::PeopleWithoutCards, false, false,
                                        [&reports](const TcbBulkOrder::TCounts&) { ++reports; });
    EXPECT_EQ(first.Checked, 5);
    EXPECT_EQ(first.Queued, 1);
    EXPECT_EQ(reports, 5);
    // Eve was queued beforehand, so the queue holds two IDs although the run counted one.
    EXPECT_EQ(QueuedIds(), QStringList({"1", "5"}));

    const auto second = bulk.QueueOrders(TcbBulkOrder::TAction::PeopleWithoutCards, false, false, [](auto&) {});
    EXPECT_EQ(second.Checked, 5);
    EXPECT_EQ(second.Queued, 0);

    // Cole's order date no longer matters, so that row joins the queue. Baker and Dee still lack
    // consent, and Able and Eve are not counted again.
    const auto everyone = bulk.QueueOrders(TcbBulkOrder::TAction::EveryPerson, false, false, [](auto&) {});
    EXPECT_EQ(everyone.Queued, 1);
    EXPECT_EQ(QueuedIds(), QStringList({"1", "3", "5"}));
}

// The first flag is true here and makes up for missing consent: Able and Baker are queued, while
// Dee is still refused for the empty given names and must keep the stored 0.
TEST_F(BulkOrderTest, AutoCheckedConsentIsStoredOnlyOnQueuedRows)
{
    const auto counts = Bulk().QueueOrders(TcbBulkOrder::TAction::PeopleWithoutCards, true, false, [](auto&) {});
    EXPECT_EQ(counts.Queued, 2);
    EXPECT_EQ(QueuedIds(), QStringList({"1", "2", "5"}));
    // Sorting by Field1 fixes the positions used below: rows count from 0, so 1 is Baker and 3 is
    // Dee.
    auto consent = dm.CreateQuery(QStringLiteral("SELECT Field1, ParentConsent FROM Details ORDER BY Field1"), true);
    EXPECT_TRUE(consent->ValueAt(1, QStringLiteral("ParentConsent")).toBool());  // Baker was queued
    EXPECT_FALSE(consent->ValueAt(3, QStringLiteral("ParentConsent")).toBool()); // Dee has no given names
}

TEST_F(BulkOrderTest, CancellingEmptiesTheWholeQueue)
{
    // Sets the flag on every row, even for people a run would refuse, so clearing must not depend
    // on the order rules.
    dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = 1"));
    Bulk().ClearQueue();
    EXPECT_TRUE(QueuedIds().isEmpty());
}
