/*
 * Answers for the user in a benchmark run: a prompt ends the process through qFatal, printing its
 * text or title, so a run cannot hang waiting for an answer.
 */
#pragma once

#include "interfaces/cbPrompt.h"

#include <QtGlobal>

// Benchmarks never ask anything: any prompt means the set-up is broken. A summary shown when work ends may be
// allowed.
class TNoPrompt final : public TcbPrompt
{
public:
    explicit TNoPrompt(bool summaries = false) : FSummaries(summaries) {}

    TAnswer Message(TMessageKind kind, const QString&, const QString& text, TButtons buttons) override
    {
        // All three conditions must hold; even an allowed summary fails if it offers a choice of
        // buttons.
        if (!FSummaries || kind != TMessageKind::Information || buttons != TButtons::Ok)
            Fail(text);
        return TAnswer::Ok;
    }
    std::optional<int> Choose(TMessageKind, const QString&, const QString& text, const QStringList&) override
    {
        Fail(text);
    }
    std::optional<QString> InputText(const QString&, const QString& text, const QString&, bool) override { Fail(text); }
    QString OpenFile(const TFileDialogOptions& o) override { Fail(o.Title); }
    QString SaveFile(const TFileDialogOptions& o) override { Fail(o.Title); }
    QString ChooseFolder(const QString& title, const QString&, const QString&) override { Fail(title); }

private:
    bool FSummaries;

    // Being noreturn, it lets the overrides above end without returning a value.
    [[noreturn]] static void Fail(const QString& text) { qFatal("benchmark prompted: %s", qPrintable(text)); }
};
