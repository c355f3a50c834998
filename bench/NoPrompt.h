#pragma once

#include "cbPrompt.h"

#include <QtGlobal>

// Benchmarks never ask anything: any prompt means the set-up is broken.
class TNoPrompt final : public TcbPrompt
{
public:
    TAnswer Message(TMessageKind, const QString&, const QString& text, TButtons) override { Fail(text); }
    std::optional<int> Choose(TMessageKind, const QString&, const QString& text, const QStringList&) override { Fail(text); }
    std::optional<QString> InputText(const QString&, const QString& text, const QString&, bool) override { Fail(text); }
    QString OpenFile(const TFileDialogOptions& o) override { Fail(o.Title); }
    QString SaveFile(const TFileDialogOptions& o) override { Fail(o.Title); }
    QString ChooseFolder(const QString& title, const QString&, const QString&) override { Fail(title); }

private:
    [[noreturn]] static void Fail(const QString& text) { qFatal("benchmark prompted: %s", qPrintable(text)); }
};
