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

/* TANDRIL_COPY appears in output records only: one record for a copy of a
 * whole group written before it. The host builds that group once and sends
 * it again as a clone, so its trees cross the bridge once. The derive writes
 * one group twice, its value list, and the compiler takes a list of 30,000
 * literals written twice in 0.12 s when the second is a clone, 0.14 s when
 * it is built anew (bench/README.md, "What the bridge does with a copy").
 * This is the one place that explains the copy record; the core's
 * `tree_copy` and `builder::copy_written` and the binding point here. */
enum tandril_kind {
  TANDRIL_GROUP = 0,
  TANDRIL_IDENT = 1,
  TANDRIL_PUNCT = 2,
  TANDRIL_LITERAL = 3,
  TANDRIL_COPY = 4
};
enum tandril_delimiter {
  TANDRIL_PARENTHESIS = 0,
  TANDRIL_BRACE = 1,
  TANDRIL_BRACKET = 2,
  TANDRIL_NONE = 3
};
enum tandril_spacing { TANDRIL_ALONE = 0, TANDRIL_JOINT = 1 };

/* One token tree record. A group is followed by the `size` records it holds,
 * at every depth. An output record of kind TANDRIL_COPY stands for the whole
 * group at record index `size`, which ended before it and is marked `copied`;
 * it counts as one record in the sizes of the groups around it. A group's `span` covers the whole
 * group; `span_close` is its closing delimiter, where faults at the end of its contents point.
 * Output records set it too, but a group rebuilt from them takes `span` alone. */
typedef struct tandril_token {
  uint8_t kind;        /* enum tandril_kind */
  uint8_t flag;        /* group: enum tandril_delimiter; punctuation: enum tandril_spacing */
  uint8_t ch;          /* punctuation: the ASCII character */
  uint8_t copied;      /* output group: 1 when a later TANDRIL_COPY record repeats it */
  uint32_t span;       /* index into the caller's span table; 0 is the call site */
  uint32_t size;       /* group: number of records it holds; copy: index of the group */
  uint32_t span_close; /* group: index of its closing delimiter's span */
  const char* text;    /* identifier or literal text, UTF-8, not terminated; see below */
  size_t text_len;
} tandril_token;

/* An output record's `text` is the very pointer of the text it was made
 * from: a copy of an input token keeps the input record's pointer, and every
 * token the core writes from one of its own texts (a keyword of a generator's
 * script, the text of a default literal) keeps that text's pointer, however
 * often it is written. The host may therefore know a token it has made
 * before by its text's address and length, as the binding's table of made
 * tokens does; a text that stays valid until tandril_release is never
 * another's, so a match is always right, and a copy that kept no pointer
 * would only be made again.
 *
 * The layout both sides rely on (src/abi.rs declares the same record): four
 * bytes, three 32-bit words, a pointer and a size, with no padding. */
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
 * input's texts are not copied: output records may point at them, so they
 * must stay valid until tandril_release. */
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
