// The syntax layer as one translation unit: half of the core, of about the
// same compile cost as the other half, derive_abi_unit.cc.
#include "syntax/attributes.cc"
#include "syntax/builder.cc"
#include "syntax/cursor.cc"
#include "syntax/item.cc"
#include "syntax/pod_vector.cc"
#include "syntax/skip.cc"
#include "syntax/string_literal.cc"
#include "syntax/text_arena.cc"
#include "syntax/utf8.cc"
