#pragma once

// Marks a function whose loops the compiler should do several elements at a
// time: GCC vectorises only when asked at its usual level; clang does so by
// itself.
#if defined(__GNUC__) && !defined(__clang__)
#define VECTORISED __attribute__((optimize("tree-vectorize")))
#else
#define VECTORISED
#endif
