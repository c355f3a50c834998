// A clerk at the main window, as long random sequences of what a clerk does, and after every step what must hold
// whatever came before: the panel shows the current record as stored plus only what was typed since; a save changes
// the record shown and no other; nothing typed is given up without the save question; the list's selection is the
// current record; the card shows the panel's name. A run is seeded: a failure names its seed, and
// TOLLANBY_MODEL_SEEDS=FIRST-LAST and TOLLANBY_MODEL_STEPS=N replay or lengthen runs by hand.

#include "MainWindowFixture.h"
#include "ModalHelpers.h"

#include "import/cbImport.h"
#include "interfaces/cbProgress.h"
#include "person/cbPerson.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <map>
#include <optional>
#include <random>

namespace {

// The boxes the clerk types into, and the columns they show.
struct TBox
{
    const char* Name;
    const char* Column;
    // Blanks around the text are dropped when it is saved.
    bool Trimmed;
};

constexpr TBox kBoxes[] = {{"edStuNo", "Field1", true},      {"edSurname", "Field2", true},
                           {"edGivenNames", "Field3", true}, {"edAddress", "Field5", true},
                           {"edSuburb", "Field6", true},     {"sePostCode", "Field7", false}};

// Every row's person columns as text, by record.
using TRow = std::map<QString, QString>;
using TTable = std::map<qint64, TRow>;

const QString kSaveQuestion = QStringLiteral("Do you wish to save your changes?");
// A new record's values before anything is typed.
const TRow kNewRecord = {{"Field1", ""}, {"Field2", ""}, {"Field3", ""},
                         {"Field5", ""}, {"Field6", ""}, {"Field7", "0"}};

class TSilentProgress final : public TcbProgress
{
public:
    void Start(const QString&, int) override {}
    void SetPosition(int) override {}
    void SetStatus(const QString&) override {}
    void Finish() override {}
};

class WindowModelTest : public MainWindowFixture
{
protected:
    void Run(unsigned seed, int steps);

private:
    enum class TStep {
        SelectRow,
        Type,
        Save,
        Undo,
        Add,
        Delete,
        SearchKey,
        Sort,
        Show,
        Configure,
        OrderCard,
        BulkOrder,
        Login,
        Import,
        FailedSave
    };

    void Step(TStep step);
    void Check(TStep step, const TTable& before, std::size_t promptsBefore);

    void SelectRow();
    void Type();
    void Save();
    void SearchKey();
    void Choose(const char* list);
    void Configure();
    void BulkOrder();
    void Login();
    void Import();
    void FailedSave();

    TTable Stored();
    TRow Panel();
    // The values the record had, or a new one's, with what was typed over them.
    TRow Expected(const TRow& stored) const;
    bool Dirty(const TTable& before) const;
    // What the prompts since the step began asked and how they were answered.
    std::optional<TAnswer> SaveAnswer(std::size_t promptsBefore) const;
    bool ErrorShown(std::size_t promptsBefore) const;

    int Random(int below) { return std::uniform_int_distribution<int>(0, below - 1)(FRandom); }
    bool InsertMode() const { return window.InsertMode(); }
    qint64 CurrentRecord() const { return window.Records()->CurrentRecordNo().toLongLong(); }

    std::mt19937 FRandom;
    // What was typed since the record was shown, by box; the record it belongs to (0: the new one being entered).
    std::map<QString, QString> FTyped;
    qint64 FTypedRecord = 0;
    std::vector<TAnswer> FAnswers;
    bool FServerFails = false;
    // The step pressed Save, or Undo (enabled ones).
    bool FSaved = false;
    bool FUndone = false;
};

TTable WindowModelTest::Stored()
{
    auto rows = dm.CreateQuery(QStringLiteral("SELECT RecordNo, %1 FROM Details").arg(PersonColumnList()), true);
    TTable table;
    for (int row = 0; row < rows->RecordCount(); ++row) {
        TRow& values = table[rows->ValueAt(row, QStringLiteral("RecordNo")).toLongLong()];
        for (const TPersonColumn& column : PersonColumns()) {
            if (column.Kind != TPersonColumnKind::Number)
                values[QLatin1String(column.Name)] = rows->ValueAt(row, QLatin1String(column.Name)).toString();
        }
    }
    return table;
}

TRow WindowModelTest::Panel()
{
    TRow shown;
    for (const TBox& box : kBoxes)
        shown[QLatin1String(box.Column)] = Child<QLineEdit>(box.Name)->text();
    return shown;
}

TRow WindowModelTest::Expected(const TRow& stored) const
{
    TRow expected;
    for (const TBox& box : kBoxes) {
        const auto typed = FTyped.find(QLatin1String(box.Name));
        expected[QLatin1String(box.Column)] =
            typed != FTyped.end() ? typed->second : stored.at(QLatin1String(box.Column));
    }
    return expected;
}

bool WindowModelTest::Dirty(const TTable& before) const
{
    if (FTyped.empty())
        return false;
    const auto stored = before.find(FTypedRecord);
    const TRow& base = stored == before.end() ? kNewRecord : stored->second;
    for (const TBox& box : kBoxes) {
        const auto typed = FTyped.find(QLatin1String(box.Name));
        if (typed != FTyped.end() && typed->second != base.at(QLatin1String(box.Column)))
            return true;
    }
    return false;
}

std::optional<TAnswer> WindowModelTest::SaveAnswer(std::size_t promptsBefore) const
{
    for (std::size_t i = promptsBefore; i < prompt.Records().size(); ++i) {
        if (prompt.Records()[i].Text == kSaveQuestion)
            return FAnswers[i];
    }
    return std::nullopt;
}

bool WindowModelTest::ErrorShown(std::size_t promptsBefore) const
{
    for (std::size_t i = promptsBefore; i < prompt.Records().size(); ++i) {
        if (prompt.Records()[i].Kind == TMessageKind::Error)
            return true;
    }
    return false;
}

void WindowModelTest::SelectRow()
{
    if (InsertMode() || window.Records()->RowCount() == 0)
        return;
    Child<QTableView>("DBGrid1")->selectRow(Random(window.Records()->RowCount()));
}

void WindowModelTest::Type()
{
    if (!Child<QLineEdit>("edSurname")->isEnabled())
        return;
    const TBox& box = kBoxes[Random(std::size(kBoxes))];
    QLineEdit* edit = Child<QLineEdit>(box.Name);
    static const QString letters = QStringLiteral("abcxyzABCXYZ é-'0123456789");
    const int length = Random(10) == 0 ? 60 : Random(12);
    QString text;
    for (int i = 0; i < length; ++i)
        text += letters[Random(static_cast<int>(letters.size()))];
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key by key, as a keyboard types, characters QTest cannot name included.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(edit, &press);
    }
    // What the box took: its length, its validator and the ID's plain ASCII decide.
    if (FTyped.empty())
        FTypedRecord = InsertMode() ? 0 : CurrentRecord();
    FTyped[QLatin1String(box.Name)] = edit->text();
}

void WindowModelTest::SearchKey()
{
    if (InsertMode())
        return;
    if (!Child<QAction>("actShowFilter")->isChecked())
        Child<QAction>("actShowFilter")->trigger();
    QLineEdit* find = Child<QLineEdit>("edFindValue");
    if (!find->text().isEmpty() && Random(2) == 0)
        QTest::keyClick(find, Qt::Key_Backspace);
    else
        QTest::keyClicks(find, QString(QLatin1Char("abcdeo"[Random(6)])));
}

void WindowModelTest::Choose(const char* name)
{
    if (InsertMode())
        return;
    if (!Child<QAction>("actShowFilter")->isChecked())
        Child<QAction>("actShowFilter")->trigger();
    QComboBox* list = Child<QComboBox>(name);
    list->setCurrentIndex(Random(list->count()));
}

void WindowModelTest::Configure()
{
    // The editor opens once the edits are settled; with none there is nothing to settle.
    if (InsertMode() || !FTyped.empty() || !Child<QAction>("actConfigure")->isEnabled())
        return;
    const bool save = Random(2) == 0;
    const auto watch = WhenModalShows([save](QWidget* editor) {
        if (save)
            editor->findChild<QCheckBox*>(QStringLiteral("chkAllowDelete"))->click();
        editor->findChild<QPushButton*>(save ? QStringLiteral("btnSave") : QStringLiteral("btnCancel"))->click();
    });
    Child<QAction>("actConfigure")->trigger();
}

void WindowModelTest::BulkOrder()
{
    if (InsertMode() || !FTyped.empty() || !Child<QAction>("actQueueAll")->isEnabled())
        return;
    const auto watch = WhenModalShows([](QWidget* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        if (dialog->isVisible())
            qobject_cast<QDialog*>(dialog)->reject();
    });
    Child<QAction>("actQueueAll")->trigger();
}

void WindowModelTest::Login()
{
    if (InsertMode() || !FTyped.empty() || !Child<QAction>("actLogout")->isEnabled())
        return;
    const bool administrator = Random(2) == 0;
    const auto watch = WhenModalShows([administrator](QWidget* login) {
        login->findChild<QLineEdit*>(QStringLiteral("edLogin"))
            ->setText(administrator ? QStringLiteral("admin") : QStringLiteral("user"));
        login->findChild<QLineEdit*>(QStringLiteral("edPassword"))
            ->setText(administrator ? TestAdminPassword : QString());
        login->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Child<QAction>("actLogout")->trigger();
}

void WindowModelTest::Import()
{
    if (InsertMode())
        return;
    const QString file = folder.WriteFile(
        QStringLiteral("import.csv"),
        QStringLiteral("S%1,Imported,Ida\nS%2,Imported,Ivo\n").arg(Random(20)).arg(100 + Random(1000)).toUtf8());
    window.RunImport([this, &file] {
        TcbImport import(dm, *window.cConfig(), prompt, settings.DatabaseDir(), clock);
        ASSERT_TRUE(import.LoadFile(file));
        TImportMapping mapping;
        mapping.iStuNo = 0;
        mapping.iSurname = 1;
        mapping.iGivenNames = 2;
        TSilentProgress progress;
        import.ImportData(mapping, progress);
    });
}

void WindowModelTest::Save()
{
    FSaved = Child<QAction>("actDataSave")->isEnabled();
    Child<QAction>("actDataSave")->trigger();
}

// A save the database cannot take: refused writes, or on a server a session that ended.
void WindowModelTest::FailedSave()
{
    if (!Child<QAction>("actDataSave")->isEnabled())
        return;
    FSaved = true;
    FServerFails = !TestServerFolder().isEmpty() && Random(2) == 0;
    if (FServerFails)
        EndServerSession(dm.dbcMain());
    else
        RefuseWrites(true);
    Child<QAction>("actDataSave")->trigger();
    if (!FServerFails)
        RefuseWrites(false);
}

void WindowModelTest::Step(TStep step)
{
    switch (step) {
    case TStep::SelectRow: SelectRow(); break;
    case TStep::Type: Type(); break;
    case TStep::Save: Save(); break;
    case TStep::Undo:
        FUndone = Child<QAction>("actDataUndo")->isEnabled();
        Child<QAction>("actDataUndo")->trigger();
        break;
    case TStep::Add: Child<QAction>("actDataAdd")->trigger(); break;
    case TStep::Delete: Child<QAction>("actDataDelete")->trigger(); break;
    case TStep::SearchKey: SearchKey(); break;
    case TStep::Sort: Choose(Random(2) == 0 ? "cbSortBy" : "cbSortOrder"); break;
    case TStep::Show: Choose("cbShow"); break;
    case TStep::Configure: Configure(); break;
    case TStep::OrderCard: Child<QAction>("actCardOrder")->trigger(); break;
    case TStep::BulkOrder: BulkOrder(); break;
    case TStep::Login: Login(); break;
    case TStep::Import: Import(); break;
    case TStep::FailedSave: FailedSave(); break;
    }
}

void WindowModelTest::Check(TStep step, const TTable& before, std::size_t promptsBefore)
{
    const TTable after = Stored();
    const bool wasDirty = Dirty(before);
    const std::optional<TAnswer> answer = SaveAnswer(promptsBefore);
    const bool failed = ErrorShown(promptsBefore);
    const bool saveStep = FSaved;
    // In insert mode the new record is the one on screen; otherwise the current record.
    const bool leftRecord =
        !FTyped.empty() && (InsertMode() ? FTypedRecord != 0 : FTypedRecord == 0 || CurrentRecord() != FTypedRecord);

    // Where the typed values went: saved, given up after the question, or still on screen.
    std::optional<qint64> saved;
    if (!FTyped.empty() && !failed && ((saveStep && wasDirty) || answer == TAnswer::Yes)) {
        saved = FTypedRecord;
        if (FTypedRecord == 0) {
            for (const auto& [recordNo, row] : after)
                if (!before.count(recordNo))
                    saved = recordNo;
        }
        ASSERT_TRUE(after.count(*saved)) << "the saved record is not stored";
        const TRow expected = Expected(before.count(FTypedRecord) ? before.at(FTypedRecord) : kNewRecord);
        // An import after the save may change the record again.
        for (const TBox& box : kBoxes) {
            const QString column = QLatin1String(box.Column);
            const QString value = box.Trimmed ? expected.at(column).trimmed() : expected.at(column);
            if (step != TStep::Import) {
                EXPECT_EQ(after.at(*saved).at(column), value) << "saved " << box.Name;
            }
        }
        FTyped.clear();
    } else if (leftRecord || FUndone) {
        // Leaving typed values behind takes the save question first, unless the clerk deleted or undid them.
        if (wasDirty && !FUndone && step != TStep::Delete) {
            EXPECT_TRUE(answer.has_value()) << "typed values were dropped without the save question";
        }
        FTyped.clear();
    } else if (answer == TAnswer::No) {
        FTyped.clear();
    }

    // A save changes the record shown and no other; the steps that change many records are left out.
    const bool changesMany =
        step == TStep::Import || step == TStep::BulkOrder || step == TStep::OrderCard || step == TStep::Delete;
    if (!changesMany) {
        for (const auto& [recordNo, row] : before) {
            if (saved && recordNo == *saved)
                continue;
            EXPECT_TRUE(after.count(recordNo) && after.at(recordNo) == row) << "record " << recordNo << " changed";
        }
    }

    // The panel: the current record as stored with what was typed since, or a new record with what was typed.
    if (InsertMode()) {
        EXPECT_EQ(Panel(), Expected(kNewRecord));
    } else if (window.Records()->HasRow()) {
        const qint64 current = CurrentRecord();
        ASSERT_TRUE(after.count(current)) << "the current record " << current << " is not stored";
        if (!FTyped.empty()) {
            EXPECT_EQ(FTypedRecord, current) << "typed values show on another record";
        }
        EXPECT_EQ(Panel(), Expected(after.at(current)));
        // The list's selection is the current record.
        EXPECT_EQ(Child<QTableView>("DBGrid1")->currentIndex().row(), window.Records()->CurrentRow());
    }
    // The card shows the panel's name.
    if (Child<QAction>("actShowCard")->isChecked()) {
        EXPECT_EQ(Child<TCardPreview>("pnlCardData")->Face().Name,
                  Child<QLineEdit>("edGivenNames")->text() + QLatin1Char(' ') + Child<QLineEdit>("edSurname")->text());
    }
}

void WindowModelTest::Run(unsigned seed, int steps)
{
    FRandom.seed(seed);
    QStringList people;
    for (int i = 0; i < 8; ++i)
        people << QStringLiteral("(Field1, Field2, Field3, Field5, Field6, Field7, Queued) VALUES ('S%1', '%2', '%3', "
                                 "'%4 Long Street', 'Perth', '6000', %5)")
                      .arg(i)
                      .arg(i == 3 ? QStringLiteral("Featherstonehaugh-Cholmondeley-Marjoribanks-Wolfeschlegel")
                                  : QStringLiteral("Name%1").arg(i))
                      .arg(QLatin1Char("abcdefgh"[i]))
                      .arg(i)
                      .arg(i % 3 == 0 ? 1 : 0);
    StartShown(people, QStringLiteral("bDeleteRecordEnabled = 1, bAutoOrderCards = 0, bPhotoRequired = 0"));
    // Questions are answered as they come: the save question and the others that ask, either way.
    prompt.AnswerMessagesWith([this](const TScriptedPrompt::TRecord& record) {
        TAnswer answer = TAnswer::Ok;
        if (record.Buttons == TButtons::YesNo || record.Buttons == TButtons::YesNoCancel)
            answer = Random(2) == 0 ? TAnswer::Yes : TAnswer::No;
        else if (record.Buttons == TButtons::YesAbort)
            answer = Random(2) == 0 ? TAnswer::Yes : TAnswer::Abort;
        FAnswers.resize(prompt.Records().size());
        FAnswers.back() = answer;
        return answer;
    });
    constexpr TStep kSteps[] = {TStep::Type,      TStep::Type,      TStep::Type,  TStep::SelectRow, TStep::SelectRow,
                                TStep::Save,      TStep::Save,      TStep::Undo,  TStep::Add,       TStep::Delete,
                                TStep::SearchKey, TStep::SearchKey, TStep::Sort,  TStep::Show,      TStep::Configure,
                                TStep::OrderCard, TStep::BulkOrder, TStep::Login, TStep::Import,    TStep::FailedSave};
    for (int i = 0; i < steps && !HasFailure(); ++i) {
        const TStep step = kSteps[Random(std::size(kSteps))];
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << ", step " << i << " (" << static_cast<int>(step) << ")");
        const TTable before = Stored();
        const std::size_t promptsBefore = prompt.Records().size();
        FSaved = FUndone = false;
        Step(step);
        Check(step, before, promptsBefore);
    }
}

// The seeds run, and the steps of each: a few short runs in the test run, longer ones by hand.
std::vector<unsigned> Seeds()
{
    const QStringList range =
        qEnvironmentVariable("TOLLANBY_MODEL_SEEDS", QStringLiteral("1-6")).split(QLatin1Char('-'));
    std::vector<unsigned> seeds;
    for (unsigned seed = range.value(0).toUInt(); seed <= range.value(1, range.value(0)).toUInt(); ++seed)
        seeds.push_back(seed);
    return seeds;
}

int Steps()
{
    const int steps = qEnvironmentVariableIntValue("TOLLANBY_MODEL_STEPS");
    return steps > 0 ? steps : 60;
}

class WindowModelRun : public WindowModelTest, public ::testing::WithParamInterface<unsigned>
{};

} // namespace

TEST_P(WindowModelRun, KeepsEveryRule)
{
    Run(GetParam(), Steps());
    if (HasFailure())
        ADD_FAILURE() << "replay: TOLLANBY_MODEL_SEEDS=" << GetParam() << " TOLLANBY_MODEL_STEPS=" << Steps();
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowModelRun, ::testing::ValuesIn(Seeds()));
