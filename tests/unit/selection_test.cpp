/*
 * Tests how a run chooses the record to show, from the single steps up to the whole selection.
 * Tables of rows with known results drive the plain functions first: the step to the next record,
 * the draws, the pick made from a draw, the seed and the day count. The SelectRecord fixture then
 * runs select_record on the real clock in a fixed time zone. settle_record is handed its moment,
 * so its results are exact, and one test gives it the moment that select_record reported to show
 * that both take the same step.
 */
#include "selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "support/stderr_capture.h"

namespace {

// Rows give the total before the current number, while next_record takes the number first:
// {"before_last", 5, 4, 5} is record 4 of 5 going on to 5.
struct next_row {
  const char* name;
  std::int32_t total;
  std::int32_t n;
  std::int32_t next;
};

// A number below the total goes up by one and any other number gives 1. The comparison has to come
// before the addition: of INT32_MAX records, the last must give 1 without first being raised past
// the range of its type. Numbers below 1 are not pulled up to 1, so -1 gives 0.
TEST(NextRecord, FollowsTotalAndWraps) {
  const next_row rows[] = {
      {"first", 5, 1, 2},
      {"before_last", 5, 4, 5},
      {"last_wraps", 5, 5, 1},
      {"zero_gives_one", 5, 0, 1},
      {"above_total_wraps", 5, 6, 1},
      {"far_above_total_wraps", 5, INT32_MAX, 1},
      {"negative_moves_up", 5, -1, 0},
      {"one_record", 1, 1, 1},
      {"one_record_from_zero", 1, 0, 1},
      {"largest_total_before_last", INT32_MAX, INT32_MAX - 1, INT32_MAX},
      {"largest_total_last_wraps", INT32_MAX, INT32_MAX, 1},
      {"no_records", 0, 0, 1},
      {"no_records_negative", 0, -1, 0},
      {"negative_total", -5, 3, 1},
      {"negative_total_below_it", -5, -7, -6},
      {"smallest_number", 5, INT32_MIN, INT32_MIN + 1},
  };
  for (const next_row& row : rows) {
    EXPECT_EQ(row.next, next_record(row.n, row.total)) << row.name;
  }
}

// One state runs through the ten draws, so a wrong step shows in the draws after it too. The first
// step is 1 * 214013 + 2531011 = 2745024, and its bits 16 to 30 are 2745024 / 65536 = 41, the rest
// dropped.
TEST(DrawRandom, GivesTheKnownSequenceFromStateOne) {
  // The sequence of this generator from state 1.
  const std::int32_t expected[] = {41,    18467, 6334,  26500, 19169,
                                   15724, 11478, 29358, 26962, 24464};
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i], draw_random(&state)) << "draw " << i + 1;
  }
}

struct draw_row {
  const char* name;
  std::uint32_t state;
  std::int32_t draw;
  std::uint32_t next_state;
};

// Compares the state as well as the draw, since a draw shows just 15 of the 32 bits and a wrong
// state could stay hidden until a later draw. From state 0 the product is 0, so the new state is
// the added 2531011 alone, and 2531011 / 65536 gives 38.
TEST(DrawRandom, AdvancesTheStateModulo2To32) {
  const draw_row rows[] = {
      {"from_one", 1u, 41, 2745024u},
      {"from_zero", 0u, 38, 2531011u},
      // 0xFFFFFFFF * 214013 wraps to -214013.
      {"wraps", 0xFFFFFFFFu, 35, 2316998u},
      // New state 0xFFFF0000: bit 31 is dropped, bits 16 to 30 all set.
      {"top_bit_dropped", 1880880705u, 32767, 0xFFFF0000u},
      // New state 0x80000000: only bit 31 set, so the draw is 0.
      {"only_top_bit", 561051201u, 0, 0x80000000u},
      // New state 0x7FFFFFFF: the bits below 16 do not reach the draw.
      {"low_bits_dropped", 1740489964u, 32767, 0x7FFFFFFFu},
  };
  for (const draw_row& row : rows) {
    std::uint32_t state = row.state;
    EXPECT_EQ(row.draw, draw_random(&state)) << row.name;
    // draw_random writes the new state through the pointer, so this check has to follow the call.
    EXPECT_EQ(row.next_state, state) << row.name;
  }
}

// last_state is the state after the sixth draw. It is needed because two seeds can give equal
// draws and still end in different states.
struct seed_row {
  std::uint32_t state;
  std::int32_t draws[6];  // the first six draws from it
  std::uint32_t last_state;
};

TEST(DrawRandom, GivesTheKnownDrawsFromOtherSeeds) {
  // Seeds with the top bit set, clear, and every bit set: the draws take
  // bits 16 to 30 of each new state, never bit 31 nor a bit below 16.
  const seed_row rows[] = {
      {12345u, {7584, 19164, 25795, 22125, 5828, 23405}, 0xDB6D9FAFu},
      {0x7FFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870}, 0x9EBE9A85u},
      {0x80000000u, {38, 7719, 21238, 2437, 8855, 11797}, 0xAE15555Eu},
      {0xDEADBEEFu, {18337, 16920, 18732, 19770, 16163, 20831}, 0x515FD3F5u},
      // Differs from 0x7FFFFFFF in bit 31 alone, which no draw shows.
      {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870}, 0x1EBE9A85u},
  };
  for (const seed_row& row : rows) {
    std::uint32_t state = row.state;
    for (std::size_t i = 0; i < std::size(row.draws); ++i) {
      EXPECT_EQ(row.draws[i], draw_random(&state))
          << row.state << " draw " << i + 1;
    }
    // This is the check that sees bit 31: the seeds 0x7FFFFFFF and 0xFFFFFFFF give the same six
    // draws, yet end at 0x9EBE9A85 and 0x1EBE9A85, which differ in that bit alone.
    EXPECT_EQ(row.last_state, state) << row.state;
  }
}

// The fields run total, draw, current record, result, whereas pick_record takes draw, rec, total.
struct pick_row {
  const char* name;
  std::int32_t total;
  std::int32_t draw;
  std::int32_t rec;
  std::int32_t pick;
};

// The pick is the draw modulo the total, a remainder of 0 stands for the last record, and a pick
// equal to rec goes one further, wrapping after the last. Of 700 records, draw 41 gives 41, or 42
// if 41 is the current one; draw 700 gives 700, or 1 if 700 is current. The move is made once and
// from the remainder, so with 42 as the current record the pick 41 stands.
TEST(PickRecord, TakesRemainderAndMovesOffTheCurrentRecord) {
  const pick_row rows[] = {
      {"one_record", 1, 41, 1, 1},
      {"one_record_from_other", 1, 41, 5, 1},
      {"one_record_draw_zero", 1, 0, 0, 1},
      {"remainder_zero_gives_total", 41, 41, 1, 41},
      {"total_equal_to_current_wraps", 41, 41, 41, 1},
      {"draw_zero_gives_total", 41, 0, 3, 41},
      {"remainder", 700, 41, 1, 41},
      {"remainder_equal_to_current_moves_on", 700, 41, 41, 42},
      {"moved_on_record_not_rechecked", 700, 41, 42, 41},
      {"last_record", 700, 699, 1, 699},
      {"draw_equal_to_total", 700, 700, 3, 700},
      {"draw_equal_to_total_and_current", 700, 700, 700, 1},
      {"largest_draw", 700, 32767, 1, 567},
      {"draw_zero_of_many", 700, 0, 5, 700},
      {"current_above_total", 700, 41, 900, 41},
      {"two_records_current_first", 2, 41, 1, 2},
      {"two_records_current_second", 2, 40, 2, 1},
      {"total_above_every_draw", 100000, 32767, 32767, 32768},
  };
  for (const pick_row& row : rows) {
    EXPECT_EQ(row.pick, pick_record(row.draw, row.rec, row.total)) << row.name;
  }
}

TEST(PickRecord, EveryDrawGivesARecordOtherThanTheCurrent) {
  for (const std::int32_t count : {1, 2, 3, 41, 700}) {
    // 0 and count + 1 are numbers that no record has, as a stored REC may be. For small counts
    // some values coincide, which only repeats a case.
    for (const std::int32_t rec : {0, 1, 2, count - 1, count, count + 1}) {
      for (std::int32_t draw = 0; draw <= 32767; ++draw) {
        const std::int32_t pick = pick_record(draw, rec, count);
        // ASSERT ends the test at the first bad pick; EXPECT could report thousands of them for
        // one pair of count and rec.
        ASSERT_GE(pick, 1) << count << " " << rec << " " << draw;
        ASSERT_LE(pick, count) << count << " " << rec << " " << draw;
        // With one record there is no other to move to: the pick is 1 even when rec is 1.
        if (count > 1) {
          ASSERT_NE(rec, pick) << count << " " << rec << " " << draw;
        }
      }
    }
  }
}

// next_state shows how far the generator was moved. From state 1, 2745024 is one step on and
// 415139642 is three.
struct wide_draw_row {
  const char* name;
  std::int32_t total;
  std::uint32_t state;
  std::int32_t draw;
  std::uint32_t next_state;
};

// Up to 32768 records, one draw is returned as it is. Above that, three draws are joined into 45
// bits, the first one highest, and taken modulo the total. From state 1 the draws 41, 18467 and
// 6334 make 41 * 2^30 + 18467 * 2^15 + 6334 = 44628547774, which leaves 147774 for 200000 records
// and 547774 for a million.
TEST(DrawRecord, GivesTheKnownDrawsOfKnownStates) {
  const wide_draw_row rows[] = {
      {"largest_total_of_one_draw", 32768, 1u, 41, 2745024u},
      {"one_more_takes_three_draws", 32769, 1u, 20677, 415139642u},
      {"two_hundred_thousand", 200000, 1u, 147774, 415139642u},
      {"two_hundred_thousand_other_state", 200000, 12345u, 184963, 3837989202u},
      {"million", 1000000, 1u, 547774, 415139642u},
      {"largest_total", INT32_MAX, 1u, 1678874834, 415139642u},
      {"largest_total_top_state", INT32_MAX, 0xFFFFFFFFu, 2048232767,
       2368614256u},
      // Draws 32767, 32767 and 26487 fall in the top 2^14 of the 45 bits,
      // which INT32_MAX does not divide evenly: three more are drawn.
      {"uneven_top_drawn_again", INT32_MAX, 277791231u, 1870212701, 213191813u},
  };
  // In the last row, 2^45 modulo INT32_MAX is 2^14 = 16384, so the top 16384 values form an
  // incomplete round. The draws 32767, 32767 and 26487 make 2^45 - 6281, which lies in it; keeping
  // that value would favour the low remainders.
  for (const wide_draw_row& row : rows) {
    std::uint32_t state = row.state;
    EXPECT_EQ(row.draw, draw_record(row.total, &state)) << row.name;
    EXPECT_EQ(row.next_state, state) << row.name;
  }
}

// The draw is not reduced to the total at this size: even for one record it can be as high as
// 32767, and pick_record takes the remainder later.
TEST(DrawRecord, KeepsTheOneDrawUpTo32768Records) {
  // Collections of up to 32768 records pick exactly as before: the same
  // draw from the same state, the state advanced once.
  for (const std::int32_t total : {1, 2, 41, 700, 32767, 32768}) {
    // Two copies of one seed run side by side, one through draw_random and one through
    // draw_record. Comparing the states after each draw shows an extra step at the very draw that
    // made it.
    std::uint32_t state = 99u;
    std::uint32_t old_state = 99u;
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(draw_random(&old_state), draw_record(total, &state)) << total;
      ASSERT_EQ(old_state, state) << total;
    }
  }
}

TEST(DrawRecord, ReachesEveryRecordOfALargeTotalEvenly) {
  constexpr std::int32_t total = 200000;
  constexpr int draws = 4000000;
  constexpr int buckets = 100;  // of 2000 records each
  std::vector<int> counts(buckets, 0);
  std::vector<bool> seen(total, false);
  // The start is fixed, so the draws are the same in each run and the limits below cannot be
  // missed by chance on one run and met on the next.
  std::uint32_t state = 1u;
  for (int i = 0; i < draws; ++i) {
    const std::int32_t draw = draw_record(total, &state);
    // These two checks end the test before a draw outside the range could be used as an index
    // below.
    ASSERT_GE(draw, 0);
    ASSERT_LT(draw, total);
    seen[static_cast<std::size_t>(draw)] = true;
    // A bucket spans 200000 / 100 = 2000 records, so the highest draw, 199999, falls in bucket 99.
    // Keep the total a multiple of the bucket count: otherwise a draw near the end could index
    // past the vector.
    ++counts[static_cast<std::size_t>(draw / (total / buckets))];
  }
  // 20 draws a record: a record left out is a fault, not bad luck (e to the
  // -20 for each).
  const auto unseen = std::count(seen.begin(), seen.end(), false);
  // Over the 200000 records together, fair draws would leave out about 0.0004 of a record on
  // average.
  EXPECT_EQ(0, unseen);
  // Chi-square over 99 degrees of freedom: its 99.99th percentile is about
  // 163; a pick stuck below 32768 gives millions.
  const double expected = static_cast<double>(draws) / buckets;
  // Each bucket adds the square of its distance from the expected 40000, divided by 40000: a count
  // of 40200 adds 1.
  double chi_square = 0;
  for (const int count : counts) {
    chi_square += (count - expected) * (count - expected) / expected;
  }
  EXPECT_LT(chi_square, 163.0);
}

// Feeds the result of draw_record to pick_record. A single draw ends at 32767, so a pick above
// 190000 needs the joined draws. The chance that 3000 fair picks all miss the top twentieth is
// 0.95^3000, next to nothing.
TEST(PickRecord, PicksAboveTheOldLimitFromALargeTotal) {
  std::uint32_t state = 7u;
  std::int32_t highest = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::int32_t pick =
        pick_record(draw_record(200000, &state), 1, 200000);
    ASSERT_GE(pick, 1);
    ASSERT_LE(pick, 200000);
    highest = std::max(highest, pick);
  }
  EXPECT_GT(highest, 190000);
}

// The first record that a run seeded so would pick from 700.
std::int32_t first_pick(long seconds, long nanoseconds, long process_id) {
  // The current record is taken to be 1, so the result is never 1: a draw that lands there gives
  // 2.
  std::uint32_t state = seed_random(seconds, nanoseconds, process_id);
  return pick_record(draw_random(&state), 1, 700);
}

// The inequalities hold for these fixed inputs and promise nothing for other pairs, as a 32-bit
// seed made from three longs has to repeat somewhere. The last check shows that equal inputs give
// an equal seed, so no clock or earlier call plays a part.
TEST(SeedRandom, ChangesWithEachInput) {
  const long s = 1700000000, ns = 123456789, pid = 4242;
  const std::uint32_t base = seed_random(s, ns, pid);
  EXPECT_NE(base, seed_random(s + 1, ns, pid));
  EXPECT_NE(base, seed_random(s, ns + 1, pid));
  EXPECT_NE(base, seed_random(s, ns, pid + 1));
  EXPECT_EQ(base, seed_random(s, ns, pid));
}

TEST(SeedRandom, RunsApartPickManyRecords) {
  // Runs one second, one microsecond or one process apart, with the other
  // inputs the same, must not keep landing on the same few records.
  struct {
    const char* name;
    // What each further run adds to the seconds, the nanoseconds and the process id. A row changes
    // one of them, and the microseconds row does so in steps of 1000 nanoseconds.
    long ds, dns, dpid;
  } steps[] = {{"seconds", 1, 0, 0},
               {"microseconds", 0, 1000, 0},
               {"nanoseconds", 0, 1, 0},
               {"process_ids", 0, 0, 1}};
  for (const auto& step : steps) {
    std::set<std::int32_t> picks;
    // At the largest step the nanoseconds end at 5000 + 999 * 1000 = 1004000, well below a full
    // second, so the inputs stay such as a clock could give.
    for (long i = 0; i < 1000; ++i) {
      picks.insert(first_pick(1700000000 + i * step.ds, 5000 + i * step.dns,
                              300 + i * step.dpid));
    }
    // 1000 fair draws from 700 records reach about 530 of them.
    EXPECT_GT(picks.size(), 400u) << step.name;
  }
}

// Month and day count from 1. 1970-01-01 is day 0, and earlier dates have negative days.
struct civil_row {
  std::int64_t year;
  int month;
  int day;
  std::int64_t days;
};

// Many rows stand next to a leap day. 1900 has none, so 28 February and 1 March follow each other
// as -25509 and -25508; 2000 has one, so 29 February is 11016 and 1 March 11017. 1970-03-01 is 31
// + 28 = 59 days on.
TEST(DaysFromCivil, CountsTheDaysFrom1970) {
  const civil_row rows[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},      {1970, 3, 1, 59},
      {2000, 2, 29, 11016},  {2000, 3, 1, 11017},     {1900, 2, 28, -25509},
      {1900, 3, 1, -25508},  {2100, 3, 1, 47541},     {2024, 2, 29, 19782},
      {2026, 12, 31, 20818}, {2027, 1, 1, 20819},     {1600, 2, 29, -135081},
      {1, 1, 1, -719162},    {9999, 12, 31, 2932896},
  };
  for (const civil_row& row : rows) {
    EXPECT_EQ(row.days, days_from_civil(row.year, row.month, row.day))
        << row.year << "-" << row.month << "-" << row.day;
  }
}

// Leap years in the Gregorian calendar repeat after 400 years, so 1801 to 2200 holds one full
// round, with 1900 and 2100 as years without a leap day and 2000 as one with it.
TEST(DaysFromCivil, AgreesWithTheCLibraryOnEveryDayOfFourCenturies) {
  // timegm counts seconds in UTC, where a day is 86400 of them.
  for (int year = 1801; year <= 2200; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        std::tm date{};
        // std::tm counts years from 1900 and months from 0: 1801 becomes -99 and January 0.
        date.tm_year = year - 1900;
        date.tm_mon = month - 1;
        date.tm_mday = day;
        // timegm also rewrites the fields into a real date. 30 February turns into a day in March,
        // so tm_mday no longer equals day, which the next line relies on.
        const std::time_t seconds = timegm(&date);
        if (date.tm_mday != day) continue;  // no such day in that month
        // The time is midnight, so seconds is a whole multiple of 86400. The division is therefore
        // exact before 1970 too, where it would otherwise round towards zero.
        ASSERT_EQ(seconds / 86400, days_from_civil(year, month, day))
            << year << "-" << month << "-" << day;
      }
    }
  }
}

struct calendar_row {
  const char* name;
  std::int64_t days;
  std::int32_t total;
  std::int32_t rec;
};

// The remainder has to be brought into 0 to total - 1 before the 1 is added, as C++ gives a
// negative remainder for a negative day: -1 % 700 is -1, which stands for 699 and so for record
// 700. For day 20818 it is 518, so record 519. A total of 0 or less gives 1.
TEST(CalendarRecord, GivesTheDaysRemainderPlusOneInTheBooksOrder) {
  const calendar_row rows[] = {
      {"first_day", 0, 700, 1},
      {"day_before_1970", -1, 700, 700},
      {"long_before_1970", -700, 700, 1},
      {"new_year_2027_eve", 20818, 700, 519},
      {"new_year_2027", 20819, 700, 520},
      {"sample_eve", 20818, 18, 11},
      {"sample", 20819, 18, 12},
      {"last_place", 699, 700, 700},
      {"wraps", 700, 700, 1},
      {"one_record", 20818, 1, 1},
      {"largest_total", 20818, INT32_MAX, 20819},
      {"far_days", INT64_MAX, 7, static_cast<std::int32_t>(INT64_MAX % 7) + 1},
      {"far_days_back", INT64_MIN, 7,
       static_cast<std::int32_t>(INT64_MIN % 7 + 7) + 1},
      {"no_records", 20818, 0, 1},
      {"negative_total", 20818, -5, 1},
      {"smallest_total", 20818, INT32_MIN, 1},
  };
  for (const calendar_row& row : rows) {
    // The empty order is the sequential one. In far_days_back, INT64_MIN % 7 is -1, which becomes
    // 6 and so gives record 7.
    EXPECT_EQ(row.rec, calendar_record(row.days, row.total, {})) << row.name;
  }
}

// The check values that tamro(1) gives for ORDER=shuffled, 700 records;
// the first is the cycle's first record, which it gives too.
TEST(CalendarRecord, GivesTheManualsCheckValuesOnTheCycle) {
  const calendar_row rows[] = {
      {"1970-01-01", 0, 700, 593},
      {"2000-02-29", 11016, 700, 539},
      {"2026-12-31", 20818, 700, 659},
      {"2027-01-01", 20819, 700, 328},
  };
  // The same day and total give another record on this cycle: day 20818 of 700 is record 659 here
  // and 519 in the sequential order.
  for (const calendar_row& row : rows) {
    EXPECT_EQ(row.rec, calendar_record(row.days, row.total,
                                       {.shuffled = true, .number = 0}))
        << row.name;
  }
}

// Ties calendar_record to step_record: one step from a day's record must give the next day's
// record, at the end of a round too, where the step wraps.
TEST(CalendarRecord, DaysApartAreRecordsApartInEitherOrder) {
  const record_order orders[] = {{},
                                 {.shuffled = true, .number = 0},
                                 {.shuffled = true, .number = 9},
                                 {.shuffled = true, .number = 4294967295u}};
  for (const record_order& order : orders) {
    for (const std::int32_t total : {1, 2, 7, 18, 700}) {
      const std::string row = std::string(order.shuffled ? "shuffled:" : "") +
                              std::to_string(order.number) + ", " +
                              std::to_string(total) + " records";
      // Place 0 of the cycle is the record a first -n shows, from REC=0.
      EXPECT_EQ(step_record(0, total, order), calendar_record(0, total, order))
          << row;
      std::set<std::int32_t> seen;
      // For 7 records the loop takes days 20811 to 20817, and its last step reaches 20818.
      const std::int64_t from = 20818 - total;  // a whole round to 2026-12-31
      for (std::int64_t days = from; days < from + total; ++days) {
        const std::int32_t rec = calendar_record(days, total, order);
        ASSERT_GE(rec, 1) << row;
        ASSERT_LE(rec, total) << row;
        seen.insert(rec);
        ASSERT_EQ(step_record(rec, total, order),
                  calendar_record(days + 1, total, order))
            << row << ", day " << days;
      }
      // As many different records as days in the round means that none is left out or shown twice
      // before the cycle starts again.
      EXPECT_EQ(static_cast<std::size_t>(total), seen.size()) << row;
    }
  }
}

// The selection step, with the clock of the test's own moment.
class SelectRecord : public testing::Test {
 protected:
  // UTC0 makes local time equal to UTC, so that tests can work out the date from plain seconds.
  // The old value is copied before setenv, as the pointer from getenv may not outlast that call,
  // and had_tz_ tells an unset TZ from an empty one.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) saved_tz_ = tz;
    setenv("TZ", "UTC0", 1);
    // localtime_r is not bound to look at TZ again by itself; tzset makes the change take effect.
    tzset();
  }
  // Runs after a failed test as well, so later tests in the same process find the time zone as it
  // was.
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // The result is 1 to 31, which lets the tests use 0 as a stored day that is never today.
  static std::int32_t today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_mday;
  }
  // Runs the step; *day is checked against today around the call.
  int select(run_mode mode, std::int32_t total, std::int32_t* day,
             std::int32_t* rec, const record_order& order = {},
             day_rule rule = day_rule::stored, run_moment* moment = nullptr) {
    // The day is read on both sides of the call. If the readings agree, no midnight came between
    // them and the caller can ask for an exact result.
    before_ = today();
    const int result =
        select_record(mode, total, order, rule, day, rec, moment);
    after_ = today();
    return result;
  }
  // Around a midnight the step may have seen either day, so both readings count.
  bool is_today(std::int32_t day) const {
    return day == before_ || day == after_;
  }
  std::int32_t before_ = 0;
  std::int32_t after_ = 0;

 private:
  bool had_tz_ = false;
  std::string saved_tz_;
};

struct select_row {
  const char* name;
  run_mode mode;
  std::int32_t total;
  bool stored_day_is_today;  // else a day that is not today
  std::int32_t rec;
  std::int32_t new_rec;
  record_order order;
};

// The shuffled cycle of 7 records for number 0, and for number 42.
constexpr record_order shuffled{.shuffled = true, .number = 0};
constexpr record_order shuffled_42{.shuffled = true, .number = 42};

// The mode decides about REC: next steps, search keeps it, init sets 1, and day steps if the
// stored day is another one. A kept REC is not checked against the total, so 9 of 5 stays 9, while
// a step from it gives the first record: 1 in sequence, 2 on the cycle of number 0. The day
// becomes today in each case, even when REC stays.
TEST_F(SelectRecord, SetsRecordByModeAndDayToToday) {
  const select_row rows[] = {
      {"next", run_mode::next, 5, true, 2, 3},
      {"next_wraps", run_mode::next, 5, true, 5, 1},
      {"next_above_total", run_mode::next, 5, false, 9, 1},
      {"day_same_day_stays", run_mode::day, 5, true, 2, 2},
      {"day_same_day_above_total_stays", run_mode::day, 5, true, 9, 9},
      {"day_other_day_moves_on", run_mode::day, 5, false, 2, 3},
      {"day_other_day_wraps", run_mode::day, 5, false, 5, 1},
      {"day_other_day_above_total", run_mode::day, 5, false, 9, 1},
      {"search_stays", run_mode::search, 5, false, 4, 4},
      {"search_above_total_stays", run_mode::search, 5, false, 9, 9},
      {"init_gives_one", run_mode::init, 5, false, 4, 1},
      {"init_with_no_records", run_mode::init, 0, false, 4, 1},
      {"random_one_record", run_mode::random, 1, false, 1, 1},
      // Shuffled: 2, 6, 7, 4, 3, 5, 1 (number 0); 1, 4, 3, 7, 5, 2, 6 (42).
      {"shuffled_next", run_mode::next, 7, true, 6, 7, shuffled},
      {"shuffled_next_wraps", run_mode::next, 7, true, 1, 2, shuffled},
      {"shuffled_next_from_zero", run_mode::next, 7, true, 0, 2, shuffled},
      {"shuffled_next_above_total", run_mode::next, 7, true, 9, 2, shuffled},
      {"shuffled_number", run_mode::next, 7, true, 3, 7, shuffled_42},
      {"shuffled_day_same_day_stays", run_mode::day, 7, true, 6, 6, shuffled},
      {"shuffled_day_other_day", run_mode::day, 7, false, 6, 7, shuffled},
      {"shuffled_day_other_day_above_total", run_mode::day, 7, false, 8, 1,
       shuffled_42},
      {"shuffled_search_stays", run_mode::search, 7, false, 4, 4, shuffled},
      {"shuffled_init_gives_one", run_mode::init, 7, false, 4, 1, shuffled},
      {"shuffled_random_one_record", run_mode::random, 1, false, 1, 1,
       shuffled},
      {"shuffled_no_records", run_mode::next, 0, false, 0, 1, shuffled},
  };
  for (const select_row& row : rows) {
    // 0 is no day of any month, so these rows count as another day whatever the clock says.
    const std::int32_t stored = row.stored_day_is_today ? today() : 0;
    std::int32_t day = stored;
    std::int32_t rec = row.rec;
    support::stderr_capture capture;
    EXPECT_EQ(0, select(row.mode, row.total, &day, &rec, row.order))
        << row.name;
    EXPECT_EQ("", capture.text()) << row.name;
    // A day that ended between reading it and the call proves nothing.
    const bool midnight =
        stored != 0 && (stored != before_ || before_ != after_);
    // Rows with stored day 0 are compared in any case, since 0 differs from the days on both sides
    // of a midnight. The others need one and the same day in all three readings.
    if (!midnight) {
      EXPECT_EQ(row.new_rec, rec) << row.name;
    }
    EXPECT_TRUE(is_today(day)) << row.name << ": day " << day;
  }
}

TEST_F(SelectRecord, DayComparesTheDayOfTheMonthAlone) {
  // Any other number counts as another day, even one that no month has.
  for (const std::int32_t offset : {1, -1, 30, -30, 100}) {
    const std::int32_t base = today();
    std::int32_t day = base + offset;
    std::int32_t rec = 2;
    ASSERT_EQ(0, select(run_mode::day, 5, &day, &rec));
    // If the day changed after base was read, base + 1 may have become today, and REC would then
    // rightly stay 2.
    if (base == before_ && before_ == after_) {
      EXPECT_EQ(3, rec) << offset;
    }
  }
}

// rec is handed on from run to run, so each pick must differ from the one before. 200 fair picks
// from 700 records give about 174 different ones, far more than the 50 asked for.
TEST_F(SelectRecord, RandomPicksAnotherRecordInRange) {
  std::set<std::int32_t> picks;
  std::int32_t rec = 41;
  for (int i = 0; i < 200; ++i) {
    std::int32_t day = 0;
    const std::int32_t current = rec;
    ASSERT_EQ(0, select(run_mode::random, 700, &day, &rec));
    ASSERT_GE(rec, 1);
    ASSERT_LE(rec, 700);
    ASSERT_NE(current, rec);
    picks.insert(rec);
  }
  // Not the two records that an unseeded generator alternates between.
  EXPECT_GT(picks.size(), 50u);
}

// The three runs start from different stored days and RECs (0 and 5, today and 9, 0 and 1), as
// neither may matter under the calendar rule. The third also sets the date back by a day, so one
// step from its record must reach that of the first.
TEST_F(SelectRecord, CalendarDayIsTheRecordOfTodaysLocalDate) {
  const record_order orders[] = {{}, shuffled_42};
  for (const record_order& order : orders) {
    // In UTC the days since 1970 are the seconds' whole days. A run that
    // meets midnight is done again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t before = std::time(nullptr);
      std::int32_t day = 0;
      std::int32_t rec = 5;
      ASSERT_EQ(
          0, select(run_mode::day, 700, &day, &rec, order, day_rule::calendar));
      std::int32_t again_day = today();  // the stored day changes nothing
      std::int32_t again = 9;
      ASSERT_EQ(0, select(run_mode::day, 700, &again_day, &again, order,
                          day_rule::calendar));
      // A day behind Greenwich by 24 hours: yesterday's date.
      setenv("TZ", "BEHIND+24", 1);
      // In a TZ value a positive offset lies west of Greenwich, so +24 means UTC less 24 hours.
      std::int32_t yesterday_day = 0;
      std::int32_t yesterday = 1;
      ASSERT_EQ(0, select(run_mode::day, 700, &yesterday_day, &yesterday, order,
                          day_rule::calendar));
      setenv("TZ", "UTC0", 1);
      const std::time_t after = std::time(nullptr);
      // Only if both readings fall on one UTC day is before / 86400 sure to be the day that the
      // runs in between saw.
      if (before / 86400 != after / 86400) continue;
      EXPECT_EQ(calendar_record(before / 86400, 700, order), rec);
      EXPECT_EQ(rec, again);
      EXPECT_EQ(rec, step_record(yesterday, 700, order));
      EXPECT_TRUE(is_today(day));
      break;
    }
  }
  // The other modes are as without the rule.
  std::int32_t day = today();
  std::int32_t rec = 2;
  ASSERT_EQ(0, select(run_mode::next, 5, &day, &rec, {}, day_rule::calendar));
  EXPECT_EQ(3, rec);
  // No records: record 1, which the record check then stops at.
  rec = 4;
  ASSERT_EQ(0, select(run_mode::day, 0, &day, &rec, {}, day_rule::calendar));
  EXPECT_EQ(1, rec);
}

// The step from a stored state at a moment of the test's making: the same
// moment gives the same step, so that a write-back can take it again from
// the state that the file holds then.
TEST(SettleRecord, StepsFromTheGivenStateAtTheGivenMoment) {
  // The three values serve different modes and need not fit together: today is compared with the
  // stored day and then stored, date (2026-12-31) is for the calendar rule, and draw for random
  // mode.
  const run_moment moment{.today = 12, .date = 20818, .draw = 1000};
  const struct {
    const char* name;
    run_mode mode;
    day_rule rule;
    std::int32_t total, day, rec, new_rec;
  } rows[] = {
      {"next", run_mode::next, day_rule::stored, 9, 12, 5, 6},
      {"next_wraps", run_mode::next, day_rule::stored, 9, 3, 9, 1},
      {"day_today_stays", run_mode::day, day_rule::stored, 9, 12, 5, 5},
      {"day_other_day_steps", run_mode::day, day_rule::stored, 9, 11, 5, 6},
      // 20818 mod 700 is 518: the record at place 518.
      {"calendar", run_mode::day, day_rule::calendar, 700, 3, 5, 519},
      // 1000 mod 9 is 1, the REC given: moved on by one.
      {"random_draw_on_rec", run_mode::random, day_rule::stored, 9, 3, 1, 2},
      {"random_draw", run_mode::random, day_rule::stored, 9, 3, 5, 1},
      {"random_other_total", run_mode::random, day_rule::stored, 700, 3, 5,
       300},
      {"search_stays", run_mode::search, day_rule::stored, 9, 3, 7, 7},
      {"init_gives_one", run_mode::init, day_rule::stored, 9, 3, 7, 1},
  };
  for (const auto& row : rows) {
    std::int32_t day = row.day;
    std::int32_t rec = row.rec;
    support::stderr_capture capture;
    ASSERT_EQ(0, settle_record(row.mode, row.total, {}, row.rule, moment, &day,
                               &rec))
        << row.name;
    EXPECT_EQ(row.new_rec, rec) << row.name;
    // Each accepted mode stores the moment's day, search and init included.
    EXPECT_EQ(12, day) << row.name;
    EXPECT_EQ("", capture.text()) << row.name;
  }
  // A refusal changes neither value and is silent here; the messages for these cases are expected
  // from select_record in RefusesNoModeAndRandomWithoutRecords.
  for (const auto& [mode, total] :
       {std::pair{run_mode::none, 9}, {run_mode::random, 0}}) {
    std::int32_t day = 3;
    std::int32_t rec = 4;
    support::stderr_capture capture;
    EXPECT_EQ(1, settle_record(mode, total, {}, day_rule::stored, moment, &day,
                               &rec));
    EXPECT_EQ(3, day);
    EXPECT_EQ(4, rec);
    EXPECT_EQ("", capture.text());
  }
}

// The totals 700 and 40000 lie on either side of 32768, so the moment is tried with a single draw
// and with joined ones.
TEST_F(SelectRecord, GivesTheMomentItsStepUsed) {
  for (const run_mode mode : {run_mode::next, run_mode::random,
                              run_mode::day, run_mode::search}) {
    for (const std::int32_t total : {700, 40000}) {
      std::int32_t day = 0;
      std::int32_t rec = 41;
      run_moment moment;
      ASSERT_EQ(0, select(mode, total, &day, &rec, {}, day_rule::stored,
                          &moment));
      EXPECT_TRUE(is_today(moment.today));
      EXPECT_EQ(moment.today, day);
      // For 700 records the moment holds the draw before any remainder is taken, so it can be as
      // high as 32767; for 40000 it is already below the total. Modes that draw nothing leave it
      // at 0.
      if (mode == run_mode::random) {
        EXPECT_GE(moment.draw, 0);
        EXPECT_LT(moment.draw, total < 32768 ? 32768 : total);
      } else {
        EXPECT_EQ(0, moment.draw);
      }
      // The step taken again from the same state at that moment.
      std::int32_t again_day = 0;
      // Day and REC must start as they did above, at 0 and 41: the moment fixes the clock and the
      // draw, not the stored state.
      std::int32_t again = 41;
      ASSERT_EQ(0, settle_record(mode, total, {}, day_rule::stored, moment,
                                 &again_day, &again));
      EXPECT_EQ(rec, again) << static_cast<char>(mode) << total;
      EXPECT_EQ(day, again_day);
    }
  }
}

struct refused_row {
  const char* name;
  run_mode mode;
  std::int32_t total;
  const char* err;
};

// Random mode needs at least one record, whereas next and init take a total of 0 and give 1. The
// text is compared whole, with its line end in front and none behind, and REC must stay as it was.
TEST_F(SelectRecord, RefusesNoModeAndRandomWithoutRecords) {
  const refused_row rows[] = {
      {"no_mode", run_mode::none, 5,
       "\nERROR: One of [-d -r -n -s or -init] should be specified"},
      {"random_zero", run_mode::random, 0,
       "\nERROR: No records to pick from: Total records = 0"},
      {"random_negative", run_mode::random, -3,
       "\nERROR: No records to pick from: Total records = -3"},
      {"random_smallest", run_mode::random, INT32_MIN,
       "\nERROR: No records to pick from: Total records = -2147483648"},
  };
  for (const refused_row& row : rows) {
    std::int32_t day = 7;
    std::int32_t rec = 3;
    support::stderr_capture capture;
    EXPECT_EQ(1, select(row.mode, row.total, &day, &rec)) << row.name;
    EXPECT_EQ(row.err, capture.text()) << row.name;
    EXPECT_EQ(3, rec) << row.name;
  }
}

}  // namespace
