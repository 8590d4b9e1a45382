// tamro-check's parts on files in memory: what it reads from a settings
// file, the reference of a record, record files compared side by side, and
// the summary line.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "check.h"
#include "support/memory_file.h"

namespace {

// Problems written into a string.
struct captured_log {
  // Collects what the log below writes; the log holds on to this stream's file, so neither member
  // is of use without the other.
  support::memory_stream stream;
  problem_log log;
  captured_log() { log.err = stream.file(); }
  std::string str() { return stream.text(); }
};

// One settings text carries all six keys out of their usual order, so that line numbers, number
// parsing and name parsing are each checked against a different line.
TEST(CheckSettings, ReadsWhatTamroReads) {
  // The values try the edges of parsing: "+14 days" gives 14, because the sign is accepted and the
  // words after the digits are dropped; "  0099" gives decimal 99; " verses.txt rest" gives the
  // name up to the next blank. The last line has no line end and must still be read.
  const std::string text =
      "REC=5\n"
      "DAY=+14 days\n"
      "REC=7\n"
      "TOTAL=  0099\n"
      "VERSE_FILE= verses.txt rest\n"
      "TRANS_FILE=NOT_AVAILABLE\n"
      "WORD_FILE=words.txt";
  const support::memory_file in(text);
  captured_log out;
  settings_facts facts;
  // The result is 0 although a problem is logged, so callers have to look at the log, not at this
  // result, to learn of problems.
  EXPECT_EQ(0, check_settings(in.get(), "s.ini", &facts, &out.log));
  EXPECT_EQ("s.ini:3: another REC line; tamro reads the one at line 1\n",
            out.str());
  const struct {
    setting key;
    std::int64_t line;
    std::int32_t number;
    const char* text;
  } rows[] = {{setting::day, 2, 14, ""},
              {setting::total, 4, 99, ""},
              {setting::rec, 1, 5, ""},
              {setting::verse_file, 5, 0, "verses.txt"},
              {setting::trans_file, 6, 0, "NOT_AVAILABLE"},
              {setting::word_file, 7, 0, "words.txt"}};
  for (const auto& row : rows) {
    const setting_fact& fact = facts[row.key];
    EXPECT_EQ(row.line, fact.line) << row.text;
    EXPECT_TRUE(fact.has_value) << row.text;
    EXPECT_EQ(row.number, fact.number) << row.text;
    // Compares the characters; a plain equality check could compare two addresses instead.
    EXPECT_STREQ(row.text, fact.text);
  }
}

TEST(CheckSettings, KeyAloneOnLastLineGivesNoValue) {
  // Without a line end the key alone is the key's line, without a value;
  // with one it holds no key.
  const struct {
    const char* name;
    std::string last;
    std::string err;
  } rows[] = {
      {"WithoutLineEnd", "REC",
       "s.ini:6: REC gives no number; tamro takes it as 0\n"},
      {"WithLineEnd", "REC\n",
       "s.ini:6: \"REC\" has no \"=\" after REC, and tamro passes over this "
       "line\n"},
  };
  for (const auto& row : rows) {
    const std::string text =
        "DAY=1\nTOTAL=3\nVERSE_FILE=v\nTRANS_FILE=t\nWORD_FILE=w\n" + row.last;
    const support::memory_file in(text);
    captured_log out;
    settings_facts facts;
    EXPECT_EQ(0, check_settings(in.get(), "s.ini", &facts, &out.log))
        << row.name;
    EXPECT_EQ(row.err, out.str()) << row.name;
    // Exactly one problem in both rows: a REC line that is passed over does not also bring a
    // second message that REC is missing.
    EXPECT_EQ(1, out.log.count) << row.name;
  }
}

// An empty TOTAL counts as 0 and a negative REC is reported for its sign alone: two messages in
// line order, and none that sets REC against TOTAL.
TEST(CheckSettings, NegativeRecWithoutTotal) {
  const std::string text =
      "DAY=1\nTOTAL=\nREC=-2\nVERSE_FILE=v\nTRANS_FILE=t\nWORD_FILE=w\n";
  const support::memory_file in(text);
  captured_log out;
  settings_facts facts;
  EXPECT_EQ(0, check_settings(in.get(), "s.ini", &facts, &out.log));
  EXPECT_EQ(
      "s.ini:2: TOTAL gives no number; tamro takes it as 0\n"
      "s.ini:3: REC is -2; a record number is 0 or more\n",
      out.str());
}

TEST(FindReference, TakesTheParenthesesBeforeTheFirstMark) {
  // A reference has to stand directly before the first "||", on one line and not empty: a blank or
  // a letter between ")" and the mark rules it out. The nearest "(" counts, so "x (a(b)||" gives
  // "b", and a later "(1.02)||" is never considered.
  const struct {
    const char* record;
    const char* reference;  // nullptr: none
  } rows[] = {
      {"(2.47)||", "2.47"},
      {"verse\nline (1.01)||\n", "1.01"},
      {"(1.01)|| and (1.02)||\n", "1.01"},
      {"x (a(b)||\n", "b"},
      {"no reference||\n", nullptr},
      {"()||\n", nullptr},
      {"(1.01) ||\n", nullptr},
      {"(1.01) x||\n", nullptr},
      {"1.01)||\n", nullptr},
      {"(1.\n01)||\n", nullptr},
      {")||", nullptr},
      {"(1.01)\n", nullptr},
  };
  for (const auto& row : rows) {
    std::string_view reference;
    const bool found = find_reference(row.record, &reference);
    EXPECT_EQ(row.reference != nullptr, found) << row.record;
    // The second condition matters when a row expects no reference but one is found: the check
    // above has then failed already, and comparing a null pointer with a string_view would be
    // undefined.
    if (found && row.reference != nullptr) {
      EXPECT_EQ(row.reference, reference) << row.record;
    }
  }
}

// Record files in memory, checked side by side.
std::string check_files(const std::vector<std::string>& texts,
                        std::int32_t total, std::int64_t* records,
                        std::int64_t* problems,
                        text_script script = text_script::itrans) {
  // The position in texts picks both the file's name and what is shown of it: v is shown as whole
  // records, t has no stretch to check, w is checked word by word. Callers may therefore pass
  // three texts at most.
  static const char* names[] = {"v", "t", "w"};
  static const shown_stretches stretches[] = {shown_stretches::whole_record,
                                              shown_stretches::none,
                                              shown_stretches::words};
  // A deque, because adding at its end leaves earlier elements where they are: the files handed to
  // sources stay valid while more are added. A vector could move them as it grows.
  std::deque<support::memory_file> files;
  std::vector<record_source> sources;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sources.push_back(
        {names[i], files.emplace_back(texts[i]).get(), stretches[i]});
  }
  captured_log out;
  check_record_files(sources.data(), static_cast<int>(sources.size()),
                     {"s", 2, total}, script, &out.log, records);
  *problems = out.log.count;
  return out.str();
}

// A stretch that the collection's script cannot show: a byte outside the
// transliteration in a verse or in a word, at its line; the translations
// and the meanings, shown as stored anyway, are not looked at.
TEST(CheckRecordFiles, FindsStretchesTheScriptCannotShow) {
  const std::vector<std::string> texts = {
      "% comment\nka (1.01)||\nk\xC3\xA4\nkha (1.02)||\n",
      "na\xC3\xAFve (1.01)||\nx (1.02)||\n",
      "ka=na\xC3\xAFve\nk\xE0\xA4\x95=x\n(1.01)||\n"
      "ka=a\nkh\xE2\x80\x94"
      "a\n=b\n\xC2\xB7 (1.02)||\n"};
  for (const text_script script :
       {text_script::iast, text_script::devanagari}) {
    std::int64_t records = 0;
    std::int64_t problems = 0;
    const std::string name = script_name(script);
    // Record 1 of each file, then record 2 of each, as they are read.
    EXPECT_EQ(
        "w:2: record 1 holds byte 0xE0, which is outside the "
        "transliteration: tamro shows this word as stored, not in " +
            name +
            "\n"
            "v:3: record 2 holds byte 0xC3, which is outside the "
            "transliteration: tamro shows this verse as stored, not in " +
            name +
            "\n"
            "w:5: record 2 holds byte 0xE2, which is outside the "
            "transliteration: tamro shows this word as stored, not in " +
            name + "\n",
        check_files(texts, 2, &records, &problems, script));
    EXPECT_EQ(3, problems);
  }
  std::int64_t records = 0;
  std::int64_t problems = 0;
  // The same texts under the default script, itrans, bring no message at all.
  EXPECT_EQ("", check_files(texts, 2, &records, &problems));
  EXPECT_EQ(0, problems);
}

TEST(CheckRecordFiles, BlamesTheFileThatTwoOutvote) {
  // The verses lost record 2's "||": the two other files agree, so the
  // verses are named once, at the line that lost it; later records of the
  // verses are not compared, those of the other two still are.
  std::int64_t records = 0;
  std::int64_t problems = 0;
  const std::string err = check_files(
      {"a (1)||\nb (2)\nc (3)||\nd (4)||\n", "A (1)||\nB (2)||\nC (3)||\n",
       "x (1)||\ny (2)||\nz (9)||\n"},
      0, &records, &problems);
  EXPECT_EQ(
      "v:2: record 2 has no \"||\": it runs on to (3) at line 3, where t and w "
      "end record 2 with (2)\n"
      "w:3: record 3 ends with (9), but with (3) at t:3, and nothing tells "
      "which of the two files is out of step; later records of these two "
      "files are not compared\n",
      err);
  EXPECT_EQ(2, problems);
  // The lost mark joins b and c into one record of v, and d makes up for it, so each of the three
  // files holds 3 records.
  EXPECT_EQ(3, records);
}

// Record 1 of v has no reference, which is no problem in itself; t and w are still compared and
// agree on (1). In record 2, v and t outvote w.
TEST(CheckRecordFiles, ComparesWithFirstFileThatHasReference) {
  std::int64_t records = 0;
  std::int64_t problems = 0;
  const std::string err = check_files(
      {"a||\nb (2)||\n", "A (1)||\nB (2)||\n", "x (1)||\ny (9)||\n"}, 2,
      &records, &problems);
  EXPECT_EQ(
      "w:2: record 2 ends with (9), where v and t end record 2 with (2); "
      "later records of w are not compared\n",
      err);
  EXPECT_EQ(1, problems);
}

TEST(CheckRecordFiles, BlamesNoFileWithoutMajority) {
  const struct {
    const char* name;
    std::vector<std::string> texts;
    const char* err;
  } rows[] = {
      {"TwoFiles",
       {"a (1)||\nb (2)\nc (3)||\n", "A (1)||\nB (2)||\nC (3)||\n"},
       "t:2: record 2 ends with (2), but with (3) at v:3, and nothing tells "
       "which of the two files is out of step; later records of these two "
       "files are not compared\n"},
      {"ThreeAllDiffer",
       {"a (1)||\nb (2)||\n", "A (1)||\nB (3)||\n", "x (1)||\nz\ny (4)||\n"},
       "v:2: record 2 ends with (2), but with (3) at t:2 and with (4) at w:3: "
       "no two files agree; later records of these files are not compared\n"},
  };
  for (const auto& row : rows) {
    std::int64_t records = 0;
    std::int64_t problems = 0;
    const std::string err = check_files(row.texts, 0, &records, &problems);
    EXPECT_EQ(row.err, err) << row.name;
  }
}

TEST(CheckRecordFiles, LostMarkInRecordWithCommentsIsAtItsEnd) {
  // A comment line inside the record: its lines cannot be counted from the
  // text, so the record's last line is named.
  std::int64_t records = 0;
  std::int64_t problems = 0;
  const std::string err = check_files(
      {"a (1)||\nb (2)\n% note\nc (3)||\n", "A (1)||\nB (2)||\nC (3)||\n",
       "x (1)||\ny (2)||\nz (3)||\n"},
      0, &records, &problems);
  EXPECT_EQ(
      "v:4: record 2 has no \"||\": it runs on to (3) at line 4, where t and w "
      "end record 2 with (2)\n",
      err);
}

TEST(CheckRecordFiles, WrongTotalIsSaidOnceAtItsLine) {
  // The records carry no references, so only the counts can differ. If all files agree with each
  // other, TOTAL is blamed at its own line; if one file alone departs from TOTAL, that file is
  // named at its last record.
  const struct {
    const char* name;
    std::vector<std::string> texts;
    std::int32_t total;
    const char* err;
  } rows[] = {
      {"AllHoldFewer",
       {"a||\nb||\n", "A||\nB||\n", "x||\ny||\n"},
       3,
       "s:2: TOTAL is 3, but the record files hold 2\n"},
      {"OneFileHoldsMore",
       {"a||\nb||\n"},
       1,
       "s:2: TOTAL is 1, but the record file holds 2\n"},
      {"OneFileDiffers",
       {"a||\nb||\n", "A||\n", "x||\ny||\n"},
       2,
       "t:1: 1 record, but TOTAL is 2: a run that reaches record 2 stops with "
       "\"Immature EOF at record : 2\"\n"},
      {"AllAgreeWithTotal", {"a||\nb||\n", "A||\nB||\n"}, 2, ""},
  };
  for (const auto& row : rows) {
    std::int64_t records = 0;
    std::int64_t problems = 0;
    const std::string err =
        check_files(row.texts, row.total, &records, &problems);
    EXPECT_EQ(row.err, err) << row.name;
  }
}

TEST(CheckRecordFiles, ReportsRepeatOnceWhereFilesAgree) {
  std::int64_t records = 0;
  std::int64_t problems = 0;
  const std::string err = check_files(
      {"a (1)||\nb (2)||\n% note\nc (1)||\n", "A (1)||\nB (2)||\nC (1)||\n",
       "x (1)||\ny (2)||\nz (1)||\n"},
      3, &records, &problems);
  EXPECT_EQ("v:4: reference (1) repeats the one at line 1\n", err);
  EXPECT_EQ(1, problems);
}

TEST(CheckRecordFiles, NotesFullReferenceTableOnce) {
  // More references than the table holds: a note, not a problem.
  std::string text;
  // Nine tenths of 1 << 17 with the division first: 131072 / 10 is 13107, times 9 is 117963. The 2
  // on top gives one reference that brings the note and another that must not bring it again.
  const int count = (1 << 17) / 10 * 9 + 2;
  // Appended piece by piece: g++ 12 at -O3 reports a -Wrestrict that
  // cannot happen for "literal" + std::to_string(...).
  for (int i = 0; i < count; ++i) {
    text += '(';
    text += std::to_string(i);
    text += ")||\n";
  }
  std::int64_t records = 0;
  std::int64_t problems = 0;
  const std::string err = check_files({text}, count, &records, &problems);
  EXPECT_EQ(
      "v:117964: note: more than 117963 references; the later ones are "
      "not checked for repeats\n",
      err);
  EXPECT_EQ(0, problems);
  // Records are still counted after the table is full; only the search for repeats ends.
  EXPECT_EQ(count, records);
}

TEST(WriteSummary, CountsInWords) {
  // The numbers are records, files and problems, in that order. A count of 1 takes the singular,
  // and 0 becomes "no" for problems but stays a digit for records and files.
  const struct {
    check_summary summary;
    const char* line;
  } rows[] = {
      {{700, 3, 0}, "s.ini: 700 records in 3 files, no problems\n"},
      {{1, 1, 1}, "s.ini: 1 record in 1 file, 1 problem\n"},
      {{0, 0, 2}, "s.ini: 0 records in 0 files, 2 problems\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.line, support::written_by([&](std::FILE* out) {
                write_summary(out, "s.ini", row.summary);
              }));
  }
}

}  // namespace
