#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The parts of the program that need large libraries (face finding, archives, mail, the web) are modules, loaded
// when they are first used, so that a start pays only for what the first window needs. Each module exports one
// entry function, TollanbyModule, that takes the module's name and the program's version and returns the module's
// interface, or null when it is another module or belongs to another version.

// The folders searched for a module, in order: beside the executable (a portable copy), the installed module
// folder (<prefix>/lib/tollanby beside <prefix>/bin), then, for a program of the build tree only (tests and
// benchmarks), the build tree's.
QStringList ModuleFolders();

// The module's interface, loaded once and kept for the life of the process; any thread may ask. Throws
// ETollanbyError naming what the module does ("The face finder") when it cannot be loaded.
const void* ModuleInterface(const QString& module, const QString& purpose);

template <class TInterface>
const TInterface& LoadModule(const QString& module, const QString& purpose)
{
    return *static_cast<const TInterface*>(ModuleInterface(module, purpose));
}

// What a module's entry function returns when the program asks for it by its name (the build gives it) and version:
// a module put in another's place, or of another version, offers nothing rather than the wrong interface.
#define TOLLANBY_MODULE_ENTRY(interface)                                                                               \
    extern "C" Q_DECL_EXPORT const void* TollanbyModule(const char* name, const char* version)                         \
    {                                                                                                                  \
        return qstrcmp(name, TOLLANBY_MODULE_NAME) == 0 && qstrcmp(version, TOLLANBY_VERSION) == 0                     \
                   ? static_cast<const void*>(&(interface))                                                            \
                   : nullptr;                                                                                          \
    }
