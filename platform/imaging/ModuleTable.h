#pragma once

// The table of functions that a module beside this library (libLumiskExiv2.so,
// libLumiskDecoders.so) answers from its one entry point: the module is loaded
// when its table is first asked for, not with the application, and stays.
// Internal to the platform library.

// The module's entry point, a function answering its table; null when the
// module cannot be loaded or has no such entry, which is logged as
// "<failing>: <why>", `failing` saying what cannot be done then.
void* moduleEntry(const char* fileName, const char* entry, const char* failing);

template <typename Table>
const Table* moduleTable(const char* fileName, const char* entry, const char* failing) {
    using Entry = const Table* (*)();
    void* found = moduleEntry(fileName, entry, failing);
    return found ? reinterpret_cast<Entry>(found)() : nullptr;
}
