// Reads texts, one a line, and writes for each its composed form and its
// fold, with a tab between them: what unicode_test.py compares against
// Python's unicodedata.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "itrans.h"

int main() {
  char line[4096];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    const std::string_view text(line, n);
    char composed[normal_text_size * 4];
    std::size_t size = 0;
    if (compose_text(text, composed, &size) != 0) {
      std::fputs("(too long)", stdout);
    } else {
      std::fwrite(composed, 1, size, stdout);
    }
    char folded[sizeof line];
    std::fputc('\t', stdout);
    std::fwrite(folded, 1, fold_text(text, folded), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
