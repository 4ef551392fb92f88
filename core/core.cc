// The core as the crate builds it: one translation unit, so that the standard
// headers are parsed and their templates instantiated once. The build script
// compiles this file, or, when cargo's jobserver has a slot free, its two
// halves at once; CMake builds this file as the core library.
// Two markers for the build script: a compiler told to read C (`g++ -x c`)
// has C++17 all the same, and is told so by its own diagnostics.
#if !defined(__cplusplus)
#error the core is C++, and the compiler reads it as another language
#elif __cplusplus < 201703L && (!defined(_MSVC_LANG) || _MSVC_LANG < 201703L)
#error tandril-needs-cpp17: the core is C++17
#endif

#include "derive_abi_unit.cc"
#include "syntax_unit.cc"
