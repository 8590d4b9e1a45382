// The reader against a plain piece-by-piece reading of the same files.
//
// The reader takes a record straight out of its buffer when it can, and
// builds it piece by piece when it must (always, with long_records::finish).
// Here the reference model of the record format (tests/support), which does
// only the latter on whole strings, reads many generated files full of
// comment lines, comment blocks, long lines, pieces cut at 999 characters
// and records at the length limit; both must agree on every status, record
// text, record number being built, line number, length and "||" noted in a
// comment, with long_records::finish and without.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_file.h"
#include "support/record_model.h"
#include "records.h"

namespace {

using record_model::model_file;
using record_model::model_reader;
using record_model::model_record;
using record_model::model_result;

// ---- Generated files ------------------------------------------------------

// text, cut or padded with letters to exactly size characters.
std::string sized(std::string text, std::size_t size) {
  text.resize(size, 'a');
  return text;
}

// Pieces of files that the reader has to get right. Each ends with a line
// end unless its text says otherwise.
const std::vector<std::string>& short_fragments() {
  static const std::vector<std::string> fragments = {
      "plain text\n",
      "a verse line |\n",
      "the end of a record (1.01)||\n",
      "||\n",
      "text after the mark || and a second || on one line\n",
      "% a comment line || that ends nothing\n",
      "% an old end (1.01)||\n",
      "\\ a mark, then blanks || \t\r\n",
      "a /* (2.01)|| */ b\n",
      "in a block, an end (3)||\n",
      "\\ another comment line\n",
      "%\n",
      "a % and a \\ later in the line are text\n",
      "/* a block on one line */ after it\n",
      "before /* a block\n",
      "inside the block || still inside\n",
      "% inside the block, this closes it */ text\n",
      "the block ends here */ and text || follows\n",
      "/*/ closed at once ||\n",
      "a */ before b /* and the rest\n",
      "two /* blocks */ on /* one */ line ||\n",
      "|/* a bar before a block */|\n",
      "a half |/*\n*/| mark\n",
      "*/ alone\n",
      "/*\n",
      "*/\n",
      "\n",
      "\n\n\n",
      "/\n",
      "*\n",
      "a slash / and a star * apart\n",
      std::string("nul \0 byte || here\n", 19),
      std::string("\0\n", 2),
      "no line end at the end of the file ||",
      "no line end at all",
      "ends in a block /* ||",
      "ends in a block /* with its end */ ||",
      "the mark || before a block at the end /*",
  };
  return fragments;
}

// Lines of 998, 999 and 1000 characters with their line ends, so that the
// line end falls last in a piece, first in the next, or beyond; marks cut
// by the piece limit; records of 999 and 1000 characters.
const std::vector<std::string>& long_fragments() {
  const std::string x(990, 'x');
  static const std::vector<std::string> fragments = {
      sized("a long line", 997) + "\n",
      sized("a long line", 998) + "\n",
      sized("a long line", 999) + "\n",
      sized("a long record", 996) + "||\n",
      sized("a long record", 997) + "||\n",
      sized("a cut mark", 998) + "||\n",
      sized("a cut mark", 998) + "|%|\n",
      sized("a block cut", 998) + "/*\n",
      sized("a block cut", 998) + "*/ x\n",
      sized("a comment cut", 999) + "% not a comment line\n",
      sized("a slash cut", 998) + "/" + "\\ comment piece\n",
      sized(std::string(80, 's') + "\n" + std::string(80, 's'), 996) + "||\n",
      sized(std::string(80, 's') + "\n" + std::string(80, 's'), 997) + "||\n",
      x + "||" + x + "\n",
      x + x + x + "\n",
      "/* a long block " + x + x + " */ after\n",
      std::string(2500, 'l') + "(7)||\n",
      sized("a long mark cut", 1997) + "||\n",
  };
  return fragments;
}

// A file of parts drawn at random: short records, short fragments and now
// and then a long one (never, with sparse, so that reading goes far before
// a record grows too long).
std::string make_file(std::mt19937* random, std::size_t parts,
                      bool sparse = false) {
  const std::vector<std::string>& tricky = short_fragments();
  const std::vector<std::string>& long_ones = long_fragments();
  std::string text;
  for (std::size_t i = 0; i < parts; ++i) {
    const unsigned kind = (*random)() % 16;
    if (kind < (sparse ? 12u : 6u)) {
      text +=
          "record " + std::to_string(i) + " (" + std::to_string(i) + ")||\n";
    } else if (kind < 15 || sparse) {
      text += tricky[(*random)() % tricky.size()];
    } else {
      text += long_ones[(*random)() % long_ones.size()];
    }
  }
  return text;
}

// ---- The comparison -------------------------------------------------------

struct reader_result {
  record_status status;
  std::string text;
  std::int32_t building;
};

reader_result read_with_reader(const std::string& file, std::int32_t count,
                               bool search, std::string_view what,
                               const record_test* test = nullptr) {
  static record_text out;
  std::snprintf(out.text, sizeof out.text, "before");
  out.size = 6;
  const support::memory_file in(file);
  std::int32_t building = 0;
  const record_status status =
      read_record(in.get(), count, &out, search, what, &building, test);
  return {status, std::string(out.text, out.size), building};
}

// A search's own test that holds where the record contains the text, as a
// search in a script tests its records: anchored by the text itself and by
// a text that stands in many records, or, with high_bytes, by the bytes
// outside ASCII as well. Whatever the anchors pass over, it finds what the
// plain search finds.
bool holds_what(const void* what, std::string_view record) {
  const auto& text = *static_cast<const std::string_view*>(what);
  return record.find(text) != std::string_view::npos;
}

void expect_same_read(const std::string& file, const model_file& model,
                      std::int32_t count, bool search, std::string_view what,
                      const std::string& where) {
  const model_result want =
      record_model::read_model_record(model, count, search, what, "before");
  const reader_result got = read_with_reader(file, count, search, what);
  const std::string context =
      where + " count " + std::to_string(count) +
      (search ? " search \"" + std::string(what) + "\"" : std::string());
  EXPECT_EQ(want.status, got.status) << context;
  EXPECT_EQ(want.building, got.building) << context;
  if (want.status == record_status::found) {
    EXPECT_EQ(want.text, got.text) << context;
  }
  if (!search || what.empty()) return;
  const std::string_view anchors[] = {what, "/x"};
  for (const bool high_bytes : {false, true}) {
    for (const std::size_t count_anchors : {std::size_t{1}, std::size_t{2}}) {
      const record_test test{
          holds_what, &what,
          std::span<const std::string_view>(anchors, count_anchors),
          high_bytes};
      const reader_result tested =
          read_with_reader(file, count, search, what, &test);
      const std::string anchored = context + " anchored by " +
                                   std::to_string(count_anchors) +
                                   (high_bytes ? " and high bytes" : "");
      EXPECT_EQ(want.status, tested.status) << anchored;
      EXPECT_EQ(want.building, tested.building) << anchored;
      if (want.status == record_status::found) {
        EXPECT_EQ(want.text, tested.text) << anchored;
      }
    }
  }
}

// Every record of the file through read_next_record, with all that it
// tells of each: a reader with long_records::finish, as tamro-check reads,
// reads on after a record that is too long.
void expect_same_records(const std::string& file, bool finish_long,
                         const std::string& where) {
  const support::memory_file in(file);
  const long_records long_ones =
      finish_long ? long_records::finish : long_records::stop;
  model_reader model(file, long_ones);
  static record_reader reader;
  start_reader(&reader, in.get(), long_ones);
  for (int n = 1;; ++n) {
    const model_record want = model.next();
    std::string_view text;
    record_info info;
    const record_event got = read_next_record(&reader, &text, &info);
    const std::string context = where + (finish_long ? " finish_long" : "") +
                                " record " + std::to_string(n);
    ASSERT_EQ(want.event, got) << context;
    if (got == record_event::record || got == record_event::end_of_file) {
      EXPECT_EQ(want.text, text) << context;
    } else if (got == record_event::too_long && finish_long) {
      // The reader keeps the end of the text, at least the last addition.
      EXPECT_TRUE(want.text.ends_with(text)) << context;
      EXPECT_LE(want.last_added, text.size()) << context;
      EXPECT_LE(text.size(), record_size) << context;
    }
    EXPECT_EQ(want.first_line, info.first_line) << context;
    EXPECT_EQ(want.last_line, info.last_line) << context;
    EXPECT_EQ(want.block_line, info.block_line) << context;
    EXPECT_EQ(want.dropped_block_line, info.dropped_block_line) << context;
    EXPECT_EQ(want.comment_mark_line, info.comment_mark_line) << context;
    EXPECT_EQ(want.comment_end_line, info.comment_end_line) << context;
    EXPECT_EQ(want.text.size(), info.length) << context;
    EXPECT_EQ(want.pending, info.pending) << context;
    EXPECT_EQ(model.line(), reader_line(&reader)) << context;
    const bool goes_on =
        got == record_event::record ||
        (got == record_event::too_long && finish_long && info.pending == 0);
    if (!goes_on || testing::Test::HasFailure()) break;
  }
}

// Search texts that the file holds or nearly holds: parts of its records,
// texts across a record's end, and texts that stand only in comments.
std::vector<std::string> search_texts(const std::string& file,
                                      std::mt19937* random) {
  std::vector<std::string> texts = {"",
                                    "||",
                                    ")||",
                                    "nowhere at all",
                                    "|\n",
                                    "||\nrecord",
                                    "inside the block",
                                    "% a comment",
                                    std::string("\0", 1)};
  for (int i = 0; i < 6 && !file.empty(); ++i) {
    const std::size_t at = (*random)() % file.size();
    const std::size_t size = 1 + (*random)() % 12;
    texts.push_back(file.substr(at, size));
  }
  return texts;
}

void compare_file(const std::string& file, std::mt19937* random,
                  const std::string& where, bool thorough = true) {
  expect_same_records(file, false, where);
  expect_same_records(file, true, where);
  const model_file model = record_model::read_model_file(file);
  const std::int32_t records = static_cast<std::int32_t>(model.records.size());
  if (!thorough) {
    expect_same_read(file, model, records, false, "", where);
    expect_same_read(file, model, records + 1, true, "y||", where);
    return;
  }
  // Every count up to one past the last record for small files; the ends
  // and a sample between them for large ones.
  std::vector<std::int32_t> counts = {-1, 0, 1, 2, records, records + 1};
  if (records <= 60) {
    for (std::int32_t n = 3; n < records; ++n) counts.push_back(n);
  } else {
    for (int i = 0; i < 8; ++i) {
      counts.push_back(1 + static_cast<std::int32_t>((*random)() % records));
    }
  }
  for (std::int32_t count : counts) {
    expect_same_read(file, model, count, false, "", where);
  }
  for (const std::string& what : search_texts(file, random)) {
    for (std::int32_t count : {records + 1, records, 1 + records / 2}) {
      expect_same_read(file, model, count, true, what, where);
    }
  }
}

// Each test runs with each way of scanning that this processor has.
class RecordsEquivalence : public testing::TestWithParam<record_scan> {
 protected:
  void SetUp() override {
    if (!choose_record_scan(GetParam())) {
      GTEST_SKIP() << "this processor cannot scan so";
    }
  }
  void TearDown() override {
    if (!choose_record_scan(record_scan::wide)) {
      (void)choose_record_scan(record_scan::library);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Scans, RecordsEquivalence,
                         testing::Values(record_scan::library,
                                         record_scan::wide),
                         [](const testing::TestParamInfo<record_scan>& scan) {
                           return scan.param == record_scan::wide ? "Wide"
                                                                  : "Library";
                         });

TEST_P(RecordsEquivalence, SmallFilesOfTrickyLines) {
  std::mt19937 random(20240601);
  for (int i = 0; i < 1000; ++i) {
    const std::string file = make_file(&random, 1 + random() % 40);
    compare_file(file, &random, "small file " + std::to_string(i));
    if (HasFailure()) return;
  }
}

// Files larger than the reader's buffer, so that records and comments stand
// across the places where the buffer is filled again.
TEST_P(RecordsEquivalence, FilesLargerThanTheBuffer) {
  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) {
    std::string file = make_file(&random, 3000 + random() % 6000, true);
    compare_file(file, &random, "large file " + std::to_string(i));
    if (HasFailure()) return;
  }
}

// The buffer boundary itself: a record whose "||", line end, "/*" or
// comment mark falls on either side of it.
TEST_P(RecordsEquivalence, MarksAtTheBufferBoundary) {
  const std::size_t buffer = reader_buffer_size;
  std::mt19937 random(99);
  const std::vector<std::string> tails = {
      "(1)||\n",    "||\n",        "|\n|x||\n", "/* c */||\n", "/*\n*/||\n",
      "%||\nx||\n", "\\||\nx||\n", "/\n*||\n",  "x||",         "/*||"};
  for (std::size_t shift = 0; shift < 24; ++shift) {
    for (const std::string& tail : tails) {
      // Lines of 100 up to shortly before the boundary, then the tail.
      std::string file;
      while (file.size() + 100 < buffer - 12 + shift) {
        file += std::string(96, 'v') + "||\n";
      }
      file +=
          std::string(buffer - 12 + shift - file.size(), 'w') + tail + "y||\n";
      compare_file(file, &random,
                   "shift " + std::to_string(shift) + " tail " + tail, false);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
