/*
 * Loads the exiv2 module on the first call and keeps the answer for the process. A table that
 * lacks any of its four functions counts as no library.
 */
#include "platform/imaging/MetadataLibrary.h"

#include "platform/imaging/ModuleTable.h"

const MetadataLibrary* MetadataLibrary::shared() {
    static const MetadataLibrary* const library = [] {
        const auto* table =
            moduleTable<MetadataLibrary>("libLumiskExiv2.so", kMetadataLibraryEntry,
                                         "Picture metadata cannot be read or written");
        return table && table->read && table->write && table->rewrite && table->orientation
                   ? table
                   : nullptr;
    }();
    return library;
}
