// tamro-import: its transliteration, read back by tamro-render; texts in
// each script and layout; bad input, each row naming its file and line and
// leaving nothing written.
#include "import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats.h"
#include "import_run.h"
#include "render.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/run.h"
#include "support/temp_folder.h"

namespace {

// Gives the transliteration of text, or "<error>" where transliterate refuses it. The reason then
// reads as in "U+0995 cannot be transliterated". On success *reason keeps what it held, so a
// caller that prints it in a failure message should start with an empty string.
std::string itrans_of(const std::string& text, script from,
                      std::string* reason = nullptr) {
  // The output goes into memory the caller owns: itrans_out is handed the buffer and its room, and
  // its size tells how much was written. The buffer is static and so shared by all calls, which is
  // why the result is copied out before returning.
  static char buffer[4096];
  itrans_out out;
  out.text = buffer;
  out.room = sizeof buffer;
  itrans_error error;
  if (transliterate(text, from, &out, &error) != 0) {
    char why[200];
    // %04X pads to at least four hexadecimal digits, so the letter x comes out as U+0078. The
    // refusal rows compare this string whole, so its form has to stay in step with them.
    std::snprintf(why, sizeof why, "U+%04X %s",
                  static_cast<unsigned>(error.code_point), error.reason);
    if (reason != nullptr) *reason = why;
    return "<error>";
  }
  // Takes exactly out.size bytes, so the result does not hang on a closing NUL, nor on what an
  // earlier, longer call left in the static buffer.
  return std::string(buffer, out.size);
}

// Runs the renderer on a transliteration and catches what it prints: written_by supplies the
// stream and gives back the text written to it. Together with itrans_of this makes the round trip,
// as in "IshA" to "ईशा".
std::string devanagari_of(const std::string& itrans) {
  return support::written_by([&](std::FILE* out) {
    write_transliterated(itrans, {out, false});
  });
}

// One text and the transliteration it must give. Many rows hold a place where a plain spelling
// would read back as something else: क्ह has to become "k_ha", since "kha" is the single letter ख,
// and कइ becomes "ka_i", since "kai" is one syllable.
struct itrans_row {
  const char* name;
  script from;
  const char* text;
  const char* itrans;
  // Needed where the rendering differs from the text: the precomposed U+0958 comes back as क
  // followed by U+093C. In a row that is not from Devanagari, nullptr leaves the rendering
  // untested.
  const char* devanagari;  // what tamro-render makes of it; nullptr: text
};

// clang-format off
const itrans_row itrans_rows[] = {
    {"Syllables", script::devanagari, "ईशा वास्यमिदं", "IshA vAsyamidaM"},
    {"Conjuncts", script::devanagari, "क्षत्रिय ज्ञान", "kShatriya j~nAna"},
    {"VowelAfterInherentA", script::devanagari, "कइ कउ", "ka_i ka_u"},
    {"VowelAfterVowel", script::devanagari, "अइ आऊं", "a_i A_UM"},
    {"VowelAfterVirama", script::devanagari, "क्अ", "k_a"},
    {"ConsonantsThatWouldJoin", script::devanagari, "क्ह स्ह श्ह",
     "k_ha s_ha sh_ha"},
    {"NuktaDecomposed", script::devanagari, "क़ ड़", "qa .Da"},
    {"NuktaPrecomposed", script::devanagari, "\u0958\u095C", "qa.Da",
     "क\u093Cड\u093C"},
    {"Marks", script::devanagari, "कँ अः सोऽहम् ॐ", "ka.N aH so.aham OM"},
    {"DigitsAndDandas", script::devanagari, "१२ । ॥", "12 | ||"},
    {"FullStopBeforeAvagraha", script::devanagari, ".ऽ", "..a"},
    {"FullStopBeforeHa", script::devanagari, ".ह", "._ha"},
    {"VocalicVowels", script::devanagari, "ऋ कृ ॠ ऌ ॡ", "RRi kRRi RRI LLi LLI"},
    {"IastLetters", script::iast, "īśā vāsyam idaṃ", "IshA vAsyam idaM"},
    {"IastCapitals", script::iast, "Īśā Ṛṣi", "IshA RRiShi", "ईशा ऋषि"},
    {"IastDecomposed", script::iast, "i\u0304s\u0301a\u0304", "IshA", "ईशा"},
    {"IastConjunct", script::iast, "kṣa jña", "kSha j~na", "क्ष ज्ञ"},
    {"IastSAndH", script::iast, "sha", "s_ha", "स्ह"},
    {"IastAnusvaraDotAbove", script::iast, "saṁ", "saM", "सं"},
    {"IastCandrabindu", script::iast, "sam\u0310", "sa.N", "सँ"},
    {"IastRingBelow", script::iast, "kr\u0325ta", "kRRita", "कृत"},
    {"IastAvagraha", script::iast, "so'ham", "so.aham", "सोऽहम्"},
    {"IastOmOnlyAsAWord", script::iast, "oṃ koṃ", "OM koM", "ॐ कों"},
    {"SeparatorBetweenConsonants", script::devanagari, "ळ्ळि", "L_Li"},
    {"ItransAsItStands", script::itrans, "IshA vAsyam", "IshA vAsyam",
     "ईशा वास्यम्"},
    {"ItransWithDevanagariDandas", script::itrans, "kA । ॥", "kA | ||",
     "का । ॥"},
};
// clang-format on

TEST(Transliterate, WritesWhatRenderReadsBack) {
  for (const itrans_row& row : itrans_rows) {
    std::string reason;
    const std::string itrans = itrans_of(row.text, row.from, &reason);
    EXPECT_EQ(row.itrans, itrans) << row.name << " " << reason;
    // For a Devanagari row the text itself is the usual expectation, which makes the test a full
    // round trip.
    const std::string expected =
        row.devanagari != nullptr ? row.devanagari : row.text;
    // A row from IAST or ITRANS with no Devanagari given stops at the transliteration, because its
    // own text could never equal what the renderer writes. "IastLetters" is such a row.
    if (row.from == script::devanagari || row.devanagari != nullptr) {
      EXPECT_EQ(expected, devanagari_of(itrans)) << row.name;
    }
  }
}

// One text that must be refused. reason is the string itrans_of builds, the code point followed by
// the transliterator's own words, so a change to either wording shows up here.
struct refusal_row {
  const char* name;
  script from;
  const char* text;
  const char* reason;
};

// clang-format off
const refusal_row refusal_rows[] = {
    {"OtherScript", script::devanagari, "क ক", "U+0995 cannot be transliterated"},
    {"LatinInDevanagari", script::devanagari, "कx",
     "U+0078 is a Latin letter in a Devanagari text; tamro-render would read "
     "it as the transliteration"},
    {"SignAlone", script::devanagari, "ि",
     "U+093F is a vowel sign with no consonant before it"},
    {"ViramaAlone", script::devanagari, "अ्",
     "U+094D is a virama with no consonant before it"},
    {"NuktaTheTableLacks", script::devanagari, "न\u093C",
     "U+093C cannot be transliterated"},
    {"ZeroWidthJoiner", script::devanagari, "क्\u200Dष",
     "U+200D cannot be transliterated"},
    {"IastLetterNotInIast", script::iast, "wa", "U+0077 cannot be transliterated"},
    {"NotAsciiInItrans", script::itrans, "kā",
     "U+0101 is not ASCII, as a text in the transliteration must be"},
};
// clang-format on

TEST(Transliterate, NamesTheCharacterItCannotWrite) {
  for (const refusal_row& row : refusal_rows) {
    std::string reason;
    // "<error>" shows that the call failed; the comparison after it shows that it failed on the
    // right character. "क ক" begins with a letter that can be written, so the code point named
    // must be the second letter's, U+0995.
    EXPECT_EQ("<error>", itrans_of(row.text, row.from, &reason)) << row.name;
    EXPECT_EQ(row.reason, reason) << row.name;
  }
}

// The cases go from the strongest sign to the weakest. A single Devanagari letter decides even
// after a Latin title line, letters such as ī and ś mean IAST, and plain ASCII is left as ITRANS.
TEST(DetectScript, KnowsTheThreeScripts) {
  EXPECT_EQ(script::devanagari, detect_script("Title\nईशा"));
  EXPECT_EQ(script::iast, detect_script("īśā"));
  EXPECT_EQ(script::itrans, detect_script("IshA || 1 ||"));
  // Dandas alone make no Devanagari text.
  EXPECT_EQ(script::itrans, detect_script("IshA \u0965 1 \u0965"));
  // Nor do Devanagari digits.
  EXPECT_EQ(script::iast, detect_script("īśā ॥ १.१ ॥"));
  // Another script is read as Devanagari, which then names its letters.
  EXPECT_EQ(script::devanagari, detect_script("ক"));
}

TEST(Utf8, FindsTheFirstInvalidByte) {
  // The answer is a byte offset, not a count of characters: ई takes three bytes and a one, so the
  // fault is at 4. 0xC3 opens a sequence of two bytes, and '(' cannot continue it.
  EXPECT_EQ(4u, find_invalid_utf8("ईa\xC3("));
  EXPECT_EQ(0u, find_invalid_utf8("\xC0\x80"));          // overlong
  EXPECT_EQ(0u, find_invalid_utf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_EQ(0u, find_invalid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  // A sequence that the end of the text cuts short is reported at its first byte, here 1, and not
  // at the end where the missing byte would stand.
  EXPECT_EQ(1u, find_invalid_utf8("a\xE0\xA4"));         // cut short
  // A valid text gives its own length: this one character takes four bytes, so 4 means that
  // nothing invalid was found. A caller must compare the result with the size before using it as a
  // position.
  EXPECT_EQ(4u, find_invalid_utf8("\xF0\x9F\x98\x80"));
}

struct control_row {
  const char* name;
  // A std::string and not a const char*, because one row has a NUL inside: it is built with its
  // length, 3, and would otherwise end after the "a".
  std::string text;
  std::size_t at;  // npos: none
};

// A carriage return passes as part of CR LF and nowhere else. In "a\r\r\n" the second one belongs
// to the line end, so the first, at 1, is the one reported.
TEST(FindControlCharacter, TakesTabsAndLineEndsAlone) {
  constexpr std::size_t none = std::string::npos;
  const control_row rows[] = {
      {"Plain", "ईशा ॥ १ ॥\n", none},
      {"Tab", "a\tb || 1 ||\n", none},
      {"CrLf", "a || 1 ||\r\ni || 2 ||\r\n", none},
      {"Delete", "a\x7F", none},  // not of the C0 set
      {"Nul", std::string("a\0b", 3), 1},
      {"Escape", "ab\x1B[31m", 2},
      {"FirstOfC0", "\x01", 0},
      {"LastOfC0", "ab\ncd\x1F", 5},
      {"FormFeed", "a\fb", 1},
      {"VerticalTab", "a\vb", 1},
      {"LoneCr", "a\rb\n", 1},
      {"CrAtTheEnd", "a\r", 1},
      {"CrBeforeCrLf", "a\r\r\n", 1},
  };
  for (const control_row& row : rows) {
    const std::size_t at = find_control_character(row.text);
    // The function answers "none" with the size of the text, while the table writes npos; this
    // turns one into the other, so that no row has to count its own bytes.
    EXPECT_EQ(row.at == none ? row.text.size() : row.at, at) << row.name;
  }
}

// Here the dandas may be Devanagari, bars or slashes, the digits ASCII or Devanagari, and the
// chapter may be parted from the verse by a full stop, a hyphen or a comma.
TEST(ReadVerseEnd, TakesEveryForm) {
  struct row {
    const char* text;
    std::int32_t chapter, verse;
  };
  const row rows[] = {
      {"॥ १.१ ॥", 1, 1},     {"॥१-२॥", 1, 2},     {"॥ ३ ॥", 7, 3},
      {"|| 2.10 ||", 2, 10}, {"// 4,5 //", 4, 5}, {"।। 12 ।।", 7, 12},
      {"॥ 1.1 ॥", 1, 1},     {"|| ४.५ ||", 4, 5},
  };
  for (const row& r : rows) {
    verse_ref ref;
    std::size_t size = 0;
    // The third argument is the chapter for a number that stands alone: "॥ ३ ॥" gives 7.3, while
    // "॥ १.१ ॥" names its own chapter and gives 1.1. The 7 appears in no row's text, so a chapter
    // of 7 can have come from nowhere else.
    ASSERT_TRUE(read_verse_end(r.text, 0, 7, &ref, &size)) << r.text;
    // size covers the whole mark with both of its dandas, in bytes, so that a caller can go on
    // reading right after it. This is what lets two verses stand on one line.
    EXPECT_EQ(std::strlen(r.text), size) << r.text;
    EXPECT_EQ(r.chapter, ref.chapter) << r.text;
    EXPECT_EQ(r.verse, ref.verse) << r.text;
  }
  verse_ref ref;
  std::size_t size = 0;
  // In turn: words between the dandas instead of a number, a mark that is never closed, single
  // bars, and a number of ten digits.
  for (const char* text : {"॥ श्रीः ॥", "|| 1.1", "| 1 |", "॥ 1234567890 ॥"}) {
    EXPECT_FALSE(read_verse_end(text, 0, 1, &ref, &size)) << text;
  }
}

TEST(SplitWordLine, CutsAtTheFirstMark) {
  // The results are views into the text passed in, so that text must outlive them. Here they look
  // into string literals, which last as long as the program.
  std::string_view word, meaning;
  // The "=" comes first, so the later ":" stays in the meaning. The blanks around the mark belong
  // to neither part.
  ASSERT_TRUE(split_word_line("tena = by that: so", &word, &meaning));
  EXPECT_EQ("tena", word);
  EXPECT_EQ("by that: so", meaning);
  ASSERT_TRUE(split_word_line("mA gRRidhaH – do not covet", &word, &meaning));
  EXPECT_EQ("mA gRRidhaH", word);
  EXPECT_EQ("do not covet", meaning);
  // Both refusals are needed: a line without a mark has nothing to cut at, and a line that begins
  // with its mark would give a meaning to an empty word.
  EXPECT_FALSE(split_word_line("no mark here", &word, &meaning));
  EXPECT_FALSE(split_word_line(" = a meaning alone", &word, &meaning));
}

// One call of append_wrapped. lead is what a line opens with, such as "IshA=", and its characters
// count towards the width: with width 16, "IshA=by the Lord" is exactly 16, so "of" has to start
// the next line.
struct wrap_row {
  const char* name;
  const char* text;
  const char* lead;
  std::size_t width;
  // Room wanted after the last line for something that follows it, such as the 8 characters of
  // "(1.01)||". The blank before it is counted on top.
  std::size_t reserve;
  const char* wrapped;
  // Whether the last line still takes a blank and the reserve. "one two" with a reserve of 8 needs
  // 7 + 1 + 8 = 16: it fits in 16 and not in 15. The blank counts even with a reserve of 0, so a
  // line that fills its width gives false. Width 0 gives true.
  bool reserve_fits;
};

// clang-format off
const wrap_row wrap_rows[] = {
    {"Fits", "one two three", "", 13, 0, "one two three", false},
    {"BreaksBeforeTheWordPastTheWidth", "one two three", "", 12, 0,
     "one two\nthree", true},
    {"DropsTheBlanksAtTheBreak", "one  two   three", "", 8, 0,
     "one  two\nthree", true},
    {"NeverSplitsAWord", "a unbreakable b", "", 4, 0, "a\nunbreakable\nb",
     true},
    {"CountsCharactersNotBytes", "ā ā ā ā ā ā", "", 11, 0, "ā ā ā ā ā ā",
     false},
    {"DevanagariByCodePoints", "ईशा वास्यम्", "", 10, 0, "ईशा\nवास्यम्",
     true},
    {"KeepsACommentMarkOffTheLineStart", "fifty %50 of \\ all", "", 6, 0,
     "fifty %50\nof \\\nall", true},
    {"RepeatsTheLead", "by the Lord of all", "IshA=", 16, 0,
     "by the Lord\nIshA=of all", true},
    {"LeadLongerThanTheWidth", "by the", "IshA=", 3, 0, "by\nIshA=the",
     false},
    {"LeadStartsWithAMark", "a b", "%x=", 5, 0, "a\n%x=b", true},
    {"ReserveFits", "one two", "", 16, 8, "one two", true},
    {"ReserveGoesToTheNextLine", "one two", "", 15, 8, "one two", false},
    {"WidthZeroKeepsTheLine", "one two   three", "", 0, 8, "one two   three",
     true},
};
// clang-format on

TEST(AppendWrapped, BreaksAtBlanksWithinTheWidth) {
  for (const wrap_row& row : wrap_rows) {
    char text[200] = {};
    itrans_out out;
    out.text = text;
    out.room = sizeof text;
    // The caller writes the first lead itself and then tells append_wrapped how many columns are
    // taken. The function adds the lead again after each break, so leaving this out would lose it
    // from the first line alone.
    append_plain(row.lead, &out);
    const bool fits =
        append_wrapped(row.text, row.lead, count_columns(row.lead), row.width,
                       row.reserve, &out);
    // out.text holds the lead written above and then the wrapped text, so the lead is put before
    // the expected string too; wrapped shows just the leads that follow a break.
    EXPECT_EQ(std::string(row.lead) + row.wrapped,
              std::string(out.text, out.size))
        << row.name;
    EXPECT_EQ(row.reserve_fits, fits) << row.name;
  }
}

// ---- The program, in a folder of its own ----

class Program : public testing::Test {
 protected:
  // Moves the process into a fresh folder, so that tests can use bare names and messages read
  // "v.txt:2: ..." whatever the folder is called. The old folder has to be noted before chdir,
  // since TearDown goes back to it. The working folder belongs to the whole process, so two of
  // these tests cannot run at once in threads of one process.
  void SetUp() override {
    dir_ = folder_.path();
    ASSERT_FALSE(dir_.empty());
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    home_ = here;
    ASSERT_EQ(0, chdir(dir_.c_str()));
  }
  void TearDown() override { ASSERT_EQ(0, chdir(home_.c_str())); }

  static void write(const std::string& name, const std::string& text) {
    support::put_file(name, text);
  }
  // A file that is missing or cannot be read gives "", the same as an empty one. To show that a
  // file was not written, a test needs exists().
  static std::string read(const std::string& name) {
    return support::read_file(name).value_or("");
  }
  // lstat looks at the name itself, so a link that leads nowhere still counts as existing. A
  // folder counts as well, which the tests for "nothing written" rely on.
  static bool exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
  }

  // Runs tamro-import with args; status, standard output and error.
  int run(const std::vector<std::string>& args) {
    // Each run replaces out_ and err_, so a test has to look at them before it runs the program
    // again. In these tests the status is 0 for success, 1 for input or files that are refused,
    // and 2 for a wrong command line.
    return run_import(args, &out_, &err_);
  }

  // Removed after TearDown has left it.
  const support::temp_folder folder_{"tamro-import-test-"};
  // dir_ is the full path that the program puts into tamro.ini and some messages, so expected
  // texts are built from it. home_ is where TearDown returns to, and the other two hold the output
  // of the latest run.
  std::string dir_, home_, out_, err_;
};

// One verse text and the verses.txt it must become. Whatever form the number came in, the record
// ends as "(1.01)||", with the verse padded to two digits; a number without a chapter falls in
// chapter 1 unless --chapter names another.
struct layout_row {
  const char* name;
  const char* text;
  std::vector<std::string> options;
  const char* verses;  // verses.txt written
};

// clang-format off
const layout_row layout_rows[] = {
    {"DevanagariDotted", "ईशा वास्यम् ।\nतेन त्यक्तेन ॥ १.१ ॥\nकुर्वन् ॥ १.२ ॥\n", {},
     "IshA vAsyam |\ntena tyaktena (1.01)||\nkurvan (1.02)||\n"},
    {"DevanagariHyphenUnspaced", "ईशा ॥१-१॥\nतेन ॥१-२॥\n", {},
     "IshA (1.01)||\ntena (1.02)||\n"},
    {"DevanagariNumberAloneWithChapter", "ईशा ॥ १ ॥\nतेन ॥ २ ॥", {"--chapter", "3"},
     "IshA (3.01)||\ntena (3.02)||\n"},
    {"DevanagariAsciiDigits", "ईशा ॥ 2.7 ॥\n", {}, "IshA (2.07)||\n"},
    {"ItransBars", "IshA vAsyam |\ntena || 1.1 ||\n", {},
     "IshA vAsyam |\ntena (1.01)||\n"},
    {"IastSlashes", "īśā vāsyam |\ntena // 1.1 //\nkurvan // 1,2 //\n", {},
     "IshA vAsyam |\ntena (1.01)||\nkurvan (1.02)||\n"},
    {"TwoVersesOnALine", "ईशा ॥ १ ॥ तेन ॥ २ ॥\n", {},
     "IshA (1.01)||\ntena (1.02)||\n"},
    {"NumberOnALineOfItsOwn", "ईशा ।\nतेन\n॥ १ ॥\n", {},
     "IshA |\ntena (1.01)||\n"},
    {"HeadingsAndColophonLeftOut",
     "ईशोपनिषद्\n\nईशा ॥ १ ॥\n\nद्वितीयः\n\nतेन ॥ २ ॥\nइति\n", {},
     "IshA (1.01)||\ntena (1.02)||\n"},
    {"CrLfAndByteOrderMark", "\xEF\xBB\xBFईशा ॥ १ ॥\r\nतेन ॥ २ ॥\r\n", {},
     "IshA (1.01)||\ntena (1.02)||\n"},
    {"FromNamedScript", "tena || 1 ||\n", {"--from", "iast"}, "tena (1.01)||\n"},
    {"FromNamedItrans", "cha || 1 ||\n", {"--from", "itrans"}, "cha (1.01)||\n"},
    {"ChaptersOneAfterAnother", "a || 1.9 ||\ni || 2.1 ||\n", {},
     "a (1.09)||\ni (2.01)||\n"},
};
// clang-format on

std::size_t records_in(const std::string& text) {
  // Counts double bars, one for each record, as a single "|" inside a verse does not match. The
  // search goes on two characters further, past both bars, so "a |\ni (1.01)||\n" counts as 1.
  std::size_t n = 0;
  for (std::size_t at = text.find("||"); at != std::string::npos;
       at = text.find("||", at + 2)) {
    ++n;
  }
  return n;
}

TEST_F(Program, ImportsEachScriptAndLayout) {
  for (const layout_row& row : layout_rows) {
    write("text.txt", row.text);
    std::vector<std::string> args = row.options;
    // The input file is overwritten for each row, but the output goes to a folder named after the
    // row. Without that, the second row would meet the first one's files and be refused for want
    // of --force.
    args.insert(args.end(), {"-o", row.name, "text.txt"});
    EXPECT_EQ(0, run(args)) << row.name << "\n" << err_;
    EXPECT_EQ(row.verses, read(std::string(row.name) + "/verses.txt"))
        << row.name;
    // The summary has to agree with the number of records, in its noun too: "1 record" but "2
    // records". The count is taken from the expected verses, so the table need not repeat it.
    EXPECT_NE(std::string::npos,
              out_.find(row.name + std::string("/tamro.ini: ") +
                        std::to_string(records_in(row.verses)) +
                        (records_in(row.verses) == 1 ? " record" : " records") +
                        " in 1 file, no problems\n"))
        << row.name << "\n"
        << out_;
  }
}

TEST_F(Program, ListsTheLinesItLeavesOut) {
  write("text.txt", "Title\n\nईशा ॥ १ ॥\n\nइति\n");
  ASSERT_EQ(0, run({"-o", "c", "text.txt"})) << err_;
  // A position of 0 means that the output begins with this list, ahead of the summary. Blank lines
  // are passed over in silence, yet they count in the line numbers, so the last line is 5.
  EXPECT_EQ(0u, out_.find("text.txt:1: left out, part of no verse: Title\n"
                          "text.txt:5: left out, part of no verse: इति\n"))
      << out_;
}

TEST_F(Program, WritesTheWholeCollection) {
  write("v.txt", "ईशा ।\nतेन ॥ १.१ ॥\nकुर्वन् ॥ १.२ ॥\n");
  // A paragraph may give its reference before its text or after it, and in a different form from
  // the verses. Both paragraphs must come out with the reference at the end.
  write("t.txt", "(1.1) All this\nis the Lord's.\n\nDoing || 1.2 ||\n");
  // The three lines use the three marks, and their words come in Devanagari, ITRANS and IAST in
  // turn. The second paragraph has no reference and gets 1.2 from its place, as the second
  // paragraph goes with the second verse.
  write("w.txt",
        "ईशा = by the Lord\nvAsyam: to be dwelt in\nidaṃ – this\n(1.1)\n\n"
        "कुर्वन् = doing\n");
  ASSERT_EQ(0, run({"--translations", "t.txt", "--words", "w.txt", "-o", "c",
                    "v.txt"}))
      << err_;
  EXPECT_EQ("", err_);
  EXPECT_EQ("All this\nis the Lord's. (1.01)||\nDoing (1.02)||\n",
            read("c/translations.txt"));
  EXPECT_EQ(
      "IshA=by the Lord\nvAsyam=to be dwelt in\nidaM=this\n(1.01)||\n"
      "kurvan=doing\n(1.02)||\n",
      read("c/words.txt"));
  const std::string c = dir_ + "/c";
  // The names are written as full paths, which is why the folder's own path counts towards the
  // length that RefusesAFolderTamroCannotName tests.
  EXPECT_EQ("DAY=0\nTOTAL=2\nREC=0\nVERSE_FILE=" + c +
                "/verses.txt\nTRANS_FILE=" + c +
                "/translations.txt\nWORD_FILE=" + c +
                "/words.txt\nSCRIPT=devanagari\n",
            read("c/tamro.ini"));
  EXPECT_EQ("v.txt: plain text, Devanagari: 2 records\n" + c +
                "/tamro.ini: 2 records in 3 files, no problems\n",
            out_);
  // tamro shows it in the script it came in.
  support::run_request show;
  show.program = TAMRO_BINARY;
  show.args = {"-fi", c + "/tamro.ini", "-n", "-vw"};
  const support::run_result shown = support::run_program(show);
  ASSERT_EQ(0, shown.status) << shown.problem << shown.err;
  // Reads the collection back through the tamro program itself. The verses are stored in ITRANS,
  // so Devanagari here shows that SCRIPT= took effect, on the digits of the reference as well:
  // १.०१.
  EXPECT_NE(std::string::npos, shown.out.find("ईशा ।\nतेन (१.०१)॥\n"))
      << shown.out;
  EXPECT_NE(std::string::npos, shown.out.find("ईशा=by the Lord\n"));
}

TEST_F(Program, WrapsTranslationsAndMeaningsAtTheWidth) {
  write("v.txt", "a || 1.1 ||\ni || 1.2 ||\n");
  // 80 characters each, and a verse line longer than 72 that stays whole.
  const std::string translation =
      "All this, whatever moves in this moving world, is to be dwelt in by "
      "the Lord one";
  const std::string meaning =
      "that which moves, whatever lives and breathes in the moving world, "
      "all = each";
  write("t.txt", translation + "\n\nshort\n");
  write("w.txt", "jagat = " + meaning + "\nyat = which\n\ni = go\n");
  // Verse lines keep the breaks they came with, however long they are, so this one must come out
  // as a single line of 80 letters with its reference after it.
  write("long.txt", std::string(80, 'a') + " || 1.1 ||\ni || 1.2 ||\n");
  // With no option "the" ends at column 71 and "Lord" would end at 76, past 72, so the line breaks
  // between them. At width 80 the translation fills its line exactly and leaves the reference no
  // room; at 0 nothing is broken.
  const struct {
    std::vector<std::string> width;
    const char* translations;
    const char* words;
  } rows[] = {
      {{},
       "All this, whatever moves in this moving world, is to be dwelt in by "
       "the\nLord one (1.01)||\nshort (1.02)||\n",
       // The meaning's "=" stays with it: a line of its own begins with
       // the word and its "=" again.
       "jagat=that which moves, whatever lives and breathes in the moving "
       "world,\njagat=all = each\nyat=which\n(1.01)||\ni=go\n(1.02)||\n"},
      {{"--width", "0"},
       "All this, whatever moves in this moving world, is to be dwelt in by "
       "the Lord one (1.01)||\nshort (1.02)||\n",
       "jagat=that which moves, whatever lives and breathes in the moving "
       "world, all = each\nyat=which\n(1.01)||\ni=go\n(1.02)||\n"},
      // The reference goes to a line of its own where it does not fit.
      {{"--width", "80"},
       "All this, whatever moves in this moving world, is to be dwelt in by "
       "the Lord one\n(1.01)||\nshort (1.02)||\n",
       "jagat=that which moves, whatever lives and breathes in the moving "
       "world, all =\njagat=each\nyat=which\n(1.01)||\ni=go\n(1.02)||\n"},
  };
  int n = 0;
  for (const auto& row : rows) {
    // The folders are c1, c2 and c3 in the order of the rows. The markup test below reads c1, so
    // the row without a width option has to stay first.
    const std::string folder = "c" + std::to_string(++n);
    std::vector<std::string> args = row.width;
    args.insert(args.end(), {"--translations", "t.txt", "--words", "w.txt",
                             "-o", folder, "v.txt"});
    // The collection passes tamro-check, which the import ran.
    ASSERT_EQ(0, run(args)) << folder << ": " << err_;
    EXPECT_EQ(row.translations, read(folder + "/translations.txt")) << folder;
    EXPECT_EQ(row.words, read(folder + "/words.txt")) << folder;
  }
  // Verse lines are never broken.
  ASSERT_EQ(0, run({"-o", "d", "long.txt"})) << err_;
  EXPECT_EQ(std::string(80, 'a') + " (1.01)||\ni (1.02)||\n",
            read("d/verses.txt"));
  // The markup shows each piece of the meaning with its word.
  support::run_request show;
  show.program = TAMRO_BINARY;
  show.args = {"-fi", dir_ + "/c1/tamro.ini", "-n", "-w", "-itxm", "w.itx"};
  const support::run_result shown = support::run_program(show);
  ASSERT_EQ(0, shown.status) << shown.problem << shown.err;
  // The broken meaning is two word lines in the file, each opening with "jagat=". The markup must
  // show both with the word set between ## marks, so that the second piece does not lose its word.
  EXPECT_NE(std::string::npos,
            read("w.itx").find("##jagat##=that which moves, whatever lives "
                               "and breathes in the moving world,\\\\\n"
                               "##jagat##=all = each\\\\\n"))
      << read("w.itx");
}

// The collection shows as it came: SCRIPT= names the script the verse text
// was read in, unless --script names another.
TEST_F(Program, NamesTheScriptToShowTheCollectionIn) {
  write("deva.txt", "ईशा ॥ १ ॥\n");
  write("iast.txt", "īśā || 1 ||\n");
  write("itrans.txt", "IshA || 1 ||\n");
  struct row {
    std::vector<std::string> args;
    const char* script;
  };
  const row rows[] = {
      {{"deva.txt"}, "devanagari"},
      {{"iast.txt"}, "iast"},
      {{"itrans.txt"}, "itrans"},
      {{"--from", "itrans", "itrans.txt"}, "itrans"},
      {{"--script", "iast", "deva.txt"}, "iast"},
      {{"--script", "devanagari", "--from", "itrans", "itrans.txt"},
       "devanagari"},
      {{"--script", "itrans", "iast.txt"}, "itrans"},
  };
  for (const row& r : rows) {
    // All rows write to the same folder, so --force is needed from the second row on.
    std::vector<std::string> args = {"--force", "-o", "c"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    ASSERT_EQ(0, run(args)) << r.script << err_;
    // SCRIPT= has to be the last line of tamro.ini. Other tests depend on that too: they cut the
    // settings at "SCRIPT=" and write a line of their own in its place.
    EXPECT_TRUE(read("c/tamro.ini")
                    .ends_with("\nSCRIPT=" + std::string(r.script) + "\n"))
        << r.args.back() << " " << r.script;
    // The script named is for showing alone. Whatever the text came in and whatever --script says,
    // the stored verse is the same ITRANS.
    EXPECT_EQ("IshA (1.01)||\n", read("c/verses.txt"));
  }
}

TEST_F(Program, MarksSectionsNotGivenNotAvailable) {
  write("v.txt", "a || 1 ||\n");
  ASSERT_EQ(0, run({"-o", "c", "v.txt"})) << err_;
  // A text that was not given still has its line in the settings, with NOT_AVAILABLE in place of a
  // path, and no empty file is made for it.
  EXPECT_NE(std::string::npos, read("c/tamro.ini")
                                   .find("TRANS_FILE=NOT_AVAILABLE\n"
                                         "WORD_FILE=NOT_AVAILABLE\n"));
  EXPECT_FALSE(exists("c/translations.txt"));
}

TEST_F(Program, WritesThreeDigitsWhereAChapterHasAHundredVerses) {
  std::string text;
  // Numbers are padded to the longest verse number of their own chapter. Chapter 2 reaches 100, so
  // its first verse is written 2.001, while chapter 3 in the same file stays with 3.01.
  for (int v = 1; v <= 100; ++v)
    text += "a || 2." + std::to_string(v) + " ||\n";
  text += "i || 3.1 ||\n";
  write("v.txt", text);
  ASSERT_EQ(0, run({"-o", "c", "v.txt"})) << err_;
  const std::string verses = read("c/verses.txt");
  EXPECT_EQ(0u, verses.find("a (2.001)||\n"));
  EXPECT_NE(std::string::npos, verses.find("a (2.100)||\ni (3.01)||\n"));
}

TEST_F(Program, TakesARecordOf999CharactersAndNoMore) {
  // " (1.01)||\n" closes the record: 10 characters.
  write("v.txt", std::string(989, 'a') + " || 1 ||\n");
  EXPECT_EQ(0, run({"-o", "c", "v.txt"})) << err_;
  write("w.txt", std::string(990, 'a') + " || 1 ||\n");
  // One letter more gives 990 + 10 = 1000. The line end counts as part of the record, and the text
  // is refused rather than cut short; not even the folder is made.
  EXPECT_EQ(1, run({"-o", "d", "w.txt"}));
  EXPECT_EQ(
      "w.txt:1: the text of verse 1.1 would be a record of 1000 "
      "characters, 1 more than tamro's 999\n",
      err_);
  EXPECT_FALSE(exists("d"));
}

TEST_F(Program, NeverReplacesAFileWithoutForce) {
  write("v.txt", "a || 1 ||\n");
  ASSERT_EQ(0, mkdir("c", 0777));
  write("c/tamro.ini", "mine\n");
  // The folder itself may exist already; it is the settings file in it that stops the run.
  // verses.txt is absent beforehand and has to be absent afterwards, which shows that the check
  // comes before the first file is written.
  EXPECT_EQ(1, run({"-o", "c", "v.txt"}));
  EXPECT_EQ("tamro-import: " + dir_ +
                "/c/tamro.ini exists; --force "
                "replaces it\n",
            err_);
  EXPECT_EQ("mine\n", read("c/tamro.ini"));
  EXPECT_FALSE(exists("c/verses.txt"));
  EXPECT_EQ(0, run({"--force", "-o", "c", "v.txt"})) << err_;
  EXPECT_EQ("a (1.01)||\n", read("c/verses.txt"));
  EXPECT_NE(std::string::npos, read("c/tamro.ini").find("TOTAL=1\n"));
  // No temporary file stays behind.
  EXPECT_EQ(
      2u, support::folder_names("c").value_or(std::set<std::string>{}).size());
}

TEST_F(Program, RefusesAFolderTamroCannotName) {
  write("v.txt", "a || 1 ||\n");
  write("t.txt", "x\n");
  // The translations' name is the longest: 88 characters at most.
  const std::string base = dir_ + "/";
  // Fills the folder's name so that the path of translations.txt comes to exactly 88. With a base
  // of 40 characters that is 88 - 40 - 17 = 31 letters, the 17 being "/translations.txt". The
  // subtraction is unsigned, so the base must be short enough to leave something over.
  const std::string fits(88 - base.size() - std::strlen("/translations.txt"),
                         'f');
  EXPECT_EQ(0, run({"--translations", "t.txt", "-o", fits, "v.txt"})) << err_;
  // One more letter makes 89, the first length that is refused. The message names TRANS_FILE, the
  // setting whose path is too long.
  const std::string over = fits + "g";
  EXPECT_EQ(1, run({"--translations", "t.txt", "-o", over, "v.txt"}));
  EXPECT_EQ("tamro-import: " + base + over +
                ": TRANS_FILE would name "
                "translations.txt with 89 characters; tamro's settings reader "
                "takes at most 88: choose a shorter folder\n",
            err_);
  EXPECT_FALSE(exists(over));
  // A blank in the folder's name is refused for a reason of its own, before anything is made: the
  // message speaks of the first blank in the path.
  EXPECT_EQ(1, run({"-o", "a b", "v.txt"}));
  EXPECT_NE(std::string::npos, err_.find("first blank")) << err_;
  EXPECT_FALSE(exists("a b"));
}

// Input that must be refused, with the complete message. Each line names the file and, where one
// line is at fault, its number; a fault of the whole text, such as having no verse numbers, is
// given with the file alone.
struct bad_input_row {
  const char* name;
  const char* verses;
  const char* translations;  // nullptr: none given
  const char* words;
  // The row "TooLong" leaves this as nullptr, as the test builds both its long verse and its
  // message. In any other row nullptr would mean that standard error must be empty.
  const char* message;  // the whole of standard error
};

// clang-format off
const bad_input_row bad_input_rows[] = {
    {"OutOfOrder", "क ॥ १.२ ॥\nख ॥ १.१ ॥\n", nullptr, nullptr,
     "v.txt:2: verse 1.1 comes after verse 1.2 (line 1): out of order\n"},
    {"OutOfOrderChapter", "a || 2.1 ||\ni || 1.5 ||\n", nullptr, nullptr,
     "v.txt:2: verse 1.5 comes after verse 2.1 (line 1): out of order\n"},
    {"Repeated", "क ॥ १ ॥\n\nख ॥ १ ॥\n", nullptr, nullptr,
     "v.txt:3: verse 1.1 is there twice: it also ends on line 1\n"},
    {"VerseZero", "a || 0 ||\n", nullptr, nullptr,
     "v.txt:1: verse 1.0: chapters are numbered from 1, verses from 1 to 999\n"},
    {"TooLong", "a || 1 ||\nkha kha\n|| 2 ||\n", nullptr, nullptr, nullptr},
    {"NumberWithoutVerse", "a || 1 ||\n|| 2 ||\n", nullptr, nullptr,
     "v.txt:2: a verse number with no verse before it\n"},
    {"NoVerse", "IshA vAsyam\n", nullptr, nullptr,
     "v.txt: a text with no verse numbers: end each verse with its number "
     "between double dandas (|| 1.1 ||, ॥ १ ॥)\n"},
    {"DoubleDandaWithoutNumber", "॥ श्री ॥\nईशा ॥ १ ॥\n", nullptr, nullptr,
     "v.txt:1: '||' would end tamro's record here; a verse ends at its "
     "number between double dandas (put a blank line after a heading)\n"},
    {"CommentBlock", "a /* b || 1 ||\n", nullptr, nullptr,
     "v.txt:1: '/*' would open a comment block for tamro\n"},
    {"OtherScript", "ক ॥ १ ॥\n", nullptr, nullptr,
     "v.txt:1: 'ক' (U+0995) cannot be transliterated\n"},
    {"InvalidUtf8", "a || 1 ||\ni\xC3( || 2 ||\n", nullptr, nullptr,
     "v.txt:2: invalid UTF-8: byte 0xC3\n"},
    {"InvalidUtf8InTranslations", "a || 1 ||\n", "\n\xFF\n", nullptr,
     "t.txt:2: invalid UTF-8: byte 0xFF\n"},
    {"TranslationReferenceDisagrees", "a || 1 ||\ni || 2 ||\n",
     "(1.1) one\n\n(1.3) two\n", nullptr,
     "t.txt:3: the paragraph gives verse 1.3 where verse 1.2 stands\n"},
    {"TranslationReferenceAtTheEnd", "a || 1 ||\n", "one || 2 ||\n", nullptr,
     "t.txt:1: the paragraph gives verse 1.2 where verse 1.1 stands\n"},
    {"FewerTranslations", "a || 1 ||\ni || 2 ||\n", "one\n", nullptr,
     "t.txt:1: 1 paragraph for the verses of v.txt, 2 verses\n"},
    {"MoreTranslations", "a || 1 ||\n", "one\n\ntwo\n\nthree\n", nullptr,
     "t.txt:3: a paragraph more than the verses of v.txt, 1 verse\n"},
    {"TranslationThatTamroWouldDrop", "a || 1 ||\n", "one\n% two\n", nullptr,
     "t.txt:2: the line would begin with '%' or '\\', which tamro drops as a "
     "comment\n"},
    {"WordsReferenceDisagrees", "a || 1 ||\n", nullptr, "a = b\n(1.2)\n",
     "w.txt:2: the paragraph gives verse 1.2 where verse 1.1 stands\n"},
    {"FewerWords", "a || 1 ||\ni || 2 ||\n", nullptr, "a = b\n",
     "w.txt:1: 1 paragraph for the verses of v.txt, 2 verses\n"},
    {"WordLineWithoutMark", "a || 1 ||\n", nullptr, "a = b\nno mark\n",
     "w.txt:2: a word-meaning line needs a word, then '=', ':' or '–', then "
     "its meaning\n"},
    {"IastCapitalNotInIast", "vāsyam || 1 ||\nWa || 2 ||\n", nullptr, nullptr,
     "v.txt:2: 'w' (U+0077) cannot be transliterated\n"},
    {"WordInOtherScript", "a || 1 ||\n", nullptr, "ক = b\n",
     "w.txt:1: 'ক' (U+0995) cannot be transliterated\n"},
    {"ReferenceAlone", "a || 1 ||\n", nullptr, "(1.1)\n",
     "w.txt:1: a paragraph with no text but its reference\n"},
};
// clang-format on

TEST_F(Program, RefusesBadInputAndWritesNothing) {
  for (const bad_input_row& row : bad_input_rows) {
    std::string verses = row.verses;
    std::string message = row.message != nullptr ? row.message : "";
    // The verse is too long to write out in the table, so this row is matched by its name and its
    // text replaced. Renaming the row means changing the name here as well.
    if (std::strcmp(row.name, "TooLong") == 0) {
      // 500 syllables: 1000 characters and " (1.02)||\n".
      verses = "a || 1 ||\n";
      for (int i = 0; i < 500; ++i) verses += "ka";
      verses += " || 2 ||\n";
      message =
          "v.txt:2: the text of verse 1.2 would be a record of 1010 "
          "characters, 11 more than tamro's 999\n";
    }
    write("v.txt", verses);
    std::vector<std::string> args{"-o", "c"};
    if (row.translations != nullptr) {
      write("t.txt", row.translations);
      args.insert(args.end(), {"--translations", "t.txt"});
    }
    if (row.words != nullptr) {
      write("w.txt", row.words);
      args.insert(args.end(), {"--words", "w.txt"});
    }
    args.push_back("v.txt");
    EXPECT_EQ(1, run(args)) << row.name;
    EXPECT_EQ(message, err_) << row.name;
    // Besides showing that nothing was written, this lets every row use the same folder without
    // --force: had one row left a folder behind, the following rows would run under other
    // conditions.
    EXPECT_FALSE(exists("c")) << row.name;
  }
}

TEST_F(Program, AnswersHelpVersionAndUsageErrors) {
  EXPECT_EQ(0, run({"--help"}));
  // Help that was asked for goes to standard output with status 0. The short form of it after a
  // usage error goes to standard error, as the rows below show.
  EXPECT_EQ(0u, out_.find("Usage: tamro-import "));
  EXPECT_EQ("", err_);
  EXPECT_EQ(0, run({"-h"}));
  EXPECT_EQ(0u, out_.find("Usage: tamro-import "));
  EXPECT_EQ(0, run({"--version"}));
  EXPECT_EQ("tamro-import 1.00\n", out_);
  const std::string usage =
      "Usage: tamro-import [--from FORMAT|SCRIPT] [--script NAME] "
      "[--chapter N] [--translations FILE] [--words FILE] [--width N] "
      "[--keep-going] [--pronunciation] [--force] "
      "-o FOLDER "
      "VERSE_TEXT\n"
      "Try 'tamro-import --help' for more information.\n";
  struct row {
    // The words after the program's name; run_import puts that name in front. After "--" a word is
    // a text's name even if it looks like an option, so in that row "-o" is taken as a second
    // verse text.
    std::vector<std::string> args;
    const char* reason;
  };
  const row rows[] = {
      {{"-o", "c"}, "no verse text named"},
      {{"v.txt"}, "no -o FOLDER given"},
      {{"-o", "c", "v.txt", "w.txt"}, "more than one verse text named: w.txt"},
      {{"-x", "-o", "c", "v.txt"}, "unknown option: -x"},
      {{"v.txt", "-o"}, "option needs a value: -o"},
      // An option is written whole and alone; every word is read, help or
      // not, and the first fault decides.
      {{"--fro", "iast", "-o", "c", "v.txt"}, "unknown option: --fro"},
      {{"--from=iast", "-o", "c", "v.txt"}, "unknown option: --from=iast"},
      {{"-h", "-x"}, "unknown option: -x"},
      {{"v.txt", "--", "-o", "c"}, "more than one verse text named: -o"},
      {{"-o", "c", "--chapter"}, "option needs a value: --chapter"},
      {{"--from", "latin", "-o", "c", "v.txt"},
       "--from takes plain, gretil, html, tei, itx, devanagari, iast or itrans, "
       "not: latin"},
      {{"--chapter", "0", "-o", "c", "v.txt"},
       "--chapter takes a number from 1 to 99999, not: 0"},
      {{"--width", "-1", "-o", "c", "v.txt"},
       "--width takes a number from 0 to 999, not: -1"},
      {{"--width", "1000", "-o", "c", "v.txt"},
       "--width takes a number from 0 to 999, not: 1000"},
      {{"--width", "7x", "-o", "c", "v.txt"},
       "--width takes a number from 0 to 999, not: 7x"},
      {{"-o", "c", "v.txt", "--width"}, "option needs a value: --width"},
      {{"--script", "Latin", "-o", "c", "v.txt"},
       "--script takes devanagari, iast or itrans, not: Latin"},
      {{"-o", "c", "v.txt", "--script"}, "option needs a value: --script"},
      {{"--words", "-", "-o", "c", "-"},
       "only one text can come from standard input"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(2, run(r.args)) << r.reason;
    // The whole of standard error is the reason and then the usage, so one fault is reported, not
    // a list. Standard output stays empty, so a script that reads it never takes usage text for a
    // result.
    EXPECT_EQ("tamro-import: " + std::string(r.reason) + "\n" + usage, err_);
    EXPECT_EQ("", out_);
  }
}

// The sample's verses as tamro reads them: without comments, each a list
// of lines, the last without its reference.
struct sample_verse {
  // Without the reference, and without a last line when that line held nothing but the reference.
  std::vector<std::string> lines;
  std::string reference;  // "1.01"
};

// Reads a file of the sample into its records, for a comparison with what the import writes. A
// missing file reads as "" and gives no verses, which the count of 18 in the test below turns into
// a failure.
std::vector<sample_verse> read_sample(const char* name) {
  std::string text =
      support::read_file(std::string(TAMRO_SAMPLE) + "/" + name).value_or("");
  for (std::size_t open = text.find("/*"); open != std::string::npos;
       open = text.find("/*")) {
    text.erase(open, text.find("*/", open) + 2 - open);
  }
  // The list begins with one empty record, and lines are added to the last one. Each reference
  // closes that record and opens the next, so one record too many is open at the end, and pop_back
  // drops it together with any lines after the last reference.
  std::vector<sample_verse> verses(1);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '%' || line[0] == '\\') continue;
    const std::size_t end = line.find(")||");
    if (end == std::string::npos) {
      verses.back().lines.push_back(line);
      continue;
    }
    // Searching backwards from ")||" finds the bracket of the reference even when the text has
    // brackets of its own. "tena (1.01)||" gives the reference "1.01" and, once the blank is off,
    // the line "tena".
    const std::size_t open = line.rfind('(', end);
    verses.back().reference = line.substr(open + 1, end - open - 1);
    std::string last = line.substr(0, open);
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (!last.empty()) verses.back().lines.push_back(last);
    verses.emplace_back();
  }
  verses.pop_back();
  return verses;
}

TEST_F(Program, ImportsTheSampleRenderedToDevanagari) {
  const std::vector<sample_verse> verses = read_sample("verses.txt");
  ASSERT_EQ(18u, verses.size());
  // The translations as paragraphs, each with its reference first; the
  // word meanings with their words in Devanagari.
  std::string translations, words, expected_words;
  for (const sample_verse& t : read_sample("translations.txt")) {
    // The reference goes before the text here, though the sample has it at the end, so the import
    // has to move it. Each line gets a blank in front, which must not turn up in the result.
    translations += "(" + t.reference + ")";
    for (const std::string& l : t.lines) translations += " " + l + "\n";
    translations += "\n";
  }
  for (const sample_verse& w : read_sample("words.txt")) {
    for (const std::string& l : w.lines) {
      const std::size_t mark = l.find('=');
      // The input has blanks around its "=" and the expectation has none, so this tests the
      // trimming too. A meaning may hold a further "=", as the cut is made at the first one.
      words +=
          devanagari_of(l.substr(0, mark)) + " = " + l.substr(mark + 1) + "\n";
      expected_words +=
          devanagari_of(l.substr(0, mark)) + "=" + l.substr(mark + 1) + "\n";
    }
    words += "\n";
  }
  write("en.txt", translations);
  write("words.txt", words);
  // The blank line keeps the title apart from the first verse. Without it the title would be read
  // as that verse's first line instead of being listed as left out.
  std::string text = "ईशोपनिषद्\n\n";
  std::string expected;
  for (const sample_verse& v : verses) {
    for (std::size_t i = 0; i < v.lines.size(); ++i) {
      text += devanagari_of(v.lines[i]);
      expected += devanagari_of(v.lines[i]) + "\n";
      // Just the last line of a verse gets the number, in the form " ॥ 1.01 ॥"; the other lines
      // end plainly. The zero in "01" is read as padding, so the record comes out with the same
      // reference.
      text += i + 1 < v.lines.size() ? "\n" : " ॥ " + v.reference + " ॥\n";
    }
  }
  write("isha.txt", text);
  // --width 0: the lines as the sample breaks them.
  ASSERT_EQ(0, run({"--width", "0", "--translations", "en.txt", "--words",
                    "words.txt", "-o", "isha", "isha.txt"}))
      << err_;
  EXPECT_EQ("isha.txt:1: left out, part of no verse: ईशोपनिषद्\n"
            "isha.txt: plain text, Devanagari: 18 records\n" +
                dir_ + "/isha/tamro.ini: 18 records in 3 files, no problems\n",
            out_);
  // Each record, without its reference, renders as the sample's lines.
  std::istringstream records(read("isha/verses.txt"));
  std::string line, rendered;
  std::size_t verse = 0;
  while (std::getline(records, line)) {
    const std::size_t end = line.find(" (");
    if (end != std::string::npos && line.ends_with(")||")) {
      // Each closing line must carry the reference of the next sample verse, so this compares the
      // order as well as the numbers. The count after the loop makes sure that no record was
      // missed.
      EXPECT_EQ("(" + verses[verse++].reference + ")||", line.substr(end + 1));
      line.erase(end);
    }
    rendered += devanagari_of(line) + "\n";
  }
  EXPECT_EQ(18u, verse);
  // The two are compared as Devanagari, not as ITRANS, since one letter can have more than one
  // ITRANS spelling. A difference in spelling passes; a difference in what the reader sees does
  // not.
  EXPECT_EQ(expected, rendered);
  // The word lines, their words rendered again.
  std::istringstream word_records(read("isha/words.txt"));
  std::string rendered_words;
  while (std::getline(word_records, line)) {
    const std::size_t mark = line.find('=');
    // In words.txt the reference stands on a line of its own, with no "=" in it, so this passes
    // over it.
    if (mark == std::string::npos) continue;
    rendered_words += devanagari_of(line.substr(0, mark)) + "=" +
                      line.substr(mark + 1) + "\n";
  }
  EXPECT_EQ(expected_words, rendered_words);
  // The translations come back as the sample has them, comments aside (a
  // comment block closes the file).
  std::istringstream sample(
      read(std::string(TAMRO_SAMPLE) + "/translations.txt"));
  std::string sample_records;
  while (std::getline(sample, line)) {
    if (line[0] != '%') sample_records += line + "\n";
  }
  // Cuts the text after the last reference; the 4 is the length of ")||" and its line end. Unlike
  // read_sample this keeps the records as they are written, so the comparison below is character
  // by character.
  sample_records.erase(sample_records.rfind(")||\n") + 4);
  EXPECT_EQ(sample_records, read("isha/translations.txt"));
}

TEST_F(Program, RefusesControlCharactersWithTheirLine) {
  const struct {
    const char* name;
    // These are strings with a length because one text holds a NUL: "one", a line end, the NUL and
    // a line end make 6 bytes. An empty string here means that the option is not given.
    std::string verses, translations, words;
    const char* message;
  } rows[] = {
      {"EscapeInVerses", "a || 1 ||\ni \x1B[2J || 2 ||\n", "", "",
       "v.txt:2: control character U+001B: only tabs and line ends may stand "
       "in the text\n"},
      {"NulInTranslations", "a || 1 ||\n", std::string("one\n\0\n", 6), "",
       "t.txt:2: control character U+0000: only tabs and line ends may stand "
       "in the text\n"},
      {"LoneCrInWords", "a || 1 ||\n", "", "a = b\rc\n",
       "w.txt:1: control character U+000D: only tabs and line ends may stand "
       "in the text\n"},
      {"BackspaceInVerses", "a\b || 1 ||\n", "", "",
       "v.txt:1: control character U+0008: only tabs and line ends may stand "
       "in the text\n"},
  };
  for (const auto& row : rows) {
    write("v.txt", row.verses);
    std::vector<std::string> args{"-o", "c"};
    if (!row.translations.empty()) {
      write("t.txt", row.translations);
      args.insert(args.end(), {"--translations", "t.txt"});
    }
    if (!row.words.empty()) {
      write("w.txt", row.words);
      args.insert(args.end(), {"--words", "w.txt"});
    }
    args.push_back("v.txt");
    EXPECT_EQ(1, run(args)) << row.name;
    EXPECT_EQ(row.message, err_) << row.name;
    EXPECT_FALSE(exists("c")) << row.name;
  }
  // Tabs and CR LF line ends are taken.
  write("v.txt", "a\tb || 1 ||\r\ni || 2 ||\r\n");
  EXPECT_EQ(0, run({"-o", "d", "v.txt"})) << err_;
  // The tab stays in the verse as it was, while the CR of each line end is gone from the record.
  EXPECT_EQ("a\tb (1.01)||\ni (1.02)||\n", read("d/verses.txt"));
}

// Every name in the folder is checked before a file is written: with
// --force, one that holds no file fails the run, and the set stays whole.
TEST_F(Program, ChecksEveryNameBeforeReplacingAny) {
  write("v.txt", "a || 1 ||\n");
  write("t.txt", "one\n");
  write("w.txt", "a = b\n");
  ASSERT_EQ(0, run({"--translations", "t.txt", "--words", "w.txt", "-o", "c",
                    "v.txt"}))
      << err_;
  // Notes the folder as the first import left it. The second text has the verse "i" instead of
  // "a", so if verses.txt were replaced before the bad name was found, its content would show it.
  const auto names = support::folder_names("c");
  const std::string verses = read("c/verses.txt");
  const std::string settings = read("c/tamro.ini");
  write("v2.txt", "i || 1 ||\n");
  const struct {
    const char* name;
    const char* file;
    // Puts something that is not a file at the path. A plain function pointer is enough, as the
    // lambdas capture nothing.
    void (*plant)(const std::string& path);
  } rows[] = {
      {"SettingsNameIsAFolder", "tamro.ini",
       [](const std::string& path) {
         ASSERT_EQ(0, mkdir(path.c_str(), 0755));
       }},
      {"WordsNameIsAFifo", "words.txt",
       [](const std::string& path) {
         ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
       }},
  };
  for (const auto& row : rows) {
    const std::string path = std::string("c/") + row.file;
    // The content has to be read before the name is removed, because it is written back at the end
    // of the round. The next row needs a complete set again, with just its own name spoilt.
    const std::string kept = read(path);
    ASSERT_EQ(0, std::remove(path.c_str()));
    row.plant(path);
    EXPECT_EQ(1, run({"--force", "--translations", "t.txt", "--words", "w.txt",
                      "-o", "c", "v2.txt"}))
        << row.name;
    EXPECT_EQ("tamro-import: " + dir_ + "/" + path +
                  " is not a file; --force replaces only files\n",
              err_)
        << row.name;
    EXPECT_EQ(verses, read("c/verses.txt")) << row.name;
    // The names must be the same as before, the planted one included, so the failed run has also
    // left no temporary file or folder of its own behind.
    EXPECT_EQ(names, support::folder_names("c")) << row.name;
    support::remove_tree(path);
    write(path, kept);
  }
  EXPECT_EQ(settings, read("c/tamro.ini"));
}

// With --force, a link at a name is replaced itself: what it leads to is
// never written.
TEST_F(Program, ReplacesALinkInTheFolderNotItsTarget) {
  write("v.txt", "a || 1 ||\n");
  write("victim.txt", "kept\n");
  ASSERT_EQ(0, mkdir("c", 0755));
  // A relative link is resolved from the folder it lies in, so from inside c the "../" leads to
  // victim.txt beside it.
  ASSERT_EQ(0, symlink("../victim.txt", "c/verses.txt"));
  // A link counts as a file that is already there, so without --force the run is refused, just as
  // it is for an ordinary file.
  EXPECT_EQ(1, run({"-o", "c", "v.txt"}));
  EXPECT_EQ(0, run({"--force", "-o", "c", "v.txt"})) << err_;
  EXPECT_EQ("kept\n", read("victim.txt"));
  EXPECT_EQ("a (1.01)||\n", read("c/verses.txt"));
  struct stat st;
  // lstat looks at the name itself. stat would follow a link to victim.txt and report an ordinary
  // file, and the test would pass with the link still in place.
  ASSERT_EQ(0, lstat("c/verses.txt", &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// FOLDER may be a link of the user's own or root's; another user's is
// refused, and nothing is written where it leads. Where the tests do not
// run as root, the link of the user's own is followed, and the rest skips.
TEST_F(Program, FollowsAFolderLinkOnlyOfTheUserOrRoot) {
  write("v.txt", "a || 1 ||\n");
  ASSERT_EQ(0, mkdir("real", 0755));
  if (support::is_root()) {
    ASSERT_EQ(0, symlink("real", "planted"));
    // lchown changes the owner of the link and not of the folder it leads to, which stays with the
    // user running the test. The refusal can then come from the link alone.
    ASSERT_EQ(0, lchown("planted", 61402, 61402));
    // --force allows files to be replaced, but it does not make the program follow this link.
    EXPECT_EQ(1, run({"--force", "-o", "planted", "v.txt"}));
    EXPECT_EQ(
        "tamro-import: planted: a link that belongs to another user: not "
        "followed\n",
        err_);
    EXPECT_EQ(std::set<std::string>{}, support::folder_names("real"));
  }
  ASSERT_EQ(0, symlink("real/", "own"));  // of whoever runs the test
  EXPECT_EQ(0, run({"-o", "own/", "v.txt"})) << err_;
  EXPECT_EQ("a (1.01)||\n", read("real/verses.txt"));
  // The settings name the folder that the link leads to, not the link, so the collection can still
  // be found after the link is removed. The slashes after "real" and "own" test that such endings
  // are accepted too.
  EXPECT_NE(std::string::npos,
            read("real/tamro.ini").find("VERSE_FILE=" + dir_ + "/real/"));
  if (!support::is_root()) {
    // The skip comes last, so everything above it has already been tested; it marks the test as
    // incomplete for a user who cannot hand the link to somebody else.
    GTEST_SKIP() << "another user's link needs root to give it away";
  }
}

// The private folder of a run that still holds its run file's lock is that
// run's: another import leaves it; once the lock is gone, the next removes
// it.
TEST_F(Program, LeavesTheFolderOfARunThatIsStillGoing) {
  write("v.txt", "a || 1 ||\n");
  ASSERT_EQ(0, mkdir("c", 0755));
  const std::string live = "c/.tamro-import-0123456789ab";
  ASSERT_EQ(0, mkdir(live.c_str(), 0700));
  write(live + "/run", "");
  write(live + "/verses.txt", "a live run's new verses\n");
  // An flock lock belongs to the open file description, so the import meets it as another's even
  // though it runs in this same process and opens the file for itself.
  const int held = open((live + "/run").c_str(), O_RDWR);
  ASSERT_NE(-1, held);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  EXPECT_EQ(0, run({"--force", "-o", "c", "v.txt"})) << err_;
  EXPECT_EQ("a live run's new verses\n", read(live + "/verses.txt"));
  // Closing the only descriptor releases the lock, just as the end of a process would. From here
  // on the folder looks like the remains of a run that was broken off.
  close(held);
  EXPECT_EQ(0, run({"--force", "-o", "c", "v.txt"})) << err_;
  // Just the two files of the collection are left: the abandoned private folder is gone, and so is
  // the one this run used for itself.
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
            support::folder_names("c"));
}

TEST_F(Program, ReportsAFileItCannotRead) {
  EXPECT_EQ(1, run({"-o", "c", "missing.txt"}));
  EXPECT_EQ("tamro-import: missing.txt: No such file or directory\n", err_);
  EXPECT_FALSE(exists("c"));
}


// ---- The layouts texts come in ----

std::string fixture(const char* name) {
  // A missing file gives a text that no row expects, so the test fails with "<missing fixture>" in
  // view instead of passing over an empty text.
  return support::read_file(std::string(TAMRO_TEXTS) + "/" + name)
      .value_or("<missing fixture>");
}

// One text in the layout of its source. What is left out has to be accounted for: listed holds the
// expected lines in order, and together with summary they must open standard output.
struct format_row {
  const char* file;
  std::vector<std::string> options;
  const char* summary;  // the line that names the format
  // With nullptr the records are not compared. The last row uses that, as it reads gretil.txt a
  // second time with --from and tests that the named format gives the same list and summary.
  const char* verses;   // verses.txt written
  std::vector<std::string> listed;  // lines of standard output before it
};

// clang-format off
const format_row format_rows[] = {
    {"gretil.txt", {}, "gretil.txt: GRETIL plain text, IAST: 3 records\n",
     "nRRipa uvAcha\nvanaM gachChAmi shIghraM cha\n"
     "pANDavAsh chaiva tiShThanti ;\nkiM karomi vada sakhe (1.01)||\n"
     "jalaM pibAmi nadyAM cha\nsUryaH prakAshate divi (1.02)||\n"
     "mitra uvAcha\ndharmaM chara satyaM vada (2.01)||\n",
     {"gretil.txt:1: left out, the header, lines 1 to 4",
      "gretil.txt:14: left out, part of no verse: iti prathamo 'dhyāyaḥ"}},
    {"gretil.html", {}, "gretil.html: GRETIL HTML page, IAST: 3 records\n",
     "nRRipa uvAcha\nvanaM gachChAmi shIghraM cha\n"
     "pANDavAsh chaiva tiShThanti ;\nkiM karomi vada sakhe (1.01)||\n"
     "jalaM pibAmi nadyAM cha\nsUryaH prakAshate divi (1.02)||\n"
     "mitra uvAcha\ndharmaM chara satyaM vada (2.01)||\n",
     {"gretil.html:1: left out, the header, lines 1 to 7",
      "gretil.html:16: left out, part of no verse: iti prathamo 'dhyāyaḥ"}},
    {"ragh.txt", {}, "ragh.txt: GRETIL plain text, IAST: 2 records\n",
     "vAgarthAv iva saMyuktau kavayo vanam AshritAH |\n"
     "gAyanti madhuraM gItaM pakShiNash cha divAnisham (1.01)||\n"
     "sAgarasya taTe ramye nRRityanti shikhinaH sadA |\n"
     "meghAn dRRiShTvA pramodante bAlakAsh cha gRRihe gRRihe (1.02)||\n",
     {}},
    {"tei.xml", {}, "tei.xml: TEI XML, IAST: 4 records\n",
     "% Vanagīta: verses for testing\n"
     "vanaM gachChAmi shIghraM cha |\nkiM karomi vada sakhe (1.01)||\n"
     "jalaM pibAmi nadyAM cha |\nsUryaH prakAshate divi (1.02)||\n"
     "dharmaM chara satyaM vada |\nmitraM rakSha sadA budha (1.03)||\n"
     "vAyur vAti vane nityam |\nnadI vahati sAgaram (1.04)||\n",
     {"tei.xml:6: left out, part of no verse: prathamaḥ sargaḥ"}},
    {"upanishad.itx", {}, "upanishad.itx: ITRANS .itx file, ITRANS: 3 records\n",
     "% Text title            : vanagIta\n% File name             : vanagIta.itx\n"
     "% Transliteration scheme: ITRANS 5.2\n"
     "% Proofread by          : the tamro project, verses of its own making\n"
     "vanaM gachChAmi shIghraM cha |\nkiM karomi vada sakhe (1.01)||\n"
     "jalaM pibAmi yachChati kSheme |\nsUryaH prakAshate divi (1.02)||\n"
     "IshA vAsyamidaM+ sarvam (1.03)||\n",
     {"upanishad.itx:5: left out, markup: \\documentstyle (1 time)",
      "upanishad.itx:6: left out, markup: #include (1 time)",
      "upanishad.itx:7: left out, markup: \\begin (1 time)",
      "upanishad.itx:8: left out, markup: \\engtitle (1 time)",
      "upanishad.itx:9: left out, markup: \\itxtitle (1 time)",
      "upanishad.itx:9: left out, markup: \\endtitles (1 time)",
      "upanishad.itx:22: left out, markup: \\end (1 time)",
      "upanishad.itx:11: left out, part of no verse: || mantrANi ||",
      "upanishad.itx:12: left out, part of no verse: || atha vanagItA ||",
      "upanishad.itx:13: left out, part of no verse: OM vanaM vanam idaM sarvam |",
      "upanishad.itx:14: left out, part of no verse: vanAd vanam udachyate ||",
      "upanishad.itx:19: left out, part of no verse: || iti vanagItA samAptA ||"}},
    {"parted.txt", {}, "parted.txt: plain text, Devanagari: 2 records\n",
     "vanaM gachChAmi shIghraM cha |\nkiM karomi vada sakhe (1.01)||\n"
     "jalaM pibAmi nadyAM cha |\nsUryaH prakAshate divi (1.02)||\n",
     {}},
    {"tei-p4.xml", {}, "tei-p4.xml: TEI XML, IAST: 1 record\n",
     "% P4\nvanaM gachChAmi |\nkiM karomi (1.04)||\n", {}},
    {"gretil-sections.txt", {},
     "gretil-sections.txt: GRETIL plain text, IAST: 1 record\n",
     "nRRipa uvAcha\nvanaM gachChAmi shIghraM cha (1.01)||\n",
     {"gretil-sections.txt:1: left out, the header, lines 1 to 3"}},
    {"gretil.txt", {"--from", "gretil"},
     "gretil.txt: GRETIL plain text, IAST: 3 records\n", nullptr,
     {"gretil.txt:1: left out, the header, lines 1 to 4",
      "gretil.txt:14: left out, part of no verse: iti prathamo 'dhyāyaḥ"}},
};
// clang-format on

// Nothing of a layout's markup in what tamro or tamro-render shows.
void expect_no_markup(const std::string& shown, const std::string& what) {
  // These are marks of the source layouts that must not reach a reader: backslashes and braces,
  // tags and entities, the slashes used as dandas, and the reference prefix of the test texts.
  // Bars are not among them, since a single danda is rightly shown as one.
  for (const char* mark : {"\\", "{", "}", "#", "Tst_", "[=", "%", "+", "<",
                           ">", "&", "//"}) {
    EXPECT_EQ(std::string::npos, shown.find(mark))
        << what << " shows " << mark << ":\n" << shown;
  }
}

TEST_F(Program, ReadsEachFormatAsItComes) {
  for (const format_row& row : format_rows) {
    write(row.file, fixture(row.file));
    // gretil.txt stands in the table twice, so the row's index goes into the folder's name. The
    // subtraction gives that index because row is a reference into the array and not a copy.
    const std::string folder =
        "c" + std::to_string(&row - format_rows) + "-" + row.file;
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-o", folder, row.file});
    ASSERT_EQ(0, run(args)) << row.file << "\n" << err_;
    const std::string verses = read(folder + "/verses.txt");
    if (row.verses != nullptr) {
      EXPECT_EQ(row.verses, verses) << row.file;
    }
    std::string listed;
    for (const std::string& line : row.listed) listed += line + "\n";
    EXPECT_EQ(0u, out_.find(listed + row.summary)) << row.file << "\n" << out_;
    EXPECT_NE(std::string::npos, out_.find("no problems\n")) << out_;
    // Each record as tamro shows it in IAST and in Devanagari, and as
    // tamro-render writes the transliteration.
    std::string ini = read(folder + "/tamro.ini");
    // Keeps everything before the script line, so that the test can name the script itself. This
    // is read before tamro has run, so writing it back gives both scripts the same settings to
    // start from.
    ini = ini.substr(0, ini.find("SCRIPT="));
    std::size_t records = 0;
    for (const char* script : {"iast", "devanagari"}) {
      write(folder + "/tamro.ini", ini + "SCRIPT=" + script + "\n");
      support::run_request show;
      show.program = TAMRO_BINARY;
      show.args = {"-fi", folder + "/tamro.ini", "-n", "-v"};
      records = records_in(verses);
      // The same command is run once for each record of the collection, three times for
      // gretil.txt, and each run has to succeed.
      for (std::size_t i = 0; i < records; ++i) {
        const support::run_result shown = support::run_program(show);
        ASSERT_EQ(0, shown.status) << shown.problem << shown.err;
        const std::string verse = shown.out.substr(
            shown.out.find("------\n") + 7);
        // What tamro prints above the verse ends in a row of hyphens and is cut off first. The
        // text then ends at the last ")", which leaves out the bars after the reference.
        expect_no_markup(verse.substr(0, verse.rfind(")")),
                         std::string(row.file) + " in " + script);
      }
    }
    std::string kept;
    for (std::size_t at = 0; at < verses.size();) {
      const std::size_t end = verses.find('\n', at);
      const std::string line = verses.substr(at, end - at);
      // Lines that begin with "%" hold the title and the notes, which are not shown as verse, so
      // they are passed over. The reference is cut at " ("; a line without one is kept whole,
      // since find then gives npos.
      if (!line.starts_with("%")) kept += line.substr(0, line.find(" (")) + "\n";
      at = end + 1;
    }
    expect_no_markup(devanagari_of(kept), std::string(row.file) + " rendered");
  }
}

TEST_F(Program, ShowsTheVedicAnusvaraInEveryScript) {
  write("v.itx", fixture("upanishad.itx"));
  ASSERT_EQ(0, run({"-o", "c", "v.itx"})) << err_;
  // Accents are dropped with a note that counts them and names them, on standard error though the
  // status is 0. The user learns that the verses are not exactly as they were in the file.
  EXPECT_EQ("v.itx: 4 Vedic accent marks (\\' \\_ \\\" \\`) left out: tamro "
            "shows the verses without accents\n",
            err_);
  EXPECT_EQ("ईशा वास्यमिदꣳ सर्वम्", devanagari_of("IshA vAsyamidaM+ sarvam"));
  std::string ini = read("c/tamro.ini");
  EXPECT_NE(std::string::npos, ini.find("SCRIPT=devanagari\n"));
  support::run_request show;
  show.program = TAMRO_BINARY;
  show.args = {"-fi", "c/tamro.ini", "-s", "1.03", "-v"};
  // "M+" is a single sign: ꣳ in Devanagari, and ṁ in IAST, as the second run shows. Neither may
  // leave the "+" standing in the text.
  EXPECT_NE(std::string::npos,
            support::run_program(show).out.find("ईशा वास्यमिदꣳ सर्वम् (१.०३)॥"));
  // The same request is run again with just the script changed, so a difference between the two
  // outputs comes from SCRIPT=.
  write("c/tamro.ini", ini.substr(0, ini.find("SCRIPT=")) + "SCRIPT=iast\n");
  EXPECT_NE(std::string::npos,
            support::run_program(show).out.find("īśā vāsyamidaṁ sarvam (1.03)||"));
  // Devanagari's own Vedic anusvara comes in as the same code.
  EXPECT_EQ("idaM+", itrans_of("इदꣳ", script::devanagari));
}

// A file that is refused for what it is. name is both the file written and the start of the
// message, and its ending matters where the message quotes it in a command. text has a length of
// its own because two rows hold NUL bytes.
struct layout_refusal {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  const char* message;
};

TEST_F(Program, RefusesByWhatTheFileIs) {
  // clang-format off
  const layout_refusal rows[] = {
      {"a.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", {},
       "a.pdf: a PDF file, not a text: copy its text out (pdftotext a.pdf "
       "out.txt) and import that\n"},
      {"a.json", "[{\"text\": \"ईशा ॥ १ ॥\"}]\n", {},
       "a.json: JSON, not a verse text: take the verses out of it, as in jq -r "
       "'.[].text' a.json | tamro-import -o DIR -\n"},
      {"a.html", "<html><body><p>ईशा ॥ १ ॥</p></body></html>\n", {},
       "a.html: an HTML page that holds no GRETIL text: save the verses as a "
       "plain text, each ended by its number between double dandas, and "
       "import that\n"},
      {"a.bin", std::string("ELF\0\1\2", 6) + "ईशा ॥ १ ॥\n", {},
       "a.bin: a binary file, not a text in UTF-8: give tamro-import the "
       "verses as a UTF-8 text\n"},
      {"a.u16", "\xFF\xFE" "a\0 \0", {},
       "a.u16: a text in UTF-16: convert it to UTF-8 first (iconv -f UTF-16 "
       "-t UTF-8 a.u16 >out.txt)\n"},
      {"a.xml", "<?xml version=\"1.0\"?><book><p>x</p></book>\n", {},
       "a.xml: an XML file that is not TEI: tamro-import reads TEI's <lg> and "
       "<l>; save the verses as a plain text and import that\n"},
      {"bad.xml", "<?xml version=\"1.0\"?>\n<TEI><text>\n</TEI>\n", {},
       nullptr},
      // An entity from outside the file is never loaded, nor expanded.
      {"ent.xml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE TEI [<!ENTITY x SYSTEM "
       "\"file:///etc/passwd\">]>\n<TEI><text><lg><l>a &x; ||</l></lg>"
       "</text></TEI>\n",
       {},
       "ent.xml:3: a TEI file that cannot be read: an entity that is not "
       "XML's own; tamro-import does not expand it\n"},
      {"prose.xml", "<?xml version=\"1.0\"?>\n<TEI><text><p>gadyam</p></text></TEI>\n",
       {},
       "prose.xml: a TEI file with no verse in it: tamro-import reads each "
       "<lg> as a verse, and each <l> in it as a line\n"},
      {"nonum.txt", "ईशा वास्यम्\nतेन त्यक्तेन\n", {},
       "nonum.txt: a text with no verse numbers: end each verse with its "
       "number between double dandas (|| 1.1 ||, ॥ १ ॥)\n"},
      {"nomarker.txt", "ईशा वास्यम् ॥ १ ॥\n", {"--from", "gretil"},
       "nomarker.txt: no GRETIL marker (Bhg_01.001a) ends a line: not a "
       "GRETIL text; --from plain reads it as a plain text\n"},
      {"verselike.txt", "ईशा वास्यम् ।\n\nकुर्वन् ॥ १ ॥\n\nतेन ।\n\nइति\nजिजीविषेत् ।\n", {},
       "verselike.txt:5: looks like part of a verse (its lines end with a "
       "single danda), but no verse number follows it; --keep-going leaves it "
       "out\n"
       "verselike.txt:7: looks like part of a verse (its lines end with a "
       "single danda), but no verse number follows it; --keep-going leaves it "
       "out\n"
       "verselike.txt:8: looks like part of a verse (its lines end with a "
       "single danda), but no verse number follows it; --keep-going leaves it "
       "out\n"},
      {"nukta.txt", "कि़ कु़ ॥ १ ॥\nके़ ॥ २ ॥\n", {},
       "nukta.txt:1: '\u093C' (U+093C) cannot be transliterated\n"
       "nukta.txt:1: '\u093C' (U+093C) cannot be transliterated\n"
       "nukta.txt:2: '\u093C' (U+093C) cannot be transliterated\n"},
      {"pron.txt", "kṣhetre uvācha ॥ 1 ॥\nṛishi saṁ ॥ 2 ॥\n", {},
       "pron.txt:1: 'ṣh' in \"kṣhetre\": a pronunciation spelling, not IAST "
       "(IAST writes 'ṣ'); --pronunciation takes it so\n"
       "pron.txt:1: 'ch' in \"uvācha\": a pronunciation spelling, not IAST "
       "(IAST writes 'c'); --pronunciation takes it so\n"
       "pron.txt:2: 'ṛi' in \"ṛishi\": a pronunciation spelling, not IAST "
       "(IAST writes 'ṛ'); --pronunciation takes it so\n"
       "pron.txt:2: 'ṁ' in \"saṁ\": a pronunciation spelling, not IAST "
       "(IAST writes 'ṃ'); --pronunciation takes it so\n"},
  };
  // clang-format on
  for (const layout_refusal& row : rows) {
    write(row.name, row.text);
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-o", "c", row.name});
    EXPECT_EQ(1, run(args)) << row.name;
    // bad.xml gives no message of its own. For it the test checks the file, the line and the
    // opening words, and leaves the detail after them open.
    if (row.message != nullptr) {
      EXPECT_EQ(row.message, err_) << row.name;
    } else {
      EXPECT_EQ(0u, err_.find(std::string(row.name) +
                              ":4: a TEI file that cannot be read: "))
          << err_;
    }
    // The list of lines left out belongs to standard output, so its "part of no verse:" must not
    // turn up among the errors.
    EXPECT_EQ(std::string::npos, err_.find("no verse:")) << row.name;
    EXPECT_FALSE(exists("c")) << row.name;
  }
}

TEST_F(Program, TakesWhatTheUserAsksToKeep) {
  write("v.txt", "ईशा वास्यम् ।\n\nकुर्वन् ॥ १ ॥\n\nतेन ।\n");
  // The last line ends in a single danda and has no number after it, which is normally an error.
  // --keep-going turns that into an entry in the list. The first line has a blank line after it
  // too, but a number follows, so it becomes part of verse 1.
  ASSERT_EQ(0, run({"--keep-going", "-o", "c", "v.txt"})) << err_;
  EXPECT_EQ("IshA vAsyam |\nkurvan (1.01)||\n", read("c/verses.txt"));
  EXPECT_EQ(0u, out_.find("v.txt:5: left out, part of no verse: तेन ।\n"));
  write("p.txt", "kṣhetre uvācha ॥ 1 ॥\n");
  // With the option "ṣh" is read as ṣ and "ch" as c, so "kṣhetre uvācha" gives "kShetre uvAcha".
  // Each replacement is reported on standard error, though the run succeeds.
  ASSERT_EQ(0, run({"--pronunciation", "-o", "p", "p.txt"})) << err_;
  EXPECT_EQ("kShetre uvAcha (1.01)||\n", read("p/verses.txt"));
  EXPECT_EQ("p.txt:1: 'ṣh' taken as IAST 'ṣ'\np.txt:1: 'ch' taken as IAST 'c'\n",
            err_);
  // A stanza closed by its double danda without a number (an invocation)
  // is no verse that lost its number: listed, not refused.
  write("s.txt", "ॐ पूर्णमदः ।\nपूर्णमिदम् ॥\n\nईशा ॥ १ ॥\n");
  ASSERT_EQ(0, run({"-o", "s", "s.txt"})) << err_;
  EXPECT_EQ(0u, out_.find("s.txt:1: left out, part of no verse: ॐ पूर्णमदः ।\n"
                          "s.txt:2: left out, part of no verse: पूर्णमिदम् ॥\n"))
      << out_;
  // IAST that writes c and ch as IAST does is taken as it stands.
  write("i.txt", "icchati ca sā ॥ 1 ॥\n");
  // "cch" is ordinary IAST for c followed by ch and must not be taken for a pronunciation
  // spelling. No option is given here, and the run must succeed.
  ASSERT_EQ(0, run({"-o", "i", "i.txt"})) << err_;
  EXPECT_EQ("ichChati cha sA (1.01)||\n", read("i/verses.txt"));
}

TEST_F(Program, ReadsEveryVerseEndOfAnItxFileAndItsScheme) {
  // The verse ends differ on purpose: dots with the blank on either side, bars with a blank
  // missing, a full reference, and Devanagari dandas with a Devanagari digit. They must all be
  // recognised and count on from 1 to 5.
  const std::string body =
      "ka |\nkha .. 1..\nga ..2 ..\ngha || 3||\nksha cha || 1.4 ||\n"
      "ca ॥ ५ ॥\n";
  write("a.itx", "% Transliteration scheme: ITRANS 5.2\n" + body);
  ASSERT_EQ(0, run({"-o", "a", "a.itx"})) << err_;
  EXPECT_EQ("% Transliteration scheme: ITRANS 5.2\nka |\nkha (1.01)||\n"
            "ga (1.02)||\ngha (1.03)||\nkSha cha (1.04)||\ncha (1.05)||\n",
            read("a/verses.txt"));
  // The same body under another scheme line. Under 5.2 "ksha" is rewritten as "kSha", while under
  // 5.3 it stays as it is, so the version in the file's own heading decides how its letters are
  // read.
  write("b.itx", "% Transliteration scheme: ITRANS 5.3\n" + body);
  ASSERT_EQ(0, run({"-o", "b", "b.itx"})) << err_;
  EXPECT_NE(std::string::npos, read("b/verses.txt").find("ksha cha (1.04)||"));
}

TEST_F(Program, KeepsAGretilVerseWholeAcrossBlankLines) {
  write("g.txt",
        "nṛpa uvāca  Tst_01.001\n\nvanaṃ gacchāmi  Tst_01.001a\n"
        "kiṃ karomi  Tst_01.001c\n\niti\n\njalaṃ  Tst_01.002a\n");
  // The number in the marker holds a verse together: 01.001, 01.001a and 01.001c are all verse
  // 1.1, though a blank line stands between the first two. "iti" has no marker, so it joins
  // neither the verse before it nor the one after.
  ASSERT_EQ(0, run({"-o", "c", "g.txt"})) << err_;
  EXPECT_EQ("nRRipa uvAcha\nvanaM gachChAmi\nkiM karomi (1.01)||\njalaM (1.02)||\n",
            read("c/verses.txt"));
  EXPECT_EQ(0u, out_.find("g.txt:6: left out, part of no verse: iti\n")) << out_;
}

TEST_F(Program, ReadsTheDandasAroundAGretilMarker) {
  write("g.txt",
        "vanaṃ gacchāmi /\nkiṃ karomi // Tst_1.1 //\n\njalaṃ /\n"
        "pibāmi || 2 || Tst_1.2\n");
  // The dandas may stand on both sides of the marker or before it, with a number of their own
  // between them. The marker gives the reference, that extra number must not stay in the text, and
  // a single "/" becomes "|".
  ASSERT_EQ(0, run({"-o", "c", "g.txt"})) << err_;
  EXPECT_EQ("vanaM gachChAmi |\nkiM karomi (1.01)||\njalaM |\npibAmi (1.02)||\n",
            read("c/verses.txt"));
}

TEST_F(Program, ReportsEveryProblemOfTheTextInOneRun) {
  write("v.txt", "कि़ ॥ १ ॥\nका ॥ १ ॥\nके़ ॥ ३ ॥\n\nतेन ।\n");
  EXPECT_EQ(1, run({"-o", "c", "v.txt"}));
  // Problems with the numbering and the layout come first, then the letters that cannot be
  // written, each group in the order of its lines. Finding one must not end the search, so that a
  // user can mend the whole text after a single run.
  EXPECT_EQ(
      "v.txt:2: verse 1.1 is there twice: it also ends on line 1\n"
      "v.txt:5: looks like part of a verse (its lines end with a single "
      "danda), but no verse number follows it; --keep-going leaves it out\n"
      "v.txt:1: '\u093C' (U+093C) cannot be transliterated\n"
      "v.txt:3: '\u093C' (U+093C) cannot be transliterated\n",
      err_);
  EXPECT_FALSE(exists("c"));
}

TEST(Formats, FindsTheFormatFromTheContent) {
  EXPECT_EQ(text_format::gretil, detect_format("a  Bhg_01.001a\n", "x"));
  EXPECT_EQ(text_format::gretil, detect_format("a // Ragh_1.1\n", "x"));
  EXPECT_EQ(text_format::html, detect_format("<!DOCTYPE html><html>", "x"));
  EXPECT_EQ(text_format::tei, detect_format("<?xml version='1.0'?><TEI>", "x"));
  EXPECT_EQ(text_format::itx, detect_format("\\begin{document}\n", "x"));
  // Nothing in this text marks it as an .itx file, so the name decides. In the other cases the
  // name is "x" and the content has to be enough.
  EXPECT_EQ(text_format::itx, detect_format("a || 1 ||\n", "v.itx"));
  EXPECT_EQ(text_format::plain, detect_format("ईशा ॥ १ ॥\n", "x"));
  // "1_2" has an underscore between digits, as a GRETIL marker does, but no name before it and
  // double bars around it, so it must not turn a plain text into a GRETIL one.
  EXPECT_EQ(text_format::plain, detect_format("tena || 1_2 ||\n", "x"));
}

}  // namespace
