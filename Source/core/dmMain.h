#pragma once

#include "cbQuery.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>

class TcbClock;
class TcbPrompt;
class TcbSettings;

// The data module: owns the one database connection, opens it, brings an older database up to the current
// schema, and offers the query helpers every other unit uses. Values always travel as bound parameters.
class Tdm
{
public:
    Tdm(TcbSettings& settings, TcbPrompt& prompt, const TcbClock& clock);
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    QSqlDatabase dbcMain() const;

    // Locates and opens the database, asking the user for another file after each failure. False when the
    // user cancelled the file dialog: the program must end.
    bool ConnectDatabase();
    // One connection attempt and the schema upgrade.
    bool OpenDatabase();
    void CloseDatabase();

    std::unique_ptr<TcbQuery> CreateQuery(const QString& statement, bool open, const QVariantList& parameters = {});
    static void FreeQuery(std::unique_ptr<TcbQuery>& query);
    void OpenQuery(TcbQuery& query, const QString& statement, const QVariantList& parameters = {});
    void ExecuteSQL(const QString& statement, const QVariantList& parameters = {});
    // Adds one of the configuration columns that later versions introduced; false for any other name.
    bool AddDBField(const QString& columnName);

private:
    void CheckIsTollanbyDatabase();
    void RegisterFunctions();
    void UpgradeSchema();

    TcbSettings& FSettings;
    TcbPrompt& FPrompt;
    const TcbClock& FClock;
    QString FConnectionName;
};
