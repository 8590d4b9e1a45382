#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings.h"
#include "settings_internal.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/run.h"
#include "support/stderr_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace std::string_literals;
using settings_internal::write_name_key;

// A text of exactly n characters made of lines that hold no key, ending in a
// line end.
std::string filler(std::size_t n) {
  std::string text;
  while (text.size() < n) {
    // Full lines take 50 characters with their line end and the last one takes what is left:
    // filler(3994) is 79 lines of 50 and one of 44. Nothing left to fill ends the loop, so
    // filler(0) is empty.
    const std::size_t room = n - text.size();
    const std::size_t line = room < 50 ? room : 50;
    // With room for a single character this appends no letter and the line end alone, so the size
    // still comes out exact.
    text.append(line - 1, 'a');
    text.push_back('\n');
  }
  return text;
}

// A step that stores the same values over whatever state it finds.
state_values fixed_values(const void* context, const stored_state&) {
  return *static_cast<const state_values*>(context);
}
state_step fixed_step(const state_values& values) {
  return {fixed_values, &values};
}

// The step of a -n run on day 17: REC one on from the REC found (0 where
// the file gives none), TOTAL as found.
state_values next_on_day_17(const void*, const stored_state& found) {
  const auto value = [](const stored_int& stored) {
    return stored.has_value ? stored.value : 0;
  };
  return {17, value(found.total), value(found.rec) + 1};
}
constexpr state_step next_step{next_on_day_17, nullptr};

// The result starts at -1, which no row expects, so a memory file that could not be opened shows
// up as a failed row instead of passing for a refusal.
struct built_text {
  int result = -1;
  std::string text;
  bool changed = false;
};

// build_new_text over content given as a file in memory: of the name str,
// or of the number when str is null.
built_text build(const std::string& content, const char* key,
                 std::int32_t number, const char* str) {
  const support::memory_file in(content);
  built_text out;
  if (in.get() == nullptr) return out;
  // Static, so one buffer serves every call. The text has to be copied out before the next call
  // writes over it.
  static char text[new_text_size];
  std::size_t size = 0;
  out.result =
      str != nullptr
          ? build_new_text(in.get(), key, str, text, &size, &out.changed)
          : build_new_text(in.get(), key, number, text, &size, &out.changed);
  // Copied by size and not up to a NUL, so that a row whose text holds a NUL byte is compared
  // whole. After a refusal the text stays empty and means nothing.
  if (out.result == 0) out.text.assign(text, size);
  return out;
}

// One call and what it must give. A null str selects the overload that takes a number, while an
// empty str is a real value that leaves nothing after the equals sign.
struct build_row {
  std::string name;
  std::string before;
  const char* key;
  std::int32_t number;  // the value, when str is null
  const char* str;      // a name as the value
  int result;
  std::string after;  // for result 0
  bool changed;       // for result 0
};

// A wrong result is reported once, and the text and the changed flag are then left out, since they
// count only when building was both expected to succeed and did.
void check_rows(const std::vector<build_row>& rows) {
  for (const build_row& row : rows) {
    const built_text out = build(row.before, row.key, row.number, row.str);
    EXPECT_EQ(row.result, out.result) << row.name;
    if (row.result == 0 && out.result == 0) {
      EXPECT_EQ(row.after, out.text) << row.name;
      EXPECT_EQ(row.changed, out.changed) << row.name;
    }
  }
}

// The rows settle what a line of the key is: the key at the very start, in the same letters,
// directly followed by the equals sign, or the key alone as the last line without a line end. Such
// a line is written anew as key, equals sign, value and line end, so changed compares texts and
// not values: "REC=+006" with 6 counts as a change, and so does a last "REC=6" that gains its line
// end. Lines of other kinds pass through byte for byte, including carriage returns and NUL bytes.
TEST(BuildNewText, ReplacesEveryLineOfTheKeyAndKeepsTheRest) {
  const std::string settings =
      "DAY=3\nTOTAL=9\nREC=5\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\n"
      "WORD_FILE=w.txt\n";
  check_rows({
      {"rec_5_to_6", settings, "REC", 6, nullptr, 0,
       "DAY=3\nTOTAL=9\nREC=6\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\n"
       "WORD_FILE=w.txt\n",
       true},
      {"day_first_line", settings, "DAY", 17, nullptr, 0,
       "DAY=17\nTOTAL=9\nREC=5\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\n"
       "WORD_FILE=w.txt\n",
       true},
      {"two_rec_lines", "REC=1\nDAY=3\nREC=2\n", "REC", 7, nullptr, 0,
       "REC=7\nDAY=3\nREC=7\n", true},
      {"text_after_value_dropped", "REC=5 was four   \nDAY=3\n", "REC", 6,
       nullptr, 0, "REC=6\nDAY=3\n", true},
      {"blanks_after_equals", "REC=   5\n", "REC", 5, nullptr, 0, "REC=5\n",
       true},
      {"blank_before_equals_kept", "REC =5\nDAY=3\n", "REC", 6, nullptr, 0,
       "REC =5\nDAY=3\n", false},
      {"blank_before_key_kept", " REC=5\n", "REC", 6, nullptr, 0, " REC=5\n",
       false},
      {"small_letters_kept", "rec=5\n", "REC", 6, nullptr, 0, "rec=5\n", false},
      {"longer_key_kept", "RECORD=5\nREC2=5\n", "REC", 6, nullptr, 0,
       "RECORD=5\nREC2=5\n", false},
      {"no_rec_line", "DAY=3\nTOTAL=9\n", "REC", 6, nullptr, 0,
       "DAY=3\nTOTAL=9\n", false},
      {"empty_value_replaced", "REC=\n", "REC", 6, nullptr, 0, "REC=6\n", true},
      {"equals_in_value", "REC=5=6\n", "REC", 6, nullptr, 0, "REC=6\n", true},
      {"last_line_without_end_replaced", "DAY=3\nREC=5", "REC", 6, nullptr, 0,
       "DAY=3\nREC=6\n", true},
      {"last_line_without_end_same_value", "DAY=3\nREC=6", "REC", 6, nullptr, 0,
       "DAY=3\nREC=6\n", true},
      {"last_other_line_keeps_no_end", "REC=5\nnote", "REC", 6, nullptr, 0,
       "REC=6\nnote", true},
      {"last_other_line_no_end_nothing_else", "DAY=3\nnote", "REC", 6, nullptr,
       0, "DAY=3\nnote", false},
      {"key_alone_on_last_line", "DAY=3\nREC", "REC", 6, nullptr, 0,
       "DAY=3\nREC=6\n", true},
      {"key_alone_whole_file", "REC", "REC", 6, nullptr, 0, "REC=6\n", true},
      {"key_alone_with_line_end_kept", "REC\nDAY=3\n", "REC", 6, nullptr, 0,
       "REC\nDAY=3\n", false},
      {"key_alone_last_with_line_end_kept", "DAY=3\nREC\n", "REC", 6, nullptr,
       0, "DAY=3\nREC\n", false},
      {"ten_to_nine", "REC=10\nDAY=3\n", "REC", 9, nullptr, 0, "REC=9\nDAY=3\n",
       true},
      {"nine_to_ten", "REC=9\nDAY=3\n", "REC", 10, nullptr, 0,
       "REC=10\nDAY=3\n", true},
      {"negative", "REC=5\n", "REC", -3, nullptr, 0, "REC=-3\n", true},
      {"zero", "REC=5\n", "REC", 0, nullptr, 0, "REC=0\n", true},
      {"smallest_int", "TOTAL=5\n", "TOTAL", INT32_MIN, nullptr, 0,
       "TOTAL=-2147483648\n", true},
      {"largest_int", "TOTAL=5\n", "TOTAL", INT32_MAX, nullptr, 0,
       "TOTAL=2147483647\n", true},
      {"leading_zeros_and_plus_dropped", "REC=+006\n", "REC", 6, nullptr, 0,
       "REC=6\n", true},
      {"lines_beginning_with_equals", "=REC=5\nREC=5\n=\n", "REC", 6, nullptr,
       0, "=REC=5\nREC=6\n=\n", true},
      {"empty_lines_kept", "\n\nREC=5\n\n", "REC", 6, nullptr, 0,
       "\n\nREC=6\n\n", true},
      {"carriage_return_kept_elsewhere", "DAY=3\r\nREC=5\r\n", "REC", 6,
       nullptr, 0, "DAY=3\r\nREC=6\n", true},
      {"nul_byte_line_carried", "A\0B=1\nREC=5\n"s, "REC", 6, nullptr, 0,
       "A\0B=1\nREC=6\n"s, true},
      {"empty_file", "", "REC", 6, nullptr, 0, "", false},
  });
}

// Lines are handled in pieces of up to 99 characters, the line end included. These rows pin what
// happens at the seams, where a long line must come out unbroken although it was read in parts.
TEST(BuildNewText, HandlesLinesLongerThanAPiece) {
  // 251 characters with the line end, so it is read as pieces of 99, 99 and 53, and no line end
  // may be added between them.
  const std::string long_line = "NOTE=" + std::string(245, 'x') + "\n";
  // The 204 characters fall into pieces of 99, 99 and 6. The first begins with "RECC" and the
  // others with "C", so no piece is taken for a line of REC.
  const std::string keys = "REC" + std::string(200, 'C') + "\n";
  // Exactly one full piece, which makes whatever follows it start a piece of its own. The rows for
  // a key line of 99 and 98 characters show the same seam from the other side: with 99 the line
  // end falls into the next piece and survives as an empty line, with 98 it still belongs to the
  // key's piece and is replaced with it.
  const std::string pad99 = std::string(99, 'a');
  check_rows({
      {"long_line_carried_whole", "REC=5\n" + long_line + "DAY=3\n", "REC", 6,
       nullptr, 0, "REC=6\n" + long_line + "DAY=3\n", true},
      {"long_line_of_key_letters_carried", keys + "REC=5\n", "REC", 6, nullptr,
       0, keys + "REC=6\n", true},
      {"long_last_line_without_end", "REC=5\n" + std::string(250, 'y'), "REC",
       6, nullptr, 0, "REC=6\n" + std::string(250, 'y'), true},
      // Only the first 99 characters are a line's key and value; the rest
      // is read as lines of its own, and a piece that holds the key is
      // that key's line.
      {"later_piece_holding_key", pad99 + "REC=5\n", "REC", 6, nullptr, 0,
       pad99 + "REC=6\n", true},
      {"key_line_of_99_characters", "REC=5" + std::string(94, ' ') + "\n",
       "REC", 6, nullptr, 0, "REC=6\n\n", true},
      {"key_line_of_98_characters", "REC=5" + std::string(93, ' ') + "\n",
       "REC", 6, nullptr, 0, "REC=6\n", true},
  });
}

// "REC=5" and its line end are 6 characters, so 3994 more make 4000. The limit applies to the new
// text and not to the old: 4001 characters with REC=10 are accepted because REC=9 brings them to
// 4000, while 4000 with REC=9 are refused because REC=10 makes 4001. A text of 4001 is refused
// even when no line would change.
TEST(BuildNewText, LimitsTheNewTextTo4000Characters) {
  check_rows({
      {"exactly_4000", "REC=5\n" + filler(3994), "REC", 6, nullptr, 0,
       "REC=6\n" + filler(3994), true},
      {"4001_refused", "REC=5\n" + filler(3995), "REC", 6, nullptr, 1, "",
       false},
      {"grows_past_4000", "REC=9\n" + filler(3994), "REC", 10, nullptr, 1, "",
       false},
      {"shrinks_to_4000", "REC=10\n" + filler(3994), "REC", 9, nullptr, 0,
       "REC=9\n" + filler(3994), true},
      {"4000_without_key", filler(4000), "REC", 6, nullptr, 0, filler(4000),
       false},
      {"4001_without_key", filler(4001), "REC", 6, nullptr, 1, "", false},
      {"4000_unchanged", "REC=6\n" + filler(3994), "REC", 6, nullptr, 0,
       "REC=6\n" + filler(3994), false},
      {"4001_unchanged", "REC=6\n" + filler(3995), "REC", 6, nullptr, 1, "",
       false},
  });
}

// The length of a name matters only where a line of the key would be written: the last row passes
// a name that is too long for a line, yet succeeds because the text has no VERSE_FILE. The bound
// of 99 is the size of one piece, so a stored line can be read back whole.
TEST(BuildNewText, WritesNamesThatFitALine) {
  const std::string v87(87, 'v');
  const std::string v88(88, 'v');
  const std::string settings = "VERSE_FILE=old.txt\nREC=5\n";
  check_rows({
      {"str_replaced", settings, "VERSE_FILE", 0, "new.txt", 0,
       "VERSE_FILE=new.txt\nREC=5\n", true},
      {"str_same", settings, "VERSE_FILE", 0, "old.txt", 0, settings, false},
      {"str_empty_value", settings, "VERSE_FILE", 0, "", 0,
       "VERSE_FILE=\nREC=5\n", true},
      // "VERSE_FILE=", 87 characters and the line end make 99.
      {"str_line_of_99", settings, "VERSE_FILE", 0, v87.c_str(), 0,
       "VERSE_FILE=" + v87 + "\nREC=5\n", true},
      {"str_line_of_100_refused", settings, "VERSE_FILE", 0, v88.c_str(), 1, "",
       false},
      {"str_long_without_key", "REC=5\n", "VERSE_FILE", 0, v88.c_str(), 0,
       "REC=5\n", false},
  });
}

// A failed read must not be taken for the end of the file, since the text gathered up to then
// would be returned as a complete one with result 0.
TEST(BuildNewText, FailsOnAReadError) {
  // Reading a folder opened as a file fails at the first read.
  std::FILE* in = std::fopen(testing::TempDir().c_str(), "r");
  // Building on a null stream would bring the whole test program down, so the test stops here if
  // the folder cannot be opened.
  ASSERT_NE(nullptr, in);
  static char text[new_text_size];
  std::size_t size = 0;
  bool changed = false;
  EXPECT_EQ(1, build_new_text(in, "REC", 6, text, &size, &changed));
  std::fclose(in);
}

// write_int_key on real files, each test in a folder of its own.
class WriteIni : public testing::Test {
 protected:
  // The folder check comes first, since a folder that could not be made leaves an empty path and
  // the names built from it would lead elsewhere.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // Other users must reach the folder when a child drops root.
    ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
  }

  // The assertion returns from this helper alone. A test whose file could not be written is marked
  // as failed but runs on.
  static void put(const std::string& path, const std::string& content,
                  mode_t mode = 0644) {
    ASSERT_TRUE(support::write_file(path, content, mode)) << path;
  }
  // A file that cannot be read gives the same empty string as an empty one, so a comparison with a
  // text that is not empty also proves the file is there.
  static std::string get(const std::string& path) {
    return support::read_file(path).value_or("");
  }
  // The names in a folder.
  static std::set<std::string> names_in(const std::string& folder) {
    return support::folder_names(folder).value_or(std::set<std::string>{});
  }
  // Uses lstat, so a symbolic link is described itself and not what it points to. The test on
  // links relies on this to see that they are still links.
  static struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st;
  }

  // write_int_key with its standard error captured.
  int write(const char* key, std::int32_t value, std::string* err) {
    // Reading the capture also gives standard error back, so messages of later assertions reach
    // the terminal and do not mix with the writer's.
    support::stderr_capture capture;
    const int result = write_int_key(name_.c_str(), key, value);
    *err = capture.text();
    return result;
  }

  // The conditions a child runs under. They are set in a child because dropped rights and a
  // lowered limit would otherwise stay with the test process and spoil the tests after it.
  struct child_setup {
    bool drop_root = false;     // run as nobody when the test runs as root
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1: none
  };
  // A child that runs write_int_key on the settings file, under
  // setup; returns its exit status (or 100 + signal) and its standard error
  // in *err.
  int write_in_child(const child_setup& setup, const char* key,
                     std::int32_t value, std::string* err) const {
    // Through a pipe, which the file size limit does not cut short.
    support::run_request request{.capture_through_pipes = true};
    // Root passes permission checks that stop other users, so a test of a file or folder without
    // write permission would prove nothing without this change of user.
    if (setup.drop_root) request.user = support::nobody;
    request.file_size_limit = setup.file_size_limit;
    const std::string name = name_;
    const support::run_result result = support::run_function(
        request, [&] { return write_int_key(name.c_str(), key, value); });
    *err = result.err;
    // Keeps a crash apart from the writer's own results 0 and 1: a child ended by signal 11 gives
    // 111.
    if (result.signal != 0) return 100 + result.signal;
    return result.status;
  }
  // Makes the settings file writable by the user that a child drops to.
  void give_to_child() const {
    // A child under another user could not open a file of mode 0640 or 0444 as its owner, and the
    // rows would fail for the wrong reason.
    ASSERT_TRUE(support::give_to(name_, support::nobody)) << name_;
  }

  // The order of these three members matters: dir_ refers to the path inside folder_ and name_ is
  // built from folder_, and members are initialized in the order of their declaration.
  support::temp_folder folder_{"tamro_update_"};
  const std::string& dir_ = folder_.path();
  const std::string name_ = folder_.file("tamro.ini");
};

// Runs several writes on the same file, so each starts from what the one before left. The value
// grows to two digits and shrinks again, one write stores the value already there, and the last
// line keeps having no line end. The folder's names at the end show that no helper file is left
// behind.
TEST_F(WriteIni, RewritesTheKeyAndKeepsEveryOtherLine) {
  const std::string before =
      "% my collection\nDAY=3\nTOTAL=9\nREC=5\n=odd\nVERSE_FILE=v.txt\n"
      "note without end";
  put(name_, before);
  std::string err;
  EXPECT_EQ(0, write("REC", 10, &err));
  EXPECT_EQ("", err);
  EXPECT_EQ(
      "% my collection\nDAY=3\nTOTAL=9\nREC=10\n=odd\nVERSE_FILE=v.txt\n"
      "note without end",
      get(name_));
  EXPECT_EQ(0, write("REC", 9, &err));
  EXPECT_EQ(0, write("DAY", 28, &err));
  EXPECT_EQ(0, write("TOTAL", 9, &err));
  EXPECT_EQ(
      "% my collection\nDAY=28\nTOTAL=9\nREC=9\n=odd\nVERSE_FILE=v.txt\n"
      "note without end",
      get(name_));
  EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_));
}

// The second name is refused for its length, and the file must then still hold the name stored by
// the first call.
TEST_F(WriteIni, WritesAName) {
  put(name_, "VERSE_FILE=old.txt\nREC=5\n");
  support::stderr_capture capture;
  EXPECT_EQ(0, write_name_key(name_.c_str(), "VERSE_FILE", "new.txt"));
  EXPECT_EQ("", capture.text());
  EXPECT_EQ("VERSE_FILE=new.txt\nREC=5\n", get(name_));
  // "VERSE_FILE=", 88 characters and the line end would make 100.
  EXPECT_EQ(1, write_name_key(name_.c_str(), "VERSE_FILE",
                              std::string(88, 'v').c_str()));
  EXPECT_EQ("", capture.text());
  EXPECT_EQ("VERSE_FILE=new.txt\nREC=5\n", get(name_));
}

// A file that is made new and renamed into place starts with a mode of its own, so the old bits
// have to be carried over. The mask removes the file type, which st_mode holds beside the
// permission bits.
TEST_F(WriteIni, KeepsPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0604, 0666, 0755, 0700}) {
    put(name_, "REC=5\n", mode);
    std::string err;
    EXPECT_EQ(0, write("REC", 6, &err)) << std::oct << mode;
    EXPECT_EQ("REC=6\n", get(name_)) << std::oct << mode;
    EXPECT_EQ(mode, stat_of(name_).st_mode & 07777) << std::oct << mode;
  }
}

// A replacement made by root would belong to root unless the owner and group are passed on.
// Without root the file could not be given to another user in the first place, so there is nothing
// to test.
TEST_F(WriteIni, KeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  put(name_, "REC=5\n");
  ASSERT_EQ(0, chown(name_.c_str(), 65534, 65534));
  std::string err;
  EXPECT_EQ(0, write("REC", 6, &err));
  EXPECT_EQ(65534u, stat_of(name_).st_uid);
  EXPECT_EQ(65534u, stat_of(name_).st_gid);
}

// Renaming a new file onto the given name would replace the link by a plain file and leave its
// target unchanged. The writer must follow both links to the real file and put the new one in that
// file's folder.
TEST_F(WriteIni, ReplacesTheTargetOfASymbolicLink) {
  ASSERT_EQ(0, mkdir((dir_ + "/real").c_str(), 0755));
  const std::string target = dir_ + "/real/settings.ini";
  put(target, "DAY=3\nREC=5\n", 0640);
  // Both targets are relative, so each has to be resolved from the folder of its link and not from
  // the current directory of the process.
  ASSERT_EQ(0, symlink("real/settings.ini", (dir_ + "/link.ini").c_str()));
  ASSERT_EQ(0, symlink("link.ini", name_.c_str()));  // a link to the link

  std::string err;
  EXPECT_EQ(0, write("REC", 6, &err));
  EXPECT_EQ("", err);
  EXPECT_TRUE(S_ISLNK(stat_of(name_).st_mode));
  EXPECT_TRUE(S_ISLNK(stat_of(dir_ + "/link.ini").st_mode));
  EXPECT_EQ("link.ini", std::filesystem::read_symlink(name_).string());
  EXPECT_EQ("DAY=3\nREC=6\n", get(target));
  EXPECT_EQ(0640u, stat_of(target).st_mode & 07777);
  EXPECT_EQ((std::set<std::string>{"link.ini", "real", "tamro.ini"}),
            names_in(dir_));
  // The target's folder is where a leftover helper file would lie, so it is checked as well as the
  // folder of the links.
  EXPECT_EQ(std::set<std::string>{"settings.ini"}, names_in(dir_ + "/real"));
}

// The file is rewritten in place, never replaced: the same inode, so that
// a second name, a descriptor opened before and every attribute see the
// new text.
TEST_F(WriteIni, RewritesTheFileItselfAndNeverReplacesIt) {
  put(name_, "DAY=3\nREC=10\n" + filler(500), 0640);
  ASSERT_EQ(0, link(name_.c_str(), (dir_ + "/second.ini").c_str()));
  const struct stat before = stat_of(name_);
  const int old_fd = open(name_.c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);
  std::string err;
  EXPECT_EQ(0, write("REC", 9, &err));
  EXPECT_EQ("", err);
  const std::string after = "DAY=3\nREC=9\n" + filler(500);
  char buffer[1024];
  const ssize_t n = pread(old_fd, buffer, sizeof buffer, 0);
  close(old_fd);
  EXPECT_EQ(after,
            std::string(buffer, static_cast<std::size_t>(n < 0 ? 0 : n)));
  EXPECT_EQ(after, get(name_));
  EXPECT_EQ(after, get(dir_ + "/second.ini"));
  const struct stat now = stat_of(name_);
  EXPECT_EQ(before.st_ino, now.st_ino);
  EXPECT_EQ(2u, now.st_nlink);
  EXPECT_EQ(before.st_mode, now.st_mode);
  EXPECT_EQ(before.st_uid, now.st_uid);
  EXPECT_EQ(before.st_gid, now.st_gid);
  EXPECT_EQ((std::set<std::string>{"second.ini", "tamro.ini"}), names_in(dir_));
}

// A mistyped name must give an error, not a new settings file: the folder is still empty
// afterwards.
TEST_F(WriteIni, MissingFileIsNotCreated) {
  std::string err;
  EXPECT_EQ(1, write("REC", 6, &err));
  EXPECT_EQ(name_ + ": No such file or directory\n", err);
  EXPECT_TRUE(names_in(dir_).empty());
}

// With no name to show, the message begins with the reason itself, without the colon that follows
// a name.
TEST_F(WriteIni, EmptyNameFails) {
  support::stderr_capture capture;
  EXPECT_EQ(1, write_int_key("", "REC", 6));
  EXPECT_EQ("No such file or directory\n", capture.text());
}

// A file that must be left alone when 6 is written to the key, with the result to expect: 0 when
// there is nothing to change, 1 when the text is refused.
struct unchanged_row {
  const char* name;
  std::string before;
  const char* key;
  int result;
};

// Covers both ways a file could be written: a replaced file would have another inode number, and
// one rewritten in place would have a new modification time. The row over the limit has 6 and 3995
// characters, 4001 in all, and is refused without a message.
TEST_F(WriteIni, WritesNothingWhenNothingChangesOrItFails) {
  const unchanged_row rows[] = {
      {"same_value", "DAY=3\nREC=6\n", "REC", 0},
      {"no_line_of_key", "DAY=3\n", "REC", 0},
      {"empty_file", "", "REC", 0},
      {"new_text_over_4000", "REC=5\n" + filler(3995), "REC", 1},
  };
  for (const unchanged_row& row : rows) {
    put(name_, row.before, 0640);
    // An old time, so that any write would show in the times.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, name_.c_str(), old_times, 0));
    const struct stat before = stat_of(name_);
    support::stderr_capture capture;
    EXPECT_EQ(row.result, write_int_key(name_.c_str(), row.key, 6)) << row.name;
    EXPECT_EQ("", capture.text()) << row.name;
    const struct stat after = stat_of(name_);
    EXPECT_EQ(row.before, get(name_)) << row.name;
    EXPECT_EQ(before.st_ino, after.st_ino) << row.name;
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec) << row.name;
    // The change time moves: the writers' lock is an attribute of the file.
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << row.name;
    EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_)) << row.name;
  }
}

// Renaming needs rights on the folder and not on the file, so in a folder open to the user a
// replacement would succeed in spite of mode 0444. The refusal has to come from the file's own
// permission bits.
TEST_F(WriteIni, ReadOnlyFileIsRefused) {
  put(name_, "DAY=3\nREC=5\n", 0444);
  give_to_child();
  std::string err;
  EXPECT_EQ(1, write_in_child({.drop_root = true}, "REC", 6, &err));
  EXPECT_EQ(name_ + ": Permission denied\n", err);
  EXPECT_EQ("DAY=3\nREC=5\n", get(name_));
  EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_));
}

// A file in a folder that admits no new names, with the value for REC and the text to expect. The
// three rows make the text shorter, longer and equal in length.
struct in_place_row {
  const char* name;
  std::string before;
  std::int32_t value;
  std::string after;
};

// No helper file can be made in a folder of mode 0555, so the writer has to change the file
// itself, and the unchanged inode number shows that it did. In the shorter row 313 bytes become
// 312, so the file must also be cut, or its old last byte would remain.
TEST_F(WriteIni, RewritesInPlaceWhereTheFolderTakesNoNewFile) {
  const in_place_row rows[] = {
      {"shorter", "DAY=3\nREC=10\n" + filler(300), 9,
       "DAY=3\nREC=9\n" + filler(300)},
      {"longer", "DAY=3\nREC=9\n" + filler(300), 10,
       "DAY=3\nREC=10\n" + filler(300)},
      {"same_length", "DAY=3\nREC=4\nnote", 5, "DAY=3\nREC=5\nnote"},
  };
  for (const in_place_row& row : rows) {
    // The row before left the folder without write permission, so it is opened again before the
    // file is set up.
    ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
    put(name_, row.before, 0640);
    give_to_child();
    const ino_t inode = stat_of(name_).st_ino;
    ASSERT_EQ(0, chmod(dir_.c_str(), 0555));
    std::string err;
    EXPECT_EQ(0, write_in_child({.drop_root = true}, "REC", row.value, &err))
        << row.name;
    EXPECT_EQ("", err) << row.name;
    EXPECT_EQ(row.after, get(name_)) << row.name;
    EXPECT_EQ(inode, stat_of(name_).st_ino) << row.name;
    EXPECT_EQ(0640u, stat_of(name_).st_mode & 07777) << row.name;
    EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_)) << row.name;
  }
}

// A write under a file size limit in bytes. Whether the folder takes a new file decides if the
// limit strikes the replacement or the settings file itself.
struct failing_row {
  const char* name;
  bool folder_takes_new_file;
  std::string before;
  const char* key;
  std::int32_t value;
  long file_size_limit;
};

// The old file has 312 bytes, and REC=10 makes 313, so a limit of 312 is one short. Going past a
// limit raises SIGXFSZ, which by default ends the process; the result 1 and the message therefore
// also show that the failure comes back as an error to be reported. Whichever way is taken, the
// old text must be whole and no helper file may remain.
TEST_F(WriteIni, FailingWriteKeepsTheOldFileWhole) {
  const std::string tail = filler(300);
  const std::string short_file = "DAY=3\nREC=9\n" + tail;
  const long short_size = static_cast<long>(short_file.size());
  const failing_row rows[] = {
      {"new_file_limit_below_new_text", true, short_file, "REC", 10, 8},
      {"new_file_limit_one_short", true, short_file, "REC", 10, short_size},
      {"new_file_limit_nothing", true, short_file, "REC", 10, 0},
      // The first bytes differ, so a write that stops at the limit shows.
      {"in_place_limit_below_old_size", false, short_file, "DAY", 4, 8},
      {"in_place_growing_past_limit", false, short_file, "REC", 10, short_size},
      // Room for the new text but not for the redo record beside it.
      {"in_place_no_room_for_the_redo_record", false, short_file, "REC", 10,
       short_size + 1},
  };
  for (const failing_row& row : rows) {
    ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
    put(name_, row.before, 0640);
    give_to_child();
    // The child drops root just for these rows. In the others it keeps the test's user, which owns
    // the folder and may create a file in it.
    if (!row.folder_takes_new_file) {
      ASSERT_EQ(0, chmod(dir_.c_str(), 0555));
    }
    std::string err;
    EXPECT_EQ(1, write_in_child({.drop_root = !row.folder_takes_new_file,
                                 .file_size_limit = row.file_size_limit},
                                row.key, row.value, &err))
        << row.name;
    EXPECT_EQ(name_ + ": File too large\n", err) << row.name;
    EXPECT_EQ(row.before, get(name_)) << row.name;
    EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_)) << row.name;
  }
}

TEST_F(WriteIni, WriteWithinTheLimitSucceeds) {
  const std::string before = "DAY=3\nREC=9\n" + filler(300);
  const std::string after = "DAY=3\nREC=10\n" + filler(300);
  for (const bool folder_writable : {true, false}) {
    ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
    put(name_, before, 0640);
    give_to_child();
    if (!folder_writable) {
      ASSERT_EQ(0, chmod(dir_.c_str(), 0555));
    }
    // The file holds its redo record for a while: a header of 64 bytes past
    // both texts, then the new text.
    const std::size_t room = (after.size() + 63) / 64 * 64 + 64 + after.size();
    std::string err;
    EXPECT_EQ(0, write_in_child({.drop_root = !folder_writable,
                                 .file_size_limit = static_cast<long>(room)},
                                "REC", 10, &err))
        << folder_writable;
    EXPECT_EQ("", err);
    EXPECT_EQ(after, get(name_)) << folder_writable;
  }
}

// update_state leaves what write_int_key of DAY, TOTAL and REC in a row
// leaves, with the same result and messages, also where one of them fails.
TEST_F(WriteIni, StateUpdateLeavesWhatThreeWritesLeave) {
  const struct {
    const char* name;
    std::string before;
    std::int32_t day, total, rec;
    int result;
  } rows[] = {
      {"all_three", "% c\nDAY=3\nTOTAL=9\n\nREC=5\nnote", 17, 9, 6, 0},
      {"nothing_changes", "DAY=3\nTOTAL=9\nREC=5\n", 3, 9, 5, 0},
      {"keys_twice_and_out_of_order", "REC=1\nDAY=2\nREC=3\nTOTAL=4\n", 9, 4,
       10, 0},
      {"key_alone_at_the_end", "DAY=3\nTOTAL=9\nREC", 4, 9, 6, 0},
      {"key_in_a_later_piece",
       std::string(99, 'a') + "DAY=3\n" + std::string(120, 'b') +
           "\nREC=4\nTOTAL=9",
       5, 9, 6, 0},
      {"no_state_lines", "other\n", 4, 9, 6, 0},
      {"empty", "", 4, 9, 6, 0},
      // DAY fits the limit, REC then does not: DAY=8 and TOTAL are stored.
      {"rec_over_4000", "DAY=9\nTOTAL=9\nREC=9\n" + filler(3980), 8, 9, 10, 1},
      {"day_over_4000", "DAY=9\nTOTAL=9\nREC=9\n" + filler(3980), 10, 9, 9, 1},
  };
  for (const auto& row : rows) {
    put(name_, row.before);
    std::string expected_err;
    int expected = 0;
    for (const auto& [key, value] :
         {std::pair{"DAY", row.day}, {"TOTAL", row.total}, {"REC", row.rec}}) {
      std::string err;
      expected = write(key, value, &err);
      expected_err += err;
      if (expected != 0) break;
    }
    const std::string expected_text = get(name_);

    put(name_, row.before);
    support::stderr_capture capture;
    stored_state seen;
    EXPECT_EQ(row.name == std::string("no_state_lines") ||
                      row.name == std::string("empty")
                  ? 1
                  : 0,
              read_state(name_.c_str(), &seen))
        << row.name;
    const state_values values{row.day, row.total, row.rec};
    const int result = update_state(name_.c_str(), seen, fixed_step(values));
    std::string err = capture.text();
    if (!seen.day.found) {
      err.erase(0, std::string("read_ini(): Unknown key: DAY"
                               "read_ini(): Unknown key: TOTAL"
                               "read_ini(): Unknown key: REC")
                       .size());
    }
    EXPECT_EQ(row.result, expected) << row.name;
    EXPECT_EQ(expected, result) << row.name;
    EXPECT_EQ(expected_err, err) << row.name;
    EXPECT_EQ(expected_text, get(name_)) << row.name;
    EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_)) << row.name;
  }
}

// A file size limit that leaves room for the redo record of DAY's one
// character more but not for REC's as well: three writes store DAY and fail
// at REC, and so must the one update, with the same report.
TEST_F(WriteIni, StateUpdateStoresTheKeysBeforeAWriteThatFails) {
  const std::string before = "DAY=5\nTOTAL=10\nREC=9\n";
  // The record of DAY's text: at 64, a header of 64 bytes, the text.
  const child_setup limited{.file_size_limit =
                                static_cast<long>(64 + 64 + before.size() + 1)};
  const std::string name = name_;
  const auto in_child = [&](const std::function<int()>& body,
                            std::string* err) {
    support::run_request request{.capture_through_pipes = true};
    request.file_size_limit = limited.file_size_limit;
    const support::run_result result = support::run_function(request, body);
    *err = result.err;
    return result.signal != 0 ? 100 + result.signal : result.status;
  };

  put(name_, before);
  std::string three_err;
  const int three = in_child(
      [&] {
        for (const auto& [key, value] :
             {std::pair{"DAY", 22}, {"TOTAL", 10}, {"REC", 10}}) {
          if (write_int_key(name.c_str(), key, value) != 0) return 1;
        }
        return 0;
      },
      &three_err);
  const std::string three_text = get(name_);
  ASSERT_EQ(1, three);
  ASSERT_EQ("DAY=22\nTOTAL=10\nREC=9\n", three_text);

  put(name_, before);
  std::string one_err;
  const int one = in_child(
      [&] {
        stored_state seen;
        if (read_state(name.c_str(), &seen) != 0) return 2;
        const state_values values{22, 10, 10};
        return update_state(name.c_str(), seen, fixed_step(values));
      },
      &one_err);
  EXPECT_EQ(three, one);
  EXPECT_EQ(three_err, one_err);
  EXPECT_EQ(three_text, get(name_));
  EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_));
}

// The step is taken from the state that the file holds when the update has
// its lock, not from the one the run read at its start: another run may
// have stored its own meanwhile, and this run's step follows it.
TEST_F(WriteIni, StateUpdateStepsFromTheStateItFinds) {
  const struct {
    const char* name;
    std::string now;  // the file when the update comes
    std::string after;
  } rows[] = {
      {"as_read", "DAY=3\nTOTAL=9\nREC=5\n", "DAY=17\nTOTAL=9\nREC=6\n"},
      {"rec_moved_on", "DAY=3\nTOTAL=9\nREC=7\n", "DAY=17\nTOTAL=9\nREC=8\n"},
      {"stored_by_another_run", "DAY=17\nTOTAL=9\nREC=6\n",
       "DAY=17\nTOTAL=9\nREC=7\n"},
      {"day_changed", "DAY=4\nTOTAL=9\nREC=5\n", "DAY=17\nTOTAL=9\nREC=6\n"},
      {"total_changed", "DAY=3\nTOTAL=10\nREC=5\n",
       "DAY=17\nTOTAL=10\nREC=6\n"},
      {"rec_line_gone", "DAY=3\nTOTAL=9\n", "DAY=17\nTOTAL=9\n"},
      {"rec_without_value", "DAY=3\nTOTAL=9\nREC=\n",
       "DAY=17\nTOTAL=9\nREC=1\n"},
      // The same state in other words is the same state.
      {"other_words", "DAY=+03\nTOTAL= 9\nREC=5 five\n",
       "DAY=17\nTOTAL=9\nREC=6\n"},
  };
  for (const auto& row : rows) {
    put(name_, "DAY=3\nTOTAL=9\nREC=5\n");
    stored_state seen;
    ASSERT_EQ(0, read_state(name_.c_str(), &seen)) << row.name;
    put(name_, row.now);
    support::stderr_capture capture;
    EXPECT_EQ(0, update_state(name_.c_str(), seen, next_step)) << row.name;
    EXPECT_EQ("", capture.text()) << row.name;
    EXPECT_EQ(row.after, get(name_)) << row.name;
  }
}

// The step is given the state found as read_state reads it: whether each
// key's line is there and gives a number.
TEST_F(WriteIni, StateUpdateGivesTheStepTheStateAsRead) {
  // Each state that the step is given, in turn.
  static std::vector<stored_state> given;
  const auto record = [](const void*, const stored_state& found) {
    given.push_back(found);
    return state_values{1, 2, 3};
  };
  for (const std::string& now :
       {"DAY=3\nTOTAL=9\nREC=5\n"s, "DAY=x\nREC=-4\nother\n"s}) {
    put(name_, "DAY=3\nTOTAL=9\nREC=5\n");
    stored_state seen;
    ASSERT_EQ(0, read_state(name_.c_str(), &seen));
    put(name_, now);
    stored_state expected;
    {
      support::stderr_capture quiet;
      (void)read_state(name_.c_str(), &expected);
    }
    given.clear();
    EXPECT_EQ(0, update_state(name_.c_str(), seen, {record, nullptr}));
    // Once for the state read, once for the state found under the lock.
    ASSERT_EQ(2u, given.size()) << now;
    for (const auto& [state, wanted] :
         {std::pair{given[0], seen}, {given[1], expected}}) {
      for (const auto& [a, b] : {std::pair{state.day, wanted.day},
                                 {state.total, wanted.total},
                                 {state.rec, wanted.rec}}) {
        EXPECT_EQ(b.found, a.found) << now;
        EXPECT_EQ(b.has_value, a.has_value) << now;
        if (b.has_value) {
          EXPECT_EQ(b.value, a.value) << now;
        }
      }
    }
  }
}

// A run that waits for the lock while an editor puts a new file in the name
// must use the new file, not the old one it opened. A read waits for
// nothing: it reads the old file at once, a whole version.
TEST_F(WriteIni, WaitingForTheLockFollowsTheNewFile) {
  const struct {
    const char* name;
    std::function<int(const char*)> body;  // the child's exit status
    int status;
    std::string after;
  } rows[] = {
      {"update", [](const char* name) { return write_int_key(name, "REC", 6); },
       0, "DAY=3\nREC=6\nnew\n"},
      {"read",
       [](const char* name) {
         // The file has no TOTAL: REC alone tells which file was read.
         stored_state state;
         (void)read_state(name, &state);
         return state.rec.has_value ? state.rec.value : 99;
       },
       5, "DAY=3\nREC=7\nnew\n"},
  };
  for (const auto& row : rows) {
    put(name_, "DAY=3\nREC=5\nold\n");
    const int held = open(name_.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_SH));
    // The child's copy of held would share the lock: it closes it first.
    const support::started_run child = support::start_function({}, [&] {
      close(held);
      return row.body(name_.c_str());
    });
    // The child has opened the old file and waits for its lock by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    put(dir_ + "/new.ini", "DAY=3\nREC=7\nnew\n");
    ASSERT_EQ(0, std::rename((dir_ + "/new.ini").c_str(), name_.c_str()));
    close(held);
    const support::run_result result = support::finish_run(child);
    EXPECT_EQ("", result.problem) << row.name;
    EXPECT_EQ(row.status, result.status) << row.name;
    EXPECT_EQ(row.after, get(name_)) << row.name;
    EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_)) << row.name;
  }
}

// One system call of the update made to fail, in process: the nth call of
// its kind fails with error (a write that is cut short, where error is 0).
struct injected_failure {
  int nth = 0;
  int error = 0;
  int seen = 0;
  bool fails() { return ++seen == nth; }
};
injected_failure injected;

int failing_flock(int fd, int operation) {
  if (!injected.fails()) return ::flock(fd, operation);
  errno = injected.error;
  return -1;
}
int failing_fallocate(int fd, int mode, off_t at, off_t size) {
  if (!injected.fails()) return ::fallocate(fd, mode, at, size);
  errno = injected.error;
  return -1;
}
ssize_t failing_pwrite(int fd, const void* data, std::size_t size, off_t at) {
  if (!injected.fails()) return ::pwrite(fd, data, size, at);
  errno = injected.error;
  return -1;
}
ssize_t failing_pwritev(int fd, const iovec* parts, int count, off_t at) {
  if (!injected.fails()) return ::pwritev(fd, parts, count, at);
  if (injected.error != 0) {
    errno = injected.error;
    return -1;
  }
  // Cut short: the header alone reaches the disk.
  return ::pwritev(fd, parts, 1, at);
}
int failing_fdatasync(int fd) {
  if (!injected.fails()) return ::fdatasync(fd);
  errno = injected.error;
  return -1;
}
int failing_ftruncate(int fd, off_t size) {
  if (!injected.fails()) return ::ftruncate(fd, size);
  errno = injected.error;
  return -1;
}

// The version of the file at path as every reader takes it.
std::string version_at(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  settings_internal::stable_read read;
  const bool got = fd >= 0 && settings_internal::read_stable(fd, &read) == 0;
  if (fd >= 0) close(fd);
  return got ? std::string(read.version) : "<unreadable>";
}

// Each system call of the update failing in turn: before the redo record is
// synced the update fails with the system's message and the file is as it
// was, byte for byte; after it the update has stored its text (status 0),
// every reader reads it, and the next update leaves the file clean. Where
// taking a record back fails too, the status is what the file then reads.
TEST_F(WriteIni, EachFailingSystemCallLeavesWhatTheStatusSays) {
  using settings_internal::update_calls;
  const struct {
    const char* name;
    void (*inject)(update_calls*);
    int nth;
    int error;
    int result;
    const char* message;  // after "NAME: "; "" for none
    bool record_left;     // the raw file still holds the redo record
  } rows[] = {
      {"lock_unavailable", [](update_calls* c) { c->flock = failing_flock; }, 1,
       ENOLCK, 1, "No locks available", false},
      {"no_room", [](update_calls* c) { c->fallocate = failing_fallocate; }, 1,
       ENOSPC, 1, "No space left on device", false},
      {"over_quota", [](update_calls* c) { c->fallocate = failing_fallocate; },
       1, EDQUOT, 1, "Disk quota exceeded", false},
      {"nothing_reserved_here",
       [](update_calls* c) { c->fallocate = failing_fallocate; }, 1, EOPNOTSUPP,
       0, "", false},
      {"record_cut_short",
       [](update_calls* c) { c->pwritev = failing_pwritev; }, 1, 0, 1,
       "No space left on device", false},
      {"record_not_written",
       [](update_calls* c) { c->pwritev = failing_pwritev; }, 1, EIO, 1,
       "Input/output error", false},
      {"record_not_synced",
       [](update_calls* c) { c->fdatasync = failing_fdatasync; }, 1, EIO, 1,
       "Input/output error", false},
      {"text_not_written", [](update_calls* c) { c->pwrite = failing_pwrite; },
       1, EIO, 0, "", true},
      {"text_not_synced",
       [](update_calls* c) { c->fdatasync = failing_fdatasync; }, 2, EIO, 0, "",
       true},
      {"record_not_cut_away",
       [](update_calls* c) { c->ftruncate = failing_ftruncate; }, 1, EIO, 0, "",
       true},
  };
  const std::string before = "DAY=3\nREC=10\n" + filler(300);
  const std::string after = "DAY=3\nREC=9\n" + filler(300);
  for (const auto& row : rows) {
    put(name_, before);
    update_calls& calls = settings_internal::calls();
    const update_calls system = calls;
    injected = {.nth = row.nth, .error = row.error};
    row.inject(&calls);
    std::string err;
    const int result = write("REC", 9, &err);
    calls = system;
    EXPECT_EQ(row.result, result) << row.name;
    EXPECT_EQ(*row.message == '\0' ? "" : name_ + ": " + row.message + "\n",
              err)
        << row.name;
    const std::string raw = get(name_);
    EXPECT_EQ(row.result == 0 ? after : before, version_at(name_)) << row.name;
    if (row.record_left) {
      EXPECT_NE(after, raw) << row.name;
    } else {
      EXPECT_EQ(row.result == 0 ? after : before, raw) << row.name;
    }
    // The next update takes up what this one left.
    EXPECT_EQ(0, write("REC", 8, &err)) << row.name;
    EXPECT_EQ("DAY=3\nREC=8\n" + filler(300), get(name_)) << row.name;
    EXPECT_EQ(std::set<std::string>{"tamro.ini"}, names_in(dir_)) << row.name;
  }
}

// A redo record that the update cannot take back: its status follows what
// the file then reads, the old text (a record cut short) or the new one.
TEST_F(WriteIni, RecordThatCannotBeTakenBackDecidesTheStatus) {
  using settings_internal::update_calls;
  const std::string before = "DAY=3\nREC=10\n" + filler(300);
  const std::string after = "DAY=3\nREC=9\n" + filler(300);
  const struct {
    const char* name;
    bool record_whole;  // the record reached the file, its sync failed
    int result;
  } rows[] = {{"record_whole", true, 0}, {"record_cut_short", false, 1}};
  for (const auto& row : rows) {
    put(name_, before);
    update_calls& calls = settings_internal::calls();
    const update_calls system = calls;
    injected = {.nth = 1, .error = EIO};
    if (row.record_whole) {
      calls.fdatasync = failing_fdatasync;
    } else {
      injected.error = 0;
      calls.pwritev = failing_pwritev;
    }
    // Every cut fails: the record stays.
    calls.ftruncate = [](int, off_t) {
      errno = EIO;
      return -1;
    };
    std::string err;
    const int result = write("REC", 9, &err);
    calls = system;
    EXPECT_EQ(row.result, result) << row.name;
    EXPECT_EQ(row.result == 0 ? "" : name_ + ": No space left on device\n", err)
        << row.name;
    EXPECT_EQ(row.result == 0 ? after : before, version_at(name_)) << row.name;
    EXPECT_EQ(0, write("REC", 8, &err)) << row.name;
    EXPECT_EQ("DAY=3\nREC=8\n" + filler(300), get(name_)) << row.name;
  }
}

}  // namespace
