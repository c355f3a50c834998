/*
 * Turns the configured transport number into a ready transport that the caller owns, handing each
 * kind its own parts of the context.
 */
#include "cbTransportFactory.h"

#include "mail/cbMailTransport.h"
#include "LibEnvironment.h"
#include "LibError.h"

std::unique_ptr<TcbOrderTransport> CreateOrderTransport(int transport, const TTransportContext& context)
{
    // There is no default case: a number that matches none, such as a negative one, drops out of
    // the switch to the throw below.
    switch (static_cast<TTransport>(transport)) {
    case TTransport::Outlook:
        return std::make_unique<TcbSendmailTransport>(context.Config, context.Install, context.Prompt);
    case TTransport::Smtp:
        return std::make_unique<TcbSmtpTransport>(context.Config, context.Install, context.Prompt, context.Interactive);
    case TTransport::File: {
        // Existing counts only for a fixed folder; when Ask is set, its value is not passed on.
        auto file = context.Folder.Ask ? std::make_unique<TcbFileTransport>(context.Prompt, context.Folder.Folder)
                                       : std::make_unique<TcbFileTransport>(context.Prompt, context.Folder.Folder,
                                                                            context.Folder.Existing);
        // Set here, while the pointer still has its concrete type; CheckFolder is empty unless the
        // caller filled it.
        file->SetFolderCheck(context.CheckFolder);
        return file;
    }
    case TTransport::SendUtility:
        return std::make_unique<TcbSendUtilityTransport>(context.Config, context.Prompt, GetExecutableFolder());
    }
    throw ETollanbyError(QStringLiteral("The configuration names an unknown way of sending card orders (%1).\rPlease "
                                        "choose one in the configuration screen.")
                             .arg(transport));
}
