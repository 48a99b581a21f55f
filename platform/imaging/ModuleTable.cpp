/*
 * Opens a named module from the application's library directory and looks up one entry point in
 * it.
 */
#include "platform/imaging/ModuleTable.h"

#include "platform/foundation/Resources.h"

#include <QFile>
#include <dlfcn.h>

void* moduleEntry(const char* fileName, const char* entry, const char* failing) {
    const QByteArray path = QFile::encodeName(Resources::libraryPath() + QLatin1Char('/') +
                                              QString::fromLatin1(fileName));
    void* found = nullptr;
    // RTLD_NOW makes a module with unresolved symbols fail here, not later. The handle is never
    // closed, so the module stays loaded.
    if (void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL))
        found = dlsym(module, entry);
    if (!found)
        qWarning("%s: %s", failing, dlerror());
    return found;
}
