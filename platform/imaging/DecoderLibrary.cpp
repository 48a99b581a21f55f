#include "platform/imaging/DecoderLibrary.h"

#include "platform/foundation/Resources.h"

#include <QFile>
#include <dlfcn.h>
#include <mutex>

namespace {

constexpr char kModuleName[] = "/libLumiskDecoders.so";

} // namespace

const DecoderLibrary* DecoderLibrary::shared() {
    static DecoderLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray path = QFile::encodeName(Resources::libraryPath() + kModuleName);
        void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            qWarning("TIFF pictures and CMYK JPEGs cannot be read: %s", dlerror());
            return;
        }
        using Entry = const DecoderLibrary* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, kDecoderLibraryEntry));
        const DecoderLibrary* table = entry ? entry() : nullptr;
        if (!table || !table->tiffRefusal || !table->readTiff || !table->readPng ||
            !table->readCmykJpeg)
            return;
        library = *table;
        loaded = true;
    });
    return loaded ? &library : nullptr;
}
