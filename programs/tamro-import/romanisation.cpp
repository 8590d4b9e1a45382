// Romanisations that are not IAST: the spellings of a pronunciation guide
// ("kṣhetre", "uvācha", "ṛishi", "saṁ") found in a text taken for IAST,
// and their IAST.
#include <cstring>
#include <string_view>

#include "import.h"

namespace {

using namespace std::string_view_literals;

struct respelling {
  std::string_view spelled;
  std::string_view iast;
  std::string_view letter;  // the IAST letter that the spelling holds
  unsigned rule;
};

// The longest first where one begins another.
constexpr respelling respellings[] = {
    {"ṛi"sv, "ṛ"sv, "ṛ"sv, 1u},  {"śh"sv, "ś"sv, "ś"sv, 2u},
    {"ṣh"sv, "ṣ"sv, "ṣ"sv, 4u},  {"ṁ"sv, "ṃ"sv, "ṃ"sv, 8u},
    {"chh"sv, "ch"sv, "c"sv, 16u}, {"ch"sv, "c"sv, "c"sv, 16u},
};

bool starts_any(std::string_view text, std::string_view piece) {
  return text.starts_with(piece);
}

}  // namespace

unsigned pronunciation_rules(std::string_view text, unsigned* spelled_so_far,
                             unsigned* alone_so_far) {
  // Each spelling is one of a pronunciation guide only where the text never
  // writes its IAST letter without it: "kṣh" in a text that has no ṣ
  // alone, "ch" in one that has no c alone.
  unsigned& spelled = *spelled_so_far;
  unsigned& alone = *alone_so_far;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = text.substr(at);
    bool found = false;
    for (const respelling& r : respellings) {
      if (starts_any(rest, r.spelled)) {
        spelled |= r.rule;
        at += r.spelled.size() - 1;
        found = true;
        break;
      }
    }
    for (const respelling& r : respellings) {
      if (found) break;
      if (r.rule != 8u && starts_any(rest, r.letter)) {
        // The letter without what the spelling adds to it.
        alone |= r.rule;
        break;
      }
    }
  }
  // ṁ is a spelling of ṃ wherever a text never writes ṃ.
  if (text.find("ṃ"sv) != std::string_view::npos) alone |= 8u;
  return spelled & ~alone;
}

bool find_pronunciation(std::string_view line, std::size_t from,
                        unsigned rules, pronunciation_found* found) {
  for (std::size_t at = from; at < line.size(); ++at) {
    for (const respelling& r : respellings) {
      if ((r.rule & rules) == 0) continue;
      if (line.substr(at).starts_with(r.spelled)) {
        *found = {at, r.spelled.size(), r.spelled, r.iast};
        return true;
      }
    }
  }
  return false;
}

std::size_t respell_pronunciation(std::string_view line, unsigned rules,
                                  char* out, std::size_t room) {
  std::size_t size = 0;
  std::size_t at = 0;
  const auto put = [&](std::string_view piece) {
    for (const char c : piece) {
      if (size < room) out[size] = c;
      ++size;
    }
  };
  pronunciation_found found;
  while (find_pronunciation(line, at, rules, &found)) {
    put(line.substr(at, found.at - at));
    put(found.iast);
    at = found.at + found.size;
  }
  put(line.substr(at));
  return size;
}
