// The settings file on a file system with no room left: where no new file
// can be written, the owner's run rewrites the file in place as a group
// member's run does, as long as the new text and its redo record fit the
// room the file already has; where they do not, the run fails with the
// file untouched and nothing left beside it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "fault_support.h"

namespace faults {
namespace {

// A small tmpfs mounted on a folder of the test for as long as it lives.
class small_disk {
 public:
  explicit small_disk(const std::string& at) : at_(at) {
    const std::string options =
        "size=64k,mode=0775,uid=" + std::to_string(file_owner.uid) +
        ",gid=" + std::to_string(shared_group);
    mounted_ =
        mount("tamro-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~small_disk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;
  bool mounted() const { return mounted_; }

  // Fills what room is left with a file of its own.
  void fill() const {
    std::FILE* out = std::fopen((at_ + "/filler").c_str(), "w");
    ASSERT_NE(nullptr, out);
    std::setvbuf(out, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    while (std::fputc('f', out) != EOF) {
    }
    std::fclose(out);
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

struct full_row {
  const char* name;
  const support::run_user* runner;
  std::string extra;  // after the keys: makes the file long or short
  bool fits;
};

void PrintTo(const full_row& row, std::ostream* out) { *out << row.name; }

// A file of almost 4000 characters leaves no room in its one page for a
// redo record.
const std::string long_extra = std::string(3700, 'x') + "\n";

const full_row full_rows[] = {
    {"OwnerRunRewritesInPlace", &file_owner, "", true},
    {"MemberRunRewritesInPlace", &group_member, "", true},
    {"OwnerRunWithoutRoomFails", &file_owner, long_extra, false},
    {"MemberRunWithoutRoomFails", &group_member, long_extra, false},
};

class FullFileSystem : public testing::TestWithParam<full_row> {};

TEST_P(FullFileSystem, StoresTheStateWhereTheNewTextFits) {
  const full_row& row = GetParam();
  if (!can_run_as_test_users()) {
    GTEST_SKIP() << "needs root, and setuid to test users";
  }
  temp_folder folder;
  const std::string at = folder.file("disk");
  ASSERT_EQ(0, mkdir(at.c_str(), 0755));
  const small_disk disk(at);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string settings = at + "/tamro.ini";
  const int today = support::today_in(run_tz);
  // Another day, of another width: the new text is one character longer.
  const int day_before = today < 10 ? 25 : 3;
  const std::string before = settings_text(day_before, 1, row.extra);
  std::string verses = "% the verses of the fault tests\n";
  for (const std::string& record : verse_records) verses += record;
  support::put_file(at + "/verses.txt", verses, 0644, file_owner.uid);
  support::put_file(settings, before, 0664, file_owner.uid);
  ASSERT_EQ(0, chown(settings.c_str(), file_owner.uid, shared_group));
  disk.fill();

  support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, at);
  request.user = *row.runner;
  const support::run_result result = support::run_program(request);
  EXPECT_EQ(verse_output(2), result.out);
  if (row.fits) {
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(banner, result.err);
    EXPECT_EQ(settings_text(today, 2, row.extra),
              support::read_file(settings).value_or("<missing>"));
  } else {
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(banner +
                  "tamro.ini: No space left on device\n"
                  "\nNot able to write file: tamro.ini",
              result.err);
    EXPECT_EQ(before, support::read_file(settings).value_or("<missing>"));
  }
  EXPECT_EQ((std::set<std::string>{"filler", "tamro.ini", "verses.txt"}),
            support::folder_names(at));
  struct stat st {};
  ASSERT_EQ(0, stat(settings.c_str(), &st));
  EXPECT_EQ(file_owner.uid, st.st_uid);
  EXPECT_EQ(shared_group, st.st_gid);
  EXPECT_EQ(0664u, st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Faults, FullFileSystem, testing::ValuesIn(full_rows),
                         [](const testing::TestParamInfo<full_row>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace faults
