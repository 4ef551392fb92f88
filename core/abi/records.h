// What the ABI's decode and encode rely on to copy runs of tokens to and
// from records at once: a token is laid out as a record is, and the token
// model's kinds, delimiters and spacings are numbered as the TANDRIL_* values.
#pragma once

#include <cstddef>

#include "abi/tandril.h"
#include "syntax/token.h"

namespace tandril {

// A token holds its kind, delimiter, span, size, closing span and text where
// a record does (the text as a pointer, then a length), so that runs of them
// are copied whole and only the bytes that a kind uses otherwise are set one
// by one (abi.cc, decode.cc).
static_assert(sizeof(token) == sizeof(tandril_token), "a token is a record's size");
static_assert(offsetof(token, kind) == offsetof(tandril_token, kind) &&
                  offsetof(token, delim) == offsetof(tandril_token, flag) &&
                  offsetof(token, sp) == offsetof(tandril_token, span) &&
                  offsetof(token, size) == offsetof(tandril_token, size) &&
                  offsetof(token, close) == offsetof(tandril_token, span_close) &&
                  offsetof(token, text) == offsetof(tandril_token, text) &&
                  text_view::pointer_then_length(),
              "a token holds its kind, delimiter, span, size, closing span and text where a "
              "record does");

// A kind and a delimiter cross as they are; a spacing becomes a record's flag.
static_assert(static_cast<int>(token_kind::group) == TANDRIL_GROUP &&
                  static_cast<int>(token_kind::ident) == TANDRIL_IDENT &&
                  static_cast<int>(token_kind::punct) == TANDRIL_PUNCT &&
                  static_cast<int>(token_kind::literal) == TANDRIL_LITERAL,
              "token kinds are numbered as the records' kinds");
static_assert(static_cast<int>(delimiter::parenthesis) == TANDRIL_PARENTHESIS &&
                  static_cast<int>(delimiter::brace) == TANDRIL_BRACE &&
                  static_cast<int>(delimiter::bracket) == TANDRIL_BRACKET &&
                  static_cast<int>(delimiter::none) == TANDRIL_NONE,
              "delimiters are numbered as the records' delimiters");
static_assert(static_cast<int>(spacing::alone) == TANDRIL_ALONE &&
                  static_cast<int>(spacing::joint) == TANDRIL_JOINT,
              "spacings are numbered as the records' spacings");

}  // namespace tandril
