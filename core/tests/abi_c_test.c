/* The ABI header compiled as plain C, and its contract checked from C: a
 * valid enum expands, lying records fail with a message, release is safe. */
#include <stdio.h>
#include <string.h>

#include "abi/tandril.h"

static int failures = 0;

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                        \
    }                                                                    \
  } while (0)

static tandril_token word(uint8_t kind, const char* text, uint32_t span) {
  tandril_token t;
  memset(&t, 0, sizeof t);
  t.kind = kind;
  t.span = span;
  t.text = text;
  t.text_len = strlen(text);
  return t;
}

int main(void) {
  /* enum E { A } */
  tandril_token input[4];
  tandril_output out;
  input[0] = word(TANDRIL_IDENT, "enum", 1);
  input[1] = word(TANDRIL_IDENT, "E", 2);
  memset(&input[2], 0, sizeof input[2]);
  input[2].kind = TANDRIL_GROUP;
  input[2].flag = TANDRIL_BRACE;
  input[2].span = 3;
  input[2].size = 1;
  input[3] = word(TANDRIL_IDENT, "A", 4);

  CHECK(tandril_expand(input, 4, 5, &out) == TANDRIL_OK);
  CHECK(out.token_count > 0 && out.tokens != NULL);
  /* The output speaks its own language: copies of the input's identifiers by
   * index (`E` and `A`), words, strings such as "A", integers such as 1usize,
   * and never a text to lex. */
  {
    size_t i, copies_of_e = 0, copies_of_a = 0, strings_a = 0, ones = 0;
    for (i = 0; i < out.token_count; i++) {
      const tandril_token* r = &out.tokens[i];
      CHECK(r->kind != TANDRIL_IDENT && r->kind != TANDRIL_LITERAL);
      if (r->kind == TANDRIL_INPUT) {
        CHECK(r->size == 1 || r->size == 3);
        CHECK(r->text == NULL && r->text_len == 0);
        if (r->size == 1) copies_of_e++;
        if (r->size == 3) copies_of_a++;
      }
      if (r->kind == TANDRIL_STRING && r->text_len == 1 && r->text[0] == 'A') strings_a++;
      if (r->kind == TANDRIL_INTEGER && r->size == 1 && r->flag == TANDRIL_USIZE) ones++;
    }
    CHECK(copies_of_e > 0 && copies_of_a > 0);
    CHECK(strings_a > 0);
    CHECK(ones == 2); /* variants() and descriptions(): one of each */
  }
  tandril_release(&out);
  CHECK(out.tokens == NULL && out.owner == NULL);

  /* A group that claims more records than there are. */
  input[2].size = 7;
  CHECK(tandril_expand(input, 4, 5, &out) == TANDRIL_FAILED);
  CHECK(out.message_len > 0 && out.message != NULL);
  tandril_release(&out);
  input[2].size = 1;

  /* A span index past the table, and a closing span past it. */
  CHECK(tandril_expand(input, 4, 2, &out) == TANDRIL_FAILED);
  tandril_release(&out);
  input[2].span_close = 5;
  CHECK(tandril_expand(input, 4, 5, &out) == TANDRIL_FAILED);
  tandril_release(&out);
  input[2].span_close = 0;

  /* enum E { A = }: the end of the braces' contents is their closing
   * delimiter, which the compile error's message carries. */
  {
    tandril_token eq[5];
    size_t i, at_close = 0;
    memcpy(eq, input, sizeof input);
    memset(&eq[4], 0, sizeof eq[4]);
    eq[4].kind = TANDRIL_PUNCT;
    eq[4].ch = '=';
    eq[4].span = 5;
    eq[2].size = 2;
    eq[2].span_close = 6;
    CHECK(tandril_expand(eq, 5, 7, &out) == TANDRIL_OK);
    for (i = 0; i < out.token_count; i++)
      if (out.tokens[i].kind == TANDRIL_STRING && out.tokens[i].span == 6) at_close++;
    CHECK(at_close == 1);
    tandril_release(&out);
  }

  /* Text that is not UTF-8. */
  input[3].text = "\xc3\x28";
  input[3].text_len = 2;
  CHECK(tandril_expand(input, 4, 5, &out) == TANDRIL_FAILED);
  CHECK(out.message_len > 0);
  tandril_release(&out);

  /* A struct aborts with the derive's own message. */
  input[0] = word(TANDRIL_IDENT, "struct", 1);
  input[3] = word(TANDRIL_IDENT, "A", 4);
  input[2].size = 0;
  CHECK(tandril_expand(input, 3, 5, &out) == TANDRIL_FAILED);
  CHECK(out.message_len == strlen("Only enum supported") &&
        memcmp(out.message, "Only enum supported", out.message_len) == 0);
  tandril_release(&out);

  /* No records at all, and a null output. */
  CHECK(tandril_expand(NULL, 0, 1, &out) == TANDRIL_OK);
  tandril_release(&out);
  CHECK(tandril_expand(input, 4, 5, NULL) == TANDRIL_FAILED);
  tandril_release(NULL);

  /* An empty span table, with records or without: no span for the call site. */
  {
    static const char refused[] = "tandril: invalid input records: span index out of range";
    input[0] = word(TANDRIL_IDENT, "enum", 0);
    input[1] = word(TANDRIL_IDENT, "E", 0);
    input[2].size = 1;
    input[2].span = 0;
    input[3] = word(TANDRIL_IDENT, "A", 0);
    CHECK(tandril_expand(input, 4, 1, &out) == TANDRIL_OK);
    tandril_release(&out);
    CHECK(tandril_expand(input, 4, 0, &out) == TANDRIL_FAILED);
    CHECK(out.message_len == strlen(refused) && memcmp(out.message, refused, out.message_len) == 0);
    CHECK(out.tokens == NULL && out.token_count == 0);
    tandril_release(&out);
    CHECK(tandril_expand(NULL, 0, 0, &out) == TANDRIL_FAILED);
    CHECK(out.message_len == strlen(refused) && memcmp(out.message, refused, out.message_len) == 0);
    tandril_release(&out);
  }

  if (failures == 0) printf("abi_c_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
