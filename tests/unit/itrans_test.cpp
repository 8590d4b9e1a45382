// A transliterated stretch in IAST and in Devanagari: the spellings of the
// scheme, the bounds of the output, and the bytes outside the scheme.
#include "itrans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stretch_checks.h"

namespace {

// The stretch converted whole; "(as stored)" when convert_stretch refuses.
std::string converted(std::string_view stretch, text_script script) {
  std::vector<char> room(stretch.size() * script_growth);
  std::size_t size = 0;
  if (convert_stretch(stretch, script, room, &size) != 0) return "(as stored)";
  return std::string(room.data(), size);
}

std::string iast(std::string_view stretch) {
  return converted(stretch, text_script::iast);
}

std::string devanagari(std::string_view stretch) {
  return converted(stretch, text_script::devanagari);
}

struct script_case {
  const char* name;
  const char* itrans;
  const char* iast;
};

// clang-format off
const script_case iast_cases[] = {
    {"Vowels", "a A i I u U RRi RRI LLi LLI e ai o au",
     "a ā i ī u ū ṛ ṝ ḷ ḹ e ai o au"},
    {"VowelsOtherSpellings", "aa ii ee uu oo R^i Ri R^I RI L^i L^I",
     "ā ī ī ū ū ṛ ṛ ṝ ṝ ḷ ḹ"},
    {"VowelSigns", "ka kA ki kI ku kU kRRi kRRI kLLi ke kai ko kau",
     "ka kā ki kī ku kū kṛ kṝ kḷ ke kai ko kau"},
    {"Velars", "ka kha ga gha ~Na N^a", "ka kha ga gha ṅa ṅa"},
    {"Palatals", "cha Cha chha ja jha ~na JNa", "ca cha cha ja jha ña ña"},
    {"Retroflexes", "Ta Tha Da Dha Na", "ṭa ṭha ḍa ḍha ṇa"},
    {"DentalsAndLabials", "ta tha da dha na pa pha ba bha ma",
     "ta tha da dha na pa pha ba bha ma"},
    {"Semivowels", "ya ra la va wa", "ya ra la va va"},
    {"Sibilants", "sha Sha shha sa ha", "śa ṣa ṣa sa ha"},
    {"Clusters", "kSha xa j~na GYa", "kṣa kṣa jña jña"},
    {"Nukta", "qa za Ja fa", "qa za za fa"},
    {"BareConsonantsAndVirama", "vAk marut.h k.hka", "vāk marut kka"},
    {"Anusvara", "saMskRRita sa.nskRRita sa.mskRRita",
     "saṃskṛta saṃskṛta saṃskṛta"},
    {"CandrabinduVisargaAvagraha", "ha.Nsa namaH so.ahaM",
     "ham\u0310sa namaḥ so'haṃ"},
    {"Om", "OM AUM", "oṃ oṃ"},
    {"DandasAndDigits", "iti | iti || (1.01)||", "iti | iti || (1.01)||"},
    {"SeparatorsGiveNothing", "a_i ka{}i", "ai kai"},
    {"OtherBytesStand", "E O #=/;'\n\t\r", "E O #=/;'\n\t\r"},
    {"Verse", "karmaNyevAdhikAraste mA phaleShu kadAchana",
     "karmaṇyevādhikāraste mā phaleṣu kadācana"},
    {"Empty", "", ""},
};
// clang-format on

TEST(ConvertStretch, WritesIast) {
  for (const script_case& row : iast_cases) {
    EXPECT_EQ(row.iast, iast(row.itrans)) << row.name;
  }
}

// NFC: the precomposed letters, never a letter and a combining mark, but
// for the candrabindu (m and U+0310, which has no precomposed form), the
// l of ळ and the nukta letters that have none either.
TEST(ConvertStretch, WritesIastInNormalizationFormC) {
  EXPECT_EQ(
      "\u0101\u012B\u016B\u1E5B\u1E5D\u1E37\u1E43\u1E25\u015B\u1E63"
      "\u1E47\u00F1\u1E45",
      iast("AIURRiRRILLiMHshShN~n~N"));
  for (const char* combining : {"\u0304", "\u0323", "\u0301", "\u0307"}) {
    EXPECT_EQ(std::string::npos,
              iast("A I U RRi RRI LLi M H sh Sh N ~n ~N").find(combining))
        << combining;
  }
}

// Every spelling that the scheme has for a letter reads as the letter's
// first one: alone, after a consonant and before a vowel.
TEST(ConvertStretch, GivesEveryLetterOneIastSpelling) {
  for (const itrans_code& row : itrans_codes()) {
    if (row.code == nullptr) continue;
    const itrans_code* first = nullptr;
    for (const itrans_code& other : itrans_codes()) {
      if (other.code != nullptr && other.kind == row.kind &&
          std::strcmp(other.letter, row.letter) == 0) {
        first = &other;
        break;
      }
    }
    ASSERT_NE(nullptr, first) << row.code;
    const struct {
      const char* before;
      const char* after;
    } places[] = {{"", ""}, {"k", ""}, {"", "a"}, {"t", "m"}};
    for (const auto& place : places) {
      const std::string mine =
          place.before + std::string(row.code) + place.after;
      const std::string theirs =
          place.before + std::string(first->code) + place.after;
      EXPECT_EQ(iast(theirs), iast(mine)) << mine;
      EXPECT_EQ(devanagari(theirs), devanagari(mine)) << mine;
    }
  }
}

TEST(ConvertStretch, WritesDevanagari) {
  EXPECT_EQ("कर्मण्येवाधिकारस्ते मा फलेषु कदाचन",
            devanagari("karmaNyevAdhikAraste mA phaleShu kadAchana"));
  EXPECT_EQ("घ न (१.०१)॥\n", devanagari("gha na (1.01)||\n"));
  EXPECT_EQ("वाक्\nक्", devanagari("vAk\nk"));
  EXPECT_EQ("क्ष्", devanagari("x"));
  EXPECT_EQ("्", devanagari(".h"));
}

TEST(ConvertStretch, CopiesAsStored) {
  EXPECT_EQ("karmaNy ||", converted("karmaNy ||", text_script::itrans));
}

// A byte outside the scheme anywhere leaves the whole stretch as stored.
TEST(ConvertStretch, RefusesBytesOutsideTheScheme) {
  const std::string nul("ka\0kha", 6);
  for (const std::string& stretch :
       {std::string("kRRiShNa \u2014"), std::string("\xE0"),
        std::string("ka\xFF"), nul}) {
    for (const text_script script :
         {text_script::iast, text_script::devanagari}) {
      EXPECT_EQ("(as stored)", converted(stretch, script)) << stretch;
    }
    EXPECT_FALSE(is_scheme_text(stretch)) << stretch;
  }
  EXPECT_TRUE(is_scheme_text("ka\x01\x7F \t\r\n~^{}_.|"));
  EXPECT_TRUE(is_scheme_text(""));
}

// The output's room: script_growth bytes a byte of the stretch is enough
// for the worst stretch there is, one byte less is refused, and no call
// writes past the room it is given.
TEST(ConvertStretch, StaysInsideItsRoom) {
  const std::string worst(999, 'x');
  std::vector<char> room(worst.size() * script_growth + 16, '#');
  std::size_t size = 0;
  ASSERT_EQ(0, convert_stretch(worst, text_script::devanagari,
                               std::span<char>(room.data(), room.size() - 16),
                               &size));
  EXPECT_EQ(worst.size() * script_growth, size);
  EXPECT_EQ(std::string(16, '#'), std::string(room.end() - 16, room.end()));
  EXPECT_EQ(1, convert_stretch(worst, text_script::devanagari,
                               std::span<char>(room.data(), size - 1), &size));
  EXPECT_EQ(0u, size);
  const std::string iast_worst(999, 'K');  // k, U+035F, h: 4 bytes
  ASSERT_EQ(0, convert_stretch(iast_worst, text_script::iast, room, &size));
  EXPECT_EQ(iast_worst.size() * 4, size);
}

// A piece at a time, in rooms of every size from the least that makes
// progress, gives what the whole stretch gives, and never more bytes than
// the room.
TEST(ConvertSome, GivesTheWholeInPieces) {
  // The last: a consonant that gets its virama after the room has run low.
  for (const std::string stretch :
       {"dharmakShetre kurukShetre samavetA yuyutsavaH |\n"
        "mAmakAH pANDavAshchaiva kimakurvata sa~njaya || x.h x GYa .N\n",
        "kx", "xxxxxxx"}) {
    for (const text_script script :
         {text_script::iast, text_script::devanagari, text_script::itrans}) {
      const std::string whole = converted(stretch, script);
      for (std::size_t size = script_step_size; size < 64; ++size) {
        std::string pieces;
        script_cursor cursor;
        std::vector<char> room(size + 8, '#');
        do {
          const std::size_t before = cursor.at;
          const std::size_t n = convert_some(
              stretch, script, &cursor, std::span<char>(room.data(), size));
          ASSERT_LE(n, size);
          ASSERT_EQ(std::string(8, '#'),
                    std::string(room.end() - 8, room.end()));
          ASSERT_GT(cursor.at, before) << "no progress in a room of " << size;
          pieces.append(room.data(), n);
        } while (cursor.at < stretch.size());
        EXPECT_EQ(whole, pieces) << stretch << ", room " << size;
      }
    }
  }
}

TEST(ReadScriptName, KnowsTheThreeNames) {
  for (const text_script script :
       {text_script::itrans, text_script::iast, text_script::devanagari}) {
    text_script read = text_script::itrans;
    ASSERT_TRUE(read_script_name(script_name(script), &read))
        << script_name(script);
    EXPECT_EQ(script, read);
  }
  text_script kept = text_script::iast;
  for (const char* name : {"", "IAST", "Devanagari", "iast ", "latin"}) {
    EXPECT_FALSE(read_script_name(name, &kept)) << name;
    EXPECT_EQ(text_script::iast, kept) << name;
  }
  EXPECT_STREQ("devanagari", script_name(text_script::devanagari));
}

}  // namespace

// ---- The anchor of a search in IAST ----

namespace {

std::string anchor_of(std::string_view text) {
  char room[normal_text_size];
  return std::string(room, stored_anchor(text, room));
}

// The anchor of a text in Devanagari: that of the IAST it reads back as.
std::string devanagari_anchor_of(std::string_view text) {
  char iast_room[normal_text_size * script_growth];
  return anchor_of(
      std::string_view(iast_room, devanagari_as_iast(text, iast_room)));
}

using stretch_checks::is_clean;
using stretch_checks::starts_character;

}  // namespace

TEST(StoredAnchor, SpellsTheInsideOfALongWord) {
  // The first and last letters are left out; r̤ (.D) is no r between two
  // letters.
  EXPECT_EQ("iraNmayen", anchor_of("hiraṇmayena"));
  EXPECT_EQ("", anchor_of("ṛṣi"));  // ṣ is Sh, shh or part of x
  EXPECT_EQ("dha", anchor_of("gṛdhaḥ"));
  EXPECT_EQ("", anchor_of("ā"));
  EXPECT_EQ("iraNmaye", devanagari_anchor_of("हिरण्मयेन"));  // its न ends it
}

// Random stretches of every code of the scheme and of bytes that start
// none: wherever the IAST (or the Devanagari) of one holds a text, the
// stretch holds that text's anchor as stored. This is what lets a search pass a
// record over without converting it.
TEST(StoredAnchor, StandsInEveryStretchThatShowsTheText) {
  std::vector<std::string> pieces;
  for (const itrans_code& code : itrans_codes()) {
    if (code.code != nullptr) pieces.emplace_back(code.code);
  }
  for (const char* raw :
       {" ", "c", "C", "R", "E", "O", "(", ")", ".", "^", "~", "'", "-"}) {
    pieces.emplace_back(raw);
  }
  unsigned state = 2027;
  const auto next = [&state](unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  int anchored = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string stored;
    const unsigned count = 2 + next(10);
    for (unsigned i = 0; i < count; ++i) stored += pieces[next(pieces.size())];
    if (!is_clean(stored)) continue;
    const bool in_devanagari = round % 2 == 1;
    const std::string shown = in_devanagari ? devanagari(stored) : iast(stored);
    for (int pick = 0; pick < 8; ++pick) {
      std::size_t begin = next(static_cast<unsigned>(shown.size()));
      std::size_t end = begin + 1 + next(static_cast<unsigned>(shown.size()));
      if (end > shown.size()) end = shown.size();
      if (!starts_character(shown, begin) || !starts_character(shown, end)) {
        continue;
      }
      const std::string text = shown.substr(begin, end - begin);
      char composed[normal_text_size * 4];
      std::size_t size = 0;
      if (compose_text(text, composed, &size) != 0 ||
          std::string(composed, size) != text) {
        continue;  // a search looks for the composed text only
      }
      const std::string anchor =
          in_devanagari ? devanagari_anchor_of(text) : anchor_of(text);
      if (!anchor.empty()) ++anchored;
      EXPECT_NE(std::string::npos, stored.find(anchor))
          << "stored " << stored << " shows " << shown << ", which holds "
          << text << ", whose anchor is " << anchor;
    }
  }
  EXPECT_GT(anchored, 1000);  // the cases are not all without an anchor
}
