// tamro-render: the transliteration, the reading of both markup forms, the
// text and the page written from them, and the program's command line.
#include "render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/memory_file.h"
#include "support/run.h"
#include "support/temp_folder.h"

namespace {

using support::written_by;

// The sink is built as {out, html} with no script named, so the rows of itrans_cases also pin the
// script used by default. written_by turns what was written to the stream into a string that can
// be compared.
std::string devanagari(std::string_view itrans, bool html = false) {
  return written_by([&](std::FILE* out) {
    write_transliterated(itrans, {out, html});
  });
}

// Gives back the text alone and drops whatever write_text reports, so a test that also cares about
// faults calls read_markup on the same file first. Files cut short go through here too, and yield
// the part that could be read.
std::string text_of(std::string_view file) {
  return written_by([&](std::FILE* out) { write_text(file, out); });
}

// The page in the script that write_html takes when none is named. Like text_of it gives back the
// output alone, which is why html_of("") can be compared with what the program writes for an empty
// file.
std::string html_of(std::string_view file) {
  return written_by([&](std::FILE* out) { write_html(file, out); });
}

// Hands the script on explicitly, so the default stands here and not in write_json. The result is
// the raw JSON; tests pass it through parsed_json when the content matters and compare it directly
// when the spelling matters.
std::string json_of(std::string_view file,
                    text_script script = text_script::devanagari) {
  return written_by([&](std::FILE* out) { write_json(file, out, script); });
}

// What a JSON parser (Python's, strict about control characters and
// UTF-8) reads of text: one line "key=value" for each key of the object in
// its order, and "words.word=..." and "words.meaning=..." for each key of
// each word; "invalid: why" when it is no JSON object of strings and such
// a list.
std::string parsed_json(const std::string& text) {
  // The hook turns each object into a list of pairs, which keeps the order of the keys and would
  // show a key written twice, where a plain dict would hide both. The values are printed raw, so a
  // verse of two lines spans two lines of the result. A parse failure is printed and the script
  // still ends with 0, so the reason shows up in the caller's string comparison.
  static const char code[] = R"(
import json, sys
try:
    top = json.loads(sys.stdin.buffer.read().decode("utf-8"),
                     object_pairs_hook=lambda pairs: pairs)
    lines = []
    for key, value in top:
        if isinstance(value, list):
            for word in value:
                for inner, text in word:
                    assert isinstance(text, str)
                    lines.append(key + "." + inner + "=" + text)
        else:
            assert isinstance(value, str)
            lines.append(key + "=" + value)
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))
except Exception as error:
    print("invalid:", repr(error))
)";
  // Debian's python3 where there is one: a python3 found on PATH may be a
  // shim that takes a tenth of a second to start.
  support::run_request request;
  // X_OK asks whether the file may be run, not merely whether it is there. Without it env looks
  // python3 up on PATH, so there the program is an argument of env and comes first in args.
  if (access("/usr/bin/python3", X_OK) == 0) {
    request.program = "/usr/bin/python3";
    request.args = {"-c", code};
  } else {
    request.program = "/usr/bin/env";
    request.args = {"python3", "-c", code};
  }
  // The JSON goes in on standard input, so its quotes, backslashes and length never pass through a
  // command line. The script reads bytes and decodes them itself, which makes bad UTF-8 an
  // "invalid:" result and not a matter of locale.
  request.stdin_text = text;
  const support::run_result r = support::run_program(request);
  // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile in a
  // function that returns a string. When python3 cannot run, the test goes on and fails again at
  // its comparison.
  EXPECT_EQ(0, r.status) << r.err;
  return r.out;
}

// One row: the label printed on failure, the ITRANS input, and the exact UTF-8 expected. A row may
// hold many syllables parted by spaces, and the spaces must come through unchanged.
struct itrans_case {
  const char* name;
  const char* itrans;
  const char* devanagari;
};

// clang-format off
const itrans_case itrans_cases[] = {
    {"IndependentVowels", "a A aa i I ii ee u U uu oo e ai o au",
     "अ आ आ इ ई ई ई उ ऊ ऊ ऊ ए ऐ ओ औ"},
    {"VocalicVowels", "RRi R^i Ri RRI R^I RI LLi L^i LLI L^I",
     "ऋ ऋ ऋ ॠ ॠ ॠ ऌ ऌ ॡ ॡ"},
    {"VowelSigns", "ka kA kaa ki kI kii kee ku kU kuu koo ke kai ko kau",
     "क का का कि की की की कु कू कू कू के कै को कौ"},
    {"VocalicSigns", "kRRi kR^i kRi kRRI kR^I kRI kLLi kL^i kLLI kL^I",
     "कृ कृ कृ कॄ कॄ कॄ कॢ कॢ कॣ कॣ"},
    {"Velars", "ka kha ga gha ~Na N^a", "क ख ग घ ङ ङ"},
    {"Palatals", "cha Cha chha ja jha ~na JNa", "च छ छ ज झ ञ ञ"},
    {"Retroflexes", "Ta Tha Da Dha Na", "ट ठ ड ढ ण"},
    {"Dentals", "ta tha da dha na", "त थ द ध न"},
    {"Labials", "pa pha ba bha ma", "प फ ब भ म"},
    {"Semivowels", "ya ra la va wa", "य र ल व व"},
    {"Sibilants", "sha Sha shha sa ha La", "श ष ष स ह ळ"},
    {"Clusters", "kSha xa j~na GYa", "क्ष क्ष ज्ञ ज्ञ"},
    {"Nukta", "qa Ka Ga za Ja fa .Da .Dha Ya",
     "क\u093C ख\u093C ग\u093C ज\u093C ज\u093C फ\u093C ड\u093C ढ\u093C "
     "य\u093C"},
    {"ConjunctsTakeTheVirama", "shrI dharma sattva", "श्री धर्म सत्त्व"},
    {"ConsonantAtTheEndTakesTheVirama", "vAk marut.h", "वाक् मरुत्"},
    {"ViramaBeforeAnyOtherByte", "k) t, n-m", "क्) त्, न्-म्"},
    {"Anusvara", "saMskRRita sa.nskRRita sa.mskRRita",
     "संस्कृत संस्कृत संस्कृत"},
    {"VisargaCandrabinduAvagraha", "namaH ha.Nsa so.ahaM",
     "नमः हँस सोऽहं"},
    {"Om", "OM AUM", "ॐ ॐ"},
    {"Dandas", "iti | iti ||", "इति । इति ॥"},
    {"Digits", "0123456789", "०१२३४५६७८९"},
    {"FullStopStaysAsItIs", "(1.01)||", "(१.०१)॥"},
    {"SeparatorsPartCodes", "a_i ka_i k_ha ka{}i", "अइ कइ क्ह कइ"},
    {"LongestMatch", "aai chh shh kLLi LLa GYa", "आइ छ् ष् कॢ ळ्ळ ज्ञ"},
    {"VowelAfterVowelStandsAlone", "ia kia", "इअ किअ"},
    {"OtherBytesStand", "E O #=/;'\n\t", "E O #=/;'\n\t"},
    {"Empty", "", ""},
};
// clang-format on

TEST(WriteDevanagari, FollowsTheScheme) {
  for (const itrans_case& row : itrans_cases) {
    // A const char pointer against a std::string compares the characters, not the pointers. EXPECT
    // lets the loop go on, so one run names all the rows that fail.
    EXPECT_EQ(row.devanagari, devanagari(row.itrans)) << row.name;
  }
}

// The same input with the flag on and off: four characters become entities and the apostrophe
// stays as it is in both. The ITRANS before them is still converted, so escaping and conversion
// work in one pass over the text.
TEST(WriteDevanagari, EscapesForHtml) {
  EXPECT_EQ("क &lt;&amp;&gt;&quot;'", devanagari("ka <&>\"'", true));
  EXPECT_EQ("क <&>\"'", devanagari("ka <&>\"'", false));
}

// write_plain is the counterpart for text that is not Sanskrit: the Latin letters a, b and c come
// out unchanged, where write_transliterated would turn them into Devanagari. The sink has the same
// shape for both.
TEST(WritePlain, EscapesOnlyInHtml) {
  const auto plain = [](std::string_view text, bool html) {
    return written_by([&](std::FILE* out) { write_plain(text, {out, html}); });
  };
  EXPECT_EQ("a &lt;b&gt; &amp; &quot;c&quot;", plain("a <b> & \"c\"", true));
  EXPECT_EQ("a <b> & \"c\"", plain("a <b> & \"c\"", false));
}

// The records «ka kha ga\n\ngha na (1.01)||\n», «Some text here.\nMore text
// (1.01)||\n» and «ka=first\nkha=second\n(1.01)||\n», as tamro writes them.
const char itxm_file[] =
    "\nbegin-document\nfontsize big\n##\nka kha ga \\\\\ngha na (1.01)|| "
    "\\\\\n\n##\\\\\n\nTranslation:\n------------\nSome text here.\nMore text "
    "(1.01)||\n\n\n\\\\\n\n##ka##=first\\\\\n##kha##=second\\\\\n(1.01)||\n"
    "\nend-document";
// The same three records in the other form. There are no document lines, and the marks work the
// other way round: Sanskrit stands bare and "##" encloses the plain text, where the -itxm form
// encloses the Sanskrit.
const char itxpc_file[] =
    "ka kha ga \\\\\ngha na (1.01)|| \\\\\n##\nTranslation:\n------------\n"
    "Some text here.\nMore text (1.01)||\n\n##\nka##=first##\\\\\nkha##="
    "second##\\\\\n##(1.01)||\n##";

// What both files above must show. The " \\" line breaks and the "##" marks are gone and one blank
// line parts the sections. The reference is converted only in the verse, to (१.०१)॥; in the
// translation and in the closing piece of the words it keeps its own digits and bars.
const char example_text[] =
    "Sloka:\n"
    "------\n"
    "क ख ग\n"
    "घ न (१.०१)॥\n"
    "\n"
    "Translation:\n"
    "------------\n"
    "Some text here.\n"
    "More text (1.01)||\n"
    "\n"
    "Word Meaning:\n"
    "-------------\n"
    "क=first\n"
    "ख=second\n"
    "(1.01)||\n";

// The -itxm form is recognised by its opening lines, and anything else counts as -itxpc, which has
// no opening of its own. The third row stops before " big" and already falls to -itxpc, as does an
// empty file. The function therefore never refuses a file; that is left to read_markup.
TEST(FormOfFile, KnowsTheDocumentLines) {
  EXPECT_EQ(itx_form::itxm, form_of_file(itxm_file));
  EXPECT_EQ(itx_form::itxpc, form_of_file(itxpc_file));
  EXPECT_EQ(itx_form::itxpc, form_of_file("\nbegin-document\nfontsize"));
  EXPECT_EQ(itx_form::itxpc, form_of_file(""));
}

// Collects what read_markup hands over, in the order it comes, so a whole reading can be compared
// with one expected list.
struct part_list {
  std::vector<std::pair<part_kind, std::string>> parts;
};

// A plain function with a context pointer, in the shape read_markup takes its handler. The cast
// holds only while the context passed beside it is a part_list. The text is copied into a string,
// so the list does not depend on how long the part itself stays valid.
void on_part(void* context, const markup_part& part) {
  static_cast<part_list*>(context)->parts.emplace_back(part.kind,
                                                       std::string(part.text));
}

TEST(ReadMarkup, CutsBothFormsIntoTheSameParts) {
  // The verse comes as one part for each line without its line end, but the translation as a
  // single part with its line ends kept. A word and its meaning are two parts in a row, the rest
  // of the word record is the closing, and an empty end part comes last.
  const std::vector<std::pair<part_kind, std::string>> expected = {
      {part_kind::verse_line, "ka kha ga"},
      {part_kind::verse_line, "gha na (1.01)||"},
      {part_kind::translation, "Some text here.\nMore text (1.01)||\n"},
      {part_kind::word, "ka"},
      {part_kind::meaning, "first"},
      {part_kind::word, "kha"},
      {part_kind::meaning, "second"},
      {part_kind::closing, "(1.01)||\n"},
      {part_kind::end, ""},
  };
  for (const char* file : {itxm_file, itxpc_file}) {
    // Fresh for each form: with a list shared by both, the second comparison would see the parts
    // of the first file as well.
    part_list list;
    markup_error error;
    // Stops at a refusal, since the list of a reading that failed would only add a confusing
    // second message to the reason printed here.
    ASSERT_EQ(0, read_markup(file, {on_part, &list}, &error)) << error.reason;
    EXPECT_EQ(expected, list.parts) << file;
  }
}

TEST(WriteText, ShowsBothFormsAlike) {
  // Both forms are compared with one literal and not with each other, so a mistake that both share
  // is caught too.
  EXPECT_EQ(example_text, text_of(itxm_file));
  EXPECT_EQ(example_text, text_of(itxpc_file));
}

// Files that tamro writes for unusual records, in both forms, and the text
// shown for them.
struct form_case {
  // Label printed with the file when a row fails.
  const char* name;
  const char* itxm;  // without the document lines
  // The whole file as it stands; this form has no document lines to add. Empty in the rows whose
  // record shows no section.
  const char* itxpc;
  // The one text expected of both columns. An empty string means that no heading is printed
  // either, as for a verse record without lines.
  const char* text;
};

// clang-format off
const form_case form_cases[] = {
    // No section at all: a run whose only section was not available.
    {"NoSection", "", "", ""},
    // An empty verse record.
    {"EmptyVerse", "\n##\n\n##\\\\\n", "", ""},
    {"VerseOnly", "\n##\nrAma \\\\\n\n##\\\\\n", "rAma \\\\\n",
     "Sloka:\n------\nराम\n"},
    {"TranslationOnly",
     "\nTranslation:\n------------\nOne.\n\nTwo ||\n\n\n\\\\\n",
     "##\nTranslation:\n------------\nOne.\n\nTwo ||\n\n##",
     "Translation:\n------------\nOne.\n\nTwo ||\n"},
    // «ka=first\nkha=second (1.01)||\n»: the "||" stays in the meaning.
    {"EndMarkInAMeaning", "\n##ka##=first\\\\\n##kha##=second (1.01)||\\\\",
     "\nka##=first##\\\\\nkha##=second (1.01)||##\\\\",
     "Word Meaning:\n-------------\nक=first\nख=second (1.01)||\n"},
    // «ka=first\nkha\n||\n»: a line without "=" joins the next word piece.
    {"LineWithoutEquals", "\n##ka##=first\\\\\nkha\n||\n",
     "\nka##=first##\\\\\n##kha\n||\n##",
     "Word Meaning:\n-------------\nक=first\nkha\n||\n"},
    // «ka=\nkha=second\n||\n»: the next line becomes the meaning.
    {"EmptyMeaning", "\n##ka##=kha=second\\\\\n||\n",
     "\nka##=kha=second##\\\\\n##||\n##",
     "Word Meaning:\n-------------\nक=kha=second\n||\n"},
    // «(1.01)||\n» alone: the whole record is the closing piece.
    {"NoEquals", "\n(1.01)||\n", "\n##(1.01)||\n##",
     "Word Meaning:\n-------------\n(1.01)||\n"},
    // A blank line before a word record's first word.
    {"WordAfterBlankLine", "\n##\nvidyA##=learning\\\\\n||\n",
     "\n\nvidyA##=learning##\\\\\n##||\n##",
     "Word Meaning:\n-------------\n\nविद्या=learning\n||\n"},
    // Plain text may be any UTF-8; verse and words are ASCII.
    {"Utf8InPlainText",
     "\nTranslation:\n------------\nnaïve — ok ||\n\n\n\\\\\n",
     "##\nTranslation:\n------------\nnaïve — ok ||\n\n##",
     "Translation:\n------------\nnaïve — ok ||\n"},
};
// clang-format on

TEST(WriteText, ShowsUnusualRecordsInBothForms) {
  for (const form_case& row : form_cases) {
    const std::string itxm = std::string("\nbegin-document\nfontsize big") +
                             row.itxm + "\nend-document";
    for (const std::string& file : {itxm, std::string(row.itxpc)}) {
      // An -itxpc file without a section is empty: refused as incomplete
      // (KnowsAFileThatAStoppedRunLeft).
      if (file.empty()) continue;
      // The file is first read without a handler, for its error alone: text_of would hide a
      // refusal and leave nothing but a text that differs, without line or reason.
      markup_error error;
      ASSERT_EQ(0, read_markup(file, {}, &error))
          << row.name << ": " << error.line << ": " << error.reason;
      EXPECT_EQ(row.text, text_of(file)) << row.name << "\n" << file;
    }
  }
}

// A run that ends at once leaves the file as far as it was written: an
// -itxm file without its last line, or a "##" stretch left open. Such a file
// is incomplete: what there is of it is handed over, the end after it.
struct incomplete_case {
  const char* name;
  std::string file;
  // Counted from 1. A line end at the very end of the file starts no further line: the three
  // opening lines and "\n##\nka \\\n" make 5 lines, not 6.
  std::size_t line;    // the file's last line
  std::size_t opened;  // where the open "##" stands; 0: none
  std::string text;    // what there is of it
};

// Defined ahead of the table that uses it, because objects in one source file are initialised in
// the order of their definitions; below the table it would still be unset when the rows are built.
const std::string opening_lines = "\nbegin-document\nfontsize big";

// The 14 taken off itxm_file are the 13 characters of "\nend-document" and the terminating NUL
// that sizeof counts. That leaves 20 lines ending in "(1.01)||\n", with every section whole, so
// the row expects the full example_text. An -itxpc meaning that breaks off is shown as far as it
// goes ("fir"), while an -itxm word whose "##" is still open is left out.
const incomplete_case incomplete_cases[] = {
    // A run that showed no section leaves an -itxpc file empty.
    {"Empty", "", 1, 0, ""},
    {"ItxmWithoutEndDocument", std::string(itxm_file, sizeof itxm_file - 14),
     20, 0, example_text},
    {"ItxmOpeningAlone", opening_lines, 3, 0, ""},
    {"ItxmVerseNotClosed", opening_lines + "\n##\nka \\\\\n", 5, 4,
     "Sloka:\n------\nक\n"},
    {"ItxmWordNotClosed", opening_lines + "\n##ka##=first\\\\\n##kha", 5, 5,
     "Word Meaning:\n-------------\nक=first\n"},
    {"ItxpcTranslationNotClosed",
     "##\nTranslation:\n------------\nSome text.\n", 4, 1,
     "Translation:\n------------\nSome text.\n"},
    {"ItxpcMeaningNotClosed", "\nka##=fir", 2, 2,
     "Word Meaning:\n-------------\nक=fir\n"},
    {"ItxpcClosingNotClosed", "\nka##=first##\\\\\n##(1.01)||\n", 3, 3,
     "Word Meaning:\n-------------\nक=first\n(1.01)||\n"},
};

TEST(ReadMarkup, KnowsAFileThatAStoppedRunLeft) {
  for (const incomplete_case& row : incomplete_cases) {
    markup_error error;
    // Cut files share the status 1 with refused ones; error.incomplete is what tells them apart,
    // so both are checked.
    ASSERT_EQ(1, read_markup(row.file, {}, &error)) << row.name;
    EXPECT_TRUE(error.incomplete) << row.name;
    EXPECT_EQ(row.line, error.line) << row.name;
    EXPECT_EQ(row.opened, error.opened) << row.name;
    // error.empty must be set for the empty file and for no other row; the program has a message
    // of its own for that case, without a line number.
    EXPECT_EQ(row.file.empty(), error.empty) << row.name;
    // Although read_markup reports a failure, write_text must still give what was read before the
    // cut. This is the behaviour that --partial rests on.
    EXPECT_EQ(row.text, text_of(row.file)) << row.name;
  }
}

// A file that no run leaves behind, cut short or not. The row gives the line of the fault, counted
// from 1, and how the reason begins.
struct refused_case {
  const char* name;
  std::string file;
  std::size_t line;
  // Only the beginning is compared, so the end of a message can be reworded without touching the
  // table.
  const char* reason_starts;
};

const std::string itxm_opening = "\nbegin-document\nfontsize big";

const refused_case refused_cases[] = {
    {"PlainText", "hello world\n", 1, "not a tamro markup file"},
    {"ItxmWithCrLf", "\r\nbegin-document\r\nfontsize big\r\n", 1,
     "not a tamro markup file"},
    {"ItxpcVerseLineWithoutBreak", "ka \\\\\nkha\n", 2,
     "not a tamro markup file: a verse line"},
    {"ItxmVerseLineWithoutBreak",
     itxm_opening + "\n##\nka \\\\\nkha\n\n##\\\\\n", 6,
     "not a tamro markup file: a verse line"},
    // With its last line, an -itxm file is whole: an open "##" is a fault.
    {"ItxmWordNotClosed", itxm_opening + "\n##ka=first\\\\\n\nend-document", 4,
     "unbalanced \"##\""},
    {"ItxmVerseNotClosedBeforeEnd",
     itxm_opening + "\n##\nka \\\\\n\nend-document", 4, "unbalanced \"##\""},
    {"MarkInsideAVerseLine", "ka ## kha \\\\\n", 1, "unbalanced \"##\""},
    {"MarkInsideATranslation",
     itxm_opening + "\nTranslation:\n------------\nx\n## y\n\n\n\\\\\n", 7,
     "unbalanced \"##\""},
    {"ItxmMeaningWithoutBreak", itxm_opening + "\n##ka##=first\n||\n", 4,
     "not a tamro markup file: a word meaning"},
    {"ItxmTranslationWithoutEnd",
     itxm_opening + "\nTranslation:\n------------\nx ||\n", 4,
     "not a tamro markup file: the translation"},
    {"TextAfterEndDocument", itxm_opening + "\nend-document\nmore", 4,
     "not a tamro markup file"},
    {"ClosingWithoutEndMark", "\n##(1.01)\n##", 2, "not a tamro markup file"},
    {"NotAsciiInAVerseLine", "ka\xC3\xA9 \\\\\n", 1,
     "invalid UTF-8 where ASCII is expected"},
    {"NotAsciiInAWord", "\nk\xE0\xA4\x95##=first##\\\\\n##||\n##", 2,
     "invalid UTF-8 where ASCII is expected"},
    {"BadUtf8InAMeaning", "\nka##=fi\xC3rst##\\\\\n##||\n##", 2,
     "invalid UTF-8"},
    {"OverlongUtf8", "\nka##=\xC0\xAF##\\\\\n##||\n##", 2, "invalid UTF-8"},
    {"SurrogateInUtf8", "\nka##=\xED\xA0\x80##\\\\\n##||\n##", 2,
     "invalid UTF-8"},
    {"NulByte", std::string("ka\0 \\\\\n", 7), 1,
     "not a tamro markup file: a NUL byte"},
};

TEST(ReadMarkup, RefusesWhatTamroDoesNotWrite) {
  for (const refused_case& row : refused_cases) {
    markup_error error;
    ASSERT_EQ(1, read_markup(row.file, {}, &error)) << row.name;
    // The other half of the distinction: a file with a fault inside must not pass for one that
    // merely stops early, or the program would offer --partial for it.
    EXPECT_FALSE(error.incomplete) << row.name;
    EXPECT_EQ(row.line, error.line) << row.name;
    EXPECT_TRUE(std::string(error.reason).starts_with(row.reason_starts))
        << row.name << ": " << error.reason;
  }
}

// Looks for fragments of the page and not for the whole of it, so the style can change freely
// while the structure stays fixed.
TEST(WriteHtml, LaysOutTheSections) {
  const std::string page = html_of(itxpc_file);
  // Once both forms give the same page, the checks below need to run on one of them only.
  EXPECT_EQ(page, html_of(itxm_file));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n"));
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_NE(std::string::npos, page.find("<meta charset=\"utf-8\">"));
  // The title is the first line of the verse, converted like the verse itself.
  EXPECT_NE(std::string::npos, page.find("<title>क ख ग</title>"));
  // Verse lines are joined with a br element, while the line end inside the translation below
  // stays a plain line end that a browser shows as a space.
  EXPECT_NE(std::string::npos,
            page.find("<section class=\"verse\">\n<h2>Sloka</h2>\n"
                      "<p lang=\"sa\">क ख ग<br>\nघ न (१.०१)॥</p>\n"
                      "</section>\n"));
  EXPECT_NE(std::string::npos,
            page.find("<h2>Translation</h2>\n"
                      "<p>Some text here.\nMore text (1.01)||</p>\n"));
  // The closing piece of the word record is no pair, so it follows the list as a paragraph of its
  // own instead of standing inside it.
  EXPECT_NE(std::string::npos,
            page.find("<dl>\n<dt lang=\"sa\">क</dt>\n<dd>first</dd>\n"
                      "<dt lang=\"sa\">ख</dt>\n<dd>second</dd>\n</dl>\n"
                      "<p class=\"closing\">(1.01)||</p>\n</section>\n"
                      "</main>\n"));
  EXPECT_NE(std::string::npos, page.find("\"Noto Serif Devanagari\""));
  // Self-contained: nothing is fetched and nothing runs.
  for (const char* outside :
       {"<script", "<link", "src=", "url(", "@import", "http:", "https:"}) {
    EXPECT_EQ(std::string::npos, page.find(outside)) << outside;
  }
}

TEST(WriteText, ShowsIast) {
  // Called directly because text_of has no way to name a script. The expected text has the same
  // layout as example_text; only the verse and the words differ.
  const std::string iast = written_by(
      [&](std::FILE* out) { write_text(itxm_file, out, text_script::iast); });
  EXPECT_EQ(
      "Sloka:\n------\nka kha ga\ngha na (1.01)||\n\n"
      "Translation:\n------------\nSome text here.\nMore text (1.01)||\n\n"
      "Word Meaning:\n-------------\nka=first\nkha=second\n(1.01)||\n",
      iast);
  // The middle of an -itxm file; its document lines are added in the call below. The single x
  // shows that one letter can stand for a cluster, giving kṣ. The word record has no closing
  // piece, so the text simply ends after its last pair.
  const char file[] = "\n##\nkRRiShNa x \\\\\n\n##\\\\\n\n##j~nAna##=know\\\\";
  EXPECT_EQ(
      "Sloka:\n------\nkṛṣṇa kṣ\n\nWord Meaning:\n-------------\n"
      "jñāna=know\n",
      written_by([&](std::FILE* out) {
        write_text(std::string("\nbegin-document\nfontsize big") + file +
                       "\nend-document",
                   out, text_script::iast);
      }));
}

// A page in IAST: the same layout, the Sanskrit in Latin letters in the
// page's own font, no Devanagari font asked for.
TEST(WriteHtml, WritesAnIastPageWithoutADevanagariFont) {
  const char file[] =
      "kRRiShNa \\\\\n##\nTranslation:\n------------\nKrishna\n\n##"
      "\nj~nAna##=knowledge##\\\\\n##||\n##";
  markup_error error;
  // A refused file would still give a page of some kind, so the input is proved good before its
  // page is examined.
  ASSERT_EQ(0, read_markup(file, {}, &error)) << error.reason;
  const std::string page = written_by(
      [&](std::FILE* out) { write_html(file, out, text_script::iast); });
  EXPECT_NE(std::string::npos, page.find("<title>kṛṣṇa</title>"));
  // The language tag changes with the script, sa-Latn in place of sa, and the check on lang="sa"
  // below makes sure that no element keeps the other tag.
  EXPECT_NE(std::string::npos, page.find("<p lang=\"sa-Latn\">kṛṣṇa</p>"));
  EXPECT_NE(std::string::npos,
            page.find("<dt lang=\"sa-Latn\">jñāna</dt>\n<dd>knowledge</dd>"));
  // Searches the whole page, style included, so a font name left in any rule would be found.
  EXPECT_EQ(std::string::npos, page.find("Devanagari"));
  EXPECT_EQ(std::string::npos, page.find("lang=\"sa\""));
  // The rest of the page is the Devanagari page's.
  const std::string devanagari = html_of(file);
  // Guards the search above against passing for nothing: the same file does name the font when the
  // page is in Devanagari.
  EXPECT_NE(std::string::npos, devanagari.find("\"Noto Serif Devanagari\""));
  // The style is compared from the h2 rule on, 200 characters of it, since the rules ahead of that
  // differ by the fonts they name.
  const std::size_t style = page.find("h2 {");
  // Has to stop the test: substr with npos as its start throws std::out_of_range.
  ASSERT_NE(std::string::npos, style);
  EXPECT_NE(std::string::npos, devanagari.find(page.substr(style, 200)));
}

TEST(WriteHtml, EscapesRecordText) {
  // Puts markup characters into each place that takes record text: verse, translation, meaning and
  // closing piece. The blank line in the translation checks at the same time that it is split into
  // two paragraphs.
  const char file[] =
      "ka<b> \\\\\n##\nTranslation:\n------------\nA & B <i>\n\nC\n##"
      "\nka##=\"x\"##\\\\\n##<||>\n##";
  markup_error error;
  ASSERT_EQ(0, read_markup(file, {}, &error)) << error.reason;
  const std::string page = html_of(file);
  // Escaping must not get in the way of the conversion: the b before ">" has no vowel after it, so
  // it becomes ब with a virama, and the two brackets around it become entities.
  EXPECT_NE(std::string::npos, page.find("<p lang=\"sa\">क&lt;ब्&gt;</p>"));
  EXPECT_NE(std::string::npos,
            page.find("<p>A &amp; B &lt;i&gt;</p>\n<p>C</p>"));
  EXPECT_NE(std::string::npos, page.find("<dd>&quot;x&quot;</dd>"));
  EXPECT_NE(std::string::npos, page.find("&lt;||&gt;"));
  // The positive checks would still pass if the raw text stood somewhere else on the page as well,
  // in the title for instance; this one would not.
  EXPECT_EQ(std::string::npos, page.find("<b>"));
}

// With no verse to take a title from, the program's name is used, and main stays empty. An empty
// file is incomplete for read_markup, yet write_html makes a whole page of it.
TEST(WriteHtml, WritesAPageForAFileWithoutSections) {
  const std::string page = html_of("");
  EXPECT_NE(std::string::npos, page.find("<title>tamro-render</title>"));
  EXPECT_NE(std::string::npos, page.find("<main>\n</main>\n"));
}

TEST(WriteJson, WritesBothFormsAsOneObject) {
  // The reference is taken from the "(1.01)||" in the record and keeps plain digits even where the
  // verse shows (१.०१)॥. The translation loses its last line end but not the one inside, and the
  // closing piece of the words has no key.
  const std::string expected =
      "reference=1.01\n"
      "script=devanagari\n"
      "verse=क ख ग\nघ न (१.०१)॥\n"
      "translation=Some text here.\nMore text (1.01)||\n"
      "words.word=क\nwords.meaning=first\n"
      "words.word=ख\nwords.meaning=second\n";
  const std::string json = json_of(itxm_file);
  EXPECT_EQ(json, json_of(itxpc_file));
  EXPECT_EQ(expected, parsed_json(json));
  // One line, and the verse's line end escaped within it.
  EXPECT_EQ(json.size() - 1, json.find('\n'));
  // In the C++ literal "\\n" is a backslash and an n, the two characters JSON needs; a raw line
  // end inside a string would make the object invalid.
  EXPECT_NE(std::string::npos, json.find("\"verse\": \"क ख ग\\nघ न"));
  EXPECT_EQ(
      "reference=1.01\nscript=iast\nverse=ka kha ga\ngha na (1.01)||\n"
      "translation=Some text here.\nMore text (1.01)||\n"
      "words.word=ka\nwords.meaning=first\n"
      "words.word=kha\nwords.meaning=second\n",
      parsed_json(json_of(itxm_file, text_script::iast)));
}

TEST(WriteJson, EscapesQuotesBackslashesAndControlCharacters) {
  // A verse line with a quote and a backslash; a translation with both,
  // a tab, a carriage return, bytes 0x01 and 0x1F, and UTF-8; a word
  // without a meaning, and meanings with a quote.
  const std::string file =
      "\nbegin-document\nfontsize big\n##\nka \"kha\" \\ ga (2.47)|| "
      "\\\\\n\n##\\\\\n\nTranslation:\n------------\nsaid \"go\" "
      "\\back\there\r\x01\x1F \xC3\xA4 (2.47)||\n\n\n\\\\\n\n"
      "##ka##=say \"a\"\\\\\n##kha##=\n##ga##=\\\\\n(2.47)||\n"
      "\nend-document";
  markup_error error;
  ASSERT_EQ(0, read_markup(file, {}, &error)) << error.reason;
  // In IAST, so the Sanskrit stays in ASCII and the escapes are easy to see in the literal below.
  // The word kha has nothing after its "=", not even the break mark, and ga has the mark but no
  // text before it; both must come out with an empty meaning and not be dropped.
  const std::string json = json_of(file, text_script::iast);
  EXPECT_EQ(
      "{\"reference\": \"2.47\", \"script\": \"iast\", \"verse\": "
      "\"ka \\\"kha\\\" \\\\ ga (2.47)||\", \"translation\": \"said "
      "\\\"go\\\" \\\\back\\there\\r\\u0001\\u001F \xC3\xA4 (2.47)||\", "
      "\"words\": [{\"word\": \"ka\", \"meaning\": \"say \\\"a\\\"\"}, "
      "{\"word\": \"kha\", \"meaning\": \"\"}, {\"word\": \"ga\", "
      "\"meaning\": \"\"}]}\n",
      json);
  // The same output seen through the parser: the escapes must give back the very characters of the
  // record, which the comparison of bytes alone does not prove.
  EXPECT_EQ(
      "reference=2.47\nscript=iast\nverse=ka \"kha\" \\ ga (2.47)||\n"
      "translation=said \"go\" \\back\there\r\x01\x1F \xC3\xA4 (2.47)||\n"
      "words.word=ka\nwords.meaning=say \"a\"\n"
      "words.word=kha\nwords.meaning=\n"
      "words.word=ga\nwords.meaning=\n",
      parsed_json(json));
}

// One -itxm file, or an empty one, and what parsed_json prints for it. A missing section shows as
// a missing line, so a key written with an empty value would fail the row.
struct json_case {
  const char* name;
  std::string file;
  const char* parsed;
};

TEST(WriteJson, LeavesOutTheSectionsAFileLacks) {
  // Local, since the rows are built inside the test. A row starts with "\n" because the opening
  // ends without one, and closing brings its own.
  const std::string opening = "\nbegin-document\nfontsize big";
  const std::string closing = "\nend-document";
  // The reference is a string, so WordsAlone must give 1.10; read as a number it would shrink to
  // 1.1. That row also shows that the closing piece of the words can supply it. With "||" but no
  // number in front, as in NoReference, the key is left out altogether.
  const json_case cases[] = {
      {"VerseAlone", opening + "\n##\nka (1.01)|| \\\\\n\n##\\\\\n" + closing,
       "reference=1.01\nscript=devanagari\nverse=क (१.०१)॥\n"},
      {"TranslationAlone",
       opening + "\nTranslation:\n------------\nText (3.02)||\n\n\n\\\\\n" +
           closing,
       "reference=3.02\nscript=devanagari\ntranslation=Text (3.02)||\n"},
      {"WordsAlone", opening + "\n##ka##=one\\\\\n(1.10)||\n" + closing,
       "reference=1.10\nscript=devanagari\nwords.word=क\n"
       "words.meaning=one\n"},
      // The verse's reference comes first, the translation's next.
      {"VerseReferenceFirst",
       opening + "\n##\nka (1.01)|| \\\\\n\n##\\\\\n" +
           "\nTranslation:\n------------\nText (9.09)||\n\n\n\\\\\n" + closing,
       "reference=1.01\nscript=devanagari\nverse=क (१.०१)॥\n"
       "translation=Text (9.09)||\n"},
      {"NoReference",
       opening + "\nTranslation:\n------------\nText ||\n\n\n\\\\\n" + closing,
       "script=devanagari\ntranslation=Text ||\n"},
      {"Nothing", "", "script=devanagari\n"},
  };
  for (const json_case& row : cases) {
    EXPECT_EQ(row.parsed, parsed_json(json_of(row.file))) << row.name;
  }
}

// What --partial renders of a file cut short is one whole object too.
TEST(WriteJson, WritesWhatThereIsOfAFileCutShort) {
  // Goes with incomplete_cases by position: entry i is the JSON for row i. Only the rows cut after
  // a complete "(1.01)||" have a reference, here the second and the last.
  const char* const parsed[] = {
      "script=devanagari\n",
      nullptr,  // the whole record: as the file it was cut from
      "script=devanagari\n",
      "script=devanagari\nverse=क\n",
      "script=devanagari\nwords.word=क\nwords.meaning=first\n",
      "script=devanagari\ntranslation=Some text.\n",
      "script=devanagari\nwords.word=क\nwords.meaning=fir\n",
      "reference=1.01\nscript=devanagari\nwords.word=क\n"
      "words.meaning=first\n",
  };
  // Catches a row added to one table and not to the other. It cannot see a change of order, so
  // both have to be rearranged together.
  static_assert(std::size(parsed) == std::size(incomplete_cases));
  for (std::size_t i = 0; i < std::size(incomplete_cases); ++i) {
    const incomplete_case& row = incomplete_cases[i];
    const std::string expected =
        parsed[i] != nullptr ? parsed[i] : parsed_json(json_of(itxm_file));
    EXPECT_EQ(expected, parsed_json(json_of(row.file))) << row.name;
  }
}

// A file that cannot be read gives the same empty string as an empty one, so the tests compare
// against text that is not empty, such as "kept".
std::string read_file(const std::string& name) {
  return support::read_file(name).value_or("");
}

void write_file(const std::string& name, std::string_view text) {
  // An ASSERT leaves only the function it stands in. After a failed write the calling test is
  // marked as failed but carries on with its next line.
  ASSERT_TRUE(support::write_file(name, text)) << name;
}

// Each test in a folder of its own, where the built programs run.
class Program : public testing::Test {
 protected:
  // For the test's own reading and writing, which happens in its working folder. Programs started
  // by run get the bare name instead, since they work inside the folder.
  std::string path(const char* name) const { return folder_.file(name); }

  // tamro-render with args and standard input in.
  support::run_result run(std::vector<std::string> args,
                          std::string_view in = "") {
    // Because the program runs in the test's folder, names in args can be short and relative, and
    // the error messages that repeat them can be compared letter by letter.
    support::run_request request = in_folder(TAMRO_RENDER_BINARY, "");
    request.args = std::move(args);
    request.stdin_text = std::string(in);
    return support::run_program(request);
  }

  // tamro with args in the folder or the folder's sub-folder, standard
  // input from /dev/null; its status.
  int run_tamro(std::vector<std::string> args, const std::string& sub = "") {
    // For tests that need no more than success or failure; those that compare the console text, or
    // want to print the error, call run_tamro_for.
    return run_tamro_for(std::move(args), sub).status;
  }

  support::run_result run_tamro_for(std::vector<std::string> args,
                                    const std::string& sub = "") {
    // sub names a folder inside the test's own, such as "s" for the copied sample. Names in args
    // are then relative to that one, which is why the tests write results to "../r.itx".
    support::run_request request = in_folder(TAMRO_BINARY, sub);
    request.args = std::move(args);
    return support::run_program(request);
  }

  // The sample collection copied into the folder's "s"; its TOTAL, or 0
  // when it could not be copied.
  int copy_sample() {
    const std::string sample = TAMRO_SAMPLE;
    std::error_code error;
    // Works on a copy so that no run of tamro touches the sample itself. With the error_code
    // argument a failed copy is reported through error and not thrown, and the 0 returned for it
    // stops the caller at its ASSERT_GT.
    std::filesystem::copy(sample, path("s"),
                          std::filesystem::copy_options::recursive, error);
    if (error) return 0;
    const std::string ini = read_file(sample + "/tamro.ini");
    // 6 is the length of "TOTAL=", and atoi stops at the first character after the number that is
    // no digit.
    return std::atoi(ini.c_str() + ini.find("TOTAL=") + 6);
  }

  // The sample's settings in a script, so that the next -n shows rec.
  static std::string sample_settings(int total, int rec, const char* script) {
    // -n moves on by one record, so REC is set one below the record wanted: 0 for the first. The
    // collection's files are named without a folder, so these settings belong beside them in "s".
    return "DAY=0\nTOTAL=" + std::to_string(total) +
           "\nREC=" + std::to_string(rec - 1) +
           "\nVERSE_FILE=verses.txt\nTRANS_FILE=translations.txt\n"
           "WORD_FILE=words.txt\nSCRIPT=" +
           script + "\n";
  }

  // googletest builds a new fixture for each test, so no test sees files that another one left.
  support::temp_folder folder_{"render_"};

 private:
  support::run_request in_folder(const char* program,
                                 const std::string& sub) const {
    support::run_request request;
    // The program is named by the build's macro and not looked up inside the folder that is set
    // next.
    request.program = program;
    request.folder = sub.empty() ? folder_.path() : folder_.file(sub);
    return request;
  }
};

// The plain case, from a file to standard output. Standard error must be empty too, so that a
// stray warning on a good file does not go unnoticed.
TEST_F(Program, ShowsAFileAsText) {
  write_file(path("today.itx"), itxm_file);
  const support::run_result r = run({"today.itx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(example_text, r.out);
  EXPECT_EQ("", r.err);
}

TEST_F(Program, ShowsAFileInTheScriptAsked) {
  write_file(path("today.itx"), itxm_file);
  // The option once before and once after the file name: the position must not matter.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--script", "iast", "today.itx"},
        std::vector<std::string>{"today.itx", "--script", "iast"}}) {
    // Used as the label for failures: "--script" marks the first order and "today.itx" the second.
    const std::string option = args[0];
    const support::run_result r = run(args);
    EXPECT_EQ(0, r.status) << option;
    EXPECT_EQ(written_by([&](std::FILE* out) {
                write_text(itxm_file, out, text_script::iast);
              }),
              r.out)
        << option;
    EXPECT_EQ("", r.err) << option;
  }
  // Naming the default script must change nothing, and the options must combine in either order;
  // the IAST page below has them the other way round.
  const support::run_result r =
      run({"--script", "devanagari", "--html", "today.itx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(html_of(itxm_file), r.out);
  const support::run_result page =
      run({"--html", "--script", "iast", "today.itx"});
  EXPECT_EQ(0, page.status);
  EXPECT_EQ(written_by([&](std::FILE* out) {
              write_html(itxm_file, out, text_script::iast);
            }),
            page.out);
}

TEST_F(Program, ReadsStandardInputAndWritesOut) {
  // "-" stands for standard input. With -o nothing may appear on standard output, and page.html is
  // made in the folder the program runs in.
  const support::run_result r =
      run({"--html", "-o", "page.html", "-"}, itxpc_file);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(html_of(itxpc_file), read_file(path("page.html")));
}

// Shared by the help text, which begins with it, and by every refused command line, where it
// follows the error.
const char usage_line[] =
    "Usage: tamro-render [--html | --json] [--partial] [--script NAME] "
    "[-o OUT] MARKUP_FILE\n";

TEST_F(Program, AnswersHelpAndVersion) {
  support::run_result r = run({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("tamro-render 1.00\n", r.out);
  for (const char* help : {"--help", "-h"}) {
    // No a.itx exists here, so a status of 0 shows that help is answered without opening the file
    // named beside it.
    r = run({help, "a.itx"});
    EXPECT_EQ(0, r.status) << help;
    EXPECT_TRUE(r.out.starts_with(usage_line)) << help;
    EXPECT_NE(std::string::npos, r.out.find("  -h, --help     show this text"))
        << help;
    EXPECT_EQ("", r.err) << help;
  }
}

struct usage_case {
  const char* name;
  std::vector<std::string> args;
  // Only the first line of the message; the loop adds the usage line and the hint, which are the
  // same for all rows.
  const char* err;
};

TEST_F(Program, RefusesBadCommandLines) {
  const char* try_help = "Try 'tamro-render --help' for more information.\n";
  // The first fault from left to right decides, so TwoFilesBeforeUnknown reports the second name
  // and never reaches -x. After "--" a word is a name whatever it looks like, which makes -h a
  // second file in NamesAfterDoubleDash.
  const usage_case cases[] = {
      {"NoFile", {}, "tamro-render: no markup file named\n"},
      {"TwoFiles",
       {"a", "b"},
       "tamro-render: more than one markup file named\n"},
      {"NoOut", {"a", "-o"}, "tamro-render: option -o needs a file name\n"},
      {"Unknown", {"-x", "a"}, "tamro-render: unknown option: -x\n"},
      // An option is written whole and alone; every word is read, help or
      // not, and the first fault decides.
      {"JoinedValue", {"-oout", "a"}, "tamro-render: unknown option: -oout\n"},
      {"Shortened", {"--htm", "a"}, "tamro-render: unknown option: --htm\n"},
      {"GivenAValue",
       {"--html=1", "a"},
       "tamro-render: unknown option: --html=1\n"},
      {"UnknownAfterHelp", {"-h", "-x"}, "tamro-render: unknown option: -x\n"},
      {"TwoFilesBeforeUnknown",
       {"a", "b", "-x"},
       "tamro-render: more than one markup file named\n"},
      {"NamesAfterDoubleDash",
       {"a", "--", "-h"},
       "tamro-render: more than one markup file named\n"},
      {"NoScript",
       {"a", "--script"},
       "tamro-render: option --script needs a script name\n"},
      {"UnknownScript",
       {"--script", "latin", "a"},
       "tamro-render: unknown script: latin (devanagari or iast)\n"},
      {"ScriptAsStored",
       {"--script", "itrans", "a"},
       "tamro-render: unknown script: itrans (devanagari or iast)\n"},
      {"ScriptInCapitals",
       {"--script", "IAST", "a"},
       "tamro-render: unknown script: IAST (devanagari or iast)\n"},
      {"ScriptJoined",
       {"--script=iast", "a"},
       "tamro-render: unknown option: --script=iast\n"},
      {"HtmlAndJson",
       {"--json", "a", "--html"},
       "tamro-render: options --html and --json exclude each other\n"},
  };
  for (const usage_case& row : cases) {
    const support::run_result r = run(row.args);
    // 2 is kept for a bad command line; input or output that cannot be used ends with 1 in the
    // tests below.
    EXPECT_EQ(2, r.status) << row.name;
    EXPECT_EQ("", r.out) << row.name;
    EXPECT_EQ(std::string(row.err) + usage_line + try_help, r.err) << row.name;
  }
}

TEST_F(Program, ReportsBadInputWithItsLine) {
  write_file(path("notes.txt"), "ka \\\\\nhello\n");
  write_file(path("out.txt"), "kept");
  const support::run_result r = run({"-o", "out.txt", "notes.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "tamro-render: notes.txt:2: not a tamro markup file: a verse line does "
      "not end with \" \\\\\"\n",
      r.err);
  EXPECT_EQ("kept", read_file(path("out.txt")));  // refused before writing
  // Without a file name the message names its source as "standard input", with the line number
  // after it as for a file.
  const support::run_result piped = run({"-"}, "x ## y \\\\\n");
  EXPECT_EQ(1, piped.status);
  EXPECT_TRUE(piped.err.starts_with(
      "tamro-render: standard input:1: unbalanced \"##\""))
      << piped.err;
}

TEST_F(Program, ReportsAFileCutShortAndRendersItOnlyWhenAsked) {
  const std::string cut(itxm_file, sizeof itxm_file - 14);
  write_file(path("cut.itx"), cut);
  write_file(path("out.txt"), "kept");
  // Common to both outcomes. The message ends either in an offer of --partial, with status 1, or
  // in the note that the rest was rendered, with status 0.
  const std::string stops =
      "tamro-render: cut.itx:20: incomplete: the file stops here without its "
      "\"end-document\" line, as a tamro run that ended early leaves it; ";
  support::run_result r = run({"-o", "out.txt", "cut.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(stops + "--partial renders what there is\n", r.err);
  EXPECT_EQ("kept", read_file(path("out.txt")));  // refused before writing
  // The warning stays on standard error even when rendering was asked for, so standard output
  // holds the clean text. That equals the full example, since the file lacks nothing but its last
  // line.
  r = run({"--partial", "cut.itx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(example_text, r.out);
  EXPECT_EQ(stops + "rendered what there is\n", r.err);
  r = run({"--partial", "--html", "cut.itx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(html_of(itxm_file), r.out);

  const support::run_result open =
      run({"-"}, "ka \\\\\n##\nTranslation:\n------------\nSome text.\n");
  EXPECT_EQ(1, open.status);
  EXPECT_EQ(
      "tamro-render: standard input:5: incomplete: the file stops here inside "
      "the \"##\" opened at line 2, as a tamro run that ended early leaves it; "
      "--partial renders what there is\n",
      open.err);
  EXPECT_EQ("", open.out);
}

TEST_F(Program, RefusesAnEmptyFileAsIncomplete) {
  write_file(path("empty.itx"), "");
  write_file(path("out.txt"), "kept");
  // Follows the source's name directly, without a line number, as an empty file has no line to
  // point at.
  const std::string empty =
      ": incomplete: the file is empty, as a tamro run that showed no "
      "section leaves it; ";
  support::run_result r = run({"-o", "out.txt", "empty.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "tamro-render: empty.itx" + empty + "--partial renders what there is\n",
      r.err);
  EXPECT_EQ("kept", read_file(path("out.txt")));  // refused before writing
  r = run({"-"}, "");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("tamro-render: standard input" + empty +
                "--partial renders what there is\n",
            r.err);
  r = run({"--partial", "empty.itx"});
  EXPECT_EQ(0, r.status);
  // No section means no text at all, not even a heading, though the status is 0. The HTML below is
  // still a complete page with an empty main.
  EXPECT_EQ("", r.out);
  EXPECT_EQ("tamro-render: empty.itx" + empty + "rendered what there is\n",
            r.err);
  r = run({"--partial", "--html", "empty.itx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(html_of(""), r.out);
}

// All of these end with status 1 and a single line: the program's name, the file as it was given,
// and the reason.
TEST_F(Program, ReportsFilesItCannotUse) {
  support::run_result r = run({"missing.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("tamro-render: missing.itx: No such file or directory\n", r.err);
  write_file(path("a.itx"), itxpc_file);
  r = run({"-o", "no/such/dir", "a.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("tamro-render: no/such/dir: No such file or directory\n", r.err);
  // A write to /dev/full fails with "No space left on device". The message expected here is a
  // different one, which shows that a device is refused for what it is, before a write is tried.
  r = run({"-o", "/dev/full", "a.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "tamro-render: /dev/full: a device, not a regular file: not "
      "written\n",
      r.err);
  ASSERT_EQ(0, mkdir(path("out").c_str(), 0755));
  r = run({"-o", "out", "a.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("tamro-render: out: Is a directory\n", r.err);
}

TEST_F(Program, RefusesAFileTooLongForTamro) {
  // One byte over the limit. The text is not valid markup either, so the message also shows that
  // the length is judged first.
  write_file(path("big.itx"), std::string(65537, 'a'));
  support::run_result r = run({"big.itx"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "tamro-render: big.itx: longer than 65536 bytes: not a tamro markup "
      "file\n",
      r.err);
  // The largest file taken: 65536 bytes of verse lines.
  std::string lines;
  while (lines.size() + 6 <= 65536) lines += "ka \\\\\n";
  // A line "ka \\\n" has 6 bytes, and 10922 of them make 65532. The 4 bytes left are just the
  // closing " \\\n" of the next statement, so no "a" is added here and the last line holds only
  // its break mark. Another line length in the loop would have to leave at least 4 bytes, or this
  // count would wrap round.
  lines.append(65536 - lines.size() - 4, 'a');
  lines += " \\\\\n";
  ASSERT_EQ(65536u, lines.size());
  write_file(path("full.itx"), lines);
  r = run({"full.itx"});
  EXPECT_EQ(0, r.status) << r.err;
}

// Records made of the pieces that the markup forms give a meaning to, in
// random order: whatever tamro writes of them, in either form, tamro-render
// takes and shows alike. ("##" in a record is refused, as it should be.)
TEST_F(Program, TakesWhatTamroWritesForAnyRecord) {
  // Beside ordinary text, the pieces hold what the reader looks for: "=", line ends, backslashes,
  // section headings and document lines. Put together at random they can form false headings or
  // break marks inside a record.
  const char* pieces[] = {"ka",
                          " ",
                          "=",
                          "\n",
                          "\n\n",
                          "|",
                          ".",
                          "(",
                          "A",
                          "M",
                          "\\",
                          "\\\\",
                          "x||y",
                          "kSh",
                          "Translation:",
                          "\n------------\n",
                          "end-document",
                          "\nend-document",
                          "begin-document"};
  // Some ends carry a reference, some an extra "=", and one lacks the last line end, so that the
  // end of a record varies as well as its body.
  const char* ends[] = {"||\n", "(1.01)||\n", " x=y||\n",
                        "||",   "=||\n",      "a=b (1.0)||\n"};
  // A fixed seed, so a failing round comes back on the next run with the same library, and the
  // round number printed is enough to find it.
  std::mt19937 random(20240101);
  const auto pick = [&](std::size_t n) {
    // Both bounds of the distribution are included, hence n - 1 for an index below n.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto record = [&] {
    std::string text;
    // From 0 to 29 pieces; with 0 the record is nothing but its end.
    for (std::size_t n = pick(30); n > 0; --n) {
      text += pieces[pick(std::size(pieces))];
    }
    // Takes "||" out of the body, where it would end the record early: "x||y" becomes "xy" and
    // "|||" leaves one bar. The search starts again after each removal until no pair is left.
    for (std::size_t at; (at = text.find("||")) != std::string::npos;) {
      text.erase(at, 2);
    }
    return text + ends[pick(std::size(ends))];
  };
  for (int round = 0; round < 150; ++round) {
    write_file(path("v.txt"), record());
    write_file(path("t.txt"), record());
    write_file(path("w.txt"), record());
    // A record that tamro refuses (one that begins with a comment mark, say)
    // still leaves the file as far as it was written.
    std::string out[2];
    const char* forms[] = {"-itxm", "-itxpc"};
    for (int f = 0; f < 2; ++f) {
      // Written again for each form, so that both runs start from REC=0 and show the same record.
      write_file(path("s.ini"),
                 "DAY=0\nTOTAL=1\nREC=0\nVERSE_FILE=v.txt\n"
                 "TRANS_FILE=t.txt\nWORD_FILE=w.txt\n");
      // Without this, a run that fails before it writes would leave the file of the form or round
      // before, and that would be compared instead.
      std::remove(path("out.itx").c_str());
      const int ran =
          run_tamro({"-fi", "s.ini", "-n", "-vtw", forms[f], "out.itx"});
      // An -itxm file that a run cut short is incomplete, and is rendered
      // only when that is asked for.
      const support::run_result whole = run({"out.itx"});
      // Holds for -itxm only: its missing "end-document" line betrays any cut. An -itxpc file has
      // no last line of its own, so one that stops between two stretches can look whole.
      if (ran != 0 && f == 0) {
        EXPECT_EQ(1, whole.status) << round;
        EXPECT_NE(std::string::npos, whole.err.find(": incomplete: "))
            << round << ": " << whole.err;
      }
      // With --partial the program must take every file, whether the run succeeded or not. The
      // label prints the file's content, since a random record cannot be guessed from its round.
      const support::run_result r = run({"--partial", "out.itx"});
      ASSERT_EQ(0, r.status)
          << round << forms[f] << ": " << r.err << read_file(path("out.itx"));
      // On a whole file --partial must make no difference to the text.
      if (ran == 0) {
        EXPECT_EQ(whole.out, r.out) << round;
      }
      out[f] = r.out;
    }
    // Compared even when tamro refused a record: both forms must then break off at the same place
    // in the text.
    EXPECT_EQ(out[0], out[1]) << round;
  }
}

// tamro writes the markup of every record of the sample collection in both
// forms, and tamro-render shows both alike, every verse word in Devanagari.
TEST_F(Program, ShowsWhatTamroWritesForTheSample) {
  const std::string sample = TAMRO_SAMPLE;
  const std::string ini = read_file(sample + "/tamro.ini");
  const std::size_t total_at = ini.find("TOTAL=");
  // Checked before the position is used: added to npos, the 6 would give a wrong start inside the
  // text.
  ASSERT_NE(std::string::npos, total_at);
  const int total = std::atoi(ini.c_str() + total_at + 6);
  ASSERT_GT(total, 0);
  // One copy of the collection for each form. The runs below go on from the copy's own tamro.ini,
  // so with a single copy the two forms would take turns and show different records.
  for (const char* form : {"m", "p"}) {
    std::error_code error;
    std::filesystem::copy(sample, path(form),
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << form << ": " << error.message();
  }
  for (int rec = 1; rec <= total; ++rec) {
    for (const char* form : {"m", "p"}) {
      // "m" gives -itxm, and "p" gets a "c" added to give -itxpc.
      const std::string option =
          std::string("-itx") + form + (form[0] == 'm' ? "" : "c");
      // tamro runs inside the copy, so "../m.itx" lands in the test's folder, where run looks for
      // it.
      ASSERT_EQ(0, run_tamro({"-fi", "tamro.ini", "-n", "-vtw", option,
                              std::string("../") + form + ".itx"},
                             form))
          << rec << form;
    }
    const support::run_result m = run({"m.itx"});
    const support::run_result p = run({"p.itx"});
    EXPECT_EQ(0, m.status) << m.err;
    EXPECT_EQ(0, p.status) << p.err;
    EXPECT_EQ(m.out, p.out) << rec;
    ASSERT_TRUE(m.out.starts_with("Sloka:\n------\n")) << rec;
    // 14 is the length of the heading, 7 for "Sloka:\n" and 7 for "------\n". The verse goes on to
    // the first blank line, which parts it from the next section.
    const std::string verse = m.out.substr(14, m.out.find("\n\n") - 14);
    EXPECT_FALSE(verse.empty()) << rec;
    // The verse is looked at without its heading, which is in Latin letters. A letter left over
    // here is a piece of ITRANS that was not converted.
    EXPECT_EQ(std::string::npos,
              verse.find_first_of("abcdefghijklmnopqrstuvwxyz"
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        << rec << ": " << verse;
  }
}

// One conversion for both programs: for every record of the sample, the
// verse and the word meanings that tamro shows on the console with SCRIPT
// set are what tamro-render shows of the record's -itxm file in that
// script, dandas and the digits of the reference included.
TEST_F(Program, ShowsTheSampleAsTamroShowsItInAScript) {
  const int total = copy_sample();
  ASSERT_GT(total, 0);
  for (const char* script : {"devanagari", "iast"}) {
    for (int rec = 1; rec <= total; ++rec) {
      // Kept in a variable because it is written twice: the console run and the run that writes
      // the file must start from the same REC to show the same record.
      const std::string settings = sample_settings(total, rec, script);
      write_file(path("s/s.ini"), settings);
      const support::run_result console =
          run_tamro_for({"-fi", "s.ini", "-n", "-vw"}, "s");
      ASSERT_EQ(0, console.status) << script << rec << console.err;
      write_file(path("s/s.ini"), settings);
      ASSERT_EQ(0, run_tamro({"-fi", "s.ini", "-n", "-vw", "-itxm", "../r.itx"},
                             "s"));
      const support::run_result rendered = run({"--script", script, "r.itx"});
      ASSERT_EQ(0, rendered.status) << rendered.err;
      // The console: "\nSloka:\n------\n", the verse, "\n", then the words
      // alike. The text: the same sections, a blank line between them.
      std::string shown = console.out;
      ASSERT_TRUE(shown.starts_with("\nSloka:\n------\n")) << rec;
      ASSERT_TRUE(shown.ends_with("||\n\n")) << rec;
      // Drops the first and the last character, the blank line on either side of the console's
      // output that the rendered text lacks.
      shown = shown.substr(1, shown.size() - 2);
      const std::size_t words = shown.find("\n\n\nWord Meaning:\n");
      ASSERT_NE(std::string::npos, words) << rec;
      // The console leaves two blank lines between the sections and the text one, so one of the
      // three line ends is removed.
      shown.erase(words, 1);
      EXPECT_EQ(shown, rendered.out) << script << " " << rec;
    }
  }
}

// The JSON of every record's -itxm file holds the reference and the verse
// exactly as the console shows them in that script, and its words; read
// with a JSON parser. Prints what it compared.
TEST_F(Program, WritesTheSampleAsJsonAsTamroShowsIt) {
  const int total = copy_sample();
  ASSERT_GT(total, 0);
  // Counts the files that got through all comparisons to the end of the loop body; with no failure
  // it is twice the number of records.
  int compared = 0;
  for (const char* script : {"devanagari", "iast"}) {
    for (int rec = 1; rec <= total; ++rec) {
      const std::string settings = sample_settings(total, rec, script);
      write_file(path("s/s.ini"), settings);
      const support::run_result console =
          run_tamro_for({"-fi", "s.ini", "-n", "-vw"}, "s");
      ASSERT_EQ(0, console.status) << script << rec << console.err;
      write_file(path("s/s.ini"), settings);
      // The file has the translation too, though the console run above shows only verse and words.
      // Its key comes between those two in the JSON and so marks where the verse ends.
      ASSERT_EQ(
          0,
          run_tamro({"-fi", "s.ini", "-n", "-vtw", "-itxm", "../r.itx"}, "s"));
      const support::run_result json =
          run({"--json", "--script", script, "r.itx"});
      ASSERT_EQ(0, json.status) << json.err;
      // The console: "\nSloka:\n------\n", the verse, "\n\n", then
      // "\nWord Meaning:\n-------------\n", the words, the closing piece.
      const std::string& shown = console.out;
      const std::string verse_head = "\nSloka:\n------\n";
      const std::string words_head = "\n\nWord Meaning:\n-------------\n";
      ASSERT_TRUE(shown.starts_with(verse_head)) << rec;
      const std::size_t verse_end = shown.find(words_head);
      ASSERT_NE(std::string::npos, verse_end) << rec;
      // The console has three line ends after the verse, and words_head matches from the second.
      // The further 1 taken off the length removes the first, the verse's own, which the JSON
      // value does not have.
      const std::string verse =
          shown.substr(verse_head.size(), verse_end - verse_head.size() - 1);
      std::string words;
      std::string lines = shown.substr(verse_end + words_head.size());
      // Rebuilds the lines that parsed_json would print, from the console's "word=meaning" lines.
      // The cut is at the first "=", so a meaning may hold more of them; the blank line at the end
      // has none and is passed over.
      for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;  // the closing piece
        words += "words.word=" + line.substr(0, equals) +
                 "\nwords.meaning=" + line.substr(equals + 1) + "\n";
      }
      char reference[16];
      // Record n of the sample is expected to carry the reference 1.nn with two digits: 1.01 for
      // the first.
      std::snprintf(reference, sizeof reference, "1.%02d", rec);
      const std::string parsed = parsed_json(json.out);
      // The line end in front ties the search to the start of a line, so the same word inside a
      // verse or meaning is not taken for the key.
      const std::size_t translation = parsed.find("\ntranslation=");
      const std::size_t first_word = parsed.find("\nwords.word=");
      ASSERT_NE(std::string::npos, translation) << parsed;
      ASSERT_NE(std::string::npos, first_word) << parsed;
      // Everything before the translation is compared as one string, which also fixes the order of
      // the keys and leaves no room for an extra one.
      EXPECT_EQ("reference=" + std::string(reference) + "\nscript=" + script +
                    "\nverse=" + verse,
                parsed.substr(0, translation))
          << script << " " << rec;
      // The 1 skips the line end that was part of the search. What follows runs to the end of the
      // output, so a word too many fails as surely as one missing.
      EXPECT_EQ(words, parsed.substr(first_word + 1)) << script << " " << rec;
      ++compared;
    }
  }
  // Reached only when no ASSERT above has ended the test, so the line does not appear after a run
  // that broke off.
  std::printf(
      "tamro-render --json: %d -itxm files (%d records, devanagari and "
      "iast): reference and verse as the console shows them, words alike\n",
      compared, total);
}

}  // namespace
