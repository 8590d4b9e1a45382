// Rows: the steps of a run in their order, from the banner to the exit
// status: the missing -fi, a settings file that is missing or lacks keys, no
// mode, no section, REC against TOTAL, -init, and the write-back.
#include "e2e_case.h"
#include "three_records.h"

namespace e2e {
namespace {

using three::files;
using three::settings;

// Checks in which order a run takes its steps, by giving tamro arguments and files that fail at a
// chosen step and comparing status, output and files. Where a run breaks two rules at once, the
// row expects the message of the earlier check alone: NoModeCheckedBeforeSections lacks both mode
// and section and is told about the mode. The strings and functions below hold the messages, which
// rows() joins in the order the run writes them. rows() covers single runs; scenarios chains three
// runs, where the files left by one are the start of the next.
const std::string no_fi = "\nERROR: -fi option not specified";
// The system's text without a file name. Rows put "none.ini: " before it, or nothing when the name
// is empty. It appears three times for the reads of DAY, TOTAL and REC; a fourth comes from the
// section lookup of a search or from the write of -init.
const std::string no_file = "No such file or directory\n";
// This check comes after the three reads, so NoModeAfterFailedReads expects their reports first.
// The usage text follows it.
const std::string no_mode =
    "\nERROR: One of [-d -r -n -s or -init] should be specified";
// Begins with two newlines where the other messages have one. Runs with -init do not get this far:
// InitResetsRecAboveTotal asks for no section and expects no such message.
const std::string no_section =
    "\n\nERROR: One or more of [-v -t -w] should be specified";

// The report of the record check. rec is the number after the mode has moved it, not the stored
// one: without a settings file REC and TOTAL are 0, -n steps to 1, and the rows expect
// exceeds("1", "0"). Strings let a row pass a signed value such as "-1".
std::string exceeds(const std::string& rec, const std::string& total) {
  // There is no newline at the end, because this is the last thing such a run writes.
  return "\ncurrent record number = " + rec + "\nTotal records = " + total +
         "\nCurrent record exceeds the total"
         "\nUse -init to initialize database";
}

// The report of a key that the settings file lacks. For DAY, TOTAL and REC the run goes on with 0;
// for VERSE_FILE it ends, and the row adds press_enter.
std::string unknown(const std::string& key) {
  // No newline on either side, so two reports in a row run together: "read_ini(): Unknown key:
  // DAYread_ini(): Unknown key: TOTAL".
  return "read_ini(): Unknown key: " + key;
}

// The collection with the settings file's lines, all but the record files.
std::vector<file_spec> with_lines(const std::string& lines) {
  // lines must end in a newline, or its last key would swallow the VERSE_FILE line. It may lack
  // keys on purpose: MissingRecStartsAtZero passes no REC line and expects none after the run
  // either, since the write-back adds no key.
  return files(lines + "VERSE_FILE=v.txt\nTRANS_FILE=t.txt\nWORD_FILE=w.txt\n");
}

// A sound state with REC 1 of 3 and today's DAY. What stops the runs that start from it is thus
// their arguments or, in ReadOnlySettingsFailsAtDay, the mode of the file.
const std::vector<file_spec> at_one = files(settings("{today}", "3", "1"));

// Builds the single runs, grouped by the step they reach. The mode moves REC before it is checked:
// -n adds one and goes from TOTAL back to 1, while -d moves only if DAY is not today. So
// MissingDayStartsAtZero, with DAY taken as 0, goes from REC 1 to 2, and RecEqualToTotalPasses,
// with today's DAY, stays at 3.
std::vector<run_case> rows() {
  using three::translation;
  using three::verse;
  // Takes the list by value, so the shared at_one keeps its own mode.
  const auto read_only = [](std::vector<file_spec> list) {
    // The settings file must be the first entry of the list, and the list must not be empty. With
    // 0444 the reads succeed and the failure comes at the write, after the section has been shown.
    // Mode bits do not hold back root, so the expectation needs a run without root's rights.
    list[0].mode = 0444;
    // Returning the parameter moves it, so the list is not copied a second time.
    return list;
  };
  // The number of repeated reports tells how far a run got. In NoFiGoesOnWithEmptyName three reads
  // fail and the record check stops the run; NoFiSearchEndsAtSectionLookup has REC 0 and TOTAL 0,
  // passes that check, and fails a fourth time when it looks up VERSE_FILE.
  return {
      // Step 4: without -fi the run goes on with an empty name, whose
      // reports hold the system's text alone.
      {.name = "NoFiGoesOnWithEmptyName",
       .args = {"-n", "-v"},
       .before = at_one,
       .status = 1,
       .err = banner + no_fi + no_file + no_file + no_file + exceeds("1", "0")},
      {.name = "EmptyFiValueIsNoFi",
       .args = {"-fi", "", "-n", "-v"},
       .before = at_one,
       .status = 1,
       .err = banner + no_fi + no_file + no_file + no_file + exceeds("1", "0")},
      {.name = "NoFiSearchEndsAtSectionLookup",
       .args = {"-s", "1.01", "-v"},
       .before = at_one,
       .status = 1,
       .out = "\nSloka:",
       .err = banner + no_fi + no_file + no_file + no_file + no_file +
              press_enter},
      {.name = "NoFiInitCannotWrite",
       .args = {"-init"},
       .before = at_one,
       .status = 1,
       .err = banner + no_fi + no_file + no_file + no_file + no_file +
              "\nNot able to write file: "},
      // Step 5: each read that fails is reported and the run goes on; DAY
      // and REC start at 0, TOTAL is 0.
      {.name = "MissingSettingsFileReportedThrice",
       .args = {"-fi", "none.ini", "-n", "-v"},
       .before = at_one,
       .status = 1,
       .err = banner + "none.ini: " + no_file + "none.ini: " + no_file +
              "none.ini: " + no_file + exceeds("1", "0")},
      {.name = "UnreadableSettingsFile",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = {{"s.ini", settings("{today}", "3", "1"), 0}},
       .status = 1,
       .err = banner + "s.ini: Permission denied\n" +
              "s.ini: Permission denied\n" + "s.ini: Permission denied\n" +
              exceeds("1", "0")},
      {.name = "EmptySettingsFileLacksEveryKey",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = {{"s.ini", ""}},
       .status = 1,
       .err = banner + unknown("DAY") + unknown("TOTAL") + unknown("REC") +
              exceeds("1", "0")},
      {.name = "MissingTotalLeavesZero",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = with_lines("DAY={today}\nREC=0\n"),
       .status = 1,
       .err = banner + unknown("TOTAL") + exceeds("1", "0")},
      {.name = "MissingDayAndTotalMessagesRunTogether",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = with_lines("REC=0\n"),
       .status = 1,
       .err = banner + unknown("DAY") + unknown("TOTAL") + exceeds("1", "0")},
      {.name = "MissingRecStartsAtZero",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = with_lines("DAY={other_day}\nTOTAL=3\n"),
       .out = verse(1),
       .err = banner + unknown("REC"),
       .after = with_lines("DAY={today}\nTOTAL=3\n")},
      {.name = "MissingDayStartsAtZero",
       .args = {"-fi", "s.ini", "-d", "-v"},
       .before = with_lines("TOTAL=3\nREC=1\n"),
       .out = verse(2),
       .err = banner + unknown("DAY"),
       .after = with_lines("TOTAL=3\nREC=2\n")},
      // Step 6: no mode, after the reads.
      {.name = "NoModeShowsUsage",
       .args = {"-fi", "s.ini", "-v"},
       .before = at_one,
       .status = 1,
       .err = banner + no_mode + usage},
      {.name = "NoModeCheckedBeforeSections",
       .args = {"-fi", "s.ini"},
       .before = at_one,
       .status = 1,
       .err = banner + no_mode + usage},
      {.name = "NoModeAfterFailedReads",
       .args = {"-fi", "none.ini", "-t"},
       .before = at_one,
       .status = 1,
       .err = banner + "none.ini: " + no_file + "none.ini: " + no_file +
              "none.ini: " + no_file + no_mode + usage},
      // Step 8: no section, before REC is checked.
      {.name = "NoSectionShowsUsage",
       .args = {"-fi", "s.ini", "-n"},
       .before = at_one,
       .status = 1,
       .err = banner + no_section + usage},
      {.name = "NoSectionCheckedBeforeRecord",
       .args = {"-fi", "s.ini", "-s", "1.01"},
       .before = files(settings("{today}", "3", "4")),
       .status = 1,
       .err = banner + no_section + usage},
      // Step 9: REC above TOTAL stops the run, signed; equal passes, and
      // 0 or below is not caught.
      {.name = "RecAboveTotalInSearch",
       .args = {"-fi", "s.ini", "-s", "1.01", "-v"},
       .before = files(settings("{today}", "3", "4")),
       .status = 1,
       .err = banner + exceeds("4", "3")},
      {.name = "RecAboveTotalOnSameDay",
       .args = {"-fi", "s.ini", "-d", "-vtw"},
       .before = files(settings("{today}", "3", "7")),
       .status = 1,
       .err = banner + exceeds("7", "3")},
      {.name = "RecAboveNegativeTotal",
       .args = {"-fi", "s.ini", "-s", "1.01", "-v"},
       .before = files(settings("{today}", "-1", "0")),
       .status = 1,
       .err = banner + exceeds("0", "-1")},
      {.name = "RecEqualToTotalPasses",
       .args = {"-fi", "s.ini", "-d", "-v"},
       .before = files(settings("{today}", "3", "3")),
       .out = verse(3),
       .err = banner},
      {.name = "RecZeroPassesInSearch",
       .args = {"-fi", "s.ini", "-s", "1.02", "-t"},
       .before = files(settings("{today}", "3", "0")),
       .out = translation(2),
       .err = banner},
      {.name = "NegativeRecPassesAndReadsNothing",
       .args = {"-fi", "s.ini", "-d", "-v"},
       .before = files(settings("{today}", "3", "-5")),
       .out = "\nSloka:\n------\n\n",
       .err = banner},
      // Step 7: -init writes REC alone, before the section and record
      // checks.
      {.name = "InitResetsRecAboveTotal",
       .args = {"-fi", "s.ini", "-init"},
       .before = files(settings("{other_day}", "3", "9")),
       .err = banner + initialized,
       .after = files(settings("{other_day}", "3", "1"))},
      {.name = "InitShowsNoSection",
       .args = {"-fi", "s.ini", "-vtw", "-init"},
       .before = files(settings("{other_day}", "3", "2")),
       .err = banner + initialized,
       .after = files(settings("{other_day}", "3", "1"))},
      {.name = "InitWithoutRecLineAddsNone",
       .args = {"-fi", "s.ini", "-init"},
       .before = with_lines("DAY=4\nTOTAL=3\n"),
       .err = banner + unknown("REC") + initialized},
      {.name = "InitCannotWriteReadOnlyFile",
       .args = {"-fi", "s.ini", "-init"},
       .before = read_only(files(settings("{other_day}", "3", "2"))),
       .status = 1,
       .err = banner + "s.ini: Permission denied\n" +
              "\nNot able to write file: s.ini"},
      {.name = "InitCreatesNoSettingsFile",
       .args = {"-fi", "none.ini", "-init"},
       .before = at_one,
       .status = 1,
       .err = banner + "none.ini: " + no_file + "none.ini: " + no_file +
              "none.ini: " + no_file + "none.ini: " + no_file +
              "\nNot able to write file: none.ini"},
      // Steps 11 to 13: skipped sections still write back; a fatal section
      // or a failed write does not.
      {.name = "SkippedSectionsStillWriteBack",
       .args = {"-fi", "s.ini", "-n", "-t"},
       .before = files("DAY={other_day}\nTOTAL=3\nREC=1\n"
                       "VERSE_FILE=v.txt\nTRANS_FILE=NOT_AVAILABLE\n"),
       .out = "\nTranslation:",
       .err = banner + "\nERROR: traslation file not available"
                       "\nDo not use -t option",
       .after = files("DAY={today}\nTOTAL=3\nREC=2\n"
                      "VERSE_FILE=v.txt\nTRANS_FILE=NOT_AVAILABLE\n")},
      {.name = "MissingSectionKeyEndsRunWithoutWriteBack",
       .args = {"-fi", "s.ini", "-n", "-vt"},
       .before = files("DAY={other_day}\nTOTAL=3\nREC=1\nTRANS_FILE=t.txt\n"),
       .status = 1,
       .out = "\nSloka:",
       .err = banner + unknown("VERSE_FILE") + press_enter},
      {.name = "ReadOnlySettingsFailsAtDay",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = read_only(at_one),
       .status = 1,
       .out = verse(2),
       .err = banner + "s.ini: Permission denied\n" +
              "\nNot able to write file: s.ini"},
      // On a terminal both streams show in the order the run wrote them:
      // the heading before its own section's messages.
      {.name = "TerminalShowsEachWriteInOrder",
       .args = {"-fi", "s.ini", "-n", "-vt"},
       .before = files("DAY={today}\nTOTAL=3\nREC=1\n"
                       "VERSE_FILE=v.txt\nTRANS_FILE=NOT_AVAILABLE\n"),
       .out = banner + verse(2) +
              "\nTranslation:\nERROR: traslation file not available"
              "\nDo not use -t option",
       .after = files("DAY={today}\nTOTAL=3\nREC=2\n"
                      "VERSE_FILE=v.txt\nTRANS_FILE=NOT_AVAILABLE\n"),
       .terminal = true},
      {.name = "CompleteRunWritesDayTotalRec",
       .args = {"-fi", "s.ini", "-n", "-w"},
       .before = files(settings("{other_day}", "3", "3")),
       .out = three::word(1),
       .err = banner,
       .after = files(settings("{today}", "3", "1"))},
  };
}

// A run stopped at the record check leaves the state as it was; -init
// mends it, and the next run goes on from record 1.
const std::vector<run_scenario> scenarios = {
    {.name = "InitMendsRecordAboveTotal",
     .before = files(settings("{today}", "3", "5")),
     .steps = {{.args = {"-fi", "s.ini", "-d", "-v"},
                .status = 1,
                .out = "",
                .err = banner + exceeds("5", "3"),
                .after = files(settings("{today}", "3", "5"))},
               {.args = {"-fi", "s.ini", "-init"},
                .out = "",
                .err = banner + initialized,
                .after = files(settings("{today}", "3", "1"))},
               {.args = {"-fi", "s.ini", "-n", "-v"},
                .out = three::verse(2),
                .err = banner,
                .after = files(settings("{today}", "3", "2"))}}},
};

}  // namespace

// rows() is called here, when googletest registers the tests, and ValuesIn keeps its own copy of
// the returned vector.
INSTANTIATE_TEST_SUITE_P(RunSequence, Run, testing::ValuesIn(rows()),
                         case_name);
// Shares the prefix RunSequence with the rows above; the names stay distinct because the suite is
// Scenario and not Run. REC goes 5, 5, 1, 2 over the three steps: the stopped run leaves 5, -init
// writes 1 and -n moves on to 2.
INSTANTIATE_TEST_SUITE_P(RunSequence, Scenario, testing::ValuesIn(scenarios),
                         scenario_name);

}  // namespace e2e
