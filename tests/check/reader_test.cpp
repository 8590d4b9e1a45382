// What tamro-check needs of the shared record reader: a record that is too
// long read on to its end, where comments hold a "||", the unfinished text
// at the end of a file, a block that the last line leaves open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "records.h"
#include "support/memory_file.h"

namespace {

// text is an owned copy, so an event can still be checked after later calls have gone on with the
// same reader.
struct event_seen {
  record_event event;
  record_info info;
  std::string text;
};

// Every event of text, up to and including the first that is not a record
// (or a too_long that the reader finished), read with finish_long as given.
std::vector<event_seen> read_all(const std::string& text, bool finish_long) {
  const support::memory_file in(text);
  // One static reader serves every call, so start_reader has to clear whatever the previous text
  // left in it; state that survived would show up in the next row's line numbers.
  static record_reader reader;
  start_reader(&reader, in.get(),
               finish_long ? long_records::finish : long_records::stop);
  std::vector<event_seen> seen;
  for (;;) {
    std::string_view record;
    record_info info;
    const record_event event = read_next_record(&reader, &record, &info);
    // The event is stored before the test for going on, so the one that ends the loop is kept too.
    // The result is therefore never empty, which lets callers use seen.back().
    seen.push_back({event, info, std::string(record)});
    // With finish_long, pending 0 on a too_long means that the record's end was found and another
    // may follow. A count above 0 means that the text ran out inside it, so the loop stops there.
    const bool goes_on =
        event == record_event::record ||
        (event == record_event::too_long && finish_long && info.pending == 0);
    if (!goes_on) break;
  }
  return seen;
}

std::string line_of(std::size_t size, const std::string& end) {
  // size counts end as well: line_of(100, "(1)||\n") gives 94 letters and the 6 characters of end.
  // size must not be below end.size(), or the unsigned subtraction wraps.
  return std::string(size - end.size(), 'a') + end;
}

struct long_case {
  const char* name;
  std::string text;    // a long record, then "b (2)||\n"
  std::size_t length;  // the long record's length
  std::int64_t last_line;
  std::string text_end;  // how the long record's last text ends
};

TEST(ReadNextRecord, FinishesLongRecordAtItsEnd) {
  // Nine lines of 100 characters bring 900, and the tenth, with its mark, makes the record exactly
  // 1000 long.
  std::string ten_lines;
  for (int i = 0; i < 9; ++i) ten_lines += line_of(100, "\n");
  ten_lines += line_of(100, "(1)||\n");
  const std::string after_block(900, 'c');
  const long_case cases[] = {
      {"OneLongLine", line_of(1500, "(1)||\n"), 1500, 1, "(1)||\n"},
      {"MarkOnOverflowingLine", ten_lines, 1000, 10, "(1)||\n"},
      {"MarkAcrossPieceCut", line_of(1001, "||\n"), 1001, 1, "||\n"},
      // The "||" stands before a block whose end brings 900 characters more.
      {"MarkBeforeLongBlock",
       line_of(990, "(1)||/*\n") + "*/" + after_block + "\n", 987 + 901, 2,
       "c\n"},
  };
  for (const long_case& row : cases) {
    // The short record after the long one shows that reading resumes exactly behind it: three
    // events are the long record, the short one and the end of the file.
    const auto seen = read_all(row.text + "b (2)||\n", true);
    ASSERT_EQ(3u, seen.size()) << row.name;
    EXPECT_EQ(record_event::too_long, seen[0].event) << row.name;
    EXPECT_EQ(1, seen[0].info.first_line) << row.name;
    EXPECT_EQ(row.last_line, seen[0].info.last_line) << row.name;
    EXPECT_EQ(row.length, seen[0].info.length) << row.name;
    EXPECT_EQ(0u, seen[0].info.pending) << row.name;
    // text holds at most record_size characters, so for a long record only its tail can be
    // checked; length tells the size of the whole.
    EXPECT_TRUE(seen[0].text.ends_with(row.text_end)) << row.name;
    EXPECT_LE(seen[0].text.size(), record_size) << row.name;
    EXPECT_EQ(record_event::record, seen[1].event) << row.name;
    EXPECT_EQ("b (2)||\n", seen[1].text) << row.name;
    EXPECT_EQ(row.last_line + 1, seen[1].info.first_line) << row.name;
    EXPECT_EQ(record_event::end_of_file, seen[2].event) << row.name;
    EXPECT_EQ(0u, seen[2].info.pending) << row.name;
  }
}

TEST(ReadNextRecord, StopsAtLongRecordWithoutFinishLong) {
  // tamro stops at the piece that passes the limit; the next call starts
  // right after it.
  const auto seen = read_all(line_of(1500, "x||\n") + "b||\n", false);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(record_event::too_long, seen[0].event);
  EXPECT_EQ(1, seen[0].info.last_line);

  // Here 999 letters come before "tail||", so the mark lies beyond the first 1000 characters.
  std::string text = line_of(999, "") + "tail||\nb||\n";
  const support::memory_file in(text);
  record_text out;
  // building starts at 0, so the 1 expected below must have been written by read_record, even
  // though it fails.
  std::int32_t building = 0;
  EXPECT_EQ(record_status::too_long,
            read_record(in.get(), 2, &out, false, "", &building));
  EXPECT_EQ(1, building);
}

TEST(ReadNextRecord, LongRecordUnfinishedAtEnd) {
  const auto seen = read_all("a||\n" + line_of(1200, "\n") + "more", true);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(record_event::too_long, seen[1].event);
  EXPECT_EQ(2, seen[1].info.first_line);
  EXPECT_EQ(3, seen[1].info.last_line);
  EXPECT_EQ(1204u, seen[1].info.pending);
}

// Line numbers count from 1, and 0 means that no such mark was seen. mark_line is the first line
// with a "||" in a comment, end_line the first where only blanks stand between the mark and the
// end of its line or block.
struct comment_case {
  const char* name;
  std::string text;
  std::int64_t mark_line;
  std::int64_t end_line;
};

TEST(ReadNextRecord, NotesMarksInComments) {
  const comment_case cases[] = {
      {"CommentLineEndingInMark", "% (1.01)||\na||\n", 1, 1},
      {"MarkThenBlanks", "\\ old (1.01)|| \t\na||\n", 1, 1},
      {"QuotedMarkInComment", "% ends with \"||\".\na||\n", 1, 0},
      {"BlockOnOneLine", "a /* (1.01)|| */ b||\n", 1, 1},
      {"MarkAtLineEndInBlock", "/*\nx (1)||\n*/\na||\n", 2, 2},
      {"QuotedThenEnding", "% \"||\" and\n% x||\na||\n", 1, 2},
      {"NoMark", "% none\na||\n", 0, 0},
  };
  for (const comment_case& row : cases) {
    // A comment is reported with the record that follows it, so the first event is enough for
    // every row.
    const auto seen = read_all(row.text, false);
    ASSERT_FALSE(seen.empty()) << row.name;
    EXPECT_EQ(record_event::record, seen[0].event) << row.name;
    EXPECT_EQ(row.mark_line, seen[0].info.comment_mark_line) << row.name;
    EXPECT_EQ(row.end_line, seen[0].info.comment_end_line) << row.name;
  }
}

TEST(ReadNextRecord, LastLineIsWhereBlockEnds) {
  const auto seen = read_all("% c\na /* x\n y */ (1)||\nb||\n", false);
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(2, seen[0].info.first_line);
  EXPECT_EQ(3, seen[0].info.last_line);
  EXPECT_EQ("a  (1)||\n", seen[0].text);
  EXPECT_EQ(4, seen[1].info.first_line);
  EXPECT_EQ(4, seen[1].info.last_line);
}

TEST(ReadNextRecord, ShowsUnfinishedText) {
  // The blank line belongs to the unfinished text: it makes first_line 2, and its one character
  // with the five of "rest\n" gives 6 pending.
  const auto seen = read_all("a||\n\nrest\n", false);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(record_event::end_of_file, seen[1].event);
  EXPECT_EQ("\nrest\n", seen[1].text);
  EXPECT_EQ(6u, seen[1].info.pending);
  EXPECT_EQ(2, seen[1].info.first_line);
}

// What decides is whether the last line has a line end. With one, an open block gives open_block
// and its line in block_line; without one, the event is end_of_file and dropped_block_line names
// the line where the block opened, even if it was closed again.
TEST(ReadNextRecord, NotesBlockLeftOpenByLastLine) {
  struct row_type {
    const char* name;
    std::string text;
    record_event last_event;
    std::int64_t block_line;
    std::int64_t dropped_block_line;
  } cases[] = {
      {"OpensOnLastLine", "a||\n/* open", record_event::end_of_file, 0, 2},
      {"OpenedBefore", "a||\n/* open\nstill", record_event::end_of_file, 0, 2},
      {"ClosedOnLastLine", "a /* c */ b||", record_event::end_of_file, 0, 1},
      {"CompleteBeforeBlock", "a||/* c */ b", record_event::end_of_file, 0, 1},
      {"OpenWithLineEnd", "a||\n/* open\n", record_event::open_block, 2, 0},
      {"Closed", "a||\n/* c */\n", record_event::end_of_file, 0, 0},
  };
  for (const auto& row : cases) {
    const auto seen = read_all(row.text, false);
    EXPECT_EQ(row.last_event, seen.back().event) << row.name;
    EXPECT_EQ(row.block_line, seen.back().info.block_line) << row.name;
    // The line lies in the last event that read it.
    std::int64_t dropped = 0;
    // Keeps the last line number that is not 0, since the event that carries it need not be the
    // final one.
    for (const event_seen& e : seen) {
      if (e.info.dropped_block_line != 0) dropped = e.info.dropped_block_line;
    }
    EXPECT_EQ(row.dropped_block_line, dropped) << row.name;
  }
}

TEST(ReadNextRecord, KeepsReadError) {
  // A folder opens for reading but gives a read error.
  std::FILE* in = std::fopen(testing::TempDir().c_str(), "r");
  ASSERT_NE(nullptr, in);
  static record_reader reader;
  start_reader(&reader, in);
  std::string_view text;
  record_info info;
  // A read error ends the records just as the end of the file does, so a caller must ask
  // reader_failed to tell the two apart and to get the error number.
  EXPECT_EQ(record_event::end_of_file, read_next_record(&reader, &text, &info));
  int error = 0;
  EXPECT_TRUE(reader_failed(&reader, &error));
  EXPECT_EQ(EISDIR, error);
  std::fclose(in);
}

}  // namespace
