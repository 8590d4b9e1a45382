/*
 * Works out a run's record and day from its mode, the stored values and one reading of the clock.
 * select_record gets a run_moment from read_moment and hands it to settle_record, which updates
 * the caller's day and rec in place. Sequential and shuffled orders part in step_record and
 * calendar_record, on order.shuffled. Nothing is kept here between calls: the generator's state is
 * a local of read_moment, passed down by pointer.
 */
#include "selection.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

inline constexpr char msg_no_mode[] =
    "\nERROR: One of [-d -r -n -s or -init] should be specified";
inline constexpr char msg_nothing_to_pick[] =
    "\nERROR: No records to pick from: Total records = %d";

}  // namespace

std::int32_t next_record(std::int32_t n, std::int32_t total) {
  // n + 1 without overflow: INT32_MAX has no successor but record 1.
  if (n >= total) return 1;
  return n + 1;
}

std::int32_t draw_random(std::uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<std::int32_t>((*state >> 16) & 0x7FFFu);
}

std::int32_t draw_record(std::int32_t total, std::uint32_t* state) {
  constexpr std::int32_t draw_range = 32768;
  if (total <= draw_range) return draw_random(state);
  constexpr std::uint64_t span = std::uint64_t{1} << 45;
  const auto count = static_cast<std::uint64_t>(total);
  // The largest multiple of count within span, so that each remainder comes up equally often below
  // it. For 100000 records span is 35184372088832 and even_part 35184372000000; the 88832 values
  // above are drawn again.
  const std::uint64_t even_part = span - span % count;
  for (;;) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 3; ++i) {
      bits = bits << 15 | static_cast<std::uint64_t>(draw_random(state));
    }
    if (bits < even_part) return static_cast<std::int32_t>(bits % count);
  }
}

std::int32_t pick_record(std::int32_t draw, std::int32_t rec,
                         std::int32_t total) {
  std::int32_t pick = draw % total;
  // Records count from 1, so remainder 0 stands for the last: among 10, draw 20 gives 10, and if
  // rec is already 10 the next line moves on to 1. With a single record the pick stays 1 even when
  // rec is 1.
  if (pick == 0) pick = total;
  if (pick == rec) pick = next_record(pick, total);
  return pick;
}

std::uint32_t seed_random(long seconds, long nanoseconds, long process_id) {
  // Mix so that runs a second, a nanosecond or a process apart start far
  // apart; the low bits of the state barely reach the result otherwise.
  std::uint64_t x = static_cast<std::uint64_t>(seconds) * 0x9E3779B97F4A7C15u;
  x ^= static_cast<std::uint64_t>(nanoseconds) + 0x632BE59BD9B4E019u +
       (x << 6) + (x >> 2);
  x ^= static_cast<std::uint64_t>(process_id) * 0xBF58476D1CE4E5B9u;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 29;
  return static_cast<std::uint32_t>(x ^ (x >> 32));
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Years that begin on March 1, so that the leap day ends a year; whole
  // 400-year eras of 146097 days; 719468 days from 0000-03-01 to
  // 1970-01-01.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so a negative y is shifted first: y = -1 gives era -1 and
  // year_of_era 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t march_month = month > 2 ? month - 3 : month + 9;
  // The fraction gives the days before the month, counted from March: April (1) 31, May (2) 61.
  const std::int64_t day_of_year = (153 * march_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01, y is 1969, era 4 and day_of_era 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

std::int32_t calendar_record(std::int64_t days, std::int32_t total,
                             const record_order& order) {
  if (total < 1) return 1;
  std::int64_t place = days % total;
  // The remainder takes the sign of days: -1 among 10 records gives -1, moved here to place 9.
  if (place < 0) place += total;
  const auto index = static_cast<std::int32_t>(place);
  if (order.shuffled) return shuffle_index(index, total, order.number) + 1;
  return index + 1;
}

std::int32_t step_record(std::int32_t rec, std::int32_t total,
                         const record_order& order) {
  if (order.shuffled) return next_shuffled_record(rec, total, order.number);
  return next_record(rec, total);
}

run_moment read_moment(run_mode mode, std::int32_t total) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r need not read the time zone setting itself, so it is loaded first.
  tzset();
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  run_moment moment;
  moment.today = local.tm_mday;
  // From the local date, not from the seconds since 1970, whose days
  // change at midnight in Greenwich.
  moment.date = days_from_civil(std::int64_t{local.tm_year} + 1900,
                                local.tm_mon + 1, local.tm_mday);
  if (mode == run_mode::random && total >= 1) {
    std::uint32_t state = seed_random(now.tv_sec, now.tv_nsec, getpid());
    moment.draw = draw_record(total, &state);
  }
  return moment;
}

int settle_record(run_mode mode, std::int32_t total, const record_order& order,
                  day_rule rule, const run_moment& moment, std::int32_t* day,
                  std::int32_t* rec) {
  switch (mode) {
    case run_mode::day:
      if (rule == day_rule::calendar) {
        *rec = calendar_record(moment.date, total, order);
      } else if (*day != moment.today) {
        *rec = step_record(*rec, total, order);
      }
      break;
    case run_mode::next:
      *rec = step_record(*rec, total, order);
      break;
    case run_mode::random:
      // Checked before pick_record, which divides by total.
      if (total < 1) return 1;
      *rec = pick_record(moment.draw, *rec, total);
      break;
    // The record stays, but the day is still stored below, so a later -d run by the stored rule on
    // the same day of the month does not step.
    case run_mode::search:
      break;
    case run_mode::init:
      *rec = 1;
      break;
    case run_mode::none:
      return 1;
  }
  *day = moment.today;
  return 0;
}

int select_record(run_mode mode, std::int32_t total, const record_order& order,
                  day_rule rule, std::int32_t* day, std::int32_t* rec,
                  run_moment* moment) {
  const run_moment now = read_moment(mode, total);
  if (settle_record(mode, total, order, rule, now, day, rec) != 0) {
    if (mode == run_mode::none) {
      std::fputs(msg_no_mode, stderr);
    } else {
      // Besides none, settle_record fails only for random with total below 1.
      std::fprintf(stderr, msg_nothing_to_pick, total);
    }
    return 1;
  }
  if (moment != nullptr) *moment = now;
  return 0;
}
