// Runs of the built tamro on a collection of 700 records in the shuffled
// order, checked by their properties: a whole round of -n or -d runs shows
// every record once, in an order that is not the book's, and comes back to
// where it began.
#include <gtest/gtest.h>

#include <cstdlib>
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
const std::string order_line = "ORDER=shuffled:9";

// Two time zones 26 hours apart: their days of the month always differ.
const std::string east = "EAST-14";
const std::string west = "WEST+12";

class OrderRuns : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(support::write_file(folder_.file("verses.txt"), verses(total)));
    start_settings();
  }

  // A settings file at REC 0, before the first run.
  void start_settings() const {
    ASSERT_TRUE(support::write_file(
        folder_.file("tamro.ini"),
        "DAY=0\nTOTAL=700\nREC=0\n" + order_line +
            "\nVERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
            "WORD_FILE=NOT_AVAILABLE\n"));
  }

  // Runs tamro -fi tamro.ini with args in the folder; a run that does not
  // complete, or writes more than err, fails the test.
  std::string run(const std::vector<std::string>& args,
                  const std::string& tz = "UTC0",
                  const std::string& err = e2e::banner) const {
    std::vector<std::string> all = {"-fi", "tamro.ini"};
    all.insert(all.end(), args.begin(), args.end());
    const support::run_result result =
        support::run_program({.program = TAMRO_BINARY,
                              .args = all,
                              .argv0 = "tamro",
                              .folder = folder_.path(),
                              .environment = support::plain_environment(),
                              .tz = tz});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(err, result.err);
    return result.out;
  }

  // The REC that the settings file holds, and its ORDER line kept.
  int stored_rec() const {
    const std::string text =
        support::read_file(folder_.file("tamro.ini")).value_or("");
    EXPECT_NE(std::string::npos, text.find("\n" + order_line + "\n")) << text;
    const std::size_t at = text.find("\nREC=");
    if (at == std::string::npos) return 0;
    return std::atoi(text.c_str() + at + 5);
  }

  // One run of args, which must show the record it stores; that record.
  int shown_by(const std::vector<std::string>& args,
               const std::string& tz = "UTC0") const {
    const std::string out = run(args, tz);
    const int rec = stored_rec();
    EXPECT_EQ(shown(rec), out);
    return rec;
  }

  // Checks a round of records: each of 1 to total once, and not in the
  // book's order.
  static void expect_every_record_once(const std::vector<int>& round) {
    ASSERT_EQ(static_cast<std::size_t>(total), round.size());
    std::vector<bool> seen(total + 1);
    int in_book_order = 0;
    for (std::size_t i = 0; i < round.size(); ++i) {
      const int rec = round[i];
      ASSERT_GE(rec, 1) << "run " << i;
      ASSERT_LE(rec, total) << "run " << i;
      ASSERT_FALSE(seen[rec]) << "record " << rec << " again at run " << i;
      seen[rec] = true;
      if (i > 0 && rec == round[i - 1] + 1) ++in_book_order;
    }
    EXPECT_LT(in_book_order, 10);
  }

  support::temp_folder folder_{"tamro_order_"};
};

TEST_F(OrderRuns, NextShowsEveryRecordOnceARound) {
  std::vector<int> round;
  for (int i = 0; i < total; ++i) round.push_back(shown_by({"-n", "-v"}));
  expect_every_record_once(round);
  // The next round is the same cycle again.
  EXPECT_EQ(round[0], shown_by({"-n", "-v"}));
  EXPECT_EQ(round[1], shown_by({"-n", "-v"}));
  // After -r and after -init the cycle goes on from the new place.
  std::vector<int> after(total + 1);
  for (int i = 0; i < total; ++i) after[round[i]] = round[(i + 1) % total];
  for (int i = 0; i < 3; ++i) {
    const int picked = shown_by({"-r", "-v"});
    EXPECT_EQ(after[picked], shown_by({"-n", "-v"})) << "after " << picked;
  }
  EXPECT_EQ("", run({"-init"}, "UTC0", e2e::banner + e2e::initialized));
  EXPECT_EQ(1, stored_rec());
  EXPECT_EQ(after[1], shown_by({"-n", "-v"}));
}

TEST_F(OrderRuns, DayShowsEveryRecordOnceOverSuccessiveDays) {
  std::vector<int> round;
  for (int i = 0; i < total; ++i) {
    const std::string& day = i % 2 == 0 ? east : west;
    round.push_back(shown_by({"-d", "-v"}, day));
    // A second run on the same day shows the same record.
    if (i % 100 == 0) {
      EXPECT_EQ(round.back(), shown_by({"-d", "-v"}, day)) << "day " << i;
    }
  }
  expect_every_record_once(round);
}

TEST_F(OrderRuns, SearchLeavesThePlaceOnTheCycle) {
  // The round of -n runs, with searches in between that show other
  // records: the place stays, and the round is the same one.
  std::vector<int> plain;
  for (int i = 0; i < 5; ++i) plain.push_back(shown_by({"-n", "-v"}));
  start_settings();
  std::vector<int> searched;
  for (int i = 0; i < 5; ++i) {
    searched.push_back(shown_by({"-n", "-v"}));
    const int place = stored_rec();
    EXPECT_EQ(shown(350), run({"-s", "1.350", "-v"}));
    EXPECT_EQ(shown(7), run({"-str", "sloka 7 ", "-v"}));
    EXPECT_EQ(place, stored_rec()) << "search " << i;
  }
  EXPECT_EQ(plain, searched);
}

}  // namespace
