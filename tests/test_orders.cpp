#include "ConfigFixture.h"

#include "cbOrders.h"
#include "cbPhotoFiles.h"

namespace {

struct TRuleCase
{
    const char* Name;
    std::function<void(TOrderValues&, TcbConfig&)> Change;
    const char* Reason; // empty: may be ordered
};

void PrintTo(const TRuleCase& c, std::ostream* out)
{
    *out << c.Name;
}

class CanOrderTest : public ConfigFixture, public ::testing::WithParamInterface<TRuleCase>
{
protected:
    // A Quintrel person who passes every rule.
    TOrderValues Valid()
    {
        TOrderValues v;
        v.StuNo = QStringLiteral("1001");
        v.Surname = QStringLiteral("Able");
        v.GivenNames = QStringLiteral("Ann");
        v.DOB = QStringLiteral("25/01/1993");
        v.Street = QStringLiteral("1 High St");
        v.Suburb = QStringLiteral("Perth");
        v.State = QStringLiteral("WA");
        v.PostCode = QStringLiteral("6000");
        v.PhotoFile = folder.WriteFile(QStringLiteral("1001.jpg"), "photo");
        v.ParentConsent = true;
        v.PhotoConsent = true;
        return v;
    }
};

} // namespace

TEST_P(CanOrderTest, AppliesTheRulesInOrder)
{
    auto config = MakeConfig(TEdition::Quintrel);
    TOrderValues values = Valid();
    GetParam().Change(values, *config);
    EXPECT_EQ(CanOrder(*config, values).value_or(QString()), QString::fromUtf8(GetParam().Reason));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CanOrderTest,
    ::testing::Values(
        TRuleCase{"Valid", [](TOrderValues&, TcbConfig&) {}, ""},
        TRuleCase{"BlankId", [](TOrderValues& v, TcbConfig& c) { v.StuNo = "   "; c.sIDCaption = "SRKS Number"; },
                  "The SRKS Number has not been entered."},
        TRuleCase{"OneBlankSurnamePasses", [](TOrderValues& v, TcbConfig&) { v.Surname = " "; }, ""},
        TRuleCase{"NoGivenNames", [](TOrderValues& v, TcbConfig&) { v.GivenNames.clear(); },
                  "The given names have not been entered."},
        TRuleCase{"SeparatorsAreNoDate", [](TOrderValues& v, TcbConfig&) { v.DOB = " // "; },
                  "The date of birth has not been entered."},
        TRuleCase{"BlanksBetweenSeparatorsAreADate", [](TOrderValues& v, TcbConfig&) { v.DOB = "/ /"; }, ""},
        TRuleCase{"PostCode999", [](TOrderValues& v, TcbConfig&) { v.PostCode = "999"; },
                  "The post code must be 4 digits long."},
        TRuleCase{"PostCode0800", [](TOrderValues& v, TcbConfig&) { v.PostCode = "0800"; },
                  "The post code must be 4 digits long."},
        TRuleCase{"PostCode12345", [](TOrderValues& v, TcbConfig&) { v.PostCode = "12345"; }, ""},
        TRuleCase{"PostCodeLetters", [](TOrderValues& v, TcbConfig&) { v.PostCode = "WA60"; },
                  "'WA60' is not a valid integer value"},
        TRuleCase{"AddressNotRequired",
                  [](TOrderValues& v, TcbConfig& c) { v.PostCode = "x"; v.Street.clear(); c.bAddressRequired = false; }, ""},
        TRuleCase{"IdAndCustom1BothZero", [](TOrderValues& v, TcbConfig&) { v.StuNo = "0"; v.Custom1 = "0"; },
                  "The student number and Curriculum No are both 0."},
        TRuleCase{"IdZeroAlone", [](TOrderValues& v, TcbConfig&) { v.StuNo = "0"; }, ""},
        TRuleCase{"RequiredCustom3",
                  [](TOrderValues&, TcbConfig& c) { c.bCustom3Enabled = c.bCustom3Required = true; },
                  "The Login has not been entered."},
        TRuleCase{"NoPhotoFile", [](TOrderValues& v, TcbConfig&) { v.PhotoFile += "x"; },
                  "The patron does not have a photo."},
        TRuleCase{"NoParentalConsent", [](TOrderValues& v, TcbConfig&) { v.ParentConsent = false; },
                  "Parental consent has not been given."},
        TRuleCase{"NoPhotoConsent", [](TOrderValues& v, TcbConfig&) { v.PhotoConsent = false; },
                  "Photo consent has not been given."},
        TRuleCase{"PhotosDisabled",
                  [](TOrderValues& v, TcbConfig& c) { c.bPhotoEnabled = false; v.PhotoConsent = false; v.PhotoFile.clear(); },
                  ""}),
    [](const ::testing::TestParamInfo<TRuleCase>& info) { return std::string(info.param.Name); });

namespace {

class BulkOrderTest : public ConfigFixture
{
protected:
    BulkOrderTest()
    {
        config = MakeConfig(TEdition::Tessaly); // no photo, address or consent rules besides the photo itself
        config->bPhotoRequired = false;
        config->bParentPermissionRequired = true;
        for (const char* row : {"('1', 'Able', 'Ann', 1, NULL, 0)", "('2', 'Baker', 'Bob', 0, NULL, 0)",
                                "('3', 'Cole', 'Cy', 1, '01/02/2020', 0)", "('4', 'Dee', '', 0, NULL, 0)",
                                "('5', 'Eve', 'Em', 1, NULL, 1)"})
            dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, ParentConsent, DateOrdered, Queued) "
                                         "VALUES ") + QLatin1String(row));
    }

    TcbBulkOrder Bulk()
    {
        return TcbBulkOrder(dm, *config, [this](const TcbQuery& row) { return GetPhotoFileName(*config, PhotoKey(*config, row)); });
    }

    QStringList Queued()
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details WHERE Queued ORDER BY Field1"), true);
        QStringList ids;
        for (int row = 0; row < query->RecordCount(); ++row)
            ids << query->ValueAt(row, QStringLiteral("Field1")).toString();
        return ids;
    }

    std::unique_ptr<TcbConfig> config;
};

} // namespace

TEST_F(BulkOrderTest, QueuesPeopleWithoutCardsOnceAndReportsEveryRow)
{
    TcbBulkOrder bulk = Bulk();
    int reports = 0;
    const auto first = bulk.QueueOrders(TcbBulkOrder::TAction::PeopleWithoutCards, false, false,
                                        [&reports](const TcbBulkOrder::TCounts&) { ++reports; });
    EXPECT_EQ(first.Checked, 5);
    EXPECT_EQ(first.Queued, 1);
    EXPECT_EQ(reports, 5);
    EXPECT_EQ(Queued(), QStringList({"1", "5"}));

    const auto second = bulk.QueueOrders(TcbBulkOrder::TAction::PeopleWithoutCards, false, false, [](auto&) {});
    EXPECT_EQ(second.Checked, 5);
    EXPECT_EQ(second.Queued, 0);

    const auto everyone = bulk.QueueOrders(TcbBulkOrder::TAction::EveryPerson, false, false, [](auto&) {});
    EXPECT_EQ(everyone.Queued, 1);
    EXPECT_EQ(Queued(), QStringList({"1", "3", "5"}));
}

TEST_F(BulkOrderTest, AutoCheckedConsentIsStoredOnlyOnQueuedRows)
{
    const auto counts = Bulk().QueueOrders(TcbBulkOrder::TAction::PeopleWithoutCards, true, false, [](auto&) {});
    EXPECT_EQ(counts.Queued, 2);
    EXPECT_EQ(Queued(), QStringList({"1", "2", "5"}));
    auto consent = dm.CreateQuery(QStringLiteral("SELECT Field1, ParentConsent FROM Details ORDER BY Field1"), true);
    EXPECT_TRUE(consent->ValueAt(1, QStringLiteral("ParentConsent")).toBool());  // Baker was queued
    EXPECT_FALSE(consent->ValueAt(3, QStringLiteral("ParentConsent")).toBool()); // Dee has no given names
}

TEST_F(BulkOrderTest, CancellingEmptiesTheWholeQueue)
{
    dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = TRUE"));
    Bulk().ClearQueue();
    EXPECT_TRUE(Queued().isEmpty());
}
