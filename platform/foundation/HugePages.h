#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QtGlobal>

// Fresh memory costs a page fault at the first write to each of its 4 KiB
// pages. For a buffer of tens of megabytes that is a large part of the work
// done in it (in a virtual machine more than the work itself), and it does not
// spread over cores. Such a buffer, about to be written whole, is advised to
// the system to be backed by its 2 MiB pages where it can: one fault each.
namespace HugePages {

// Buffers smaller than this are left as they are.
inline constexpr qsizetype kLargeBuffer = qsizetype(4) << 20;

// Advises the whole huge pages inside [data, data + bytes), before they are
// first written.
LUMISK_PLATFORM_EXPORT void advise(void* data, qsizetype bytes);

} // namespace HugePages
