#pragma once

#include "orders/cbOrderTransport.h"

#include <functional>
#include <memory>

class TcbConfig;
class TcbInstallSettings;
class TcbPrompt;

// Choosing how a run's card orders reach the bureau: the transport the configuration names, into a folder or by one
// of the mail transports.

// Where a File transport writes: a folder the user picks (starting at Folder), or a fixed one with a fixed answer
// for an existing data.txt.
struct TOrderFolder
{
    QString Folder;
    bool Ask = true;
    TcbFileTransport::TExisting Existing = TcbFileTransport::TExisting::Ask;
};

// What the transports are made from.
struct TTransportContext
{
    // The mail settings; what the user types at a mail prompt is saved to it at once.
    TcbConfig& Config;
    const TcbInstallSettings& Install;
    TcbPrompt& Prompt;
    TOrderFolder Folder;
    // False where nobody can answer (tollanby-admin): a mail setting that is missing is an error then.
    bool Interactive = true;
    // Called with the order folder a File transport writes into, once it is made.
    std::function<void(const QString& folder)> CheckFolder = {};
};

// The transport that the window and tollanby-admin both send with, as the configuration's iTransport numbers them;
// throws ETollanbyError, with the message for the user, for a number that names none.
std::unique_ptr<TcbOrderTransport> CreateOrderTransport(int transport, const TTransportContext& context);
