// The one-line accessors of the token model's lists and texts are inlined
// even in what the crate builds at -O0 (every user's cold build): there, each
// would otherwise be a call per token on the expansion's hot paths, which
// CONTRIBUTING.md names ("Code shaped for unoptimised builds"), with the
// figures. GCC and Clang honour the attribute at -O0; MSVC's /Od inlines
// nothing either way.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TANDRIL_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TANDRIL_ALWAYS_INLINE inline
#endif
