// The console form and the two markup forms of each section, the whole
// markup file from its opening to its finish, and the section step with its
// reports and results.
#include "presentation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "markup_texts.h"
#include "stretch_checks.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/run.h"
#include "support/stderr_capture.h"
#include "support/tamro_texts.h"
#include "support/temp_folder.h"

namespace {

using std::string_literals::operator""s;

using support::memory_stream;

// One record of each section, as the reader leaves it in the record buffer.
const std::string verse = "ka kha ga\n\ngha na (1.01)||\n";
const std::string translation = "Some text here.\nMore text (1.01)||\n";
// Two "word=meaning" lines, then a piece that ends with "||" and has no "=", so the tests meet
// both a converted word and the piece that is left as stored.
const std::string words = "ka=first\nkha=second\n(1.01)||\n";

// The field out holds all that is written for a record: the underline, a line end, the record byte
// for byte, and one more line end. An empty verse record therefore still gives "\n------\n\n".
struct console_row {
  const char* name;
  section s;
  std::string record;
  std::string out;
};

// clang-format off
const console_row console_rows[] = {
    {"VerseKeepsBlankLine", section::verse, verse,
     "\n------\nka kha ga\n\ngha na (1.01)||\n\n"},
    {"Translation", section::translation, translation,
     "\n------------\nSome text here.\nMore text (1.01)||\n\n"},
    {"WordMeaningsUncut", section::word, words,
     "\n-------------\nka=first\nkha=second\n(1.01)||\n\n"},
    {"EmptyRecord", section::verse, "", "\n------\n\n"},
    {"PercentWrittenAsIs", section::translation, "100%s %d %n||\n",
     "\n------------\n100%s %d %n||\n\n"},
    {"TextAfterMarkKept", section::verse, "a||b ||\n",
     "\n------\na||b ||\n\n"},
    {"NulWrittenAsIs", section::word, "a\0b||\n"s,
     "\n-------------\na\0b||\n\n"s},
};
// clang-format on

TEST(WriteConsoleSection, WritesUnderlineAndWholeRecord) {
  for (const console_row& row : console_rows) {
    // A new stream for each row, so that a row is compared with its own bytes and not with those
    // of the rows before it.
    memory_stream out;
    write_console_section(row.s, row.record, text_script::itrans, out.file());
    EXPECT_EQ(row.out, out.text()) << row.name;
  }
}

// The underline of a section, found by using the section's number as an index, so the table must
// keep the order of the enumeration. The text brings its own leading line end ("\n------" for a
// verse).
std::string title_underline(section s) {
  return section_titles[static_cast<int>(s)].underline;
}

// One record and how it is shown in two scripts. Both fields hold the record part only; the test
// adds the underline before it and the line end after it. Where nothing may be converted, both
// equal the record.
struct script_row {
  const char* name;
  section s;
  std::string record;
  std::string iast;
  std::string devanagari;
};

// clang-format off
const script_row script_rows[] = {
    // The whole verse record, blank lines, reference and "||" included.
    {"Verse", section::verse, verse,
     "ka kha ga\n\ngha na (1.01)||\n", "क ख ग\n\nघ न (१.०१)॥\n"},
    {"TranslationAsStored", section::translation, "karma (1.01)||\n",
     "karma (1.01)||\n", "karma (1.01)||\n"},
    // Each word before "=", never a meaning nor the piece with "||".
    {"Words", section::word, "kRRiShNa=Krishna\nj~nAna=knowing\n(1.01)||\n",
     "kṛṣṇa=Krishna\njñāna=knowing\n(1.01)||\n",
     "कृष्ण=Krishna\nज्ञान=knowing\n(1.01)||\n"},
    {"MeaningAsStored", section::word, "ka=kha ga\n||\n",
     "ka=kha ga\n||\n", "क=kha ga\n||\n"},
    // The delimiters stand where they stood: the first word is the line
    // end, "ka==kha=" its meaning, then the word "\nga".
    {"WordsKeepEveryByte", section::word, "\n=ka==kha=\n\nga=x||\n",
     "\n=ka==kha=\n\nga=x||\n", "\n=ka==kha=\n\nग=x||\n"},
    {"LeadingEqualsSkipped", section::word, "==ka=a\n||\n",
     "==ka=a\n||\n", "==क=a\n||\n"},
    {"LineWithoutEqualsJoinsNextWord", section::word, "ka=a\nkha\nga=b\n||\n",
     "ka=a\nkha\nga=b\n||\n", "क=a\nख\nग=b\n||\n"},
    {"EndMarkInAWordPiece", section::word, "ka=a\nkha\n||\n",
     "ka=a\nkha\n||\n", "क=a\nkha\n||\n"},
    {"EndMarkOnALineWithEquals", section::word, "ka=a (1.01)||\n",
     "ka=a (1.01)||\n", "क=a (1.01)||\n"},
    // A stretch with a byte outside the scheme is shown as stored, the
    // others of its record still converted.
    {"VerseOutsideTheScheme", section::verse, "k\xC3\xA4 ||\n",
     "k\xC3\xA4 ||\n", "k\xC3\xA4 ||\n"},
    {"WordOutsideTheScheme", section::word, "k\xC3\xA4=a\nka=b\n||\n",
     "k\xC3\xA4=a\nka=b\n||\n", "k\xC3\xA4=a\nक=b\n||\n"},
    {"NulInAVerse", section::verse, "ka\0||\n"s, "ka\0||\n"s, "ka\0||\n"s},
    {"EmptyRecord", section::word, "", "", ""},
};
// clang-format on

TEST(WriteConsoleSection, ShowsTheMarkedStretchesInTheScript) {
  for (const script_row& row : script_rows) {
    for (const text_script script :
         {text_script::iast, text_script::devanagari}) {
      memory_stream out;
      write_console_section(row.s, row.record, script, out.file());
      const std::string& shown =
          script == text_script::iast ? row.iast : row.devanagari;
      // Built from the title table and not spelled out, so these rows check only the conversion;
      // the literal underlines are checked by the rows of console_rows.
      EXPECT_EQ(title_underline(row.s) + "\n" + shown + "\n", out.text())
          << row.name << " " << script_name(script);
    }
  }
}

// The longest record there is, every byte a consonant that grows the most:
// the console shows it whole.
TEST(ShownText, TakesTheLongestRecord) {
  // Static, which keeps a buffer of this size off the stack. All three calls share it, so each
  // result is checked before the next call can overwrite the bytes it may point to.
  static char room[shown_size];
  // 996 letters and the 3 bytes of "||\n" make a record of 999 bytes.
  const std::string record = std::string(999 - 3, 'x') + "||\n";
  const std::string_view shown =
      shown_text(section::verse, record, text_script::devanagari, room);
  // Each x becomes क्ष्, four code points of 3 bytes, so 996 of them take 11952 bytes. The double
  // danda and the line end add 4, which gives 11956.
  EXPECT_EQ(996 * 12 + std::string("॥\n").size(), shown.size());
  EXPECT_TRUE(shown.ends_with("क्ष्॥\n"));
  std::string pairs;
  // 249 pairs of 4 bytes are 996, and the end mark brings the record to 999 again, this time with
  // as many one-letter words as fit.
  for (int i = 0; i < 249; ++i) pairs += "x=a\n";
  pairs += "||\n";
  ASSERT_LE(pairs.size(), 999u);
  const std::string_view shown_words =
      shown_text(section::word, pairs, text_script::devanagari, room);
  // Only the x of each pair grows, from 1 byte to 12, hence 11 more for each of the 249 words. The
  // meanings, the delimiters and the "||" keep their size: 999 + 2739 = 3738.
  EXPECT_EQ(pairs.size() + 249 * 11, shown_words.size());
  // In the itrans script the text comes back unchanged, with the "||" not turned into a danda.
  EXPECT_EQ(record,
            shown_text(section::verse, record, text_script::itrans, room));
}

// One record and its exact bytes in both markup forms. The forms place "##" differently: for
// "ka=first", -itxm encloses the word (##ka##=first) and -itxpc the meaning (ka##=first##), so a
// change to one form must not be carried over to the other unexamined.
struct markup_row {
  const char* name;
  section s;
  std::string record;
  std::string itxm;
  std::string itxpc;
};

// clang-format off
const markup_row markup_rows[] = {
    // The example record, section by section.
    {"ExampleVerse", section::verse, verse,
     "\n##\nka kha ga \\\\\ngha na (1.01)|| \\\\\n\n##\\\\\n",
     "ka kha ga \\\\\ngha na (1.01)|| \\\\\n"},
    {"ExampleTranslation", section::translation, translation,
     "\nTranslation:\n------------\nSome text here.\nMore text (1.01)||\n"
     "\n\n\\\\\n",
     "##\nTranslation:\n------------\nSome text here.\nMore text (1.01)||\n"
     "\n##"},
    {"ExampleWords", section::word, words,
     "\n##ka##=first\\\\\n##kha##=second\\\\\n(1.01)||\n",
     "\nka##=first##\\\\\nkha##=second##\\\\\n##(1.01)||\n##"},

    // Empty records.
    {"EmptyVerse", section::verse, "", "\n##\n\n##\\\\\n", ""},
    {"EmptyTranslation", section::translation, "",
     "\nTranslation:\n------------\n\n\n\\\\\n",
     "##\nTranslation:\n------------\n\n##"},
    {"EmptyWords", section::word, "", "", ""},

    // Verse lines.
    {"BlankVerseLinesDropped", section::verse, "\n\na\n\n\nb||\n\n",
     "\n##\na \\\\\nb|| \\\\\n\n##\\\\\n", "a \\\\\nb|| \\\\\n"},
    {"VerseOfLineEndsOnly", section::verse, "\n\n", "\n##\n\n##\\\\\n", ""},
    {"VerseLastLineWithoutLineEnd", section::verse, "a\nb||",
     "\n##\na \\\\\nb|| \\\\\n\n##\\\\\n", "a \\\\\nb|| \\\\\n"},
    {"TranslationWithoutLineEnd", section::translation, "a||",
     "\nTranslation:\n------------\na||\n\n\\\\\n",
     "##\nTranslation:\n------------\na||\n##"},

    // Word meanings.
    {"WordsWithoutEquals", section::word, "abc (1.01)||\n",
     "\nabc (1.01)||\n", "\n##abc (1.01)||\n##"},
    {"MarkOnLineWithEquals", section::word, "ka=first\nkha=second (1.01)||\n",
     "\n##ka##=first\\\\\n##kha##=second (1.01)||\\\\",
     "\nka##=first##\\\\\nkha##=second (1.01)||##\\\\"},
    {"LineWithoutEqualsJoinsNextWord", section::word, "ka=first\nkha\n||\n",
     "\n##ka##=first\\\\\nkha\n||\n", "\nka##=first##\\\\\n##kha\n||\n##"},
    {"EmptyMeaningTakesNextLine", section::word, "ka=\nkha=second\n||\n",
     "\n##ka##=kha=second\\\\\n||\n", "\nka##=kha=second##\\\\\n##||\n##"},
    {"MeaningHoldsEquals", section::word, "a==b\n||\n",
     "\n##a##==b\\\\\n||\n", "\na##==b##\\\\\n##||\n##"},
    {"LeadingEqualsSkipped", section::word, "=x\n||\n", "\nx\n||\n",
     "\n##x\n||\n##"},
    {"BlankLinesJoinNextWord", section::word, "a=b\n\n\nc=d\n||\n",
     "\n##a##=b\\\\\n##\n\nc##=d\\\\\n||\n",
     "\na##=b##\\\\\n\n\nc##=d##\\\\\n##||\n##"},
    {"WordWithoutMeaning", section::word, "==\n", "\n##\n##=", "\n\n"},
    {"OnlyEquals", section::word, "==", "", ""},
    {"MarkInWordBeforeEquals", section::word, "a||=b\n",
     "\na||b\\\\", "\n##a||####=b##\\\\"},

    // Record texts are never formats.
    {"PercentVerse", section::verse, "100%s d||\n",
     "\n##\n100%s d|| \\\\\n\n##\\\\\n", "100%s d|| \\\\\n"},
    {"PercentTranslation", section::translation, "%d%n||\n",
     "\nTranslation:\n------------\n%d%n||\n\n\n\\\\\n",
     "##\nTranslation:\n------------\n%d%n||\n\n##"},
    {"PercentWords", section::word, "a%s=b%n\n||\n",
     "\n##a%s##=b%n\\\\\n||\n", "\na%s##=b%n##\\\\\n##||\n##"},
    {"NulInRecord", section::translation, "a\0b||\n"s,
     "\nTranslation:\n------------\na\0b||\n\n\n\\\\\n"s,
     "##\nTranslation:\n------------\na\0b||\n\n##"s},
};
// clang-format on

TEST(WriteMarkupSection, WritesEachFormsBytes) {
  for (const markup_row& row : markup_rows) {
    memory_stream itxm;
    // Called without the opening and the finish of a file, so the rows hold the section's bytes
    // alone.
    write_markup_section(row.s, run_form::itxm, row.record, itxm.file());
    EXPECT_EQ(row.itxm, itxm.text()) << row.name << " in the -itxm form";
    memory_stream itxpc;
    write_markup_section(row.s, run_form::itxpc, row.record, itxpc.file());
    EXPECT_EQ(row.itxpc, itxpc.text()) << row.name << " in the -itxpc form";
  }
}

// A folder of its own for files made by name.
class MarkupFile : public testing::Test {
 protected:
  std::string path() const { return folder_.file("out.itx"); }
  std::string content() const {
    // A file that cannot be read gives the same empty text as an empty one.
    return support::read_file(path()).value_or("");
  }

 private:
  // GoogleTest makes a new fixture object for each test, so each test gets a fresh folder, removed
  // with what it holds when the object is destroyed.
  support::temp_folder folder_{"tamro_markup_"};
};

TEST_F(MarkupFile, WritesExampleWholeInBothForms) {
  // The whole file is the sections' bytes joined. Only -itxm adds an opening ("begin-document")
  // and an end ("end-document"); the -itxpc file starts and ends with its sections.
  const struct {
    run_form form;
    std::string file;
  } forms[] = {
      {run_form::itxm,
       "\nbegin-document\nfontsize big\n##\nka kha ga \\\\\ngha na (1.01)|| "
       "\\\\\n\n##\\\\\n\nTranslation:\n------------\nSome text here.\nMore "
       "text (1.01)||\n\n\n\\\\\n\n##ka##=first\\\\\n##kha##=second\\\\\n(1."
       "01)||\n\nend-document"},
      {run_form::itxpc,
       "ka kha ga \\\\\ngha na (1.01)|| \\\\\n##\nTranslation:\n------------\n"
       "Some text here.\nMore text (1.01)||\n\n##\nka##=first##\\\\\nkha##="
       "second##\\\\\n##(1.01)||\n##"},
  };
  for (const auto& item : forms) {
    // Made anew for each form, because text() ends a capture for good.
    support::stderr_capture capture;
    // Both forms use the same path. The second pass finds the longer -itxm file there, so its
    // comparison also fails if opening leaves old bytes behind.
    std::FILE* file = open_markup_file(path().c_str(), item.form);
    ASSERT_NE(nullptr, file);
    write_markup_section(section::verse, item.form, verse, file);
    write_markup_section(section::translation, item.form, translation, file);
    write_markup_section(section::word, item.form, words, file);
    // Must come before content() is read: until the stream is finished, part of the markup may
    // still be in its buffer and not in the file.
    EXPECT_EQ(0, finish_markup_file(file, path().c_str(), item.form));
    // Compared with all of standard error, so this also shows that the opening and the three
    // sections reported nothing.
    EXPECT_EQ("\nCompleted output in " + path() + "\n", capture.text());
    EXPECT_EQ(item.file, content());
  }
}

TEST_F(MarkupFile, EmptiesFileOfThatName) {
  ASSERT_TRUE(support::write_file(
      path(), "old content that is longer than the opening"));
  support::stderr_capture capture;
  // The -itxpc form writes no opening and no end, so with no section in between, any byte found
  // afterwards would be old content.
  std::FILE* file = open_markup_file(path().c_str(), run_form::itxpc);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(0, finish_markup_file(file, path().c_str(), run_form::itxpc));
  // Called to end the capture; the message itself is compared in WritesExampleWholeInBothForms.
  capture.text();
  EXPECT_EQ("", content());
}

// A file that could not be written whole is reported with its name and the
// reason, and there is no "Completed output".
// Runs open_markup_file, the sections and finish_markup_file in a copy of
// the test where every write to a file fails (a file size limit of 0):
// what the finish reports, and its status.
support::run_result finish_with_no_room(const std::string& name, run_form form,
                                        const std::string& verse_record,
                                        const std::string& translation_record,
                                        const std::string& word_record) {
  support::run_request request;
  // Creating the file still works under this limit, since only its growth is refused. SIGXFSZ is
  // ignored by the request's default, so a write fails with EFBIG and does not kill the run.
  request.file_size_limit = 0;
  // With files as the capture, the limit would also stop the error message that the tests compare.
  request.capture_through_pipes = true;
  // Capturing by reference is sound here: run_function waits for the forked copy, which works on
  // its own image of these variables, before it returns.
  return support::run_function(request, [&] {
    std::FILE* file = open_markup_file(name.c_str(), form);
    // A status other than the 1 that the tests expect, so that a failed opening is not taken for a
    // failed write.
    if (file == nullptr) return 2;
    write_markup_section(section::verse, form, verse_record, file);
    // An empty translation or word record means that the section is left out, not that an empty
    // one is written, since an empty translation would still write its heading. The verse section
    // is written in every case.
    if (!translation_record.empty()) {
      write_markup_section(section::translation, form, translation_record,
                           file);
    }
    if (!word_record.empty()) {
      write_markup_section(section::word, form, word_record, file);
    }
    return finish_markup_file(file, name.c_str(), form);
  });
}

TEST_F(MarkupFile, ReportsFailedWrite) {
  const support::run_result r =
      finish_with_no_room(path(), run_form::itxm, verse, "", "");
  // The status of finish_markup_file. So little markup can fit in a stdio buffer, in which case no
  // write fails before the buffer is emptied, possibly at the closing of the file.
  EXPECT_EQ(1, r.status);
  // "File too large" is the system's text for EFBIG. Comparing all of standard error also rules
  // out a "Completed output" line.
  EXPECT_EQ(path() + ": File too large\n", r.err);
}

// Sections of a few kilobytes, so that the markup outgrows a stdio buffer:
// whichever write fails first, even the very last, the report names the
// reason.
TEST_F(MarkupFile, ReportsReasonWhateverWriteFailsFirst) {
  std::string lines;
  std::string pairs;
  for (int i = 0; i < 200; ++i) {
    // Two verse lines each time, 400 in all. In the -itxpc form each becomes 5 bytes (the letter,
    // a space, two backslashes and a line end), so the verse section has 2006 bytes with its "||"
    // line.
    lines += "a\na\n";
    // Each pair becomes "a##=b##", two backslashes and a line end, 10 bytes, so the word section
    // has 2008 bytes with its first line end and its closing piece.
    pairs += "a=b\n";
  }
  // The translation grows a byte at a time, up to the longest record of 999 bytes. The markup is
  // 4049 + size bytes, from 4049 to 5045. With a 4096-byte buffer, size 47 fills it exactly, and
  // the sizes around it move the first failing write across the last pieces of the file.
  for (std::size_t size = 0; size < 997; ++size) {
    const support::run_result r =
        finish_with_no_room(path(), run_form::itxpc, lines + "||\n",
                            std::string(size, 't') + "||\n", pairs + "||\n");
    EXPECT_EQ(1, r.status);
    // ASSERT stops at the first size that fails, where EXPECT could repeat the same failure for
    // hundreds of sizes.
    ASSERT_EQ(path() + ": File too large\n", r.err)
        << "translation of " << size + 3 << " characters";
  }
}

// open_markup_file reports a file it cannot create and returns no file.
TEST_F(MarkupFile, ReportsFileItCannotCreate) {
  const std::string name = path() + ".d/out.itx";  // in no folder
  support::stderr_capture capture;
  // With no file returned there is nothing to finish: the opening has already made the one report.
  EXPECT_EQ(nullptr, open_markup_file(name.c_str(), run_form::itxm));
  EXPECT_EQ(name + ": No such file or directory\n", capture.text());
}

// One call of show_section: the settings and record file it is given, then the status, the output
// and the errors it must give. The field out includes the heading, which the test writes first.
struct section_row {
  const char* name;
  section s;
  // In name and err, DIR stands for the test's folder.
  const char* key;        // the settings key of the section
  const char* name_read;  // the record-file name run control read for it
  // nullopt means that no such file exists during the row, which is not the same as an empty file.
  std::optional<std::string> records;  // the file DIR/records.txt
  std::int32_t rec;
  bool search;
  const char* search_text;
  section_status status;
  std::string out;
  std::string err;
  bool prompt;  // the Enter prompt read a character
};

// Names for the comparison, so that a failure prints "not_found" and not a number. The switch has
// no default, which lets a compiler warn when a new status is not listed; "?" is left for a value
// outside the enumeration.
const char* section_status_name(section_status s) {
  switch (s) {
    case section_status::done:
      return "done";
    case section_status::not_found:
      return "not_found";
    case section_status::failed:
      return "failed";
  }
  return "?";
}

using tamro_texts::press_enter;
const std::string no_file = ": No such file or directory\n";
const char* const not_available = "NOT_AVAILABLE";

// clang-format off
const section_row section_rows[] = {
    {"Shown", section::verse, "VERSE_FILE", "DIR/records.txt", "a||\nb||\n",
     2, false, "", section_status::done, "\nSloka:\n------\nb||\n\n", "",
     false},
    {"SearchShown", section::word, "WORD_FILE", "DIR/records.txt",
     "a 1.01)||\nb 1.02)||\n", 1, true, "1.02)||", section_status::done,
     "\nWord Meaning:\n-------------\nb 1.02)||\n\n", "", false},
    {"NotAvailableSkipped", section::verse, "VERSE_FILE", not_available,
     std::nullopt, 1, false, "", section_status::done, "\nSloka:",
     "\nERROR: verse file not available\nDo not use -v option", false},
    {"NotAvailableTranslation", section::translation, "TRANS_FILE",
     not_available, std::nullopt, 1, false, "", section_status::done,
     "\nTranslation:",
     "\nERROR: traslation file not available\nDo not use -t option", false},
    {"NotAvailableWords", section::word, "WORD_FILE", not_available,
     std::nullopt, 1, false, "", section_status::done, "\nWord Meaning:",
     "\nERROR: Word meaning file not available\nDo not use -w option",
     false},
    {"EmptyNameSkipped", section::translation, "TRANS_FILE", "", std::nullopt,
     1, false, "", section_status::done, "\nTranslation:",
     "\nERROR: TRANS_FILE name is empty in the DIR/tamro.ini file\n", false},
    {"SearchFindsNothing", section::translation, "TRANS_FILE",
     "DIR/records.txt", "a 1.01)||\nb 1.02)||\n", 1, true,
     "1.03)||", section_status::not_found, "\nTranslation:",
     tamro_texts::not_found + press_enter, true},
    {"NoRecordFileFails", section::verse, "VERSE_FILE", "DIR/records.txt",
     std::nullopt, 1, false, "", section_status::failed, "\nSloka:",
     "DIR/records.txt" + no_file, false},
    {"ImmatureEofFails", section::verse, "VERSE_FILE", "DIR/records.txt",
     "a||\n", 3, false, "", section_status::failed, "\nSloka:",
     "\nImmature EOF at record : 3", false},
    {"ImmatureEofInBlockFails", section::translation, "TRANS_FILE",
     "DIR/records.txt", "a||\n/*\n", 2, false, "",
     section_status::failed, "\nTranslation:",
     "\nImmature EOF at record : 2" + press_enter, true},
    {"RecordTooLongFails", section::word, "WORD_FILE", "DIR/records.txt",
     "a||\n" + std::string(998, 'x') + "\n||\n", 2, false, "",
     section_status::failed, "\nWord Meaning:",
     "\nERROR: Record length exceeds: 1000 at record number : 2", false},
};
// clang-format on

// Each failure is reported once, exactly, and returned; the run (and this
// test) goes on and decides. The heading comes first whatever follows.
TEST(ShowSection, ReportsAndReturnsEachRowsOutcome) {
  support::temp_folder folder("tamro_section_");
  // Puts the folder's path in place of each DIR. It takes its text by value, so the rows stay
  // unchanged, and it serves both the file names and the expected errors.
  const auto in_folder = [&](std::string text) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) {
      text.replace(at, 3, folder.path());
    }
    return text;
  };
  // This test never writes the settings file. Its name is needed for the message that
  // EmptyNameSkipped expects.
  const std::string settings = folder.file("tamro.ini");
  const std::string records = folder.file("records.txt");
  for (const section_row& row : section_rows) {
    // Adds the row's name to each failure reported in this pass, which the checks below don't name
    // themselves.
    SCOPED_TRACE(row.name);
    // Rows share one path, so the file of the row before must go first: NoRecordFileFails would
    // otherwise find records to read. When there is no file yet, the call fails without effect.
    std::remove(records.c_str());
    if (row.records) {
      ASSERT_TRUE(support::write_file(records, *row.records));
    }
    // A new context for each row, so that nothing a call changes in it reaches the next row.
    run_context context;
    context.settings_name = settings.c_str();
    context.rec = row.rec;
    // The same for all rows, whatever their file holds; ImmatureEofFails asks for record 3, beyond
    // it.
    context.total = 2;
    context.search = row.search;
    context.search_text = row.search_text;
    // Kept in a variable because section_file receives only a pointer to its characters.
    const std::string name = in_folder(row.name_read);
    // The last field says whether the name is a real one. As name is a std::string, this compares
    // the text and not the pointers. An empty name differs from NOT_AVAILABLE and so goes in as
    // true, which is the case of EmptyNameSkipped.
    const section_file file{row.key, name.c_str(), name != not_available};
    section_status got;
    std::string out;
    std::string err;
    int next_input;
    {
      // Two different characters show whether the prompt read one: after a prompt the next is 'y',
      // without one it is still 'x'. The block ends the input and both captures before the checks,
      // because GoogleTest prints its failures to standard output.
      support::stdin_text input("xy");
      support::stdout_capture out_capture;
      support::stderr_capture err_capture;
      write_section_heading(row.s);
      got = show_section(row.s, file, &context);
      err = err_capture.text();
      out = out_capture.text();
      // Has to run inside the block, while the input still reads "xy"; after it, standard input is
      // the test's own again.
      next_input = std::getchar();
    }
    EXPECT_STREQ(section_status_name(row.status), section_status_name(got));
    EXPECT_EQ(row.out, out);
    EXPECT_EQ(in_folder(row.err), err);
    EXPECT_EQ(row.prompt ? 'y' : 'x', next_input);
  }
}

}  // namespace

// ---- A search as the reader sees the records ----

namespace {

using stretch_checks::is_clean;
using stretch_checks::starts_character;

}  // namespace

// Random verse and word-meaning records, searched for texts taken from
// them as shown in either script: the test holds for the record it was
// taken from, and a record that the anchors would pass over (clean, and
// without the first anchor) is one the test does not hold for.
TEST(SeenSearch, AnchorsPassOverNoRecordThatMatches) {
  // The single pieces that random words are built of. The code "||" is left out here because it
  // marks the end of a record, and the templates below write that themselves.
  std::vector<std::string> pieces;
  for (const itrans_code& code : itrans_codes()) {
    if (code.code != nullptr && std::string_view(code.code) != "||") {
      pieces.emplace_back(code.code);
    }
  }
  // The space is listed twice to double its share of the picks.
  for (const char* raw : {" ", " ", "c", "C", "(", ")", ".", "~", "E"}) {
    pieces.emplace_back(raw);
  }
  // A fixed seed makes each run of the same build try the same records, so a failure can be
  // repeated.
  unsigned state = 99;
  const auto next = [&state](unsigned n) {
    // The product wraps around, which is well defined for unsigned. The low 8 bits are dropped
    // because they repeat soonest in a generator of this kind. From 99 the first state is
    // 1873839200, which gives 7319684, so next(5) is 4. n must not be 0.
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  const auto word = [&] {
    std::string w;
    // One to five pieces. The count is drawn once, in the loop's initializer, and not again at
    // each test of the condition.
    for (unsigned i = 0, n = 1 + next(5); i < n; ++i) {
      w += pieces[next(static_cast<unsigned>(pieces.size()))];
    }
    return w;
  };
  static char room[shown_size];
  // Filled again by prepare_seen_search in each round that gets that far. The anchors are views,
  // so neither the search nor the text may change while they are in use; both stay as they are
  // until the round ends.
  static seen_search search;
  int anchored = 0;
  for (int round = 0; round < 6000; ++round) {
    // The parity picks the section and round % 4 the script, so four rounds go through verse and
    // words in IAST, then verse and words in Devanagari: 1500 rounds for each pair.
    const section s = round % 2 == 0 ? section::verse : section::word;
    std::string record;
    if (s == section::verse) {
      record = word() + " " + word() + " |\n" + word() + " (1.01)||\n";
    } else {
      // Two pairs whose meanings hold scheme text too, so a text can be cut from a meaning, which
      // is shown as stored, as well as from a converted word.
      record = word() + "=the " + word() + "\n" + word() + "=" + word() +
               "\n(1.01)||\n";
    }
    const text_script script =
        round % 4 < 2 ? text_script::iast : text_script::devanagari;
    const std::string shown(shown_text(s, record, script, room));
    const std::size_t begin = next(static_cast<unsigned>(shown.size()));
    // Takes 2 to 17 bytes, fewer at the end of the record. The record always ends in "||" and a
    // line end, so shown is not empty and next gets no 0.
    const std::size_t end = std::min(shown.size(), begin + 2 + next(16));
    // The cut counts bytes, so it can fall inside a character: क takes 3 bytes, and a text that
    // began at its second would not be valid UTF-8. Such rounds are dropped.
    if (!starts_character(shown, begin) || !starts_character(shown, end)) {
      continue;
    }
    const std::string text = shown.substr(begin, end - begin);
    char composed[normal_text_size * 4];
    std::size_t size = 0;
    // Drops a text that is too long to compose or that composing changes, since its composed bytes
    // would no longer be the ones cut from the record.
    if (compose_text(text, composed, &size) != 0 ||
        std::string(composed, size) != text) {
      continue;
    }
    std::string_view anchors[4];
    const std::size_t count = prepare_seen_search(s, text, &search, anchors);
    // Checked before the anchors are counted, because a text without an anchor must be found in
    // its record as well.
    EXPECT_TRUE(holds_as_seen(&search, record)) << record << " / " << text;
    // Without an anchor no record can be passed over, so there is nothing more to compare.
    if (count == 0) continue;
    ++anchored;
    // Another record of the same kind: passed over only where it cannot
    // match.
    for (int other = 0; other < 4; ++other) {
      // A verse candidate reuses the first 12 bytes of the record, so it can hold the same text
      // now and then; a word candidate is wholly new.
      const std::string candidate =
          s == section::verse
              ? word() + text.substr(0, 0) + " " + record.substr(0, 12) +
                    word() + " (1.02)||\n"
              : word() + "=" + word() + "\n(1.02)||\n";
      // The first pass takes the record itself. It is known to match, so if it were clean and
      // lacked the first anchor, the check below would fail.
      const std::string& r = other == 0 ? record : candidate;
      // The test for passing over, as a search would make it. It works in one direction only: a
      // record that holds the anchor, or is not clean, may match or not, and nothing is expected
      // of it.
      if (is_clean(r) && r.find(anchors[0]) == std::string::npos) {
        EXPECT_FALSE(holds_as_seen(&search, r))
            << "passed over " << r << " which shows " << text << "; anchor "
            << anchors[0];
      }
    }
  }
  // Many rounds end early, so this makes sure that the anchor check ran often enough to mean
  // something: in more than 500 of the 6000.
  EXPECT_GT(anchored, 500);
}
