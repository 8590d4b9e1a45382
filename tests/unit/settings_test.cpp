// The settings reader: pieces of 99 characters, the key before the first
// '=', the int and str scans, the typed lookups, and the one read of a
// run's state and names with its messages.
#include "settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings_internal.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/stderr_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace std::string_literals;

using settings_internal::find_key;
using settings_internal::read_int_key;
using settings_internal::read_name_key;
using support::memory_file;

// Reads as a caller does: a return of 0 brings a piece and its size, and any other value ends the
// loop. The strings are built from size and not up to the closing zero, because a piece may hold
// zero bytes of its own.
std::vector<std::string> pieces_of(const std::string& text) {
  memory_file in(text);
  std::vector<std::string> pieces;
  char line[line_size];
  std::size_t size = 0;
  while (read_settings_piece(in.get(), line, &size) == 0) {
    EXPECT_EQ('\0', line[size]);
    pieces.emplace_back(line, size);
  }
  // At the end the buffer has to be an empty string of size 0, so that the text of the last piece
  // is not taken for a new one.
  EXPECT_EQ(0u, size);
  EXPECT_EQ('\0', line[0]);
  return pieces;
}

// A piece ends after a line end or at 99 characters, whichever comes first. So 99 characters and a
// line end give a full piece and then the line end alone, and 250 characters give 99, 99 and 52.
// Joined together, the pieces are the text again.
TEST(ReadSettingsPiece, CutsLinesIntoPiecesOf99) {
  const std::string x98(98, 'x'), x99(99, 'x'), x100(100, 'x');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  } rows[] = {
      {"empty", "", {}},
      {"one line", "REC=5\n", {"REC=5\n"}},
      {"no line end", "REC=5", {"REC=5"}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"98 and line end", x98 + "\n", {x98 + "\n"}},
      {"99 and line end", x99 + "\n", {x99, "\n"}},
      {"100 and line end", x100 + "\n", {x99, "x\n"}},
      {"99 without line end", x99, {x99}},
      {"250 without line end",
       std::string(250, 'y'),
       {std::string(99, 'y'), std::string(99, 'y'), std::string(52, 'y')}},
      {"zero bytes count", "a\0b\nc"s, {"a\0b\n"s, "c"}},
      {"carriage return is text", "a\r\nb", {"a\r\n", "b"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.pieces, pieces_of(row.text)) << row.name;
  }
}

// The text before the '=' has to equal the key exactly, in case and blanks too. Without an '=' the
// whole piece is compared, its line end included, which is why REC matches as a last line and
// fails when a line end follows.
TEST(HoldsKey, TakesTheTextBeforeTheFirstEquals) {
  const struct {
    std::string piece;
    bool holds;
  } rows[] = {
      {"REC=5\n", true},
      {"REC=", true},
      {"REC==5\n", true},
      {"REC=a=b\n", true},
      {"REC", true},  // a last line that is the key alone
      {"REC\n", false},
      {"REC =5\n", false},
      {" REC=5\n", false},
      {"REC\t=5\n", false},
      {"rec=5\n", false},
      {"RECORD=5\n", false},
      {"RE=5\n", false},
      {"RE", false},
      {"=REC=5\n", false},
      {"=", false},
      {"", false},
      {"\n", false},
      // A zero byte ends the text, as it ends the line for "%[^=]".
      {"REC\0=5\n"s, true},
      {"REC\0\n"s, true},
      {"RE\0C=5\n"s, false},
      {"\0REC=5\n"s, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.holds, holds_key(row.piece, "REC"))
        << testing::PrintToString(row.piece);
  }
}

// White space, one sign and digits are read, up to the first character that does not fit. A number
// beyond the range is held at its nearer end: 4294967297, which would wrap to 1, gives INT32_MAX.
// Without a digit right after the sign there is no number and value is left alone.
TEST(ScanIntValue, ReadsLikeDecimalScanWithoutWrapping) {
  constexpr std::int32_t untouched = 424242;
  // Rows with a zero byte before a digit are written as two literals, since a digit right after \0
  // would be read as part of the same octal escape.
  const struct {
    std::string piece;
    bool found;
    std::int32_t value;
  } rows[] = {
      {"REC=14\n", true, 14},
      {"REC= 14\n", true, 14},
      {"REC= \t\v\f\r\n14", true, 14},
      {"REC=+14", true, 14},
      {"REC=-3", true, -3},
      {"REC=-0", true, 0},
      {"REC=+0", true, 0},
      {"REC=0014", true, 14},
      {"REC=14abc", true, 14},
      {"REC=14 15", true, 14},
      {"REC=5=6", true, 5},
      {"REC=2147483647", true, INT32_MAX},
      {"REC=2147483648", true, INT32_MAX},
      {"REC=4294967297", true, INT32_MAX},
      {"REC=99999999999999999999", true, INT32_MAX},
      {"REC=-2147483647", true, -INT32_MAX},
      {"REC=-2147483648", true, INT32_MIN},
      {"REC=-2147483649", true, INT32_MIN},
      {"REC=-99999999999999999999", true, INT32_MIN},
      {"REC=00000000000000000000002147483647", true, INT32_MAX},
      {"REC=1\0"
       "5"s,
       true, 1},
      {"REC=", false, untouched},
      {"REC=\n", false, untouched},
      {"REC=   ", false, untouched},
      {"REC=abc", false, untouched},
      {"REC=+", false, untouched},
      {"REC=-", false, untouched},
      {"REC=+ 1", false, untouched},
      {"REC=--1", false, untouched},
      {"REC=+-1", false, untouched},
      {"REC==1", false, untouched},
      {"REC=\0"
       "1"s,
       false, untouched},
      {"REC", false, untouched},
  };
  for (const auto& row : rows) {
    std::int32_t value = untouched;
    // 3 is the length of REC and so the place of the '='. The piece that is REC alone has nothing
    // there and gives no number.
    EXPECT_EQ(row.found, scan_int_value(row.piece, 3, &value))
        << testing::PrintToString(row.piece);
    EXPECT_EQ(row.value, value) << testing::PrintToString(row.piece);
  }
}

// White space before the value is skipped, and the value ends at the next white space or zero
// byte; a further '=' belongs to it. The row with a88 is a full piece: 11 characters for
// VERSE_FILE= and 88 for the value make 99.
TEST(ScanStrValue, TakesTextUpToWhiteSpace) {
  const std::string a88(88, 'a');
  const struct {
    std::string piece;
    bool found;
    std::string value;
  } rows[] = {
      {"VERSE_FILE=v.txt\n", true, "v.txt"},
      {"VERSE_FILE=v.txt", true, "v.txt"},
      {"VERSE_FILE= \t v.txt\n", true, "v.txt"},
      {"VERSE_FILE=v.txt other\n", true, "v.txt"},
      {"VERSE_FILE=v.txt\r\n", true, "v.txt"},
      {"VERSE_FILE=v.txt\vw", true, "v.txt"},
      {"VERSE_FILE=v.txt\fw", true, "v.txt"},
      {"VERSE_FILE=a=b\n", true, "a=b"},
      {"VERSE_FILE==\n", true, "="},
      {"VERSE_FILE=" + a88, true, a88},
      {"VERSE_FILE=v\0w\n"s, true, "v"},
      {"VERSE_FILE=\n", false, ""},
      {"VERSE_FILE=", false, ""},
      {"VERSE_FILE= \t\n", false, ""},
      {"VERSE_FILE=\0v"s, false, ""},
      {"VERSE_FILE", false, ""},
  };
  for (const auto& row : rows) {
    // A view owns no text, so it is compared while row.piece is still there. If no value is found,
    // it must keep showing its old text.
    std::string_view value = "untouched";
    EXPECT_EQ(row.found, scan_str_value(row.piece, 10, &value))
        << testing::PrintToString(row.piece);
    EXPECT_EQ(row.found ? row.value : "untouched", std::string(value))
        << testing::PrintToString(row.piece);
  }
}

// A number above 4294967295 makes the whole value unknown; it is not held at the end of the range
// as scan_int_value does it. Leading zeros do not count towards that limit. An empty value means
// the sequential order, and a zero byte is a character like any other here, so a name followed by
// one is not known.
TEST(ParseOrder, KnowsTheBooksOrderAndTheShuffledOnes) {
  const struct {
    std::string value;
    bool known;
    bool shuffled;
    std::uint32_t number;
  } rows[] = {
      {"", true, false, 0},
      {"sequential", true, false, 0},
      {"shuffled", true, true, 0},
      {"shuffled:0", true, true, 0},
      {"shuffled:42", true, true, 42},
      {"shuffled:0042", true, true, 42},
      {"shuffled:4294967295", true, true, 4294967295u},
      {"shuffled:00000000004294967295", true, true, 4294967295u},
      {"shuffled:4294967296", false},
      {"shuffled:99999999999999999999999", false},
      {"shuffled:", false},
      {"shuffled:-1", false},
      {"shuffled:+1", false},
      {"shuffled:4x", false},
      {"shuffled:1:2", false},
      {"shuffled-42", false},
      {"shuffled42", false},
      {"shuffle", false},
      {"Shuffled", false},
      {"SEQUENTIAL", false},
      {"sequential:1", false},
      {"random", false},
      {"shuffled\0"s, false},
  };
  for (const auto& row : rows) {
    // No row expects 777, so a known order must be seen to set the number, to 0 for sequential as
    // well, and an unknown one to leave it.
    record_order order{.shuffled = false, .number = 777};
    EXPECT_EQ(row.known, parse_order(row.value, &order))
        << testing::PrintToString(row.value);
    if (row.known) {
      EXPECT_EQ(row.shuffled, order.shuffled)
          << testing::PrintToString(row.value);
      EXPECT_EQ(row.number, order.number) << testing::PrintToString(row.value);
    } else {
      EXPECT_EQ(777u, order.number) << testing::PrintToString(row.value);
    }
  }
}

// 0 says that a piece with the key was found, even one without a number, and 1 that there was
// none. The search ends at the first such piece, so REC=x hides the REC=9 after it.
TEST(ReadIntKey, ReadsTheFirstLineOfTheKey) {
  const std::string x98(98, 'x'), x99(99, 'x');
  // The long rows turn on the pieces of 99. After 98 characters the first piece ends in R and the
  // next begins with EC=14, so neither holds the key. After 99 the next piece begins with REC=14
  // and is found, though it stands inside a line. REC= and 95 blanks fill a piece, which leaves
  // the 7 to the next one.
  const struct {
    const char* name;
    std::string text;
    int result;
    std::int32_t value;  // 777: untouched
  } rows[] = {
      {"value", "DAY=1\nREC=14\nTOTAL=3\n", 0, 14},
      {"first line wins", "REC=14\nREC=9\n", 0, 14},
      {"first line wins without value", "REC=x\nREC=9\n", 0, 777},
      {"near misses passed over", "REC =1\n rec=2\n=REC=3\nREC\nREC=14", 0, 14},
      {"last line without line end", "TOTAL=3\nREC=7", 0, 7},
      {"key alone on last line", "TOTAL=3\nREC", 0, 777},
      {"key alone with line end", "REC\n", 1, 777},
      {"empty file", "", 1, 777},
      {"only other keys", "DAY=1\nTOTAL=2\n", 1, 777},
      {"key starts a second piece", x99 + "REC=14\n", 0, 14},
      {"key split across pieces", x98 + "REC=14\n", 1, 777},
      {"value cut at 99", "REC=" + std::string(95, ' ') + "7\n", 0, 777},
      {"key ends at a zero byte", "REC\0=5\nREC=9\n"s, 0, 777},
  };
  for (const auto& row : rows) {
    memory_file in(row.text);
    std::int32_t value = 777;
    support::stderr_capture err;
    EXPECT_EQ(row.result, read_int_key(in.get(), key_rec, &value)) << row.name;
    EXPECT_EQ("", err.text()) << row.name;
    EXPECT_EQ(row.value, value) << row.name;
  }
}

// The longest name follows from the piece size: VERSE_FILE= takes 11 of the 99 characters and
// leaves 88, while WORD_FILE= takes 10 and leaves 89.
TEST(ReadNameKey, ReadsAFileName) {
  const std::string a89(89, 'a');
  const struct {
    const char* name;
    std::string text;
    const char* key;
    int result;
    std::string value;  // "keep": untouched
  } rows[] = {
      {"value", "VERSE_FILE=v.txt\n", key_verse_file, 0, "v.txt"},
      {"value with blank", "VERSE_FILE=v.txt w.txt\n", key_verse_file, 0,
       "v.txt"},
      {"88 characters whole", "VERSE_FILE=" + a89.substr(1) + "\n",
       key_verse_file, 0, a89.substr(1)},
      {"89 characters cut to 88", "VERSE_FILE=" + a89 + "\n", key_verse_file, 0,
       a89.substr(1)},
      {"word file of 89 whole", "WORD_FILE=" + a89 + "\n", key_word_file, 0,
       a89},
      {"no value", "VERSE_FILE=\n", key_verse_file, 0, "keep"},
      {"key alone", "VERSE_FILE", key_verse_file, 0, "keep"},
      {"missing", "TRANS_FILE=t.txt\n", key_verse_file, 1, "keep"},
  };
  for (const auto& row : rows) {
    memory_file in(row.text);
    // The old text has to survive both a key without a value and a missing key; the result tells
    // them apart, 0 for the first and 1 for the second.
    char value[name_size] = "keep";
    support::stderr_capture err;
    EXPECT_EQ(row.result, read_name_key(in.get(), row.key, value)) << row.name;
    EXPECT_EQ("", err.text()) << row.name;
    EXPECT_EQ(row.value, value) << row.name;
  }
}

TEST(FindKey, StopsAtTheFirstPieceThatHoldsTheKey) {
  const std::string x99(99, 'x');
  const struct {
    const char* name;
    std::string text;
    int result;
    std::string piece;
  } rows[] = {
      {"first of two", "DAY=1\nREC=14\nREC=9\n", 0, "REC=14\n"},
      {"key alone at the end", "DAY=1\nREC", 0, "REC"},
      {"second piece of a line", x99 + "REC=3\n", 0, "REC=3\n"},
      {"near misses only", "REC =1\nrec=2\nREC\n", 1, ""},
      {"empty file", "", 1, ""},
  };
  for (const auto& row : rows) {
    memory_file in(row.text);
    char line[line_size];
    // piece owns no text. line is the room handed over with it and has to live for as long as
    // piece is used.
    std::string_view piece;
    EXPECT_EQ(row.result, find_key(in.get(), key_rec, line, &piece))
        << row.name;
    // The piece is compared only when one was found; the empty text in the other rows just fills
    // the field.
    if (row.result == 0) {
      EXPECT_EQ(row.piece, std::string(piece)) << row.name;
    }
  }
}

// find_key does not go back to the start of the stream. The second call goes on after REC=1 and
// finds REC=2, and the third meets the end. To look for a key that may stand earlier, the stream
// has to be set back first.
TEST(FindKey, ReadsOnFromWhereTheStreamStands) {
  memory_file in("REC=1\nREC=2\n");
  char line[line_size];
  std::string_view piece;
  ASSERT_EQ(0, find_key(in.get(), key_rec, line, &piece));
  ASSERT_EQ(0, find_key(in.get(), key_rec, line, &piece));
  EXPECT_EQ("REC=2\n", std::string(piece));
  EXPECT_EQ(1, find_key(in.get(), key_rec, line, &piece));
}

// A missing key is told by the result alone, with no text on stderr; read_state is the one
// expected to name missing keys.
TEST(ReadIntKey, StoresTheNumberAndWritesNothing) {
  const struct {
    const char* name;
    std::string text;
    int result;
    std::int32_t value;  // 777: untouched
  } rows[] = {
      {"value", "DAY=1\nREC=14\n", 0, 14},
      {"no number", "REC=x\nREC=9\n", 0, 777},
      {"over the range", "REC=2147483648\n", 0, INT32_MAX},
      {"missing", "DAY=1\n", 1, 777},
  };
  for (const auto& row : rows) {
    memory_file in(row.text);
    std::int32_t value = 777;
    support::stderr_capture err;
    EXPECT_EQ(row.result, read_int_key(in.get(), key_rec, &value)) << row.name;
    EXPECT_EQ("", err.text()) << row.name;
    EXPECT_EQ(row.value, value) << row.name;
  }
}

// The room comes from the array's type: a buffer smaller than a file name
// gets the name cut short, never written past its end.
TEST(ReadNameKey, CutsTheNameToItsArraysRoom) {
  const struct {
    const char* name;
    std::string text;
    int result;
    std::string value;  // "keep": untouched
  } rows[] = {
      {"6 characters", "WORD_FILE=abcdef\n", 0, "abcdef"},
      {"7 characters fill the room", "WORD_FILE=abcdefg\n", 0, "abcdefg"},
      {"8 characters cut to 7", "WORD_FILE=abcdefgh\n", 0, "abcdefg"},
      {"no value", "WORD_FILE= \n", 0, "keep"},
      {"missing", "VERSE_FILE=v\n", 1, "keep"},
  };
  for (const auto& row : rows) {
    memory_file in(row.text);
    // Eight bytes hold 7 characters and the closing zero. after lies right behind value, so a
    // write past the room would change its text, which the last check in the loop compares.
    struct {
      char value[8] = "keep";
      char after[4] = "end";
    } room;
    support::stderr_capture err;
    EXPECT_EQ(row.result, read_name_key(in.get(), key_word_file, room.value))
        << row.name;
    EXPECT_EQ("", err.text()) << row.name;
    EXPECT_EQ(row.value, room.value) << row.name;
    EXPECT_STREQ("end", room.after) << row.name;
  }
}

// A run's state and names from one file, with the messages of the state
// keys in the order DAY, TOTAL, REC.
TEST(ReadState, ReadsTheStateAndTheNamesInOneRead) {
  const support::temp_folder folder("tamro-settings-");
  const std::string path = folder.file("tamro.ini");
  // The messages carry no line end, so those for several keys run together into one text. One
  // missing state key is enough for the result 1, while missing names are neither a failure nor
  // reported, as the first row shows.
  const struct {
    const char* name;
    std::string text;
    int result;
    std::string err;
  } rows[] = {
      {"whole", "DAY=3\nTOTAL=700\nREC=41\nVERSE_FILE=v.txt\n", 0, ""},
      {"no REC", "DAY=3\nTOTAL=700\n", 1, "read_ini(): Unknown key: REC"},
      {"no DAY nor REC", "TOTAL=700\n", 1,
       "read_ini(): Unknown key: DAY"
       "read_ini(): Unknown key: REC"},
      {"empty", "", 1,
       "read_ini(): Unknown key: DAY"
       "read_ini(): Unknown key: TOTAL"
       "read_ini(): Unknown key: REC"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(support::write_file(path, row.text));
    // State and names are made anew for each row, so that a value read for one row cannot pass for
    // a key that the next one lacks.
    stored_state state;
    stored_names names;
    support::stderr_capture err;
    EXPECT_EQ(row.result, read_state(path.c_str(), &state, &names)) << row.name;
    EXPECT_EQ(row.err, err.text()) << row.name;
  }
  // The names do not depend on where the state keys stand.
  ASSERT_TRUE(support::write_file(
      path, "WORD_FILE=w.txt x\nTRANS_FILE=\nDAY=3\nTOTAL=700\nREC=41\n"));
  stored_state state;
  stored_names names;
  ASSERT_EQ(0, read_state(path.c_str(), &state, &names));
  EXPECT_EQ(700, state.total.value);
  EXPECT_EQ(41, state.rec.value);
  // Each of the three name keys has an entry, whether the file gives it or not. found tells a key
  // that is absent, here VERSE_FILE, from one that is there without a value, here TRANS_FILE. A
  // key that is no name, such as REC, has no entry and gives null.
  const stored_name* verse = find_name(names, key_verse_file);
  const stored_name* trans = find_name(names, key_trans_file);
  const stored_name* word = find_name(names, key_word_file);
  ASSERT_NE(nullptr, verse);
  ASSERT_NE(nullptr, trans);
  ASSERT_NE(nullptr, word);
  EXPECT_FALSE(verse->found);
  EXPECT_TRUE(trans->found);
  EXPECT_STREQ("", trans->value);
  EXPECT_TRUE(word->found);
  EXPECT_STREQ("w.txt", word->value);
  EXPECT_EQ(nullptr, find_name(names, key_rec));
}

// A section's name reported as a read of its key alone would report it:
// the file that could not be opened once more, or the missing key.
TEST(StateName, ReportsAsAReadOfTheKeyAlone) {
  const support::temp_folder folder("tamro-settings-");
  const std::string path = folder.file("tamro.ini");
  ASSERT_TRUE(support::write_file(
      path,
      "DAY=1\nTOTAL=2\nREC=1\nTRANS_FILE=t.txt\nVERSE_FILE=v.txt\n"
      "WORD_FILE=\n"));
  const std::string missing = folder.file("no-such-file.ini");
  const std::string no_file = ": No such file or directory\n";
  // For a file that cannot be opened, read_state writes the same message three times and
  // state_name once more. With an empty path there is no file name in front of the message.
  const struct {
    const char* name;
    std::string path;
    const char* key;
    int result;
    std::string value;
    std::string state_err;  // what read_state wrote
    std::string err;        // what state_name wrote
  } rows[] = {
      {"found", path, key_verse_file, 0, "v.txt", "", ""},
      {"found empty", path, key_word_file, 0, "", "", ""},
      {"missing key", folder.file("short.ini"), key_word_file, 1, "keep", "",
       "read_ini(): Unknown key: WORD_FILE"},
      {"missing file", missing, key_verse_file, 1, "keep",
       missing + no_file + missing + no_file + missing + no_file,
       missing + no_file},
      {"no name given", "", key_trans_file, 1, "keep",
       "No such file or directory\nNo such file or directory\n"
       "No such file or directory\n",
       "No such file or directory\n"},
  };
  // This file has the three state keys, so read_state stays silent, but none of the names, which
  // leaves the missing key for state_name to report. It has to be written before the loop reads
  // it.
  ASSERT_TRUE(
      support::write_file(folder.file("short.ini"), "DAY=1\nTOTAL=2\nREC=1\n"));
  for (const auto& row : rows) {
    stored_state state;
    stored_names names;
    std::string state_err;
    {
      // The inner block ends this capture before the next one starts, so that each text holds the
      // messages of one call.
      support::stderr_capture capture;
      (void)read_state(row.path.c_str(), &state, &names);
      state_err = capture.text();
    }
    // A failure must leave the pointer as it was. A key without a value is no failure: it gives
    // result 0 and an empty string in place of keep.
    const char* value = "keep";
    support::stderr_capture capture;
    EXPECT_EQ(row.result, state_name(row.path.c_str(), names, row.key, &value))
        << row.name;
    EXPECT_EQ(row.value, value) << row.name;
    EXPECT_EQ(row.state_err, state_err) << row.name;
    EXPECT_EQ(row.err, capture.text()) << row.name;
  }
}

// Only the first read_room bytes of a file are read, as if it ended there:
// a key within them is read, one past them is not, and tamro-check's reader
// says which files go on further.
TEST(ReadState, ReadsOnlyTheFirstMiB) {
  const support::temp_folder folder("tamro-settings-");
  const std::string path = folder.file("tamro.ini");
  const std::string keys = "DAY=3\nTOTAL=700\nREC=41\n";
  const std::string day_total = "DAY=3\nTOTAL=700\n";
  // The fillers are exact to the byte. REC=41 and its line end are 7 bytes, so a filler of
  // read_room less day_total less 7 puts the line end on the last byte that is read. Without
  // taking off the 7, REC starts on the first byte past the room and is not found.
  const struct {
    const char* name;
    std::string text;
    bool rec_read;
    bool in_part;
  } rows[] = {
      {"keys_then_zeros_up_to_the_room",
       keys + std::string(read_room - keys.size(), '\0'), true, false},
      {"keys_then_zeros_past_the_room",
       keys + std::string(read_room - keys.size() + 1, '\0'), true, true},
      {"rec_at_the_room's_end",
       day_total + std::string(read_room - day_total.size() - 7, '\n') +
           "REC=41\n",
       true, false},
      {"rec_just_past_the_room",
       day_total + std::string(read_room - day_total.size(), '\n') + "REC=41\n",
       false, true},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(support::write_file(path, row.text));
    stored_state state;
    support::stderr_capture err;
    // Stopping at the room is no failure in itself; the result depends on whether the state keys
    // stood before it.
    EXPECT_EQ(row.rec_read ? 0 : 1, read_state(path.c_str(), &state))
        << row.name;
    EXPECT_EQ(row.rec_read, state.rec.found) << row.name;
    if (row.rec_read) {
      EXPECT_EQ(41, state.rec.value) << row.name;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    settings_version version;
    // A file of exactly read_room bytes is read whole, and one more byte makes it read in part.
    // Both give the result 0, so a caller has to look at read_in_part.
    EXPECT_EQ(0, read_version(fd, settings_deadline::from_now(), &version));
    close(fd);
    EXPECT_EQ(row.in_part, version.read_in_part) << row.name;
    EXPECT_FALSE(version.update_cut_short) << row.name;
    // in may be null, which fclose does not accept. It is closed apart from fd, which the test
    // opened and has closed itself.
    if (version.in != nullptr) std::fclose(version.in);
  }
}

}  // namespace
