// Rows: the command line, from the banner to the options' messages.
#include "e2e_case.h"

namespace e2e {
namespace {

const std::vector<run_case> command_line_cases = {
    {.name = "NoArgumentsShowsUsage", .status = 1, .err = banner + usage},
    {.name = "FiWithoutValue",
     .args = {"-fi"},
     .status = 1,
     .err = banner + "\nFilename missing for -fi option"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(CommandLine, Run,
                         testing::ValuesIn(command_line_cases), case_name);

}  // namespace e2e
