// Rows: the DAILY key, which the runs read and never write. With
// DAILY=calendar a -d run shows the record of the date and stores nothing;
// every other run is as without the key. The rows whose record depends on
// the date hold one record; tests/e2e/daily_runs_test.cpp runs larger
// collections on given dates.
#include <string>
#include <vector>

#include "e2e_case.h"
#include "state_files.h"

namespace e2e {
namespace {

using state::shown;
using state::verses;

const std::string calendar = "DAILY=calendar";

std::vector<file_spec> files(const std::string& day, int total, int rec,
                             const std::string& daily_line,
                             unsigned mode = 0644) {
  return {{.name = "tamro.ini",
           .content = state::settings_with(day, total, rec, daily_line),
           .mode = mode},
          {.name = "verses.txt", .content = verses(total > 0 ? total : 1)}};
}

std::string unknown_daily(const std::string& value) {
  return "\nERROR: Unknown DAILY value in tamro.ini: " + value +
         "; using the stored record; DAILY takes calendar";
}

const std::vector<std::string> day_verse = {"-fi", "tamro.ini", "-d", "-v"};

const std::vector<run_case> daily_cases = {
    // 1. The date's record, and the file as it was: DAY, TOTAL and REC
    // stay, though the stored day is another.
    {.name = "DailyCalendarShowsTheDatesRecordAndStoresNothing",
     .args = day_verse,
     .before = files("{other_day}", 1, 0, calendar),
     .out = shown(1),
     .err = banner},
    {.name = "DailyCalendarReadsAReadOnlyFile",
     .args = day_verse,
     .before = files("{other_day}", 1, 0, calendar, 0444),
     .out = shown(1),
     .err = banner},
    // The stored REC counts for nothing, even above TOTAL.
    {.name = "DailyCalendarPassesOverAStoredRecordAboveTheTotal",
     .args = day_verse,
     .before = files("{today}", 1, 9, calendar, 0444),
     .out = shown(1),
     .err = banner},
    // 2. Without records the record check stops the run, as a -d run on a
    // new day stops there; nothing is divided.
    {.name = "DailyCalendarWithoutRecordsStopsAtTheCheck",
     .args = day_verse,
     .before = files("{other_day}", 0, 0, calendar),
     .status = 1,
     .err = banner + "\ncurrent record number = 1\nTotal records = 0"
                     "\nCurrent record exceeds the total"
                     "\nUse -init to initialize database"},
    {.name = "DailyCalendarWithANegativeTotalStopsAtTheCheck",
     .args = day_verse,
     .before = files("{other_day}", -4, 0, calendar),
     .status = 1,
     .err = banner + "\ncurrent record number = 1\nTotal records = -4"
                     "\nCurrent record exceeds the total"
                     "\nUse -init to initialize database"},
    // 3. No value, or no line: the stored state, stepped on a new day.
    {.name = "DailyEmptyStepsAsBefore",
     .args = day_verse,
     .before = files("{other_day}", 7, 2, "DAILY="),
     .out = shown(3),
     .err = banner,
     .after = files("{today}", 7, 3, "DAILY=")},
    {.name = "DailyBlankStepsAsBefore",
     .args = day_verse,
     .before = files("{other_day}", 7, 2, "DAILY=  "),
     .out = shown(3),
     .err = banner,
     .after = files("{today}", 7, 3, "DAILY=  ")},
    // 4. An unknown value is reported, the run is as without the key and
    // ends with status 1.
    {.name = "DailyUnknownIsReportedAndStepsAsBefore",
     .args = day_verse,
     .before = files("{other_day}", 7, 2, "DAILY=Calendar"),
     .status = 1,
     .out = shown(3),
     .err = banner + unknown_daily("Calendar"),
     .after = files("{today}", 7, 3, "DAILY=Calendar")},
    {.name = "DailyUnknownOnTheSameDayStays",
     .args = day_verse,
     .before = files("{today}", 7, 2, "DAILY=date"),
     .status = 1,
     .out = shown(2),
     .err = banner + unknown_daily("date")},
    {.name = "DailyUnknownInitResetsAndFails",
     .args = {"-fi", "tamro.ini", "-init"},
     .before = files("{other_day}", 7, 5, "DAILY=yes"),
     .status = 1,
     .err = banner + unknown_daily("yes") + initialized,
     .after = files("{other_day}", 7, 1, "DAILY=yes")},
    // 5. The other modes are as before, and store their state.
    {.name = "DailyCalendarNextStepsAndStores",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = files("{today}", 7, 2, calendar),
     .out = shown(3),
     .err = banner,
     .after = files("{today}", 7, 3, calendar)},
    {.name = "DailyCalendarSearchKeepsTheRecord",
     .args = {"-fi", "tamro.ini", "-s", "1.05", "-v"},
     .before = files("{other_day}", 7, 2, calendar),
     .out = shown(5),
     .err = banner,
     .after = files("{today}", 7, 2, calendar)},
    {.name = "DailyCalendarInitResets",
     .args = {"-fi", "tamro.ini", "-init"},
     .before = files("{other_day}", 7, 5, calendar),
     .err = banner + initialized,
     .after = files("{other_day}", 7, 1, calendar)},
    // Which, on a file that the user may not write, fail as before.
    {.name = "DailyCalendarNextOnAReadOnlyFileFails",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = files("{today}", 7, 2, calendar, 0444),
     .status = 1,
     .out = shown(3),
     .err = banner + "tamro.ini: Permission denied\n"
                     "\nNot able to write file: tamro.ini"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Daily, Run, testing::ValuesIn(daily_cases), case_name);

}  // namespace e2e
