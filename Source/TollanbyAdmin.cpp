// tollanby-admin: support tasks from the command line, on the core alone.

#include "cbInstallSettings.h"
#include "cbSchema.h"
#include "Lib/LibEnvironment.h"
#include "Lib/LibError.h"

#include <QCoreApplication>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

// One row of the command table. Usage and Summary feed the help; ArgumentCount is checked by main
// before Run is called, so Run may index its arguments without testing the size.
struct TCommand
{
    QString Usage;
    QString Summary;
    int ArgumentCount;
    std::function<void(const QStringList&)> Run;
};

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// Builds a new map at each call. main keeps its copy in a local, because the iterator and the
// reference it takes point into that map.
std::map<QString, TCommand> Commands()
{
    return {
        {QStringLiteral("version"),
         {QStringLiteral("version"), QStringLiteral("Print the program's version."), 0,
          [](const QStringList&) { Out() << GetAppVersion() << Qt::endl; }}},
        {QStringLiteral("init-db"),
         {QStringLiteral("init-db PATH"),
          QStringLiteral("Create a new, empty Tollanby database at PATH (an existing file is never touched)."), 1,
          [](const QStringList& arguments) {
              const TcbInstallSettings install = TcbInstallSettings::BesideExecutable();
              CreateTollanbyDatabase(arguments.at(0), install.DefaultLoginPassword);
              Out() << "Created " << arguments.at(0) << Qt::endl;
          }}},
    };
}

void PrintHelp()
{
    Out() << "Usage: tollanby-admin COMMAND [ARGUMENTS]\n\nCommands:\n";
    // The map is sorted by key, so init-db is listed before version whatever the order in the
    // table.
    for (const auto& [name, command] : Commands())
        Out() << "  " << command.Usage.leftJustified(24) << command.Summary << '\n';
    Out() << "  " << QStringLiteral("--help").leftJustified(24) << "Show this help." << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        PrintHelp();
        // Help that was asked for is a success; a call without a command prints the same help but
        // fails, so that a script notices.
        return arguments.isEmpty() ? 1 : 0;
    }
    const auto commands = Commands();
    const auto found = commands.find(arguments.first());
    if (found == commands.end()) {
        Err() << "tollanby-admin: unknown command \"" << arguments.first()
              << "\". Run \"tollanby-admin --help\" for the list of commands." << Qt::endl;
        return 1;
    }
    const TCommand& command = found->second;
    // The command's own name is among the arguments, hence the minus one: "init-db a.db" has size
    // 2 and fits an ArgumentCount of 1.
    if (arguments.size() - 1 != command.ArgumentCount) {
        Err() << "tollanby-admin: usage: tollanby-admin " << command.Usage << Qt::endl;
        return 1;
    }
    try {
        command.Run(arguments.mid(1));
        return 0;
    } catch (const ETollanbyError& error) {
        Err() << "tollanby-admin: " << error.Message() << Qt::endl;
        return 1;
    }
}
