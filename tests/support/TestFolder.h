#pragma once

#include "QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards, with helpers for the files tests need.
class TTestFolder
{
public:
    TTestFolder();

    // The folder with a trailing separator.
    QString Path() const;
    QString FilePath(const QString& name) const;

    // A new Tollanby database (cheap password hashes) at the name inside the folder; returns its path.
    QString CreateDatabase(const QString& name = QStringLiteral("Tollanby.db")) const;
    QString WriteFile(const QString& name, const QByteArray& content) const;
    QByteArray ReadFile(const QString& name) const;

private:
    QTemporaryDir FDir;
};

// The password that test databases give the "admin" user.
inline const QString TestAdminPassword = QStringLiteral("kelpo");
