/*
 * Runs the SIS sync dialog through its widgets against a small SQLite file that plays the SIS
 * database. The fixture fills that file with one student and makes it the data source before a
 * test starts. One test declines the opening question, the other lets the sync run in the event
 * loop, reads the counts from the labels, and then exports the rows and status lines.
 */
#include "ConfigFixture.h"
#include "ModalHelpers.h"
#include "SISDataSource.h"
#include "udSISQuery.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class SISQueryTest : public ConfigFixture
{
protected:
    SISQueryTest()
    {
        config = MakeConfig(TEdition::Quintrel);
        // Being static, the folder outlives a single test, so the file of the test before must be
        // removed first; otherwise its student would still be there.
        static TTestFolder sisFolder;
        const QString sis = sisFolder.FilePath(QStringLiteral("sis.sqlite"));
        QFile::remove(sis);
        {
            // The inner block ends the life of this handle before removeDatabase, because Qt
            // expects no QSqlDatabase object to hold a connection that is being removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sis-fixture"));
            db.setDatabaseName(sis);
            EXPECT_TRUE(db.open());
            for (const QString& statement :
                 SISTables() +
                     QStringList{QStringLiteral("INSERT INTO fStudent VALUES (1, 'Able', 'Ann', '', '', '25/01/2005', "
                                                "'S1', '', 'C', 1, 1, 'ann@school')"),
                                 QStringLiteral("INSERT INTO fstudentudi VALUES (1, -1, -1)")})
                EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("sis-fixture"));
        UseSISDataSource(sisFolder, sis);
    }

    TSISQueryContext Context() { return {dm, *config, prompt, clock, settings.DatabaseDir()}; }

    std::unique_ptr<TcbConfig> config;
};

} // namespace

TEST_F(SISQueryTest, WithoutAcceptedTermsNothingRuns)
{
    // One record and no more: after the No, neither a sync nor its summary may follow.
    prompt.AnswerMessage(TAnswer::No);
    EXPECT_FALSE(TfdSISQuery::ShowData(Context(), nullptr));
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(
        QStringLiteral("Do you wish to sync Tollanby with your SIS database now?")));
}

TEST_F(SISQueryTest, TheDialogSyncsShowsItsCountsAndItsSupportButtonsSaveTheRows)
{
    TfdSISQuery dialog(Context(), nullptr);
    dialog.show();
    // Answers the summary at the end of the sync. It must be queued before the waits below, since
    // they process the events in which the sync runs.
    prompt.AnswerMessage(TAnswer::Ok);
    auto* added = dialog.findChild<QLabel*>(QStringLiteral("lblRecordsAdded"));
    QTRY_COMPARE_WITH_TIMEOUT(added->text(), QStringLiteral("1"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QTableWidget*>(QStringLiteral("grdSIS"))->rowCount(), 1, 5000);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblRecordsSelected"))->text(), QStringLiteral("1"));
    EXPECT_EQ(prompt.Records().back().Text, QStringLiteral("Update complete! 1 new records were inserted, 0 records "
                                                           "were updated and 0 records remained the same."));
    auto* status = dialog.findChild<QListWidget*>(QStringLiteral("lbStatus"));
    EXPECT_EQ(status->item(0)->text(), QStringLiteral("Collecting data from Tollanby"));

    auto* exportButton = dialog.findChild<QPushButton*>(QStringLiteral("btnExport"));
    // The export button stays hidden until the status caption is clicked with Ctrl held down.
    EXPECT_FALSE(exportButton->isVisible());
    QTest::mouseClick(dialog.findChild<QLabel*>(QStringLiteral("lblStatusCaption")), Qt::LeftButton,
                      Qt::ControlModifier);
    ASSERT_TRUE(exportButton->isVisible());
    const QString saved = folder.FilePath(QStringLiteral("SISImport.txt"));
    prompt.AnswerSaveFile(saved);
    exportButton->click();
    // One save gives two files: the rows under the chosen name, and the status lines under the
    // same base name with .log, here SISImport.log.
    EXPECT_EQ(LoadSISRows(saved).Rows.size(), 1u);
    EXPECT_TRUE(folder.ReadFile(QStringLiteral("SISImport.log")).startsWith("Collecting data from Tollanby\r\n"));

    // A name ending in .log keeps the rows; the status lines go beside it. An existing status file is asked about.
    prompt.AnswerSaveFile(folder.FilePath(QStringLiteral("rows.log")));
    exportButton->click();
    EXPECT_EQ(LoadSISRows(folder.FilePath(QStringLiteral("rows.log"))).Rows.size(), 1u);
    EXPECT_TRUE(folder.ReadFile(QStringLiteral("rows.log.log")).startsWith("Collecting data from Tollanby\r\n"));
    prompt.AnswerSaveFile(saved);
    // SISImport.log is left from the first export, so the same name now raises the question, and
    // No declines to replace it.
    prompt.AnswerMessage(TAnswer::No);
    exportButton->click();
    EXPECT_TRUE(prompt.Records().back().Text.contains(QStringLiteral("SISImport.log\" exists already")));
}
