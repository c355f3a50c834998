#include "LibModule.h"

#include "LibEnvironment.h"
#include "LibError.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <map>
#include <mutex>

#include <dlfcn.h>

QStringList ModuleFolders()
{
    const QString executable = GetExecutableFolder();
    QStringList folders{executable,
                        IncludeTrailingSeparator(QDir::cleanPath(executable + QStringLiteral(TOLLANBY_MODULE_DIR)))};
    // Only a program of the build tree loads the build tree's modules: an installed one must never run code from
    // wherever it was once built, which anybody may have made since.
    const QString buildModules = IncludeTrailingSeparator(QStringLiteral(TOLLANBY_BUILD_MODULE_DIR));
    const QString buildTree = QFileInfo(buildModules + QStringLiteral("..")).canonicalFilePath();
    if (!buildTree.isEmpty() && executable.startsWith(IncludeTrailingSeparator(buildTree)))
        folders << buildModules;
    return folders;
}

const void* ModuleInterface(const QString& module, const QString& purpose)
{
    static std::mutex guard;
    static std::map<QString, const void*> loaded;
    const std::lock_guard lock(guard);
    if (const auto found = loaded.find(module); found != loaded.end())
        return found->second;

    const QString file = QStringLiteral("libtollanby-%1.so").arg(module);
    QString reason = QStringLiteral("%1 is missing").arg(file);
    for (const QString& folder : ModuleFolders()) {
        if (!QFileInfo::exists(folder + file))
            continue;
        // Never closed: a module's threads and caches may outlive any one use of it.
        void* library = ::dlopen(QFile::encodeName(folder + file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            reason = QString::fromLocal8Bit(::dlerror());
            break;
        }
        using TEntry = const void* (*)(const char* name, const char* version);
        const auto entry = reinterpret_cast<TEntry>(::dlsym(library, "TollanbyModule"));
        const void* provided = entry ? entry(module.toUtf8().constData(), TOLLANBY_VERSION) : nullptr;
        if (!provided) {
            ::dlclose(library);
            reason = QStringLiteral("%1 is not this version's %2 module")
                         .arg(QDir::toNativeSeparators(folder + file), module);
            break;
        }
        loaded.emplace(module, provided);
        return provided;
    }
    throw ETollanbyError(QStringLiteral("%1 could not be loaded (%2). Reinstall Tollanby.").arg(purpose, reason));
}
