// fault_support.h: the collection, the test users and the runs of the built
// tamro that the fault tests share; folders, files and the runner come from
// the test support library.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"
#include "support/tamro_texts.h"
#include "support/temp_folder.h"
#include "support/today.h"

namespace faults {

using tamro_texts::banner;
using tamro_texts::initialized;
using tamro_texts::press_enter;

// The time zone of every run, in which today() counts.
inline constexpr char run_tz[] = "UTC0";

// The users and groups of the tests where owners and groups matter: an
// owner and a member of a shared group, each with a group of its own, and a
// second user that an ACL names.
inline constexpr gid_t shared_group = 61400;
inline const support::run_user file_owner = {
    61401, 61401, {61401, shared_group}};
inline const support::run_user group_member = {
    61402, 61402, {61402, shared_group}};
inline constexpr uid_t acl_user = 61403;

// Whether runs can drop to the test users here: the tests run as root, and
// setgroups, setgid and setuid to their ids work.
bool can_run_as_test_users();

// A fresh folder for one test, removed with all it holds at the end. When
// the tests run as root it belongs to nobody, so runs as nobody can use it.
class temp_folder : public support::temp_folder {
 public:
  temp_folder() : support::temp_folder("tamro-faults-", support::nobody) {}
};

// The version of the settings file at path as tamro reads it, with the
// settings module's own reader; *cut_short (when given) tells whether a
// killed update left its redo record. nullopt: it cannot be read.
std::optional<std::string> settings_version(const std::string& path,
                                            bool* cut_short = nullptr);

// A run of tamro with args in folder, in the time zone UTC, with standard
// input from /dev/null and the output streams captured.
support::run_request tamro_run(std::vector<std::string> args,
                               const std::string& folder);

// The environment of a run under strace: plain_environment, with the leak
// check of a sanitizer build off, since it cannot work under ptrace.
std::vector<std::string> traced_environment();

// The test collection: a verse file of three records and a settings file
// that names it. The other two sections are not available.
inline const std::string verse_records[] = {"ka (1.01)||\n", "kha (1.02)||\n",
                                            "ga (1.03)||\n"};
inline constexpr int record_count = 3;

// The settings file with these DAY and REC; extra follows the keys.
std::string settings_text(int day, int rec, const std::string& extra = "");

// Writes verses.txt and tamro.ini, settings_text(day, rec, extra), into
// folder, both belonging to nobody when the tests run as root.
void write_collection(const temp_folder& folder, int day, int rec,
                      const std::string& extra = "");

// The standard output of a console run that shows verse record rec.
std::string verse_output(int rec);

}  // namespace faults
