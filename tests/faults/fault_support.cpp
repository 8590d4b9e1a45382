/*
 * Writes the settings and verse files that the fault tests start from, sets up their runs, and
 * gives the text a run should print or leave. settings_text serves both as the stored input and as
 * the expected result, and verse_output draws on the same verse_records that write_collection
 * stores, so input and expectation change together.
 */
#include "fault_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <utility>

#include "settings.h"

namespace faults {

bool can_run_as_test_users() {
  if (!support::is_root()) return false;
  return support::run_function({.user = group_member}, [] {
           return 0;
         }).status == 0;
}

std::optional<std::string> settings_version(const std::string& path,
                                            bool* cut_short) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::settings_version version;
  // A result other than 0 means failure. The text is read from version.in after fd is closed, so
  // that stream must not depend on fd.
  const int read = read_version(fd, settings_deadline::from_now(), &version);
  close(fd);
  if (read != 0) return std::nullopt;
  std::string text;
  for (int c; (c = std::fgetc(version.in)) != EOF;) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(version.in);
  if (cut_short != nullptr) *cut_short = version.update_cut_short;
  return text;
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
    // With position 0, rfind matches only at the start of the entry. Options already set there are
    // kept, with the new one joined by a colon.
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
  // Records count from 1, so rec must be 1 to 3: rec 2 takes verse_records[1], and its own newline
  // plus this one leave an empty line at the end.
  return "\nSloka:\n------\n" + verse_records[rec - 1] + "\n";
}

}  // namespace faults
