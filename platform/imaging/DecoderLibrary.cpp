/*
 * Loads the decoders module the first time any caller asks, and keeps its table only when every
 * entry is set.
 */
#include "platform/imaging/DecoderLibrary.h"

#include "platform/imaging/ModuleTable.h"

const DecoderLibrary* DecoderLibrary::shared() {
    static const DecoderLibrary* const library = [] {
        const auto* table =
            moduleTable<DecoderLibrary>("libLumiskDecoders.so", kDecoderLibraryEntry,
                                        "TIFF pictures and CMYK JPEGs cannot be read");
        // Any null entry counts as no module at all, so callers need check only the one pointer.
        return table && table->tiffRefusal && table->readTiff && table->readPng &&
                       table->readCmykJpeg && table->jpegRowsMadeUp && table->readWebp
                   ? table
                   : nullptr;
    }();
    return library;
}
