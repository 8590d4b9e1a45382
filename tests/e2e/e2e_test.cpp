// The end-to-end driver: runs each row of the tables against the built tamro
// in a fresh folder and compares status, streams and files byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_case.h"
#include "support/files.h"
#include "support/run.h"
#include "support/temp_folder.h"
#include "support/today.h"

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Run);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Scenario);

namespace e2e {

std::string case_name(const testing::TestParamInfo<run_case>& row) {
  return row.param.name;
}

std::string scenario_name(const testing::TestParamInfo<run_scenario>& row) {
  return row.param.name;
}

void PrintTo(const run_case& row, std::ostream* os) { *os << row.name; }

void PrintTo(const run_scenario& row, std::ostream* os) { *os << row.name; }

namespace {

constexpr double hang_limit_seconds = 30;
constexpr std::size_t shown_bytes = 1500;

// ---- Text helpers ---------------------------------------------------------

// Bytes as a C string literal would spell them.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        }
    }
  }
  return out;
}

// A long text is shown around its first difference only.
std::string shown(const std::string& bytes, std::size_t at) {
  if (bytes.size() <= shown_bytes) return "\"" + escaped(bytes) + "\"";
  const std::size_t from = at > shown_bytes / 2 ? at - shown_bytes / 2 : 0;
  const std::size_t n = std::min(shown_bytes, bytes.size() - from);
  return "(" + std::to_string(bytes.size()) + " bytes; from byte " +
         std::to_string(from) + ") ..." + "\"" +
         escaped(bytes.substr(from, n)) + "\"...";
}

void expect_bytes(const std::string& what, const std::string& expected,
                  const std::string& actual) {
  if (expected == actual) return;
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() &&
         expected[at] == actual[at]) {
    ++at;
  }
  ADD_FAILURE() << what << " differs at byte " << at << " (expected "
                << expected.size() << " bytes, got " << actual.size()
                << ")\n  expected: " << shown(expected, at)
                << "\n  actual:   " << shown(actual, at);
}

std::string replaced_all(std::string text, const std::string& from,
                         const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ---- Today in a time zone ---------------------------------------------------

using support::today_in;

struct day_words {
  std::string today;
  std::string other_day;
};

day_words days_for(int today) {
  return {std::to_string(today), std::to_string(today % 28 + 1)};
}

std::string with_days(const std::string& text, const day_words& days) {
  return replaced_all(replaced_all(text, "{today}", days.today), "{other_day}",
                      days.other_day);
}

// ---- Files ----------------------------------------------------------------

bool is_folder_name(const std::string& name) {
  return !name.empty() && name.back() == '/';
}

// What the driver compares of one entry of the folder.
struct entry {
  char kind = 'f';      // 'f' file, 'd' folder, 'l' link
  std::string content;  // bytes of a file, target of a link
  unsigned mode = 0;    // permission bits of a file or folder
};

std::string describe(const entry& e) {
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", e.mode);
  switch (e.kind) {
    case 'd':
      return std::string("folder, mode ") + mode;
    case 'l':
      return "link to \"" + escaped(e.content) + "\"";
    default:
      return std::string("file, mode ") + mode + ", " +
             std::to_string(e.content.size()) + " bytes";
  }
}

// The entries a list of file specs stands for, days filled in, implied
// folders added. The row folder's own mode, "./", only when listed.
std::map<std::string, entry> expected_entries(
    const std::vector<file_spec>& files, const day_words& days) {
  std::map<std::string, entry> out;
  for (const file_spec& f : files) {
    entry e;
    if (!f.link.empty()) {
      e.kind = 'l';
      e.content = f.link;
    } else if (is_folder_name(f.name)) {
      e.kind = 'd';
      e.mode = f.mode == 0644 ? 0755 : f.mode;
    } else {
      e.content = with_days(f.content, days);
      e.mode = f.mode;
    }
    out[f.name] = e;
  }
  for (const file_spec& f : files) {
    for (std::size_t slash = f.name.find('/');
         slash != std::string::npos && slash + 1 < f.name.size();
         slash = f.name.find('/', slash + 1)) {
      const std::string folder = f.name.substr(0, slash + 1);
      if (folder == "./") continue;
      if (out.count(folder) == 0) out[folder] = entry{'d', "", 0755};
    }
  }
  return out;
}

// The whole content of a file, read as root or with a short-lived u+r.
std::optional<std::string> read_whole(const std::string& path, unsigned mode) {
  std::optional<std::string> out = support::read_file(path);
  if (!out && errno == EACCES) {
    ::chmod(path.c_str(), mode | 0400);
    out = support::read_file(path);
    ::chmod(path.c_str(), mode);
  }
  return out;
}

// Lists every entry under root/prefix into out.
void list_folder(const std::string& root, const std::string& prefix,
                 std::map<std::string, entry>* out) {
  const std::string path = root + "/" + prefix;
  struct stat self;
  if (::stat(path.c_str(), &self) != 0) {
    ADD_FAILURE() << "cannot stat " << path << ": " << std::strerror(errno);
    return;
  }
  const unsigned self_mode = self.st_mode & 07777;
  // A folder the driver may not read is opened up for the listing only.
  const bool opened_up = ::access(path.c_str(), R_OK | X_OK) != 0;
  if (opened_up) ::chmod(path.c_str(), self_mode | 0700);
  const std::optional<std::set<std::string>> names =
      support::folder_names(path);
  if (!names) {
    ADD_FAILURE() << "cannot list " << path << ": " << std::strerror(errno);
  }
  for (const std::string& name : names.value_or(std::set<std::string>{})) {
    const std::string full = path + name;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) {
      ADD_FAILURE() << "cannot stat " << full << ": " << std::strerror(errno);
      continue;
    }
    entry e;
    e.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.mode = 0;
      char target[4096];
      const ssize_t n = ::readlink(full.c_str(), target, sizeof target);
      if (n >= 0) e.content.assign(target, static_cast<std::size_t>(n));
      (*out)[prefix + name] = e;
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
      (*out)[prefix + name + "/"] = e;
      list_folder(root, prefix + name + "/", out);
    } else if (S_ISREG(st.st_mode)) {
      const std::optional<std::string> content = read_whole(full, e.mode);
      if (!content) {
        ADD_FAILURE() << "cannot read " << full << ": " << std::strerror(errno);
      }
      e.content = content.value_or("");
      (*out)[prefix + name] = e;
    } else {
      e.kind = '?';
      (*out)[prefix + name] = e;
    }
  }
  if (opened_up) ::chmod(path.c_str(), self_mode);
}

std::map<std::string, entry> actual_entries(const std::string& root,
                                            bool with_root_mode) {
  std::map<std::string, entry> out;
  list_folder(root, "", &out);
  if (with_root_mode) {
    struct stat st;
    if (::stat(root.c_str(), &st) == 0) {
      out["./"] = entry{'d', "", static_cast<unsigned>(st.st_mode & 07777)};
    }
  }
  return out;
}

void expect_folder(const std::string& what,
                   const std::map<std::string, entry>& expected,
                   const std::map<std::string, entry>& actual) {
  for (const auto& [name, want] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << what << ": \"" << escaped(name)
                    << "\" is missing (expected " << describe(want) << ")";
      continue;
    }
    const entry& got = found->second;
    if (got.kind != want.kind || got.mode != want.mode) {
      ADD_FAILURE() << what << ": \"" << escaped(name) << "\" is "
                    << describe(got) << ", expected " << describe(want);
    }
    if (got.kind == want.kind && got.kind != 'd') {
      expect_bytes(what + ": \"" + escaped(name) + "\"", want.content,
                   got.content);
    }
  }
  for (const auto& [name, got] : actual) {
    if (expected.count(name) == 0) {
      ADD_FAILURE() << what << ": unexpected \"" << escaped(name) << "\" ("
                    << describe(got) << "): \"" << escaped(got.content) << "\"";
    }
  }
}

// Makes the folder's before files. Modes come last, folders deepest first,
// so that a read-only folder can still be filled.
void make_files(const std::string& root, const std::vector<file_spec>& files,
                const day_words& days) {
  const auto wanted = expected_entries(files, days);
  for (const auto& [name, e] : wanted) {  // a map lists "a/" before "a/b"
    if (name == "./") continue;
    const std::string path = root + "/" + name;
    if (e.kind == 'd') {
      ASSERT_EQ(0, ::mkdir(path.c_str(), 0700))
          << path << ": " << std::strerror(errno);
    } else if (e.kind == 'l') {
      ASSERT_EQ(0, ::symlink(e.content.c_str(), path.c_str()))
          << path << ": " << std::strerror(errno);
    } else {
      ASSERT_TRUE(support::write_file(path, e.content, 0600))
          << path << ": " << std::strerror(errno);
    }
  }
  std::vector<std::string> names;
  for (const auto& [name, e] : wanted) names.push_back(name);
  // The folder itself already belongs to nobody (see row_folder).
  for (const std::string& name : names) {
    const std::string path = root + "/" + name;
    ASSERT_TRUE(support::give_to(path, support::nobody))
        << path << ": " << std::strerror(errno);
  }
  // Deepest names first: a folder's mode after everything inside it.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) {
              return a.size() > b.size();
            });
  for (const std::string& name : names) {
    const entry& e = wanted.at(name);
    if (e.kind == 'l') continue;
    const std::string path = root + "/" + name;
    ASSERT_EQ(0, ::chmod(path.c_str(), e.mode))
        << path << ": " << std::strerror(errno);
  }
}

// The row's folder: made fresh, removed with everything in it at the end.
// When the tests run as root it belongs to nobody, as do its files, and
// tamro runs as nobody, so that mode bits take effect as for anyone else.
class row_folder : public support::temp_folder {
 public:
  row_folder() : temp_folder("tamro-e2e-", support::nobody) {}
};

// What every run of the tables shares: tamro as "tamro" in folder, with TZ
// and PATH alone (and the sanitizers' options), umask 022, as nobody when
// root.
support::run_request tamro_request(const std::string& folder,
                                   const std::vector<std::string>& args,
                                   const std::string& stdin_text,
                                   const std::string& tz) {
  support::run_request request{.program = TAMRO_BINARY,
                               .args = args,
                               .argv0 = "tamro",
                               .folder = folder,
                               .environment = support::plain_environment(),
                               .tz = tz};
  // An empty text means no standard input at all: /dev/null.
  if (!stdin_text.empty()) request.stdin_text = stdin_text;
  request.umask = 022;
  request.user = support::nobody;
  request.hang_limit = hang_limit_seconds;
  return request;
}

// Runs request in folder and checks status, streams and files; out, err or
// after of nullptr are not compared. files_day: the day the folder's files
// were written for, or 0. Returns false when the day changed meanwhile and
// the run must be made again; the checks are then not made.
bool run_and_check(const support::run_request& request, int status,
                   const std::string* out, const std::string* err,
                   const std::vector<file_spec>* after, bool root_mode_listed,
                   int files_day, bool last_try) {
  const int day_before = files_day != 0 ? files_day : today_in(request.tz);
  const day_words days = days_for(day_before);
  const support::run_result result = support::run_program(request);
  if (today_in(request.tz) != day_before && !last_try) return false;
  if (!result.problem.empty()) {
    ADD_FAILURE() << result.problem << "\n  stdout: \"" << escaped(result.out)
                  << "\"\n  stderr: \"" << escaped(result.err) << "\"";
    return true;
  }
  EXPECT_EQ(status, result.status) << "exit status";
  if (out != nullptr) {
    const bool terminal = request.stdout_to == support::stdout_target::terminal;
    expect_bytes(terminal ? "terminal" : "stdout", with_days(*out, days),
                 result.out);
  }
  if (err != nullptr) expect_bytes("stderr", with_days(*err, days), result.err);
  if (after != nullptr) {
    expect_folder("folder after the run", expected_entries(*after, days),
                  actual_entries(request.folder, root_mode_listed));
  }
  return true;
}

bool lists_root(const std::vector<file_spec>& files) {
  return std::any_of(files.begin(), files.end(),
                     [](const file_spec& f) { return f.name == "./"; });
}

}  // namespace

TEST_P(Run, MatchesByteForByte) {
  const run_case& row = GetParam();
  ASSERT_FALSE(row.terminal && row.stdout_full)
      << "a terminal row cannot send standard output to /dev/full";
  ASSERT_TRUE(row.err.empty() || !row.terminal)
      << "a terminal row compares out only";
  const std::vector<file_spec>& after = row.after ? *row.after : row.before;
  for (int attempt = 0; attempt < 3; ++attempt) {
    row_folder folder;
    ASSERT_FALSE(folder.path().empty());
    const int today = today_in(row.tz);
    make_files(folder.path(), row.before, days_for(today));
    if (HasFatalFailure()) return;
    const bool root_mode = lists_root(after) || lists_root(row.before);
    support::run_request request =
        tamro_request(folder.path(), row.args, row.stdin_text, row.tz);
    request.file_size_limit = row.file_size_limit;
    if (row.stdout_full) request.stdout_to = support::stdout_target::full;
    if (row.terminal) request.stdout_to = support::stdout_target::terminal;
    if (run_and_check(request, row.status, &row.out,
                      row.terminal ? nullptr : &row.err, &after, root_mode,
                      today, attempt == 2)) {
      return;
    }
  }
}

TEST_P(Scenario, MatchesByteForByte) {
  const run_scenario& row = GetParam();
  for (int attempt = 0; attempt < 3; ++attempt) {
    row_folder folder;
    ASSERT_FALSE(folder.path().empty());
    const int today = today_in(row.steps.empty() ? std::string("UTC0")
                                                 : row.steps.front().tz);
    make_files(folder.path(), row.before, days_for(today));
    if (HasFatalFailure()) return;
    bool day_changed = false;
    for (std::size_t i = 0; i < row.steps.size() && !day_changed; ++i) {
      const run_step& step = row.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const support::run_request request =
          tamro_request(folder.path(), step.args, step.stdin_text, step.tz);
      const bool root_mode =
          step.after && (lists_root(*step.after) || lists_root(row.before));
      day_changed = !run_and_check(
          request, step.status, step.out ? &*step.out : nullptr,
          step.err ? &*step.err : nullptr, step.after ? &*step.after : nullptr,
          root_mode, i == 0 ? today : 0, attempt == 2);
    }
    if (!day_changed) return;
  }
}

}  // namespace e2e
