// The derive layer and the C ABI as one translation unit: the other half of
// the core beside syntax_unit.cc.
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
