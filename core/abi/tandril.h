/* The C ABI between the host binding and the C++ core: flat, pre-order token
 * records in, flat token records or a failure message out. Nothing else
 * crosses: no exception, no panic, no pointer into either side's objects. */
#ifndef TANDRIL_ABI_H
#define TANDRIL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The records' kinds. Input records are groups, punctuation, identifiers and
 * literals, each identifier and literal with its text as the compiler writes
 * it. Output records speak a closed language that says what each token is,
 * so that the host makes it with the matching constructor of its own and
 * never lexes a text:
 *   TANDRIL_GROUP       a group, followed by the `size` records it holds;
 *   TANDRIL_PUNCT       one punctuation character `ch`, `flag` its spacing;
 *   TANDRIL_INPUT       a copy of the input's identifier or literal at record
 *                       index `size`: the host sends that very token again,
 *                       with its span, text and kind;
 *   TANDRIL_WORD        an identifier the core makes, `text`: ASCII, never raw;
 *   TANDRIL_STRING      a string literal whose value is `text`, any UTF-8;
 *   TANDRIL_INTEGER     an integer literal of value `size`, `flag` its
 *                       suffix (enum tandril_suffix);
 *   TANDRIL_RAW_STRING  a raw string literal `r"..."` whose value is `text`,
 *                       which holds no `"` and no carriage return.
 * The core makes no other token; this is the one place that lists them.
 * A word, string or raw string also has a number, `size`: the numbers count
 * up from 0 in record order, and every record of a number is the same token
 * (kind, text and span) as the number's first record, which the host may
 * therefore make once and clone for the others. */
enum tandril_kind {
  TANDRIL_GROUP = 0,
  TANDRIL_IDENT = 1, /* input only */
  TANDRIL_PUNCT = 2,
  TANDRIL_LITERAL = 3, /* input only */
  TANDRIL_INPUT = 4,   /* output only, as are the kinds after it */
  TANDRIL_WORD = 5,
  TANDRIL_STRING = 6,
  TANDRIL_INTEGER = 7,
  TANDRIL_RAW_STRING = 8
};
enum tandril_delimiter {
  TANDRIL_PARENTHESIS = 0,
  TANDRIL_BRACE = 1,
  TANDRIL_BRACKET = 2,
  TANDRIL_NONE = 3
};
enum tandril_spacing { TANDRIL_ALONE = 0, TANDRIL_JOINT = 1 };
enum tandril_suffix { TANDRIL_UNSUFFIXED = 0, TANDRIL_USIZE = 1 };

/* One token tree record. A group is followed by the `size` records it holds,
 * at every depth. A group's `span` covers the whole group; `span_close` is
 * its closing delimiter, where faults at the end of its contents point.
 * Output records set it too, but a group rebuilt from them takes `span`
 * alone. The fields that a record's kind does not use are zero.
 *
 * The layout both sides rely on (src/abi.rs declares the same record): four
 * bytes, three 32-bit words, a pointer and a size, with no padding. */
typedef struct tandril_token {
  uint8_t kind;        /* enum tandril_kind */
  uint8_t flag;        /* group: enum tandril_delimiter; punctuation: enum tandril_spacing;
                          integer: enum tandril_suffix */
  uint8_t ch;          /* punctuation: the ASCII character */
  uint8_t unused;      /* always 0 */
  uint32_t span;       /* index into the caller's span table; 0 is the call site */
  uint32_t size;       /* group: records it holds; input copy: the input record's index;
                          integer: its value; word, string, raw string: its number */
  uint32_t span_close; /* group: index of its closing delimiter's span */
  const char* text;    /* identifier or literal text, word or string value: UTF-8, not
                          terminated; may be null when `text_len` is 0 */
  size_t text_len;
} tandril_token;

#ifdef __cplusplus
#define TANDRIL_STATIC_ASSERT(cond, why) static_assert(cond, why)
#else
#define TANDRIL_STATIC_ASSERT(cond, why) _Static_assert(cond, why)
#endif
TANDRIL_STATIC_ASSERT(offsetof(tandril_token, span) == 4, "span after the four bytes");
TANDRIL_STATIC_ASSERT(offsetof(tandril_token, size) == 8, "size after span");
TANDRIL_STATIC_ASSERT(offsetof(tandril_token, span_close) == 12, "span_close after size");
TANDRIL_STATIC_ASSERT(offsetof(tandril_token, text) == 16, "text after span_close");
TANDRIL_STATIC_ASSERT(offsetof(tandril_token, text_len) == 16 + sizeof(const char*),
                      "text_len after text");
TANDRIL_STATIC_ASSERT(sizeof(tandril_token) == 16 + sizeof(const char*) + sizeof(size_t),
                      "no padding at the end");

/* What an expansion gives back. Owned by the core until tandril_release. */
typedef struct tandril_output {
  const tandril_token* tokens; /* on success */
  size_t token_count;
  const char* message; /* on failure: UTF-8, not terminated */
  size_t message_len;
  void* owner; /* the core's own storage */
} tandril_output;

/* Its layout, which src/abi.rs declares too: pointers and sizes alternating,
 * the owner last, with no padding. */
TANDRIL_STATIC_ASSERT(offsetof(tandril_output, token_count) == sizeof(const void*),
                      "token_count after tokens");
TANDRIL_STATIC_ASSERT(offsetof(tandril_output, message) == sizeof(const void*) + sizeof(size_t),
                      "message after token_count");
TANDRIL_STATIC_ASSERT(offsetof(tandril_output, message_len) ==
                          2 * sizeof(const void*) + sizeof(size_t),
                      "message_len after message");
TANDRIL_STATIC_ASSERT(offsetof(tandril_output, owner) ==
                          2 * sizeof(const void*) + 2 * sizeof(size_t),
                      "owner after message_len");
TANDRIL_STATIC_ASSERT(sizeof(tandril_output) == 3 * sizeof(const void*) + 2 * sizeof(size_t),
                      "no padding at the end");

enum tandril_status { TANDRIL_OK = 0, TANDRIL_FAILED = 1 };

/* Expands one derive input of `count` records whose spans are below
 * `span_count`. Returns TANDRIL_OK with the output tokens, or TANDRIL_FAILED
 * with a message. Either way `out` must be released. Never throws. The
 * input's texts are read during the call only; the output's texts are the
 * core's, valid until tandril_release. */
/* `span_count` is at least 1, for no records too: index 0, the call site, is
 * in every table. An empty table is refused. */
int tandril_expand(const tandril_token* tokens, size_t count, uint32_t span_count,
                   tandril_output* out);

/* Releases what tandril_expand put into `out`; a zeroed `out` is fine. */
void tandril_release(tandril_output* out);

#ifdef __cplusplus
}
#endif

#endif
