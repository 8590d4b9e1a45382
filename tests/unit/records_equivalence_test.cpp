// The reader against a plain piece-by-piece reading of the same files.
//
// The reader takes a record straight out of its buffer when it can, and
// builds it piece by piece when it must (always, with finish_long). Here a
// reference reader that does only the latter, one getc at a time, reads
// many generated files full of comment lines, comment blocks, long lines,
// pieces cut at 999 characters and records at the length limit; both must
// agree on every status, record text, record number being built, line
// number, length and "||" noted in a comment, with finish_long and without.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace {

// ---- The reference reader -------------------------------------------------

struct reference_piece {
  std::string text;
  bool hit_eof = false;  // the read ran into the end of the file
};

// A piece: up to and including a line end, at most 999 characters.
bool read_reference_piece(std::FILE* in, reference_piece* p) {
  p->text.clear();
  p->hit_eof = false;
  while (p->text.size() < record_size - 1) {
    const int c = std::getc(in);
    if (c == EOF) {
      p->hit_eof = true;
      break;
    }
    p->text.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !p->text.empty();
}

bool holds(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

struct reference_record {
  record_event event = record_event::end_of_file;
  // The whole working text: with too_long, also what a reader keeps of it
  // no longer.
  std::string text;
  std::string last_added;  // what the last piece added to text
  std::int64_t first_line = 0;
  std::int64_t last_line = 0;
  std::int64_t block_line = 0;
  std::int64_t dropped_block_line = 0;
  std::int64_t comment_mark_line = 0;
  std::int64_t comment_end_line = 0;
  std::size_t pending = 0;
};

// Notes a "||" in dropped comment text, and whether one of them looks like
// a record's end: only blanks, then the line end, the end of the text or
// a "*/" after it.
void note_marks(std::string_view dropped, std::int64_t line,
                reference_record* r) {
  for (std::size_t at = dropped.find("||"); at != std::string_view::npos;
       at = dropped.find("||", at + 1)) {
    if (r->comment_mark_line == 0) r->comment_mark_line = line;
    const std::size_t next = dropped.find_first_not_of(" \t\r", at + 2);
    if (next == std::string_view::npos || dropped[next] == '\n' ||
        dropped.substr(next, 2) == "*/") {
      if (r->comment_end_line == 0) r->comment_end_line = line;
      return;
    }
  }
}

// One record read as the rules say: pieces, comment lines, comment blocks,
// the working text up to its first "||". With finish_long, a record that
// grows too long is read on to its "||" or the end of the file.
reference_record read_reference_record(std::FILE* in, std::int64_t* line,
                                       bool finish_long = false) {
  reference_record result;
  std::string& work = result.text;
  bool too_long = false;
  reference_piece p;
  auto next = [&](reference_piece* piece) {
    if (!read_reference_piece(in, piece)) return false;
    if (piece->text.back() == '\n') ++*line;
    return true;
  };
  auto add = [&](std::string_view text) {
    work += text;
    result.last_added = text;
  };
  for (;;) {
    const std::int64_t piece_line = *line;
    if (!next(&p)) break;
    const std::string_view text = p.text;
    if (text[0] == '%' || text[0] == '\\') {
      note_marks(text, piece_line, &result);
      continue;
    }
    if (result.first_line == 0) result.first_line = piece_line;
    result.last_line = piece_line;
    const std::size_t open = text.find("/*");
    if (open != std::string::npos) {
      add(text.substr(0, open));
      std::size_t dropped = open;  // where the block's text begins
      for (;;) {
        const std::string_view current = p.text;
        if (p.hit_eof) {
          note_marks(current.substr(dropped), result.last_line, &result);
          result.dropped_block_line = piece_line;
          break;
        }
        const std::size_t close = current.find("*/");
        if (close != std::string::npos) {
          if (close + 2 > dropped) {
            note_marks(current.substr(dropped, close + 2 - dropped),
                       result.last_line, &result);
          }
          add(current.substr(close + 2));
          break;
        }
        note_marks(current.substr(dropped), result.last_line, &result);
        const std::int64_t next_line = *line;
        if (!next(&p)) {
          result.event = record_event::open_block;
          result.block_line = piece_line;
          return result;
        }
        result.last_line = next_line;
        dropped = 0;
      }
    } else {
      add(text);
    }
    if (work.size() >= record_size) {
      too_long = true;
      if (!finish_long) {
        result.event = record_event::too_long;
        return result;
      }
    }
    if (holds(work, "||")) {
      result.event = too_long ? record_event::too_long : record_event::record;
      return result;
    }
  }
  result.event = too_long ? record_event::too_long : record_event::end_of_file;
  result.pending = work.size();
  return result;
}

struct reference_result {
  record_status status = record_status::found;
  std::string text;  // the record left in the buffer
  std::int32_t building = 1;
};

reference_result read_reference(std::FILE* in, std::int32_t count, bool search,
                                std::string_view what, std::string before) {
  reference_result result;
  result.text = std::move(before);
  std::int64_t line = 1;
  for (std::int32_t n = 0; n < count; ++n) {
    result.building = n + 1;
    reference_record r = read_reference_record(in, &line);
    switch (r.event) {
      case record_event::record:
        break;
      case record_event::end_of_file:
        result.status = record_status::end_of_file;
        return result;
      case record_event::open_block:
        result.status = record_status::end_in_block;
        return result;
      case record_event::too_long:
        result.status = record_status::too_long;
        return result;
    }
    if (search ? holds(r.text, what) : n + 1 == count) {
      result.text = r.text;
      return result;
    }
  }
  if (search) result.status = record_status::not_found;
  return result;
}

// ---- Generated files ------------------------------------------------------

std::FILE* open_text(const std::string& text) {
  std::FILE* in =
      text.empty() ? std::fopen("/dev/null", "r")
                   : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(nullptr, in);
  return in;
}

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
                               bool search, std::string_view what) {
  static record_text out;
  std::snprintf(out.text, sizeof out.text, "before");
  out.size = 6;
  std::FILE* in = open_text(file);
  std::int32_t building = 0;
  const record_status status =
      read_record(in, count, &out, search, what, &building);
  std::fclose(in);
  return {status, std::string(out.text, out.size), building};
}

void expect_same_read(const std::string& file, std::int32_t count, bool search,
                      std::string_view what, const std::string& where) {
  std::FILE* in = open_text(file);
  const reference_result want =
      read_reference(in, count, search, what, "before");
  std::fclose(in);
  const reader_result got = read_with_reader(file, count, search, what);
  const std::string context =
      where + " count " + std::to_string(count) +
      (search ? " search \"" + std::string(what) + "\"" : std::string());
  EXPECT_EQ(want.status, got.status) << context;
  EXPECT_EQ(want.building, got.building) << context;
  if (want.status == record_status::found) {
    EXPECT_EQ(want.text, got.text) << context;
  }
}

// Every record of the file through read_next_record, with all that it
// tells of each: a reader with finish_long, as tamro-check reads, reads on
// after a record that is too long.
void expect_same_records(const std::string& file, bool finish_long,
                         const std::string& where) {
  std::FILE* in = open_text(file);
  std::FILE* ref = open_text(file);
  static record_reader reader;
  start_reader(&reader, in,
               finish_long ? long_records::finish : long_records::stop);
  std::int64_t line = 1;
  for (int n = 1;; ++n) {
    const reference_record want = read_reference_record(ref, &line, finish_long);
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
      EXPECT_LE(want.last_added.size(), text.size()) << context;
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
    EXPECT_EQ(line, reader_line(&reader)) << context;
    const bool goes_on =
        got == record_event::record ||
        (got == record_event::too_long && finish_long && info.pending == 0);
    if (!goes_on || testing::Test::HasFailure()) break;
  }
  std::fclose(in);
  std::fclose(ref);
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
  std::FILE* in = open_text(file);
  std::int64_t line = 1;
  std::int32_t records = 0;
  while (read_reference_record(in, &line).event == record_event::record) {
    ++records;
  }
  std::fclose(in);
  if (!thorough) {
    expect_same_read(file, records, false, "", where);
    expect_same_read(file, records + 1, true, "y||", where);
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
    expect_same_read(file, count, false, "", where);
  }
  for (const std::string& what : search_texts(file, random)) {
    for (std::int32_t count : {records + 1, records, 1 + records / 2}) {
      expect_same_read(file, count, true, what, where);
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
