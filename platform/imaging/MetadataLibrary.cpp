#include "platform/imaging/MetadataLibrary.h"

#include "platform/foundation/Resources.h"

#include <QFile>
#include <dlfcn.h>
#include <mutex>

namespace {

constexpr char kModuleName[] = "/libLumiskExiv2.so";

} // namespace

const MetadataLibrary* MetadataLibrary::shared() {
    static MetadataLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray path = QFile::encodeName(Resources::libraryPath() + kModuleName);
        void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            qWarning("Picture metadata cannot be read or written: %s", dlerror());
            return;
        }
        using Entry = const MetadataLibrary* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, kMetadataLibraryEntry));
        const MetadataLibrary* table = entry ? entry() : nullptr;
        if (!table || !table->read || !table->write || !table->rewrite || !table->orientation)
            return;
        library = *table;
        loaded = true;
    });
    return loaded ? &library : nullptr;
}
