// Rows: the selection of the record and the state written back, run after
// run on one settings file.
#include <string>
#include <vector>

#include "e2e_case.h"
#include "state_files.h"

namespace e2e {
namespace {

using state::settings;
using state::shown;
using state::verses;

// The folder of a run: the settings file and a verse file of count records.
std::vector<file_spec> files(const std::string& day, int total,
                             const std::string& rec, int count,
                             unsigned settings_mode = 0644) {
  // Total and count are separate on purpose: total goes into the TOTAL line, count sets how many
  // records verses.txt holds. NextFromZero and NextAboveTotalGivesOne use 3 and 5, so the expected
  // records follow the TOTAL line and not the length of the verse file. The day is passed on as
  // plain text, which lets rows give "{today}", "{other_day}" or a literal such as "0". The same
  // builder serves for the folder before a run and the folder expected after it, so settings_mode
  // is part of the expectation as well.
  return {{.name = "tamro.ini",
           .content = settings(day, std::to_string(total), rec),
           .mode = settings_mode},
          {.name = "verses.txt", .content = verses(count)}};
}

// A step of -fi tamro.ini with the mode words given and -v, after which the
// folder holds the settings with DAY, TOTAL and REC as given.
run_step step(std::vector<std::string> mode, int shown_record,
              const std::string& day, int total, int rec, int count,
              const std::string& tz = "UTC0") {
  // The mode words land between the file option and -v: {"-s", "1.03"} becomes -fi tamro.ini -s
  // 1.03 -v. The record shown and the REC stored are separate parameters because a search shows
  // one record and leaves REC at another, as in DayAfterSearchOnTheSameDayStays, where record 3 is
  // shown and REC stays 1. Expected files get the default mode 0644 and the status is fixed at 0,
  // so failing runs and folders with other modes have to be written out in full in the table.
  std::vector<std::string> args = {"-fi", "tamro.ini"};
  args.insert(args.end(), mode.begin(), mode.end());
  args.push_back("-v");
  return {.args = args,
          .status = 0,
          .out = shown(shown_record),
          .err = banner,
          .after = files(day, total, std::to_string(rec), count),
          .tz = tz};
}

// The run options of -fi tamro.ini with the given words.
std::vector<std::string> fi(std::vector<std::string> words) {
  // Both words go in front, so fi({"-n", "-v"}) gives -fi tamro.ini -n -v. Unlike step, this adds
  // no -v, and a row that expects a record on the console has to pass it. The parameter is a copy,
  // so changing it here leaves the caller's list alone.
  words.insert(words.begin(), {"-fi", "tamro.ini"});
  return words;
}

// The text begins with a line end and has none at its close. Placed after a system message that
// ends in its own line end, it leaves an empty line between the two, and the expected texts rely
// on that. These strings have to stand above the tables that use them, because namespace-scope
// objects of one source file are initialized from top to bottom.
const std::string cannot_write = "\nNot able to write file: tamro.ini";
// The numbers are part of the text, so this fits only a run that starts with REC=9 and TOTAL=3.
// Another pair of values in a row would need a text of its own.
const std::string exceeds =
    "\ncurrent record number = 9\nTotal records = 3"
    "\nCurrent record exceeds the total\nUse -init to initialize database";

// Two time zones 26 hours apart: their days of the month always differ.
const std::string east = "EAST-14";
// In a POSIX TZ value the number is what must be added to local time to reach UTC, so the signs
// look reversed: EAST-14 runs 14 hours ahead of UTC and WEST+12 runs 12 hours behind. At 11:00 UTC
// on the 5th it is 01:00 on the 6th in the east and 23:00 on the 4th in the west. A gap above 24
// hours rules out a shared date, and one or two days apart never gives the same day of the month.
const std::string west = "WEST+12";

// Steps build on each other: the folder one step leaves is where the next begins, so changing a
// step means changing those after it. With -d a different day counts, not a later one:
// DayFollowsTheTimeZone goes west, east, west and moves REC from 1 to 2, 3 and 4, while a repeat
// in the same zone stays. Random picks exclude the current record, which makes two records
// alternate and keeps that row predictable. In the read-only scenario the -r step gives no .out,
// since from record 1 of 3 the pick may be 2 or 3.
const std::vector<run_scenario> state_scenarios = {
    {.name = "NextWrapsAfterTotal",
     .before = files("{other_day}", 3, "1", 3),
     .steps = {step({"-n"}, 2, "{today}", 3, 2, 3),
               step({"-n"}, 3, "{today}", 3, 3, 3),
               step({"-n"}, 1, "{today}", 3, 1, 3),
               step({"-n"}, 2, "{today}", 3, 2, 3)}},
    {.name = "NextFromZero",
     .before = files("{today}", 3, "0", 5),
     .steps = {step({"-n"}, 1, "{today}", 3, 1, 5),
               step({"-n"}, 2, "{today}", 3, 2, 5)}},
    {.name = "NextAboveTotalGivesOne",
     .before = files("{today}", 3, "9", 5),
     .steps = {step({"-n"}, 1, "{today}", 3, 1, 5)}},
    {.name = "DayOnTheStoredDayStays",
     .before = files("{today}", 3, "2", 3),
     .steps = {step({"-d"}, 2, "{today}", 3, 2, 3),
               step({"-d"}, 2, "{today}", 3, 2, 3)}},
    {.name = "DayOnAnotherDayMovesOnOnce",
     .before = files("{other_day}", 3, "2", 3),
     .steps = {step({"-d"}, 3, "{today}", 3, 3, 3),
               step({"-d"}, 3, "{today}", 3, 3, 3)}},
    {.name = "DayWrapsAfterTotal",
     .before = files("{other_day}", 3, "3", 3),
     .steps = {step({"-d"}, 1, "{today}", 3, 1, 3)}},
    {.name = "DayZeroIsAnotherDay",
     .before = files("0", 3, "1", 3),
     .steps = {step({"-d"}, 2, "{today}", 3, 2, 3)}},
    {.name = "DayFollowsTheTimeZone",
     .before = files("{other_day}", 5, "1", 5),
     .steps = {step({"-d"}, 2, "{today}", 5, 2, 5, west),
               step({"-d"}, 2, "{today}", 5, 2, 5, west),
               step({"-d"}, 3, "{today}", 5, 3, 5, east),
               step({"-d"}, 3, "{today}", 5, 3, 5, east),
               step({"-d"}, 4, "{today}", 5, 4, 5, west)}},
    {.name = "DayAfterNextOnTheSameDayStays",
     .before = files("{other_day}", 3, "1", 3),
     .steps = {step({"-n"}, 2, "{today}", 3, 2, 3),
               step({"-d"}, 2, "{today}", 3, 2, 3)}},
    {.name = "DayAfterSearchOnTheSameDayStays",
     .before = files("{other_day}", 3, "1", 3),
     .steps = {step({"-s", "1.03"}, 3, "{today}", 3, 1, 3),
               step({"-d"}, 1, "{today}", 3, 1, 3)}},
    {.name = "DayAboveTotalOnTheSameDayStops",
     .before = files("{today}", 3, "9", 3),
     .steps = {{.args = fi({"-d", "-v"}),
                .status = 1,
                .out = "",
                .err = banner + exceeds,
                .after = files("{today}", 3, "9", 3)},
               {.args = fi({"-n", "-v"}),
                .out = shown(1),
                .err = banner,
                .after = files("{today}", 3, "1", 3)}}},
    {.name = "DayAboveTotalOnAnotherDayGivesOne",
     .before = files("{other_day}", 3, "9", 3),
     .steps = {step({"-d"}, 1, "{today}", 3, 1, 3)}},
    {.name = "SearchLeavesTheRecord",
     .before = files("{other_day}", 3, "2", 3),
     .steps = {step({"-str", "sloka 3"}, 3, "{today}", 3, 2, 3),
               step({"-s", "1.01"}, 1, "{today}", 3, 2, 3),
               step({"-n"}, 3, "{today}", 3, 3, 3)}},
    {.name = "RandomWithOneRecordGivesIt",
     .before = files("{other_day}", 1, "1", 3),
     .steps = {step({"-r"}, 1, "{today}", 1, 1, 3),
               step({"-r"}, 1, "{today}", 1, 1, 3)}},
    {.name = "RandomWithTwoRecordsAlternates",
     .before = files("{today}", 2, "1", 2),
     .steps = {step({"-r"}, 2, "{today}", 2, 2, 2),
               step({"-r"}, 1, "{today}", 2, 1, 2),
               step({"-r"}, 2, "{today}", 2, 2, 2),
               step({"-r"}, 1, "{today}", 2, 1, 2)}},
    {.name = "RandomAboveTotalWithOneRecord",
     .before = files("{today}", 1, "9", 1),
     .steps = {step({"-r"}, 1, "{today}", 1, 1, 1)}},
    {.name = "InitAboveTotalWritesRecAlone",
     .before = files("{other_day}", 3, "9", 3),
     .steps = {{.args = fi({"-init", "-vtw"}),
                .out = "",
                .err = banner + initialized,
                .after = files("{other_day}", 3, "1", 3)},
               step({"-n"}, 2, "{today}", 3, 2, 3)}},
    {.name = "ReadOnlySettingsNeverChange",
     .before = files("{other_day}", 3, "1", 3, 0444),
     .steps = {{.args = fi({"-n", "-v"}),
                .status = 1,
                .out = shown(2),
                .err = banner + "tamro.ini: Permission denied\n" + cannot_write,
                .after = files("{other_day}", 3, "1", 3, 0444)},
               {.args = fi({"-d", "-v"}),
                .status = 1,
                .out = shown(2),
                .err = banner + "tamro.ini: Permission denied\n" + cannot_write,
                .after = files("{other_day}", 3, "1", 3, 0444)},
               {.args = fi({"-init"}),
                .status = 1,
                .out = "",
                .err = banner + "tamro.ini: Permission denied\n" + cannot_write,
                .after = files("{other_day}", 3, "1", 3, 0444)},
               {.args = fi({"-r", "-v"}),
                .status = 1,
                .err = banner + "tamro.ini: Permission denied\n" + cannot_write,
                .after = files("{other_day}", 3, "1", 3, 0444)}}},
    {.name = "OtherLinesKeptOverManyRuns",
     .before = files("{other_day}", 4, "3", 4),
     .steps = {step({"-n"}, 4, "{today}", 4, 4, 4),
               step({"-d"}, 4, "{today}", 4, 4, 4),
               step({"-n"}, 1, "{today}", 4, 1, 4),
               step({"-str", "sloka 4"}, 4, "{today}", 4, 1, 4),
               step({"-n"}, 2, "{today}", 4, 2, 4),
               {.args = fi({"-init"}),
                .err = banner + initialized,
                .after = files("{today}", 4, "1", 4)},
               step({"-n"}, 2, "{today}", 4, 2, 4),
               step({"-n"}, 3, "{today}", 4, 3, 4),
               step({"-n"}, 4, "{today}", 4, 4, 4),
               step({"-n"}, 1, "{today}", 4, 1, 4),
               step({"-d"}, 1, "{today}", 4, 1, 4)}},
    {.name = "FolderThatTakesNoNewFileRewrittenInPlace",
     .before = {{.name = "./", .mode = 0555},
                {.name = "tamro.ini",
                 .content = settings("{other_day}", "12", "10")},
                {.name = "verses.txt", .content = verses(12)}},
     .steps = {{.args = fi({"-n", "-v"}),
                .out = shown(11),
                .err = banner,
                .after = {{{.name = "./", .mode = 0555},
                           {.name = "tamro.ini",
                            .content = settings("{today}", "12", "11")},
                           {.name = "verses.txt", .content = verses(12)}}}},
               {.args = fi({"-n", "-n", "-v"}),
                .out = shown(12),
                .err = banner +
                       "\nERROR: Only One of [-d -r -n -s or -init] should be "
                       "specified",
                .after = {{{.name = "./", .mode = 0555},
                           {.name = "tamro.ini",
                            .content = settings("{today}", "12", "12")},
                           {.name = "verses.txt", .content = verses(12)}}}},
               {.args = fi({"-n", "-v"}),
                .out = shown(1),
                .err = banner,
                .after = {{{.name = "./", .mode = 0555},
                           {.name = "tamro.ini",
                            .content = settings("{today}", "12", "1")},
                           {.name = "verses.txt", .content = verses(12)}}}}}},
    {.name = "LinkedSettingsFileKeepsTheLink",
     .before = {{.name = "tamro.ini", .link = "state/real.ini"},
                {.name = "state/real.ini",
                 .content = settings("{other_day}", "3", "1"),
                 .mode = 0640},
                {.name = "verses.txt", .content = verses(3)}},
     .steps = {{.args = fi({"-n", "-v"}),
                .out = shown(2),
                .err = banner,
                .after = {{{.name = "tamro.ini", .link = "state/real.ini"},
                           {.name = "state/real.ini",
                            .content = settings("{today}", "3", "2"),
                            .mode = 0640},
                           {.name = "verses.txt", .content = verses(3)}}}},
               {.args = fi({"-init"}),
                .err = banner + initialized,
                .after = {{{.name = "tamro.ini", .link = "state/real.ini"},
                           {.name = "state/real.ini",
                            .content = settings("{today}", "3", "1"),
                            .mode = 0640},
                           {.name = "verses.txt", .content = verses(3)}}}}}},
};

// A settings file longer than the limit below, whose update would be too.
// A write cut at the limit would show in the state lines at its head.
const std::string long_note = "% " + std::string(120, '-') + "\n";
// TOTAL is fixed at 3 here, and only the day and REC vary. The result is about 325 bytes, above
// small_limit at 120 and below the 1000 of WriteWithinTheLimitSucceeds, so one builder serves both
// the failing and the succeeding writes. Lengthening the note or the settings text has to keep it
// between those two limits.
std::vector<file_spec> long_files(const std::string& day, const char* rec,
                                  bool folder_takes_new_file = true) {
  // The folder entry is optional, so the list is built step by step. Mode 0555 on "./" takes away
  // the right to create files in the folder, which leaves rewriting tamro.ini itself as the way to
  // update it there.
  std::vector<file_spec> out;
  if (!folder_takes_new_file) out.push_back({.name = "./", .mode = 0555});
  // The text from settings ends without a line end. The "\n" added here closes that last line, so
  // that the note stands as a comment line of its own instead of running on from it.
  out.push_back({.name = "tamro.ini",
                 .content = settings(day, "3", rec) + "\n" + long_note});
  // Three records match the fixed TOTAL=3, so -n from REC 1 has a record 2 to show even when the
  // write that follows fails.
  out.push_back({.name = "verses.txt", .content = verses(3)});
  return out;
}
// Comment lines that take a settings file past the 4000 characters that
// an update can hold.
std::string comment_lines(int count) {
  // Each line is 2 + 97 + 1 = 100 characters long with its line end, so count times 100 is the
  // length of the result. A count of zero or less gives an empty text.
  std::string text;
  for (int i = 0; i < count; ++i) text += "% " + std::string(97, '-') + "\n";
  return text;
}
// 40 lines make exactly 4000 characters, and the settings text in front of them takes the whole
// file past that figure. The row using it expects cannot_write with no system message before it,
// unlike the rows that meet the file size limit.
const std::string over_4000 = comment_lines(40);
// Room for the run's streams, not for the settings file.
constexpr long small_limit = 120;
// This is the system's text for EFBIG, the error a write gets when it would pass the process's
// file size limit and SIGXFSZ does not end the process. It carries its own line end, so
// cannot_write can follow it directly.
const std::string too_large = "tamro.ini: File too large\n";

// Each row is a single run, mostly on damaged or unusual settings. In EveryRecLineRewritten the
// first REC line decides: 1 moves to 2, whereas 5 would be above the total of 3 and give 1, and
// then both lines receive 2. A bare REC counts as 0, so -n gives record 1 and the line becomes
// REC=1 with a line end. A missing TOTAL line also counts as 0, which leaves -r nothing to pick
// from. Surplus mode words add one error line each without stopping the run, hence two for -r
// -init -r.
const std::vector<run_case> state_cases = {
    {.name = "RandomWithNoRecords",
     .args = fi({"-r", "-v"}),
     .before = files("{other_day}", 0, "1", 3),
     .status = 1,
     .err = banner + "\nERROR: No records to pick from: Total records = 0"},
    {.name = "RandomWithNegativeTotal",
     .args = fi({"-r", "-v", "-itxm", "out.txt"}),
     .before = files("{other_day}", -2, "1", 3),
     .status = 1,
     .err = banner + "\nERROR: No records to pick from: Total records = -2"},
    {.name = "RandomWithoutTotalLine",
     .args = fi({"-r", "-init", "-r", "-v"}),
     .before = {{.name = "tamro.ini", .content = "DAY=4\nREC=2\n"},
                {.name = "verses.txt", .content = verses(3)}},
     .status = 1,
     .err = banner +
            "\nERROR: Only One of [-d -r -n -s or -init] should be specified"
            "\nERROR: Only One of [-d -r -n -s or -init] should be specified"
            "read_ini(): Unknown key: TOTAL"
            "\nERROR: No records to pick from: Total records = 0"},
    {.name = "InitWithoutRecLineAddsNone",
     .args = fi({"-init"}),
     .before = {{.name = "tamro.ini", .content = "DAY=4\nTOTAL=3\n"}},
     .err = banner + "read_ini(): Unknown key: REC" + initialized},
    {.name = "InitOnMissingSettingsFile",
     .args = fi({"-init"}),
     .status = 1,
     .err = banner + "tamro.ini: No such file or directory\n" +
            "tamro.ini: No such file or directory\n" +
            "tamro.ini: No such file or directory\n" +
            "tamro.ini: No such file or directory\n" + cannot_write},
    {.name = "FailingWriteOfDayKeepsTheOldFile",
     .args = fi({"-n", "-v"}),
     .before = long_files("{other_day}", "1"),
     .status = 1,
     .out = shown(2),
     .err = banner + too_large + cannot_write,
     .file_size_limit = small_limit},
    {.name = "FailingWriteOfRecKeepsTheOldFile",
     .args = fi({"-n", "-v"}),
     .before = long_files("{today}", "1"),
     .status = 1,
     .out = shown(2),
     .err = banner + too_large + cannot_write,
     .file_size_limit = small_limit},
    {.name = "FailingInitWriteKeepsTheOldFile",
     .args = fi({"-init"}),
     .before = long_files("{other_day}", "3"),
     .status = 1,
     .err = banner + too_large + cannot_write,
     .file_size_limit = small_limit},
    {.name = "FailingWriteInPlaceKeepsTheOldFile",
     .args = fi({"-n", "-v"}),
     .before = long_files("{other_day}", "1", false),
     .status = 1,
     .out = shown(2),
     .err = banner + too_large + cannot_write,
     .file_size_limit = small_limit},
    {.name = "WriteWithinTheLimitSucceeds",
     .args = fi({"-n", "-v"}),
     .before = long_files("{other_day}", "1"),
     .out = shown(2),
     .err = banner,
     .after = long_files("{today}", "2"),
     .file_size_limit = 1000},
    {.name = "SettingsOver4000CharactersNotWritten",
     .args = fi({"-n", "-v"}),
     .before = {{.name = "tamro.ini",
                 .content =
                     settings("{other_day}", "3", "1") + "\n" + over_4000},
                {.name = "verses.txt", .content = verses(3)}},
     .status = 1,
     .out = shown(2),
     .err = banner + cannot_write},
    {.name = "EveryRecLineRewritten",
     .args = fi({"-n", "-v"}),
     .before = {{.name = "tamro.ini",
                 .content = "DAY={other_day}\nTOTAL=3\nREC=1\n"
                            "VERSE_FILE=verses.txt\nREC=5\n"},
                {.name = "verses.txt", .content = verses(3)}},
     .out = shown(2),
     .err = banner,
     .after = {{{.name = "tamro.ini",
                 .content = "DAY={today}\nTOTAL=3\nREC=2\n"
                            "VERSE_FILE=verses.txt\nREC=2\n"},
                {.name = "verses.txt", .content = verses(3)}}}},
    {.name = "RecAloneOnTheLastLineCompleted",
     .args = fi({"-n", "-v"}),
     .before = {{.name = "tamro.ini",
                 .content = "DAY={today}\nTOTAL=3\nVERSE_FILE=verses.txt\nREC"},
                {.name = "verses.txt", .content = verses(3)}},
     .out = shown(1),
     .err = banner,
     .after = {{{.name = "tamro.ini",
                 .content =
                     "DAY={today}\nTOTAL=3\nVERSE_FILE=verses.txt\nREC=1\n"},
                {.name = "verses.txt", .content = verses(3)}}}},
    {.name = "RecOnTheLastLineGetsALineEnd",
     .args = fi({"-n", "-v"}),
     .before = {{.name = "tamro.ini",
                 .content =
                     "DAY={today}\nTOTAL=3\nVERSE_FILE=verses.txt\nREC=2"},
                {.name = "verses.txt", .content = verses(3)}},
     .out = shown(3),
     .err = banner,
     .after = {{{.name = "tamro.ini",
                 .content =
                     "DAY={today}\nTOTAL=3\nVERSE_FILE=verses.txt\nREC=3\n"},
                {.name = "verses.txt", .content = verses(3)}}}},
};

}  // namespace

// GoogleTest makes one test for each element and takes the last part of its name from
// scenario_name. Those names have to be distinct within the suite and hold only letters, digits
// and underscores, which matters when a row is added.
INSTANTIATE_TEST_SUITE_P(State, Scenario, testing::ValuesIn(state_scenarios),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(State, Run, testing::ValuesIn(state_cases), case_name);

}  // namespace e2e
