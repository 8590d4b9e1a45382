/*
 * Supplies the fault tests with the inputs of a run and the texts expected from it. settings_text
 * gives the file that write_collection stores before a run and also the file a test expects
 * afterwards, so only DAY, REC and extra may differ. tamro_run then starts in that folder, where
 * the relative name verses.txt in the settings resolves.
 */
#include "fault_support.h"

#include <set>
#include <utility>

namespace faults {

// Being root is not enough where ids cannot be switched, as in some containers, so an empty
// function is tried as group_member.
bool can_run_as_test_users() {
  if (!support::is_root()) return false;
  return support::run_function({.user = group_member}, [] {
           return 0;
         }).status == 0;
}

int remove_update_leftovers(const std::string& folder) {
  int removed = 0;
  for (const std::string& name :
       support::folder_names(folder).value_or(std::set<std::string>{})) {
    if (name.rfind(".tamro-", 0) == 0) {
      support::remove_tree(folder + "/" + name);
      ++removed;
    }
  }
  return removed;
}

support::run_request tamro_run(std::vector<std::string> args,
                               const std::string& folder) {
  return {.program = TAMRO_BINARY,
          .args = std::move(args),
          .folder = folder,
          .tz = run_tz};
}

std::vector<std::string> traced_environment() {
  std::vector<std::string> environment = support::plain_environment();
  const std::string asan = "ASAN_OPTIONS=";
  bool found = false;
  for (std::string& entry : environment) {
    // Extended, not replaced, so the caller's other options stay: ASAN_OPTIONS=x=1 becomes
    // ASAN_OPTIONS=x=1:detect_leaks=0.
    if (entry.rfind(asan, 0) == 0) {
      entry += ":detect_leaks=0";
      found = true;
    }
  }
  if (!found) environment.push_back(asan + "detect_leaks=0");
  return environment;
}

std::string settings_text(int day, int rec, const std::string& extra) {
  return "% settings of the fault tests\nDAY=" + std::to_string(day) +
         "\nTOTAL=" + std::to_string(record_count) +
         "\nREC=" + std::to_string(rec) +
         "\nVERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
         "WORD_FILE=NOT_AVAILABLE\n" +
         extra;
}

void write_collection(const temp_folder& folder, int day, int rec,
                      const std::string& extra) {
  std::string verses = "% the verses of the fault tests\n";
  for (const std::string& record : verse_records) verses += record;
  support::put_file(folder.file("verses.txt"), verses, 0644, support::nobody);
  support::put_file(folder.file("tamro.ini"), settings_text(day, rec, extra),
                    0644, support::nobody);
}

std::string verse_output(int rec) {
  // rec counts from 1 and must not pass record_count: 2 reads verse_records[1]. The record ends
  // its own line, so the last newline makes a blank one.
  return "\nSloka:\n------\n" + verse_records[rec - 1] + "\n";
}

}  // namespace faults
