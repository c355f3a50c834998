#pragma once

#include "NoPrompt.h"
#include "ScratchDatabase.h"
#include "orders/cbOrderTransport.h"

// A database of its own in a temporary folder, with everything the runs need.
struct TBenchDatabase : TScratchDatabase<TNoPrompt>
{
    // Summaries: work that ends with an information box may show it.
    explicit TBenchDatabase(bool summaries = false) : TScratchDatabase(summaries)
    {
        Config->sPrintedIDField = QStringLiteral("Field1");
        Config->iTransport = static_cast<int>(TTransport::File);
    }
};
