// publish.cpp: a collection put in its folder all or nothing, by a
// protocol that nothing another user planted in the folder can steer.
//
// The folder F may be shared: a sticky folder such as /tmp, a team's
// folder. What another user put in F is never read, removed or renamed:
// every name that an import acts on is either in a folder of the running
// user's own that the import made itself, or checked there before anything
// is done to it.
//
//  1. F is opened once (open_output_folder: a link on the way is followed
//     only when it is the user's own or root's) and every name below is
//     taken relative to that descriptor.
//  2. The import makes its private folder P = F/.tamro-import-XXXXXXXXXXXX
//     (twelve random hex digits) with mkdirat, opens it O_NOFOLLOW |
//     O_DIRECTORY, checks that it is a folder of the user's own and gives
//     it mode 0700. In it, it makes P/run (O_EXCL, 0600) and holds an flock
//     on it for the rest of the run, which the kernel releases however the
//     run ends. It then checks that F's name for P and P's name for run
//     still lead to what it opened. No other user can put anything in P.
//  3. Before that, each name of the collection in F was checked: free, or,
//     with --force, a file or link of the user's own (its inode noted).
//  4. The new files are written in P under their own names; P/run gets the
//     journal: the device, and for each file the inode of the new file and
//     of the one it replaces (0: none). Files, journal and P are synced
//     before anything in F changes.
//  5. Each new file goes to its name: exchanged with the old file there
//     (renameat2 RENAME_EXCHANGE), which so moves into P and is checked
//     there to be the one of step 3, else exchanged back at once; or, at a
//     free name, moved there with RENAME_NOREPLACE, never over a file that
//     came meanwhile. Where the file system exchanges no names, the old
//     file is first linked into P as old-N and checked, then the new one
//     is renamed over the name.
//  6. With every file in place, P goes with what it holds (the old files,
//     run last), then F is synced.
//
// Undo, after a failure or a stop signal before step 6: each name that
// holds a new file gets the old one back from P (exchanged, or moved over
// from old-N), and a name that was free gives the new file up by a move
// into P (as gone-N, checked there). Then P goes. So nothing leaves F but
// through P, and nothing in P is removed unless it is the user's own.
//
// After a kill, P is all that is left, with its journal. Every import in F
// first finishes each P of the user's own whose run file it can lock (so
// its run has ended): where every name holds the new file of the journal,
// the new set stays; otherwise the undo above puts the old set back. A P
// without a whole journal had placed nothing. A P without a run file is
// given one (O_EXCL), so that the run that made P, if it still lives,
// gives P up and makes another. An entry of F that is not a folder of the
// user's own, by fstatat without following links and again through its
// descriptor, is never taken for a P.
//
// In a folder that other users may write without the sticky bit, they
// control every name anyway: a name swapped there between a check and the
// rename it guards is seen after the rename and given back at once.
//
// SIGINT, SIGTERM and SIGHUP are held back from before step 2 until the
// caller releases them: the import looks for them before step 5 and after
// it, and undoes when one came; the caller ends the run by it afterwards.
#include "publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "common.h"

namespace {

constexpr char msg_file_error[] = "%s: %s: %s\n";
constexpr char msg_exists[] = "%s: %s exists; --force replaces it\n";
constexpr char msg_not_file[] =
    "%s: %s is not a file; --force replaces only files\n";
constexpr char msg_foreign[] =
    "%s: %s belongs to another user; --force replaces only the user's own "
    "files\n";
constexpr char msg_changed[] =
    "%s: %s changed while it was being replaced; the folder holds what it "
    "held\n";
constexpr char msg_moved[] =
    "%s: %s: the folder was moved while it was being opened\n";
constexpr char msg_stopped[] =
    "%s: %s: stopped by a signal; the folder holds what it held\n";

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr char private_prefix[] = ".tamro-import-";
constexpr std::size_t private_digits = 12;
constexpr std::size_t private_name_size =
    sizeof private_prefix - 1 + private_digits;
constexpr char run_file[] = "run";
constexpr int max_attempts = 100;

// What a run notes before it changes anything in F: enough for the next
// run to tell, from the inodes at the names, how far it came.
struct journal {
  unsigned long long device = 0;
  unsigned long long fresh[collection_file_count] = {};  // 0: not written
  unsigned long long old[collection_file_count] = {};    // 0: nothing there
};
// "D N0 O0 N1 O1 N2 O2 N3 O3\n", each at most 20 digits.
constexpr std::size_t journal_size = 9 * 21 + 1;

struct publish_state {
  collection_request request;
  char folder_path[PATH_MAX] = {};
  char paths[collection_file_count][PATH_MAX] = {};
  int folder_fd = -1;
  made_folders made;
  char private_name[private_name_size + 1] = {};
  int private_fd = -1;
  int run_fd = -1;
  journal notes;
  std::FILE* files[collection_file_count] = {};
  sigset_t before;
};

publish_state state;

[[nodiscard]] int file_error(const char* name, int error) {
  std::fprintf(state.request.err, msg_file_error, state.request.program, name,
               std::strerror(error));
  return 1;
}

// The names of P that stand for file i apart from its own: "old-N", the
// old file linked in; "gone-N", a new file taken back from a free name.
template <std::size_t N>
void name_in_private(char (&dst)[N], const char* kind, int i) {
  std::snprintf(dst, N, "%s-%d", kind, i);
}

bool is_ignored(int signal) {
  struct sigaction action;
  return sigaction(signal, nullptr, &action) == 0 &&
         action.sa_handler == SIG_IGN;
}

// Whether a stop signal that is not ignored came while they were held.
bool stop_pending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : stop_signals) {
    if (sigismember(&pending, signal) == 1 && !is_ignored(signal)) return true;
  }
  return false;
}

// The run gives up when asked to stop: the caller puts the old set back.
[[nodiscard]] int check_not_stopped() {
  if (!stop_pending()) return 0;
  std::fprintf(state.request.err, msg_stopped, state.request.program,
               state.folder_path);
  return 1;
}

// ---- What stands at a name ----

// Whether name in folder is, without following a link, a file or link of
// the running user's own with the device and inode given.
bool is_own_entry(int folder, const char* name, unsigned long long device,
                  unsigned long long inode) {
  struct stat st;
  return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_uid == geteuid() && !S_ISDIR(st.st_mode) &&
         st.st_dev == device && st.st_ino == inode;
}

// Gives what stands at name in P (the old file) back to its name in F, in
// the place of the new file there. 0: done.
[[nodiscard]] int give_back(const char* name_in_p, const char* name) {
  if (renameat2(state.private_fd, name_in_p, state.folder_fd, name,
                RENAME_EXCHANGE) == 0) {
    return 0;
  }
  if (errno != EINVAL) return 1;
  return renameat(state.private_fd, name_in_p, state.folder_fd, name);
}

// Takes the new file i back from its name in F, where nothing stood before,
// by a move into P; what came is checked there.
void take_back(const journal& notes, int i, const char* name) {
  char gone[16];
  name_in_private(gone, "gone", i);
  if (renameat(state.folder_fd, name, state.private_fd, gone) != 0) return;
  if (!is_own_entry(state.private_fd, gone, notes.device, notes.fresh[i])) {
    // Not this run's file: it goes back where it stood.
    (void)renameat2(state.private_fd, gone, state.folder_fd, name,
                    RENAME_NOREPLACE);
  }
}

// Whether name i holds the new file of the journal.
bool holds_new(const journal& notes, int i) {
  return notes.fresh[i] != 0 &&
         is_own_entry(state.folder_fd, state.request.names[i], notes.device,
                      notes.fresh[i]);
}

// The undo: each name that holds a new file of the journal gets back what
// stood there before, from P.
void roll_back(const journal& notes) {
  for (int i = 0; i < collection_file_count; ++i) {
    if (!holds_new(notes, i)) continue;
    const char* name = state.request.names[i];
    if (notes.old[i] == 0) {
      take_back(notes, i, name);
      continue;
    }
    char old[16];
    name_in_private(old, "old", i);
    // Exchanged, the old file went to the name in P; linked, to old-N.
    for (const char* kept : {name, static_cast<const char*>(old)}) {
      if (is_own_entry(state.private_fd, kept, notes.device, notes.old[i])) {
        (void)give_back(kept, name);
        break;
      }
    }
  }
}

// Removes P: every entry of the user's own in it, the run file last, then
// P itself while F's name still leads to it. Closes P and its run file.
void remove_private_folder() {
  const int listed = fcntl(state.private_fd, F_DUPFD_CLOEXEC, 0);
  DIR* folder = listed == -1 ? nullptr : fdopendir(listed);
  if (folder == nullptr && listed != -1) close(listed);
  while (folder != nullptr) {
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        std::strcmp(name, run_file) == 0) {
      continue;
    }
    struct stat st;
    if (fstatat(state.private_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_uid == geteuid() && !S_ISDIR(st.st_mode)) {
      (void)unlinkat(state.private_fd, name, 0);
    }
  }
  if (folder != nullptr) closedir(folder);
  (void)unlinkat(state.private_fd, run_file, 0);
  struct stat opened, named;
  if (fstat(state.private_fd, &opened) == 0 &&
      fstatat(state.folder_fd, state.private_name, &named,
              AT_SYMLINK_NOFOLLOW) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
    (void)unlinkat(state.folder_fd, state.private_name, AT_REMOVEDIR);
  }
  close(state.private_fd);
  state.private_fd = -1;
  if (state.run_fd != -1) close(state.run_fd);
  state.run_fd = -1;
  state.private_name[0] = '\0';
}

// ---- The journal ----

void write_number(char* text, std::size_t* at, unsigned long long n,
                  char after) {
  const int size =
      std::snprintf(text + *at, journal_size - *at, "%llu%c", n, after);
  if (size > 0) *at += static_cast<std::size_t>(size);
}

[[nodiscard]] int write_journal(const journal& notes) {
  char text[journal_size + 1] = {};
  std::size_t size = 0;
  write_number(text, &size, notes.device, ' ');
  for (int i = 0; i < collection_file_count; ++i) {
    write_number(text, &size, notes.fresh[i], ' ');
    write_number(text, &size, notes.old[i],
                 i + 1 < collection_file_count ? ' ' : '\n');
  }
  const ssize_t written = pwrite(state.run_fd, text, size, 0);
  if (written == static_cast<ssize_t>(size)) return 0;
  if (written >= 0) errno = EIO;
  return 1;
}

// Reads the journal of an ended run. false: none, or cut short (the run
// placed nothing).
bool read_journal(int fd, journal* notes) {
  char text[journal_size + 1] = {};
  const ssize_t n = pread(fd, text, journal_size, 0);
  if (n <= 0 || text[n - 1] != '\n') return false;
  unsigned long long* fields[1 + 2 * collection_file_count] = {&notes->device};
  for (int i = 0; i < collection_file_count; ++i) {
    fields[1 + 2 * i] = &notes->fresh[i];
    fields[2 + 2 * i] = &notes->old[i];
  }
  const char* at = text;
  for (unsigned long long* field : fields) {
    if (*at < '0' || *at > '9') return false;
    char* end = nullptr;
    errno = 0;
    *field = std::strtoull(at, &end, 10);
    if (errno != 0 || (*end != ' ' && *end != '\n')) return false;
    at = end + 1;
  }
  return *at == '\0';
}

// ---- What ended runs left ----

bool is_private_name(const char* name) {
  if (std::strlen(name) != private_name_size ||
      std::strncmp(name, private_prefix, sizeof private_prefix - 1) != 0) {
    return false;
  }
  for (const char* c = name + sizeof private_prefix - 1; *c != '\0'; ++c) {
    if (std::strchr("0123456789abcdef", *c) == nullptr) return false;
  }
  return true;
}

// Opens P at name in F when it is a folder of the user's own, by what
// fstatat finds there and by its descriptor. -1: it is not.
int open_own_folder(const char* name) {
  struct stat named, opened;
  if (fstatat(state.folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(named.st_mode) || named.st_uid != geteuid()) {
    return -1;
  }
  const int fd = openat(state.folder_fd, name,
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd == -1) return -1;
  if (fstat(fd, &opened) != 0 || opened.st_uid != geteuid() ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens P's run file, regular and the user's own, or makes it where it is
// missing. -1: neither.
int open_run_file(int folder) {
  int fd =
      openat(folder, run_file, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1 && errno == ENOENT) {
    fd = openat(folder, run_file,
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd == -1) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Finishes the ended run whose P is open, its run file locked: keeps its
// new set where every name holds it, else puts the old set back; then P
// goes.
void finish_ended_run() {
  journal notes;
  if (read_journal(state.run_fd, &notes)) {
    bool all_new = true;
    for (int i = 0; i < collection_file_count; ++i) {
      if (notes.fresh[i] != 0 && !holds_new(notes, i)) all_new = false;
    }
    if (!all_new) roll_back(notes);
  }
  remove_private_folder();
}

// Finishes every P of the user's own in F whose run has ended.
void finish_ended_imports() {
  const int listed = fcntl(state.folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listed == -1) return;
  DIR* folder = fdopendir(listed);
  if (folder == nullptr) {
    close(listed);
    return;
  }
  while (const dirent* entry = readdir(folder)) {
    if (!is_private_name(entry->d_name)) continue;
    const int fd = open_own_folder(entry->d_name);
    if (fd == -1) continue;
    const int run = open_run_file(fd);
    if (run == -1 || flock(run, LOCK_EX | LOCK_NB) != 0) {
      if (run != -1) close(run);  // a live run holds its lock
      close(fd);
      continue;
    }
    state.private_fd = fd;
    state.run_fd = run;
    (void)copy_text(state.private_name, std::string_view(entry->d_name));
    finish_ended_run();
  }
  closedir(folder);
}

// ---- This run's private folder ----

// A fresh name for P: random where the system gives randomness, else from
// the clock and the process.
void choose_private_name() {
  unsigned char bytes[private_digits / 2] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    static unsigned serial = 0;
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             static_cast<unsigned long long>(getpid()) << 30 ^
                             ++serial * 0x9E3779B97F4A7C15ull;
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix >>= 8;
    }
  }
  std::size_t at = sizeof private_prefix - 1;
  std::memcpy(state.private_name, private_prefix, at);
  for (const unsigned char byte : bytes) {
    state.private_name[at++] = "0123456789abcdef"[byte >> 4];
    state.private_name[at++] = "0123456789abcdef"[byte & 15];
  }
  state.private_name[at] = '\0';
}

// Whether name in folder leads to what fd has open.
bool leads_to(int folder, const char* name, int fd) {
  struct stat named, opened;
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// Gives up the P just made, empty still, when its name leads to it (fd
// open) or to a folder of the user's own (fd -1, not opened).
void remove_new_private_folder(int fd) {
  const int error = errno;
  bool own = false;
  if (fd != -1) {
    own = leads_to(state.folder_fd, state.private_name, fd);
  } else {
    struct stat st;
    own = fstatat(state.folder_fd, state.private_name, &st,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  }
  if (own) (void)unlinkat(state.folder_fd, state.private_name, AT_REMOVEDIR);
  if (fd != -1) close(fd);
  errno = error;
}

// One try at making P and its locked run file. 0: made; 1: this name
// cannot serve, try another; -1: errno tells.
int try_private_folder() {
  choose_private_name();
  if (mkdirat(state.folder_fd, state.private_name, 0700) != 0) {
    return errno == EEXIST ? 1 : -1;
  }
  errno = 0;
  const int fd = open_own_folder(state.private_name);
  if (fd == -1) {
    if (errno == 0) return 1;  // another put a folder of its own there
    // The folder just made is empty: it goes again.
    remove_new_private_folder(-1);
    return -1;
  }
  // The umask may have taken bits that the run needs; no one else gets any.
  if (fchmod(fd, 0700) != 0) {
    remove_new_private_folder(fd);
    return -1;
  }
  const int run = openat(
      fd, run_file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (run == -1) {
    const int error = errno;
    if (error == EEXIST) {
      close(fd);  // another run took P as an ended one, and removes it
      return 1;
    }
    remove_new_private_folder(fd);
    return -1;
  }
  if (flock(run, LOCK_EX | LOCK_NB) == 0 &&
      leads_to(state.folder_fd, state.private_name, fd) &&
      leads_to(fd, run_file, run)) {
    state.private_fd = fd;
    state.run_fd = run;
    return 0;
  }
  close(run);
  close(fd);
  return 1;
}

[[nodiscard]] int make_private_folder() {
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    const int made = try_private_folder();
    if (made == 0) return 0;
    if (made == -1) break;
  }
  const int error = errno == 0 ? EEXIST : errno;
  state.private_name[0] = '\0';
  return file_error(state.folder_path, error);
}

// ---- The names and the new files ----

// Checks every name before anything is written: without --force it must
// be free; with it, it may hold a file or a link of the user's own (the
// link is replaced, never followed), nothing else.
[[nodiscard]] int check_names() {
  const collection_request& r = state.request;
  for (int i = 0; i < collection_file_count; ++i) {
    if (!r.used[i]) continue;
    const char* path = state.paths[i];
    struct stat st;
    if (fstatat(state.folder_fd, r.names[i], &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return file_error(path, errno);
    }
    if (!r.force) {
      std::fprintf(r.err, msg_exists, r.program, path);
      return 1;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      std::fprintf(r.err, msg_not_file, r.program, path);
      return 1;
    }
    if (st.st_uid != geteuid()) {
      std::fprintf(r.err, msg_foreign, r.program, path);
      return 1;
    }
    state.notes.old[i] = st.st_ino;
  }
  return 0;
}

// Opens a new file in P for each file to write, and writes the journal.
[[nodiscard]] int open_new_files() {
  struct stat folder;
  if (fstat(state.private_fd, &folder) != 0) {
    return file_error(state.folder_path, errno);
  }
  state.notes.device = folder.st_dev;
  for (int i = 0; i < collection_file_count; ++i) {
    if (!state.request.used[i]) continue;
    const int fd =
        openat(state.private_fd, state.request.names[i],
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat st;
    if (fd == -1 || fstat(fd, &st) != 0) {
      const int error = errno;
      if (fd != -1) close(fd);
      return file_error(state.folder_path, error);
    }
    state.notes.fresh[i] = st.st_ino;
    if ((state.files[i] = fdopen(fd, "w")) == nullptr) {
      const int error = errno;
      close(fd);
      return file_error(state.paths[i], error);
    }
  }
  if (write_journal(state.notes) != 0) {
    return file_error(state.folder_path, errno);
  }
  return 0;
}

// Puts the new file i at its name. 0: placed; 1: errno tells, nothing
// changed; 2: the name held another file than the check found, nothing
// changed.
[[nodiscard]] int place(int i) {
  const char* name = state.request.names[i];
  const int p = state.private_fd, f = state.folder_fd;
  const journal& notes = state.notes;
  if (notes.old[i] == 0) {
    // Never over a file that appeared since the check.
    if (renameat2(p, name, f, name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL || linkat(p, name, f, name, 0) != 0) return 1;
    (void)unlinkat(p, name, 0);
    return 0;
  }
  if (renameat2(p, name, f, name, RENAME_EXCHANGE) == 0) {
    if (is_own_entry(p, name, notes.device, notes.old[i])) return 0;
    (void)renameat2(p, name, f, name, RENAME_EXCHANGE);
    return 2;
  }
  if (errno != EINVAL) return 1;
  char old[16];
  name_in_private(old, "old", i);
  if (linkat(f, name, p, old, 0) != 0) return 1;
  if (!is_own_entry(p, old, notes.device, notes.old[i])) {
    (void)unlinkat(p, old, 0);  // a second name of another's file, in P
    return 2;
  }
  if (renameat(p, name, f, name) == 0) return 0;
  const int error = errno;
  (void)unlinkat(p, old, 0);
  errno = error;
  return 1;
}

}  // namespace

void hold_stop_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : stop_signals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &state.before);
}

int release_stop_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : stop_signals) {
    if (sigismember(&state.before, signal) != 1) sigaddset(&held, signal);
  }
  // Each one that came is taken here, so that letting them through again
  // cannot end the process: ending the run is the caller's.
  int first = 0;
  const timespec now{};
  for (int signal = sigtimedwait(&held, nullptr, &now); signal > 0;
       signal = sigtimedwait(&held, nullptr, &now)) {
    if (first == 0 && !is_ignored(signal)) first = signal;
  }
  sigprocmask(SIG_SETMASK, &state.before, nullptr);
  return first;
}

int open_collection_folder(const collection_request& request,
                           char (&folder_path)[PATH_MAX]) {
  state.request = request;
  state.made = made_folders{};
  state.notes = journal{};
  const char* folder = request.folder;
  const char* refusal = nullptr;
  if (open_output_folder(folder, &state.folder_fd, &refusal, &state.made) !=
      0) {
    if (refusal == nullptr) return file_error(folder, errno);
    std::fprintf(request.err, msg_file_error, request.program, folder, refusal);
    return 1;
  }
  if (realpath(folder, folder_path) == nullptr) {
    return file_error(folder, errno);
  }
  // tamro.ini names the files by folder_path: it must be the folder opened.
  struct stat opened, named;
  if (fstat(state.folder_fd, &opened) != 0 || stat(folder_path, &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    std::fprintf(request.err, msg_moved, request.program, folder);
    return 1;
  }
  (void)copy_text(state.folder_path, std::string_view(folder_path));
  for (int i = 0; i < collection_file_count; ++i) {
    if (join_path(state.paths[i], folder_path, request.names[i]) != 0) {
      return file_error(folder_path, ENAMETOOLONG);
    }
  }
  return 0;
}

int start_collection(std::FILE* (&files)[collection_file_count]) {
  finish_ended_imports();
  if (check_names() != 0 || make_private_folder() != 0 ||
      open_new_files() != 0) {
    return 1;
  }
  for (int i = 0; i < collection_file_count; ++i) files[i] = state.files[i];
  return 0;
}

int publish_collection() {
  for (int i = 0; i < collection_file_count; ++i) {
    std::FILE*& file = state.files[i];
    if (file == nullptr) continue;
    int error = finish_output(file);
    if (error == 0 && fsync(fileno(file)) != 0) error = errno;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (error != 0 || !closed) {
      return file_error(state.paths[i], error != 0 ? error : errno);
    }
  }
  if (fsync(state.run_fd) != 0 || fsync(state.private_fd) != 0) {
    return file_error(state.folder_path, errno);
  }
  if (check_not_stopped() != 0) return 1;
  const collection_request& r = state.request;
  for (int i = 0; i < collection_file_count; ++i) {
    if (!r.used[i]) continue;
    const int placed = place(i);
    if (placed == 0) continue;
    if (placed == 2) {
      std::fprintf(r.err, msg_changed, r.program, state.paths[i]);
    } else if (errno == EEXIST) {
      std::fprintf(r.err, msg_exists, r.program, state.paths[i]);
    } else {
      (void)file_error(state.paths[i], errno);
    }
    return 1;
  }
  if (check_not_stopped() != 0) return 1;
  // Every file is in place: P goes with the old ones.
  remove_private_folder();
  (void)fsync(state.folder_fd);
  forget_made_folders(&state.made);
  return 0;
}

void discard_collection() {
  for (std::FILE*& file : state.files) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
  if (state.private_fd != -1) {
    roll_back(state.notes);
    remove_private_folder();
  }
  if (state.folder_fd != -1) close(state.folder_fd);
  state.folder_fd = -1;
  remove_made_folders(&state.made);
}

void close_collection() {
  if (state.folder_fd != -1) close(state.folder_fd);
  state.folder_fd = -1;
  forget_made_folders(&state.made);
}
