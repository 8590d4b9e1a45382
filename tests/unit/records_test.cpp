// The record reader: pieces, comment lines, comment blocks, the "||" that
// completes a record, the length limit, counting and searching, and the line
// numbers that the reader reports; and fetch_record's reports and results.
#include "records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/memory_file.h"
#include "support/stderr_capture.h"
#include "support/tamro_texts.h"
#include "support/temp_folder.h"

namespace {

using std::string_literals::operator""s;

// Row sizes are built with this, so the sums matter: many(996, 'x') + "||\n" is 999 characters,
// exactly one piece. With 997 the line end is the 1000th character, falls into the next piece and
// opens the next record.
std::string many(std::size_t n, char c) { return std::string(n, c); }

// One event of read_next_record and what it reports with it.
struct yield {
  // Compared for each yield in a row before its other fields, since a wrong event makes the rest
  // meaningless.
  record_event event;
  std::string text;  // record: the record's text
  std::int64_t first_line = 0;
  // The line where the last piece of the record ended, or the last line read when the file ran
  // out. Both line fields stay 0 at end_of_file when only comment lines followed the last record.
  std::int64_t last_line = 0;
  std::int64_t block_line = 0;
  // Characters of text left without a "||" at the end of the file: "a||\nb\nc" leaves "b\nc",
  // which is 3.
  std::size_t pending = 0;
  // Line of a "||" that stood in a comment and so ended nothing, 0 if there was none. It is
  // reported with the event that follows, even when the comment line lies before first_line.
  std::int64_t comment_mark_line = 0;
};

// A complete record expects block_line and pending to be 0. The braces fill yield by position, so
// a field added or moved there shifts the values in all four helpers.
yield rec(std::string text, std::int64_t first, std::int64_t last,
          std::int64_t comment_mark = 0) {
  return {record_event::record, std::move(text), first, last, 0, 0,
          comment_mark};
}
yield eof(std::size_t pending = 0, std::int64_t first = 0,
          std::int64_t last = 0, std::int64_t comment_mark = 0) {
  return {record_event::end_of_file, "", first, last, 0, pending, comment_mark};
}
yield open_block(std::int64_t first, std::int64_t last, std::int64_t block) {
  return {record_event::open_block, "", first, last, block, 0, 0};
}
// The empty text is a filler, not an expectation, as the test compares text for records only. The
// lines run from the start of the record to the piece that broke the limit.
yield too_long(std::int64_t first, std::int64_t last) {
  return {record_event::too_long, "", first, last, 0, 0, 0};
}

// Lets a failed comparison print a word instead of a number. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new event here.
const char* event_name(record_event e) {
  switch (e) {
    case record_event::record:
      return "record";
    case record_event::end_of_file:
      return "end_of_file";
    case record_event::open_block:
      return "open_block";
    case record_event::too_long:
      return "too_long";
  }
  return "?";
}

// One input file and the full sequence of events it must give. The name is shown with each
// failure, as all rows run inside a single test.
struct reader_row {
  const char* name;
  std::string file;
  std::vector<yield> yields;  // in order; the last one is not a record
};

// The rows read better with one event to a line.
// clang-format off
const reader_row reader_rows[] = {
    // Records and their terminator.
    {"OneRecordPerTerminator", "a||\nb||\n",
     {rec("a||\n", 1, 1), rec("b||\n", 2, 2), eof()}},
    {"TextAfterTerminatorStays", "a||b||c\nd||\n",
     {rec("a||b||c\n", 1, 1), rec("d||\n", 2, 2), eof()}},
    {"HeadTextJoinsFirstRecord", "head\n\na||\n",
     {rec("head\n\na||\n", 1, 3), eof()}},
    {"BlankLineOpensNextRecord", "a||\n\nb||\n",
     {rec("a||\n", 1, 1), rec("\nb||\n", 2, 3), eof()}},
    {"LastLineWithoutLineEnd", "a||\nb||",
     {rec("a||\n", 1, 1), rec("b||", 2, 2), eof()}},
    {"UnfinishedRecordAtEnd", "a||\nb\nc",
     {rec("a||\n", 1, 1), eof(3, 2, 3)}},
    {"EmptyFile", "", {eof()}},
    {"SingleBarsEndNothing", "a|b|\n|c||\n",
     {rec("a|b|\n|c||\n", 1, 2), eof()}},
    {"BarsApartOverLineEndEndNothing", "a|\n|b\nc||\n",
     {rec("a|\n|b\nc||\n", 1, 3), eof()}},
    {"OnlyCommentsAfterLastRecord", "a||\n% x\n",
     {rec("a||\n", 1, 1), eof()}},

    // Comment lines.
    {"PercentLineDropped", "% note||\na||\n",
     {rec("a||\n", 2, 2, 1), eof()}},
    {"BackslashLineDropped", "\\ note\na||\n",
     {rec("a||\n", 2, 2), eof()}},
    {"CommentMarkLaterInLineIsText", " %a\nb\\c||\n",
     {rec(" %a\nb\\c||\n", 1, 2), eof()}},
    {"CommentLinesAreNotCounted", "% c\na||\n% d\n\\ e\nb||\n",
     {rec("a||\n", 2, 2), rec("b||\n", 5, 5), eof()}},
    {"CommentLineInsideRecord", "a\n% c\nb||\n",
     {rec("a\nb||\n", 1, 3), eof()}},
    {"CommentLineHidesBlockOpening", "% /*\na||\n",
     {rec("a||\n", 2, 2), eof()}},

    // Comment blocks.
    {"BlockOnOneLine", "a/*b*/c||\n", {rec("ac||\n", 1, 1), eof()}},
    {"BlockAcrossLines", "a/*b\nc||\nd*/e||\n",
     {rec("ae||\n", 1, 3, 2), eof()}},
    {"SlashStarSlashClosesAtOnce", "/*/x||\n", {rec("x||\n", 1, 1), eof()}},
    {"CloseBeforeOpenRepeatsText", "a*/b/*c||\n",
     {rec("a*/bb/*c||\n", 1, 1), eof()}},
    {"SecondBlockOnLineIsText", "a/*1*/b/*2*/c||\n",
     {rec("ab/*2*/c||\n", 1, 1), eof()}},
    {"PercentLineInsideBlockCloses", "/*\n% x */y||\n",
     {rec("y||\n", 1, 2), eof()}},
    {"BackslashLineInsideBlockCloses", "/*\n\\*/z||\n",
     {rec("z||\n", 1, 2), eof()}},
    {"TextAfterCloseIsNoComment", "a/*x*/%b||\n",
     {rec("a%b||\n", 1, 1), eof()}},
    {"LineEndAfterCloseStays", "a/*x*/\nb||\n",
     {rec("a\nb||\n", 1, 2), eof()}},
    {"MarkInsideBlockEndsNothing", "a/*||*/b\nc||\n",
     {rec("ab\nc||\n", 1, 2, 1), eof()}},
    {"MarkOnLineInsideBlockEndsNothing", "/*\n||\n*/\nx||\n",
     {rec("\nx||\n", 1, 4, 2), eof()}},
    {"MarkFormedAcrossBlock", "a|/*x*/|b\n", {rec("a||b\n", 1, 1), eof()}},
    {"MarkFormedAcrossLinesOfBlock", "a|/*x\ny*/|b\n",
     {rec("a||b\n", 1, 2), eof()}},
    {"CloseOutsideBlockIsText", "a*/b||\n", {rec("a*/b||\n", 1, 1), eof()}},
    {"LastLineInsideBlockDropped", "a\n/*\nb */ c||",
     {eof(2, 1, 3, 3)}},
    {"LastLineOpensAndClosesBlock", "a/*b*/c||", {eof(1, 1, 1, 1)}},
    {"CompleteBeforeBlockOnLastLine", "x||/*c*/d",
     {rec("x||", 1, 1), eof()}},
    {"BlockOpenAtEndAfterLineEnd", "a||\nb\n/*\nc\n",
     {rec("a||\n", 1, 1), open_block(2, 4, 3)}},
    {"BlockOpenOnFirstLineOfRecord", "a||\nb/*\n",
     {rec("a||\n", 1, 1), open_block(2, 2, 2)}},

    // Pieces of at most 999 characters.
    {"Line998IsOnePiece", many(995, 'x') + "||\n",
     {rec(many(995, 'x') + "||\n", 1, 1), eof()}},
    {"Line999IsOnePiece", many(996, 'x') + "||\n",
     {rec(many(996, 'x') + "||\n", 1, 1), eof()}},
    {"Line1000LeavesLineEndToNextRecord", many(997, 'x') + "||\nb||\n",
     {rec(many(997, 'x') + "||", 1, 1), rec("\nb||\n", 1, 2), eof()}},
    {"CommentLine2000TailIsText",
     "%" + many(998, 'a') + "%" + many(998, 'a') + "b\nc||\n",
     {rec("b\nc||\n", 1, 2), eof()}},
    {"CommentLineTailTestedOnItsOwn",
     "%" + many(998, 'a') + "\\" + many(998, 'a') + "c||\n",
     {rec("c||\n", 1, 1), eof()}},
    {"CommentLine999Dropped", "%" + many(997, 'a') + "\nb||\n",
     {rec("b||\n", 2, 2), eof()}},
    {"CommentLine1000TailIsLineEnd", "%" + many(998, 'a') + "\nb||\n",
     {rec("\nb||\n", 1, 2), eof()}},
    {"OpeningSplitOverPiecesOpensNothing",
     "%" + many(997, 'a') + "/*x*/||\n", {rec("*x*/||\n", 1, 1), eof()}},
    {"BlockClosedInLaterPieceOfLine", "a/*" + many(996, 'c') + "*/b||\n",
     {rec("ab||\n", 1, 1), eof()}},
    {"BlockInFullPieceAtEndIsOpen", "/*" + many(997, 'c'),
     {open_block(1, 1, 1)}},
    {"BlockInShortLastPieceDropped", "/*" + many(996, 'c'), {eof(0, 1, 1)}},

    // The length limit.
    {"Record999Accepted",
     many(499, 'x') + "\n" + many(496, 'x') + "||\n",
     {rec(many(499, 'x') + "\n" + many(496, 'x') + "||\n", 1, 2), eof()}},
    {"Record1000TooLong", many(499, 'x') + "\n" + many(497, 'x') + "||\n",
     {too_long(1, 2)}},
    {"TooLongEvenWhenComplete", many(998, 'x') + "\n||\n",
     {too_long(1, 2)}},
    {"SecondRecordTooLong", "a||\n" + many(998, 'x') + "\n||\n",
     {rec("a||\n", 1, 1), too_long(2, 3)}},
    {"TooLongThroughTextAfterBlock", many(998, 'x') + "\n/*c*/ab||\n",
     {too_long(1, 2)}},
    {"TooLongTextThenBlockOpenAtEnd", many(998, 'x') + "\nab/*\n",
     {open_block(1, 2, 2)}},
    {"CommentsDoNotCountTowardsLimit",
     "%" + many(900, 'c') + "\n" + many(499, 'x') + "/*" + many(900, 'c') +
         "*/\n" + many(495, 'x') + "||\n",
     {rec(many(499, 'x') + "\n" + many(495, 'x') + "||\n", 2, 3), eof()}},

    // NUL bytes are text like any other.
    {"NulIsText", "a\0b||\n"s, {rec("a\0b||\n"s, 1, 1), eof()}},
    {"NulKeepsBarsApart", "|\0|\nc||\n"s, {rec("|\0|\nc||\n"s, 1, 2), eof()}},
    {"NulFirstIsNoComment", "\0%||\n"s, {rec("\0%||\n"s, 1, 1), eof()}},
    {"NulInsideBlockDropped", "a/*\0*/b||\n"s, {rec("ab||\n", 1, 1), eof()}},
};
// clang-format on

TEST(ReadNextRecord, YieldsEachRowsEvents) {
  // An ASSERT that fails leaves the whole test, so the rows after it do not run; an EXPECT that
  // fails lets them go on.
  for (const reader_row& row : reader_rows) {
    SCOPED_TRACE(row.name);
    const support::memory_file in(row.file);
    ASSERT_NE(nullptr, in.get());
    // One reader object serves every row, so start_reader has to clear whatever the row before
    // left behind, including the state after an open block or a record that was too long.
    static record_reader reader;
    start_reader(&reader, in.get());
    // Calls the reader exactly once for each yield. The last yield is an ending event, and nothing
    // is asked of the reader after it.
    for (std::size_t i = 0; i < row.yields.size(); ++i) {
      const yield& want = row.yields[i];
      std::string_view text;
      record_info info;
      const record_event got = read_next_record(&reader, &text, &info);
      // Stops at the first wrong event, because the later yields would then be compared with
      // events they do not belong to.
      ASSERT_STREQ(event_name(want.event), event_name(got)) << "event " << i;
      // The view may point into the reader's own buffer, so it is compared here, before the next
      // call can change what it refers to.
      if (got == record_event::record) {
        EXPECT_EQ(want.text, std::string(text)) << "event " << i;
      }
      // These fields are checked for every kind of event, so the zeros that the helpers fill in
      // are expectations too: a record must report no open block and nothing pending.
      EXPECT_EQ(want.first_line, info.first_line) << "event " << i;
      EXPECT_EQ(want.last_line, info.last_line) << "event " << i;
      EXPECT_EQ(want.block_line, info.block_line) << "event " << i;
      EXPECT_EQ(want.pending, info.pending) << "event " << i;
      EXPECT_EQ(want.comment_mark_line, info.comment_mark_line)
          << "event " << i;
    }
  }
}

// Records, comment lines longer than the read buffer and blocks that
// straddle it: every record is still found with its own text and line.
TEST(ReadNextRecord, KeepsTextAcrossBufferRefills) {
  std::string file;
  std::vector<std::pair<std::string, std::int64_t>> want;
  // The file line on which the next text will be written. It must go up once for each "\n" added
  // below, or every later expected line is off.
  std::int64_t line = 1;
  for (int i = 1; i <= 3000; ++i) {
    if (i % 7 == 0) {
      // Two pieces, each a comment line of its own.
      file += "%" + many(998, 'c') + "%" + many(200 + i % 50, 'c') + "\n";
      // The comment is 999 characters in the first piece and the rest in the second, but it has
      // one line end and so counts as one line.
      ++line;
    }
    if (i % 11 == 0) {
      file +=
          "/* " + many(300 + i % 90, 'b') + "\n" + many(i % 40, 'b') + " */";
      line += 1;
    }
    // Appended piece by piece: g++ 12 at -O3 reports a -Wrestrict that
    // cannot happen for "literal" + std::to_string(...).
    std::string text = "r";
    text += std::to_string(i);
    text += "||\n";
    file += text;
    want.emplace_back(text, i % 11 == 0 ? line - 1 : line);
    ++line;
  }
  // Demands more than 196608 bytes, so that a change to the loop above cannot quietly shrink the
  // file until it no longer spans several refills. The 428 comment lines alone bring over 500000.
  ASSERT_GT(file.size(), std::size_t{3} << 16);
  const support::memory_file in(file);
  static record_reader reader;
  start_reader(&reader, in.get());
  for (const auto& [text, first] : want) {
    std::string_view got;
    record_info info;
    // A record lost or split at a refill would put all later ones out of step, so the first
    // mismatch ends the test.
    ASSERT_EQ(record_event::record, read_next_record(&reader, &got, &info))
        << text;
    ASSERT_EQ(text, std::string(got));
    ASSERT_EQ(first, info.first_line) << text;
  }
  // The file ends with the line end of the last record, so the next event must be the end and not
  // a further record made of leftovers.
  std::string_view got;
  record_info info;
  EXPECT_EQ(record_event::end_of_file, read_next_record(&reader, &got, &info));
}

// One call of read_record on a file held in memory, with the result and the contents of out that
// it must give.
struct fetch_row {
  const char* name;
  std::string file;
  // Without search, the number of the wanted record; with search, how many records from the start
  // may be looked at. Zero or less reads nothing, which is found without search and not_found with
  // it.
  std::int32_t count;
  bool search;
  std::string search_text;
  record_status status;
  std::optional<std::string> record;  // nullopt: out keeps what it held
  // The number of the record that outgrew the limit, not of the one asked for: asking for record 3
  // when the second is too long gives 2.
  std::int32_t building = 0;          // checked when status is too_long
};

const char* status_name(record_status s) {
  switch (s) {
    case record_status::found:
      return "found";
    case record_status::not_found:
      return "not_found";
    case record_status::end_of_file:
      return "end_of_file";
    case record_status::end_in_block:
      return "end_in_block";
    case record_status::too_long:
      return "too_long";
  }
  return "?";
}

// Each reference occurs once, so a search for "1.02)||" can only match the second record. The
// tables below copy this string while they are initialized, which runs in order of definition, so
// it has to stay above them.
const std::string three = "a 1.01)||\nb 1.02)||\nc 1.03)||\n";
// The x's and the first line end make 999 characters, which is still allowed; the "||\n" brings it
// to 1002. The record is therefore too long although its end mark is there.
const std::string long_record = many(998, 'x') + "\n||\n";

// clang-format off
const fetch_row fetch_rows[] = {
    // By number.
    {"FirstRecord", three, 1, false, "", record_status::found, "a 1.01)||\n"},
    {"LastRecord", three, 3, false, "", record_status::found, "c 1.03)||\n"},
    {"OnePastLast", three, 4, false, "", record_status::end_of_file, {}},
    {"CountZeroReadsNothing", three, 0, false, "", record_status::found, {}},
    {"CountNegativeReadsNothing", three, -1, false, "", record_status::found,
     {}},
    {"CountMinimumReadsNothing", three, INT32_MIN, false, "",
     record_status::found, {}},
    {"EndInsideBlock", "a||\n/*\n", 2, false, "", record_status::end_in_block,
     {}},
    {"EndAfterLastLineInBlock", "a||\n/*\nb||", 2, false, "",
     record_status::end_of_file, {}},
    {"RecordTooLongBeforeWanted", "a||\n" + long_record + "c||\n", 3, false,
     "", record_status::too_long, {}, 2},
    {"WantedRecordTooLong", "a||\n" + long_record, 2, false, "",
     record_status::too_long, {}, 2},
    {"TooLongAfterWantedNotRead", "a||\n" + long_record, 1, false, "",
     record_status::found, "a||\n"},
    {"Record999Accepted", many(996, 'x') + "||\n", 1, false, "",
     record_status::found, many(996, 'x') + "||\n"},
    {"NulInRecordCopied", "a\0b||\n"s, 1, false, "", record_status::found,
     "a\0b||\n"s},

    // By search among the first count records.
    {"SearchFindsSecond", three, 3, true, "1.02)||", record_status::found,
     "b 1.02)||\n"},
    {"SearchTakesFirstMatch", "1.01)||\n1.01)|| again\n", 2, true, "1.01)||",
     record_status::found, "1.01)||\n"},
    {"SearchEmptyTextMatchesFirst", three, 3, true, "", record_status::found,
     "a 1.01)||\n"},
    {"SearchBeyondTotalNotFound", three, 2, true, "1.03)||",
     record_status::not_found, {}},
    {"SearchTotalZeroNotFound", three, 0, true, "", record_status::not_found,
     {}},
    {"SearchTotalNegativeNotFound", three, -1, true, "1.01)||",
     record_status::not_found, {}},
    {"SearchPastEndIsEndOfFile", three, 4, true, "1.09)||",
     record_status::end_of_file, {}},
    {"SearchMatchBeforeEndOfFile", three, 9, true, "1.02)||",
     record_status::found, "b 1.02)||\n"},
    {"SearchSeesTextJoinedOverBlock", "a 1.0/*x*/1)||\n", 1, true, "1.01)||",
     record_status::found, "a 1.01)||\n"},
    {"SearchIgnoresComments", "% 1.02)||\na||\nb||\n", 2, true, "1.02)||",
     record_status::not_found, {}},
    {"SearchIsCaseSensitive", "Abc||\n", 1, true, "abc",
     record_status::not_found, {}},
    {"SearchMatchesInsideLongerNumber", "a 11.01)||\nb 1.01)||\n", 2, true,
     "1.01)||", record_status::found, "a 11.01)||\n"},
    {"SearchLooksPastNul", "a\0b||\n"s, 1, true, "b||", record_status::found,
     "a\0b||\n"s},
    {"SearchMeetsTooLongFirst", "a||\n" + long_record + "x||\n", 3, true,
     "x||", record_status::too_long, {}, 2},
    {"SearchMeetsOpenBlock", "a||\n/*\n", 3, true, "z",
     record_status::end_in_block, {}},
};
// clang-format on

TEST(ReadRecord, FindsEachRowsRecord) {
  for (const fetch_row& row : fetch_rows) {
    SCOPED_TRACE(row.name);
    const support::memory_file in(row.file);
    ASSERT_NE(nullptr, in.get());
    // Known contents for out, so that a call which must leave it alone can be told from one that
    // writes to it. The copy takes all 12 bytes with the NUL, while size counts the 11 characters.
    static const char held[] = "held before";
    record_text out;
    std::memcpy(out.text, held, sizeof held);
    out.size = sizeof held - 1;
    std::int32_t building = 0;
    const record_status got = read_record(in.get(), row.count, &out, row.search,
                                          row.search_text, &building);
    EXPECT_STREQ(status_name(row.status), status_name(got));
    // Without a record in the row, the old text is expected back. With a count of 0 the status is
    // found, yet out must still read "held before".
    const std::string want = row.record.value_or(held);
    // For the other three statuses only the status itself, and building for too_long, is compared;
    // the contents of out are not.
    if (got == record_status::found || got == record_status::not_found) {
      EXPECT_EQ(want, std::string(out.text, out.size));
      // The NUL stands behind the counted text, so a record of 999 characters needs a text array
      // of at least 1000.
      EXPECT_EQ('\0', out.text[out.size]);
    }
    if (row.status == record_status::too_long) {
      EXPECT_EQ(row.building, building);
    }
  }
}

// Nothing carries over between calls: each file is read from its start.
TEST(ReadRecord, ReadsEachFileFromItsStart) {
  // The first read stops at its second record and leaves "c||\n" unread. Had any text or count
  // survived that call, the second read could return something other than "x||\n".
  const std::string first = "a||\nb||\nc||\n";
  const std::string second = "x||\ny||\n";
  record_text out;
  std::int32_t building = 0;
  // The temporary memory_file lives until the whole expression has been evaluated, so the file
  // stays available for as long as read_record runs.
  EXPECT_EQ(record_status::found, read_record(support::memory_file(first).get(),
                                              2, &out, false, "", &building));
  EXPECT_EQ(record_status::found,
            read_record(support::memory_file(second).get(), 1, &out, false, "",
                        &building));
  EXPECT_EQ("x||\n", std::string(out.text, out.size));
}

// One call of fetch_record on a real file, with its result, the exact text on stderr and whether
// it waited for a key.
struct fetch_file_row {
  const char* name;
  std::optional<std::string> file;  // nullopt: no such file
  // With search, the number of records to look through, and the number named when the file ends
  // too early: total 7 on a file of three records reports 7.
  std::int32_t total;
  // The wanted record when not searching, and the number then named at an early end of file. It is
  // not held to total: number 5 with total 3 still reads on and reports 5.
  std::int32_t number;
  bool search;
  const char* search_text;
  fetch_status status;
  std::string err;  // after the file's path when there is no file
  bool prompt;      // the Enter prompt read a character
  std::optional<std::string> record = std::nullopt;  // when found
};

const char* fetch_status_name(fetch_status s) {
  switch (s) {
    case fetch_status::found:
      return "found";
    case fetch_status::not_found:
      return "not_found";
    case fetch_status::failed:
      return "failed";
  }
  return "?";
}

// The number follows directly and no line end comes after it, so rows add either just the digits
// or the digits and then press_enter.
const std::string immature = "\nImmature EOF at record : ";
using tamro_texts::press_enter;

// clang-format off
const fetch_file_row fetch_file_rows[] = {
    {"Found", three, 3, 2, false, "", fetch_status::found, "", false,
     "b 1.02)||\n"},
    {"SearchFound", three, 3, 0, true, "1.03)||", fetch_status::found, "",
     false, "c 1.03)||\n"},
    {"SearchFindsNothing", three, 3, 1, true, "1.04)||",
     fetch_status::not_found, tamro_texts::not_found + press_enter, true},
    {"CannotOpen", std::nullopt, 3, 1, false, "", fetch_status::failed,
     ": No such file or directory\n", false},
    {"CannotOpenWithNumberZero", std::nullopt, 3, 0, false, "",
     fetch_status::failed, ": No such file or directory\n", false},
    {"ImmatureEofNamesNumber", three, 3, 5, false, "", fetch_status::failed,
     immature + "5", false},
    {"SearchImmatureEofNamesTotal", three, 7, 1, true, "1.09)||",
     fetch_status::failed, immature + "7", false},
    {"ImmatureEofInBlockPrompts", "a||\n/*\n", 3, 2, false, "",
     fetch_status::failed, immature + "2" + press_enter, true},
    {"LastLineInBlockDoesNotPrompt", "a||\n/*\nb||", 3, 2, false, "",
     fetch_status::failed, immature + "2", false},
    {"RecordTooLong", "a||\n" + long_record + "c||\n", 3, 3, false, "",
     fetch_status::failed,
     "\nERROR: Record length exceeds: 1000 at record number : 2", false},
    {"SearchMeetsRecordTooLong", "a||\n" + long_record, 3, 0, true, "z",
     fetch_status::failed,
     "\nERROR: Record length exceeds: 1000 at record number : 2", false},
};
// clang-format on

// Each failure is reported once, exactly, and returned; the caller (and this
// test) goes on. The Enter prompt reads one character where it is given.
TEST(FetchRecord, ReportsAndReturnsEachRowsOutcome) {
  support::temp_folder folder("tamro_fetch_");
  const std::string path = folder.file("records.txt");
  for (const fetch_file_row& row : fetch_file_rows) {
    SCOPED_TRACE(row.name);
    // All rows share one path, so the file of the row before has to go, or the rows without a file
    // would find it. The result is ignored, as on the first round there is nothing to remove.
    std::remove(path.c_str());
    if (row.file) {
      ASSERT_TRUE(support::write_file(path, *row.file));
    }
    record_text out;
    fetch_status got;
    std::string err;
    int next_input;
    {
      // Two different characters show how many were read: a prompt that takes one leaves 'y' next,
      // no prompt leaves 'x', and a prompt that took both would leave neither.
      support::stdin_text input("xy");
      support::stderr_capture capture;
      got = fetch_record(path.c_str(), row.total, row.number, &out, row.search,
                         row.search_text);
      err = capture.text();
      // Must happen inside the block, while stdin still supplies the text given above.
      next_input = std::getchar();
    }
    EXPECT_STREQ(fetch_status_name(row.status), fetch_status_name(got));
    // The path is known only at run time, so for a missing file it is put before the row's text
    // here. The comparison covers all of stderr, so a message printed twice fails.
    EXPECT_EQ(row.file ? row.err : path + row.err, err);
    EXPECT_EQ(row.prompt ? 'y' : 'x', next_input);
    // out is not initialized in this test, so it may be read only for rows that expect a record to
    // have been stored.
    if (row.record) {
      EXPECT_EQ(*row.record, std::string(out.text, out.size));
    }
  }
}

}  // namespace
