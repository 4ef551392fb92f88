// The core as the crate builds it: one translation unit, so that the standard
// headers are parsed and their templates instantiated once. build.rs compiles
// this file alone; CMake builds the same file as the core library.
#if !defined(__cplusplus) || \
    (__cplusplus < 201703L && (!defined(_MSVC_LANG) || _MSVC_LANG < 201703L))
#error tandril-needs-cpp17: the core is C++17
#endif

#include "abi/abi.cc"
#include "abi/decode.cc"
#include "derive/abort_expansion.cc"
#include "derive/compile_error.cc"
#include "derive/display_impl.cc"
#include "derive/expand.cc"
#include "derive/from_str_impl.cc"
#include "derive/generators.cc"
#include "derive/helper_attribute.cc"
#include "derive/listing_impl.cc"
#include "derive/variant_model.cc"
#include "syntax/attributes.cc"
#include "syntax/builder.cc"
#include "syntax/cursor.cc"
#include "syntax/item.cc"
#include "syntax/pod_vector.cc"
#include "syntax/skip.cc"
#include "syntax/string_literal.cc"
#include "syntax/text_arena.cc"
#include "syntax/utf8.cc"
