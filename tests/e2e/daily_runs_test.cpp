// Runs of the built tamro with DAILY=calendar on collections of 700
// records: the record of a date is the same for every user of one
// read-only settings file, and dates a day apart show records one step
// apart in the book's order and along the shuffled cycle. The dates are
// moved with the time zone: 24 hours behind or ahead of Greenwich is
// always yesterday's or tomorrow's date there. Each test prints what it
// saw.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "e2e_case.h"
#include "state_files.h"
#include "support/files.h"
#include "support/run.h"
#include "support/temp_folder.h"

namespace {

using e2e::state::shown;
using e2e::state::verses;

constexpr int total = 700;
const std::string yesterday_zone = "BEHIND+24";
const std::string tomorrow_zone = "AHEAD-24";

// The days from 1970-01-01 to today's date in Greenwich: whole days of
// seconds, as the C library counts them.
long utc_days() { return static_cast<long>(std::time(nullptr) / 86400); }

struct file_state {
  std::string bytes;
  struct stat st {};
};

class DailyRuns : public testing::Test {
 protected:
  void SetUp() override {
    // Readable by everyone; written by the test's user alone.
    ASSERT_EQ(0, chmod(folder_.path().c_str(), 0755));
    ASSERT_TRUE(support::write_file(folder_.file("verses.txt"), verses(total)));
  }

  // The shared settings file: root's (the test's user's) and read-only.
  void write_settings(const std::string& extra_lines) const {
    ASSERT_TRUE(support::write_file(
        folder_.file("tamro.ini"),
        "DAY=3\nTOTAL=700\nREC=41\n" + extra_lines +
            "VERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
            "WORD_FILE=NOT_AVAILABLE\n",
        0444));
  }

  file_state settings_state() const {
    file_state state;
    state.bytes = support::read_file(folder_.file("tamro.ini")).value_or("");
    EXPECT_EQ(0, stat(folder_.file("tamro.ini").c_str(), &state.st));
    return state;
  }

  static void expect_untouched(const file_state& before,
                               const file_state& after) {
    EXPECT_EQ(before.bytes, after.bytes);
    EXPECT_EQ(before.st.st_ino, after.st.st_ino);
    EXPECT_EQ(before.st.st_mode, after.st.st_mode);
    EXPECT_EQ(before.st.st_mtim.tv_sec, after.st.st_mtim.tv_sec);
    EXPECT_EQ(before.st.st_mtim.tv_nsec, after.st.st_mtim.tv_nsec);
    EXPECT_EQ(before.st.st_ctim.tv_sec, after.st.st_ctim.tv_sec);
    EXPECT_EQ(before.st.st_ctim.tv_nsec, after.st.st_ctim.tv_nsec);
  }

  // One run of tamro -fi tamro.ini args, which must end with status and
  // write nothing to the error stream but the banner; what it showed.
  support::run_result run(const std::vector<std::string>& args,
                          const std::string& tz,
                          std::optional<support::run_user> user = {}) const {
    std::vector<std::string> all = {"-fi", "tamro.ini"};
    all.insert(all.end(), args.begin(), args.end());
    return support::run_program({.program = TAMRO_BINARY,
                                 .args = all,
                                 .argv0 = "tamro",
                                 .folder = folder_.path(),
                                 .environment = support::plain_environment(),
                                 .tz = tz,
                                 .user = user});
  }

  // The record that output shows, as verses() numbers them; 0: none.
  static int record_of(const std::string& out) {
    for (int k = 1; k <= total; ++k) {
      if (out == shown(k)) return k;
    }
    return 0;
  }

  // The records of -d -v runs in the three zones, on one day of
  // Greenwich: yesterday, today, tomorrow. Done again when the day
  // changes meanwhile.
  std::vector<int> three_days(long* days) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const long before = utc_days();
      std::vector<int> records;
      for (const std::string& zone :
           {yesterday_zone, std::string("UTC0"), tomorrow_zone}) {
        const support::run_result result = run({"-d", "-v"}, zone);
        EXPECT_EQ(0, result.status) << zone << ": " << result.err;
        EXPECT_EQ(e2e::banner, result.err) << zone;
        records.push_back(record_of(result.out));
      }
      *days = before;
      if (utc_days() == before) return records;
    }
    ADD_FAILURE() << "the day kept changing";
    return {};
  }

  support::temp_folder folder_{"tamro_daily_"};
};

TEST_F(DailyRuns, OneReadOnlyFileShowsEveryUserTheDatesRecord) {
  write_settings("DAILY=calendar\n");
  const file_state before = settings_state();
  // When the tests run as root: the file is root's, and two other users
  // (user ids of their own, which need no account) read it. Otherwise the
  // test's user alone, who may not write the file either.
  std::vector<std::optional<support::run_user>> users = {std::nullopt};
  if (support::is_root()) {
    users = {support::run_user(support::nobody),
             support::run_user(support::nobody - 1)};
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const long days = utc_days();
    std::vector<int> records;
    for (const auto& user : users) {
      const support::run_result result = run({"-d", "-v"}, "UTC0", user);
      const std::string who =
          user ? "user " + std::to_string(user->uid) : std::string("the test");
      EXPECT_EQ(0, result.status) << who << ": " << result.err;
      EXPECT_EQ(e2e::banner, result.err) << who;
      records.push_back(record_of(result.out));
    }
    if (utc_days() != days) continue;
    const int expected = static_cast<int>(days % total) + 1;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(expected, records[i]) << "user " << i;
    }
    std::printf(
        "DAILY=calendar, D = %ld, TOTAL = %d: record %d (D mod TOTAL + 1) "
        "for %zu user(s)%s, status 0, settings file (mode %o) untouched\n",
        days, total, records.empty() ? 0 : records[0], records.size(),
        support::is_root() ? " other than its owner, root" : "",
        static_cast<unsigned>(before.st.st_mode & 07777));
    break;
  }
  expect_untouched(before, settings_state());
  if (!support::is_root()) {
    GTEST_SKIP() << "one user only: two users need the tests to run as root";
  }
}

TEST_F(DailyRuns, DaysApartAreRecordsOneStepApartInTheBooksOrder) {
  write_settings("DAILY=calendar\n");
  const file_state before = settings_state();
  long days = 0;
  const std::vector<int> records = three_days(&days);
  ASSERT_EQ(3u, records.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<int>((days - 1 + i) % total) + 1, records[i])
        << "day " << i - 1;
  }
  std::printf(
      "book's order: D = %ld, %ld, %ld give records %d, %d, %d (TOTAL %d)\n",
      days - 1, days, days + 1, records[0], records[1], records[2], total);
  expect_untouched(before, settings_state());
}

TEST_F(DailyRuns, DaysApartAreRecordsOneStepApartOnTheCycle) {
  write_settings("ORDER=shuffled:9\nDAILY=calendar\n");
  const file_state before = settings_state();
  long days = 0;
  const std::vector<int> records = three_days(&days);
  ASSERT_EQ(3u, records.size());
  expect_untouched(before, settings_state());
  // The record after each in the cycle is the one that -n shows from it.
  std::vector<int> after;
  for (int i = 0; i < 2; ++i) {
    // The read-only file makes way for a writable one.
    ASSERT_EQ(0, std::remove(folder_.file("tamro.ini").c_str()));
    ASSERT_TRUE(support::write_file(
        folder_.file("tamro.ini"),
        "DAY=3\nTOTAL=700\nREC=" + std::to_string(records[i]) +
            "\nORDER=shuffled:9\nVERSE_FILE=verses.txt\n"
            "TRANS_FILE=NOT_AVAILABLE\nWORD_FILE=NOT_AVAILABLE\n"));
    const support::run_result result = run({"-n", "-v"}, "UTC0");
    EXPECT_EQ(0, result.status) << result.err;
    after.push_back(record_of(result.out));
  }
  EXPECT_EQ(after[0], records[1]);
  EXPECT_EQ(after[1], records[2]);
  // Not the book's order.
  EXPECT_FALSE(records[1] == records[0] % total + 1 &&
               records[2] == records[1] % total + 1);
  std::printf(
      "ORDER=shuffled:9: D = %ld, %ld, %ld give records %d, %d, %d; -n "
      "steps %d -> %d and %d -> %d\n",
      days - 1, days, days + 1, records[0], records[1], records[2], records[0],
      after[0], records[1], after[1]);
}

}  // namespace
