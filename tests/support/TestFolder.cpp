#include "TestFolder.h"

#include "cbSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TTestFolder::TTestFolder()
{
    if (!FDir.isValid())
        throw std::runtime_error("could not make a temporary folder");
}

QString TTestFolder::Path() const
{
    return FDir.path() + QLatin1Char('/');
}

QString TTestFolder::FilePath(const QString& name) const
{
    return Path() + name;
}

QString TTestFolder::CreateDatabase(const QString& name) const
{
    const QString path = FilePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    CreateTollanbyDatabase(path, TestAdminPassword, TPasswordCost::Minimal);
    return path;
}

QString TTestFolder::WriteFile(const QString& name, const QByteArray& content) const
{
    const QString path = FilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("could not write a test file");
    return path;
}

QByteArray TTestFolder::ReadFile(const QString& name) const
{
    QFile file(FilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
