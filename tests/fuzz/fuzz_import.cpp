// A whole school file imported into a database of its own: every column mapped, with or without a title line.
#include "FuzzSupport.h"

#include "import/cbImport.h"
#include "interfaces/cbProgress.h"
#include "LibError.h"

#include <QSqlQuery>

namespace {

int PeopleStored(Tdm& dm)
{
    QSqlQuery query(dm.dbcMain());
    FUZZ_CHECK(query.exec(QStringLiteral("SELECT COUNT(*) FROM Details")) && query.next());
    return query.value(0).toInt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzApplication();
    static TFuzzDatabase db;
    db.EmptyNow();

    static const char delimiters[] = {',', ';', '\t', '|'};
    const QString path = WriteFuzzFile(QStringLiteral("school.csv"), Bytes(data + 1, size - 1));
    TcbImport import(db.Dm, *db.Config, db.Prompt, db.Folder.path(), db.Clock);
    if (!import.LoadFile(path))
        return 0;
    import.chDelimiter = QLatin1Char(delimiters[data[0] % 4]);
    import.bHasHeaders = (data[0] & 0x10) != 0;
    TImportMapping mapping;
    int column = 0;
    for (int* field : {&mapping.iStuNo, &mapping.iSurname, &mapping.iGivenNames, &mapping.iStreet, &mapping.iSuburb,
                       &mapping.iState, &mapping.iPostCode, &mapping.iDOB, &mapping.iCustom1, &mapping.iCustom2,
                       &mapping.iCustom3, &mapping.iParent, &mapping.iPhoto, &mapping.iExpiry})
        *field = column++;
    TcbNoProgress progress;
    try {
        import.ImportData(mapping, progress);
    } catch (const ETollanbyError&) {
        return 0;
    }
    // Every person the import counts as added is in the table, and nobody else.
    FUZZ_CHECK(PeopleStored(db.Dm) == import.iInsertCount);
    return 0;
}
