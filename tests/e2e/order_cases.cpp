// Rows: the ORDER key, which the runs read and never write: -n and -d in
// the book's order or along a shuffled cycle, run after run.
#include <string>
#include <vector>

#include "e2e_case.h"
#include "state_files.h"

namespace e2e {
namespace {

using state::shown;
using state::verses;

std::vector<file_spec> files(const std::string& day, int total, int rec,
                             const std::string& order_line) {
  return {
      {.name = "tamro.ini",
       .content = state::settings_with(day, total, rec, order_line)},
      {.name = "verses.txt", .content = verses(total)}};
}

// A complete run of -fi tamro.ini, the mode words and -v that shows
// record shown_record and leaves DAY today and REC at shown_record, the
// ORDER line as it was.
run_step step(std::vector<std::string> mode, int shown_record, int total,
              const std::string& order_line, const std::string& tz = "UTC0") {
  std::vector<std::string> args = {"-fi", "tamro.ini"};
  args.insert(args.end(), mode.begin(), mode.end());
  args.push_back("-v");
  return {.args = args,
          .status = 0,
          .out = shown(shown_record),
          .err = banner,
          .after = files("{today}", total, shown_record, order_line),
          .tz = tz};
}

// -n runs, one for each record of records in turn.
std::vector<run_step> next_steps(const std::vector<int>& records, int total,
                                 const std::string& order_line) {
  std::vector<run_step> steps;
  for (const int rec : records) {
    steps.push_back(step({"-n"}, rec, total, order_line));
  }
  return steps;
}

const std::string shuffled = "ORDER=shuffled";
// The message names the values that ORDER takes.
const std::string order_values =
    "; ORDER takes sequential, shuffled or shuffled:NUMBER";
const std::string unknown =
    "\nERROR: Unknown ORDER value in tamro.ini: random; using sequential" +
    order_values;

// Two time zones 26 hours apart: their days of the month always differ.
const std::string east = "EAST-14";
const std::string west = "WEST+12";

// The cycle of 7 records for number 0, from a REC of 0:
// 2, 6, 7, 4, 3, 5, 1; for number 42: 1, 4, 3, 7, 5, 2, 6.
const std::vector<run_scenario> order_scenarios = {
    {.name = "OrderAbsentGoesInTheBooksOrder",
     .before = files("{other_day}", 7, 5, ""),
     .steps = next_steps({6, 7, 1, 2}, 7, "")},
    {.name = "OrderSequentialGoesInTheBooksOrder",
     .before = files("{other_day}", 7, 5, "ORDER=sequential"),
     .steps = next_steps({6, 7, 1, 2}, 7, "ORDER=sequential")},
    {.name = "OrderWithoutValueGoesInTheBooksOrder",
     .before = files("{other_day}", 7, 5, "ORDER= \t"),
     .steps = next_steps({6, 7, 1}, 7, "ORDER= \t")},
    {.name = "OrderInSmallLettersIsNoOrder",
     .before = files("{other_day}", 7, 5, "order=shuffled"),
     .steps = next_steps({6, 7}, 7, "order=shuffled")},
    {.name = "ShuffledGoesRoundItsCycle",
     .before = files("{other_day}", 7, 0, shuffled),
     .steps = next_steps({2, 6, 7, 4, 3, 5, 1, 2, 6}, 7, shuffled)},
    {.name = "ShuffledWithNumberGoesRoundAnotherCycle",
     .before = files("{other_day}", 7, 0, "ORDER=shuffled:42"),
     .steps = next_steps({1, 4, 3, 7, 5, 2, 6, 1}, 7, "ORDER=shuffled:42")},
    {.name = "ShuffledNumberZeroIsShuffled",
     .before = files("{other_day}", 7, 4, "ORDER=shuffled:000"),
     .steps = next_steps({3, 5, 1}, 7, "ORDER=shuffled:000")},
    // The value ends at the blank: this is shuffled, number 0.
    {.name = "ShuffledNumberAfterBlankIsPassedOver",
     .before = files("{other_day}", 7, 0, "ORDER=shuffled 42"),
     .steps = next_steps({2, 6, 7}, 7, "ORDER=shuffled 42")},
    {.name = "ShuffledFirstOrderLineCounts",
     .before = files("{other_day}", 7, 0, shuffled + "\nORDER=random"),
     .steps = next_steps({2, 6}, 7, shuffled + "\nORDER=random")},
    {.name = "ShuffledAboveTotalGoesToTheFirstPlace",
     .before = files("{other_day}", 7, 9, shuffled),
     .steps = next_steps({2, 6}, 7, shuffled)},
    {.name = "ShuffledDayMovesOnceADay",
     .before = files("{other_day}", 7, 6, shuffled),
     .steps = {step({"-d"}, 7, 7, shuffled, west),
               step({"-d"}, 7, 7, shuffled, west),
               step({"-d"}, 4, 7, shuffled, east),
               step({"-d"}, 4, 7, shuffled, east),
               step({"-d"}, 3, 7, shuffled, west)}},
    // A search shows a record and leaves the place; -n goes on from it.
    {.name = "ShuffledSearchLeavesThePlace",
     .before = files("{other_day}", 7, 7, shuffled),
     .steps = {{.args = {"-fi", "tamro.ini", "-s", "1.05", "-v"},
                .out = shown(5),
                .err = banner,
                .after = files("{today}", 7, 7, shuffled)},
               step({"-n"}, 4, 7, shuffled)}},
    // After -init the cycle goes on from record 1.
    {.name = "ShuffledAfterInitGoesOnFromOne",
     .before = files("{other_day}", 7, 3, "ORDER=shuffled:42"),
     .steps = {{.args = {"-fi", "tamro.ini", "-init"},
                .out = "",
                .err = banner + initialized,
                .after = files("{other_day}", 7, 1, "ORDER=shuffled:42")},
               step({"-n"}, 4, 7, "ORDER=shuffled:42")}},
    // An unknown value is reported, and the run goes in the book's order
    // and ends with 1: the place moves as it would without ORDER.
    {.name = "OrderUnknownGoesInTheBooksOrderAndFails",
     .before = files("{other_day}", 7, 5, "ORDER=random"),
     .steps = {{.args = {"-fi", "tamro.ini", "-n", "-v"},
                .status = 1,
                .out = shown(6),
                .err = banner + unknown,
                .after = files("{today}", 7, 6, "ORDER=random")},
               {.args = {"-fi", "tamro.ini", "-init"},
                .status = 1,
                .out = "",
                .err = banner + unknown + initialized,
                .after = files("{today}", 7, 1, "ORDER=random")}}},
};

const std::vector<run_case> order_cases = {
    {.name = "OrderNumberTooLargeIsUnknown",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = files("{other_day}", 7, 2, "ORDER=shuffled:4294967296"),
     .status = 1,
     .out = shown(3),
     .err = banner +
            "\nERROR: Unknown ORDER value in tamro.ini: shuffled:4294967296; "
            "using sequential" +
            order_values,
     .after = files("{today}", 7, 3, "ORDER=shuffled:4294967296")},
    {.name = "OrderLargestNumber",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = files("{other_day}", 700, 0, "ORDER=shuffled:4294967295"),
     .out = shown(504),
     .err = banner,
     .after = files("{today}", 700, 504, "ORDER=shuffled:4294967295")},
    // Without records the shuffled order has nothing to step to, and the
    // record check stops the run as in the book's order.
    {.name = "ShuffledWithoutRecordsStopsAtTheCheck",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = files("{other_day}", 0, 0, shuffled),
     .status = 1,
     .err = banner + "\ncurrent record number = 1\nTotal records = 0"
                     "\nCurrent record exceeds the total"
                     "\nUse -init to initialize database"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Order, Scenario, testing::ValuesIn(order_scenarios),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Order, Run, testing::ValuesIn(order_cases), case_name);

}  // namespace e2e
