#pragma once

#include "ScratchDatabase.h"
#include "interfaces/cbPrompt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

// What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput; libFuzzer drives it in the fuzzing
// build, the replay driver feeds it the seed corpus and the kept regression inputs in every test run.

// A broken promise of the code under test: libFuzzer and the replay both report the abort as a failure.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The application object Qt's plugins and settings need, made once.
inline void FuzzApplication()
{
    static int argc = 1;
    static char name[] = "tollanby-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// A folder for the target's files, removed when the process ends normally.
inline const QTemporaryDir& FuzzFolder()
{
    static QTemporaryDir folder;
    return folder;
}

inline QString WriteFuzzFile(const QString& name, const QByteArray& content)
{
    const QString path = FuzzFolder().filePath(name);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
    return path;
}

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Answers every question the way a cautious user would: OK, No, Cancel, nothing typed, no file.
class TFuzzPrompt final : public TcbPrompt
{
public:
    TAnswer Message(TMessageKind, const QString&, const QString&, TButtons buttons) override
    {
        return buttons == TButtons::Ok ? TAnswer::Ok : TAnswer::No;
    }
    std::optional<int> Choose(TMessageKind, const QString&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }
    std::optional<QString> InputText(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    QString OpenFile(const TFileDialogOptions&) override { return QString(); }
    QString SaveFile(const TFileDialogOptions&) override { return QString(); }
    QString ChooseFolder(const QString&, const QString&, const QString&) override { return QString(); }
};

// A database of its own for each target process, emptied before every input, so that each input is tried against a
// few people rather than all the earlier ones.
struct TFuzzDatabase : TScratchDatabase<TFuzzPrompt>
{
    void EmptyNow() { Dm.ExecuteSQL(QStringLiteral("DELETE FROM Details")); }
};
