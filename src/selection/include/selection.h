// selection.h: turns the mode and the stored state into this run's record.
#pragma once
#include <cstdint>

#include "common.h"

// The selection mode of a run; none when no mode option was given.
enum class run_mode : char {
  none = 0,
  day = 'd',
  next = 'n',
  random = 'r',
  search = 's',
  init = 'i'
};

// The record after n among total records; after total comes record 1.
std::int32_t next_record(std::int32_t n, std::int32_t total);

// The shuffled order: one fixed cycle through the records 1 to total,
// chosen by total and number alone and the same on every machine. The
// index (0 to total - 1) at place index of that cycle, and the place of
// an index: shuffle_index and unshuffle_index undo each other. index must be
// 0 to total - 1.
std::int32_t shuffle_index(std::int32_t index, std::int32_t total,
                           std::uint32_t number);
std::int32_t unshuffle_index(std::int32_t index, std::int32_t total,
                             std::uint32_t number);

// The record after rec in the shuffled cycle: the record at the place after
// rec's, after the last place the first. A rec outside 1 to total gives the
// record at the first place; a total below 1 gives 1.
std::int32_t next_shuffled_record(std::int32_t rec, std::int32_t total,
                                  std::uint32_t number);

// The days from 1970-01-01 to the date year-month-day of the Gregorian
// calendar, counted back before it (1969-12-31 is -1). month 1 to 12, day 1
// to 31; a day past the month's end counts on into the next month.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// The record of the calendar day that lies days after 1970-01-01, among
// total records: the record at place days mod total (0 to total - 1, also
// for a day before 1970) of the order. In the book's order that is the
// place + 1; in the shuffled order the cycle's record at that place,
// shuffle_index + 1, where place 0 holds the record that next_shuffled_record
// gives from record 0. So the next day's record is the record after this
// one in the order (step_record). A total below 1 gives 1.
std::int32_t calendar_record(std::int64_t days, std::int32_t total,
                             const record_order& order);

// The generator of the random mode: state = state * 214013 + 2531011
// (mod 2^32); the result is bits 16 to 30 of the new state, 0 to 32767.
std::int32_t draw_random(std::uint32_t* state);

// A draw of the random mode for total records (1 or more). Up to 32768
// records it is one draw_random result as it is, so that those collections
// pick as they always have. Above, it is a number from 0 to total - 1, each
// as likely: three draws joined into 45 bits, drawn again when they fall in
// the top part of that range that total does not divide evenly.
std::int32_t draw_record(std::int32_t total, std::uint32_t* state);

// The random pick for a draw among total records: draw % total, 0 becoming
// total, moved on by one when it equals rec. total must be 1 or more.
std::int32_t pick_record(std::int32_t draw, std::int32_t rec,
                         std::int32_t total);

// A generator state that differs from run to run: the clock's seconds and
// nanoseconds mixed with the process id.
std::uint32_t seed_random(long seconds, long nanoseconds, long process_id);

// The record after rec among total records in order: next_record, or
// next_shuffled_record.
std::int32_t step_record(std::int32_t rec, std::int32_t total,
                         const record_order& order);

// How a -d run finds its record: stored, a step in order when the stored
// day of the month is not today's; calendar, the calendar_record of
// today's local date, whatever is stored.
enum class day_rule : char { stored, calendar };

// What a run takes, once, from the clock and the generator: today in local
// time, and the random mode's draw. The run's first step and the step that
// its write-back makes again (from the state the file holds then) both use
// these same values, so that the two agree on the day and the draw.
struct run_moment {
  std::int32_t today = 0;  // the day of the month
  std::int64_t date = 0;   // days_from_civil of today's date
  std::int32_t draw = 0;   // the random mode's draw_record; 0 in the others
};

// Reads the clock once; in the random mode among total records (1 or more)
// also seeds the generator from it and the process and makes the draw.
run_moment read_moment(run_mode mode, std::int32_t total);

// The selection step among total records at moment, reading no clock:
// *day and *rec hold the stored DAY and REC. Sets *rec by mode: -n steps in
// order, -d by rule (stored: a step when *day is not moment.today), -r
// picks with moment.draw, -s keeps, -init gives 1; and *day to
// moment.today. 0: done. 1: the mode is none, or random with total below
// 1; *day and *rec untouched, nothing written.
[[nodiscard]] int settle_record(run_mode mode, std::int32_t total,
                                const record_order& order, day_rule rule,
                                const run_moment& moment, std::int32_t* day,
                                std::int32_t* rec);

// The selection step of a run: read_moment, then settle_record. 0: done,
// *moment (when given) the moment that the step used. 1: the mode is none,
// or random with no records to pick; a message has been written.
[[nodiscard]] int select_record(run_mode mode, std::int32_t total,
                                const record_order& order, day_rule rule,
                                std::int32_t* day, std::int32_t* rec,
                                run_moment* moment = nullptr);
