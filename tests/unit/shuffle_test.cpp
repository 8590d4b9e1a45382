// The shuffled order: one cycle through every record, fixed by the total
// and the number alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "selection.h"

namespace {

// The records of the cycle from its first place on, steps of them.
std::vector<std::int32_t> cycle_from_start(std::int32_t total,
                                           std::uint32_t number, int steps) {
  std::vector<std::int32_t> records;
  std::int32_t rec = 0;
  for (int i = 0; i < steps; ++i) {
    rec = next_shuffled_record(rec, total, number);
    records.push_back(rec);
  }
  return records;
}

TEST(ShuffledOrder, StepsFormOneCycleThroughEveryRecord) {
  const std::int32_t totals[] = {1, 2, 3, 7, 700, 32768, 32769, 200000};
  const std::uint32_t numbers[] = {0, 1, 42, 4294967295u};
  for (const std::int32_t total : totals) {
    for (const std::uint32_t number : numbers) {
      const std::string row =
          std::to_string(total) + " records, number " + std::to_string(number);
      std::vector<bool> seen(static_cast<std::size_t>(total) + 1);
      const std::int32_t start = next_shuffled_record(0, total, number);
      std::int32_t rec = start;
      for (std::int32_t step = 0; step < total; ++step) {
        ASSERT_GE(rec, 1) << row << ", step " << step;
        ASSERT_LE(rec, total) << row << ", step " << step;
        ASSERT_FALSE(seen[rec]) << row << ": record " << rec << " again";
        seen[rec] = true;
        rec = next_shuffled_record(rec, total, number);
      }
      EXPECT_EQ(start, rec) << row << ": the cycle does not close";
    }
  }
}

TEST(ShuffledOrder, IndexAndPlaceUndoEachOther) {
  const std::int32_t totals[] = {1, 2, 3, 7, 700, 32769};
  for (const std::int32_t total : totals) {
    std::set<std::int32_t> images;
    for (std::int32_t i = 0; i < total; ++i) {
      const std::int32_t j = shuffle_index(i, total, 42);
      ASSERT_GE(j, 0) << total;
      ASSERT_LT(j, total) << total;
      ASSERT_EQ(i, unshuffle_index(j, total, 42)) << total << ", index " << i;
      images.insert(j);
    }
    EXPECT_EQ(static_cast<std::size_t>(total), images.size()) << total;
  }
  // The widest network: 16-bit halves, indices up to 2^31 - 2.
  for (const std::int32_t i : {0, 1, 1 << 30, INT32_MAX - 1}) {
    const std::int32_t j = shuffle_index(i, INT32_MAX, 7);
    ASSERT_GE(j, 0) << i;
    ASSERT_LT(j, INT32_MAX) << i;
    EXPECT_EQ(i, unshuffle_index(j, INT32_MAX, 7)) << i;
  }
}

TEST(ShuffledOrder, OutsideTheRecordsGoesToTheFirstPlace) {
  const std::int32_t first = next_shuffled_record(0, 700, 5);
  for (const std::int32_t rec : {0, -1, 701, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(first, next_shuffled_record(rec, 700, 5)) << rec;
  }
  EXPECT_EQ(shuffle_index(0, 700, 5) + 1, first);
  // Without records, record 1, which the record check then stops at.
  for (const std::int32_t total : {0, -3, INT32_MIN}) {
    EXPECT_EQ(1, next_shuffled_record(1, total, 0)) << total;
    EXPECT_EQ(1, next_shuffled_record(-2, total, 0)) << total;
  }
}

TEST(ShuffledOrder, NumbersChooseDifferentOrdersAwayFromTheBooks) {
  std::set<std::vector<std::int32_t>> orders;
  for (std::uint32_t number = 0; number < 10; ++number) {
    const std::vector<std::int32_t> order = cycle_from_start(700, number, 700);
    orders.insert(order);
    // From record 1, the first 20 steps are not 2, 3, 4 ...: hardly one of
    // them goes to the record after the one before.
    std::int32_t rec = 1;
    int in_book_order = 0;
    for (int step = 0; step < 20; ++step) {
      const std::int32_t next = next_shuffled_record(rec, 700, number);
      if (next == rec + 1) ++in_book_order;
      rec = next;
    }
    EXPECT_LE(in_book_order, 1) << "number " << number;
  }
  EXPECT_EQ(10u, orders.size());
  // A change of the total gives another cycle: some record is followed by
  // another one than before.
  int changed = 0;
  for (std::int32_t rec = 1; rec <= 700; ++rec) {
    if (next_shuffled_record(rec, 700, 0) != next_shuffled_record(rec, 701, 0))
      ++changed;
  }
  EXPECT_GT(changed, 0);
}

struct vector_row {
  std::int32_t total;
  std::uint32_t number;
  std::vector<std::int32_t> first_records;
};

// The algorithm's own results, which every version must give again: a
// failure here means the stored places of every user would lead elsewhere.
TEST(ShuffledOrder, GivesTheKnownCycles) {
  const vector_row rows[] = {
      {1, 0, {1, 1, 1}},
      {2, 0, {2, 1, 2, 1}},
      {3, 7, {2, 1, 3, 2}},
      {7, 0, {2, 6, 7, 4, 3, 5, 1, 2}},
      {7, 1, {6, 7, 1, 4, 3, 5, 2, 6}},
      {700, 0, {593, 113, 383, 439, 587, 343, 613, 40, 39, 156}},
      {700, 42, {615, 640, 552, 119, 444, 394, 55, 232, 325, 564}},
      {700, 4294967295u, {504, 302, 481, 100, 441, 358, 567, 488, 498, 246}},
      {200000,
       123456789,
       {188194, 56159, 119517, 166171, 147996, 43488, 172927, 25825}},
      {INT32_MAX,
       0,
       {1288977251, 1396117083, 280923351, 610005365, 1871738625}},
  };
  for (const vector_row& row : rows) {
    EXPECT_EQ(row.first_records,
              cycle_from_start(row.total, row.number,
                               static_cast<int>(row.first_records.size())))
        << row.total << " records, number " << row.number;
  }
}

}  // namespace
