// Runs that meet on one settings file: started together, a few at a day
// change, or one waiting at the Enter prompt while others go on. No run
// damages the file, undoes another run or moves the state back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

const std::string init_err = banner + initialized;
// Lines around the keys that every update keeps: a long line read in two
// pieces and a last line without a line end.
const std::string other_lines =
    "other text = kept\n" + std::string(150, 'z') + "\nno line end at the end";

std::string verse_of(int rec) {
  return "verse " + std::to_string(rec) + " (" + std::to_string(rec) + ")||\n";
}

std::string shown(int rec) {
  return "\nSloka:\n------\n" + verse_of(rec) + "\n";
}

// A settings file of total records at day and rec, and its verse file.
std::string state_text(int day, int total, int rec) {
  return "% settings of runs that meet\nDAY=" + std::to_string(day) +
         "\nTOTAL=" + std::to_string(total) + "\nREC=" + std::to_string(rec) +
         "\nVERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
         "WORD_FILE=NOT_AVAILABLE\n" +
         other_lines;
}

void write_verses(const temp_folder& folder, int total) {
  std::string text = "% the verses\n";
  for (int rec = 1; rec <= total; ++rec) text += verse_of(rec);
  support::put_file(folder.file("verses.txt"), text, 0644, support::nobody);
}

// A day of the month other than today, with another number of digits, so
// that the update changes the file's length.
int other_day() { return support::today_in(run_tz) < 10 ? 25 : 3; }

// Starts every request at once and waits for all of them.
std::vector<support::run_result> run_together(
    const std::vector<support::run_request>& requests) {
  support::start_gate start;
  std::vector<support::started_run> runs;
  for (support::run_request request : requests) {
    request.start_fd = start.read_end();
    runs.push_back(support::start_run(request));
  }
  start.open();  // every run starts now
  std::vector<support::run_result> results;
  for (const support::started_run& run : runs)
    results.push_back(support::finish_run(run));
  return results;
}

const std::set<std::string> files_of_collection = {"tamro.ini", "verses.txt"};

// The rewrite in place, in a folder that takes no new file, under many
// runs at once: -str runs store DAY, TOTAL and the REC they read, -init
// runs store REC 1, so the file grows and shrinks by turns.
TEST(RunsInFolderWithoutNewFiles, NeverLeaveADamagedFile) {
  constexpr int rounds = 100;
  constexpr int runs_of_each = 20;
  constexpr int total = 10;
  temp_folder folder;
  write_verses(folder, total);
  const std::string settings = folder.file("tamro.ini");
  std::vector<support::run_request> requests;
  for (int i = 0; i < runs_of_each; ++i) {
    support::run_request search = tamro_run(
        {"-fi", "tamro.ini", "-str", "verse 7 ", "-v"}, folder.path());
    support::run_request init =
        tamro_run({"-fi", "tamro.ini", "-init"}, folder.path());
    search.user = init.user = support::nobody;
    requests.push_back(search);
    requests.push_back(init);
  }
  int damaged = 0;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_EQ(0, chmod(folder.path().c_str(), 0755));
    support::put_file(settings, state_text(other_day(), total, total), 0644,
                      support::nobody);
    // No run needs to make a file in the folder.
    ASSERT_EQ(0, chmod(folder.path().c_str(), 0555));
    const int day_before = support::today_in(run_tz);
    const std::vector<support::run_result> results = run_together(requests);
    for (std::size_t i = 0; i < results.size(); ++i) {
      const bool is_init = i % 2 == 1;
      EXPECT_EQ(0, results[i].status) << "round " << round << ", run " << i;
      EXPECT_EQ(is_init ? init_err : banner, results[i].err)
          << "round " << round << ", run " << i;
      EXPECT_EQ(is_init ? "" : shown(7), results[i].out)
          << "round " << round << ", run " << i;
    }
    // Whole versions: DAY as it was or today, REC as it was or 1.
    const std::string after =
        support::read_file(settings).value_or("<missing>");
    bool whole = false;
    for (const int day : {other_day(), day_before, support::today_in(run_tz)}) {
      for (const int rec : {1, total}) {
        whole = whole || after == state_text(day, total, rec);
      }
    }
    if (!whole) ++damaged;
    EXPECT_TRUE(whole) << "round " << round << " left:\n" << after;
    EXPECT_EQ(files_of_collection, support::folder_names(folder.path()));
  }
  ASSERT_EQ(0, chmod(folder.path().c_str(), 0755));  // to be removed
  std::printf("%d rounds of %d -str and %d -init runs at once: %d damaged\n",
              rounds, runs_of_each, runs_of_each, damaged);
}

// The REC that a run of -n -v showed; 0 when it showed no verse.
int shown_record(const support::run_result& result, int total) {
  for (int rec = 1; rec <= total; ++rec) {
    if (result.out == shown(rec)) return rec;
  }
  return 0;
}

// Each -n run stores one step from the state it finds under the lock: a
// round of runs moves REC on by one for each run, and every run shows a
// record after the REC before the round, up to the REC after it.
TEST(NextRunsStartedTogether, MoveOnByOneEach) {
  constexpr int rounds = 10;
  constexpr int runs_at_once = 20;
  constexpr int total = rounds * runs_at_once + 1;  // no wrap to 1
  temp_folder folder;
  write_verses(folder, total);
  const std::string settings = folder.file("tamro.ini");
  support::put_file(settings, state_text(support::today_in(run_tz), total, 1),
                    0644, support::nobody);
  const std::vector<support::run_request> requests(
      runs_at_once, tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path()));
  int stored = 1;
  int same = 0;
  for (int round = 0; round < rounds; ++round) {
    const int day_before = support::today_in(run_tz);
    const std::vector<support::run_result> results = run_together(requests);
    const int now = stored + runs_at_once;
    std::set<int> shown;
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(0, results[i].status) << "round " << round << ", run " << i;
      EXPECT_EQ(banner, results[i].err) << "round " << round << ", run " << i;
      const int rec = shown_record(results[i], total);
      EXPECT_GT(rec, stored) << "round " << round << ", run " << i;
      EXPECT_LE(rec, now) << "round " << round << ", run " << i;
      shown.insert(rec);
    }
    const std::string after =
        support::read_file(settings).value_or("<missing>");
    // The day may have turned during the round.
    ASSERT_TRUE(after == state_text(day_before, total, now) ||
                after == state_text(support::today_in(run_tz), total, now))
        << "round " << round << ": " << runs_at_once << " runs after REC "
        << stored << ", the file holds:\n"
        << after;
    same += runs_at_once - static_cast<int>(shown.size());
    stored = now;
    EXPECT_EQ(files_of_collection, support::folder_names(folder.path()));
  }
  std::printf(
      "%d rounds of %d -n runs at once: REC moved on %d times, once for "
      "each run; %d runs showed a record that another run showed too\n",
      rounds, runs_at_once, stored - 1, same);
}

TEST(DayRunsAtADayChange, KeepTheDaysAdvance) {
  constexpr int rounds = 50;
  constexpr int runs_at_once = 8;
  constexpr int total = 5;
  temp_folder folder;
  write_verses(folder, total);
  const std::string settings = folder.file("tamro.ini");
  const std::vector<support::run_request> requests(
      runs_at_once, tamro_run({"-fi", "tamro.ini", "-d", "-v"}, folder.path()));
  for (int round = 0; round < rounds; ++round) {
    // The stored day is not today, so the first run of the day moves on.
    support::put_file(settings, state_text(other_day(), total, 1), 0644,
                      support::nobody);
    const int day_before = support::today_in(run_tz);
    const std::vector<support::run_result> results = run_together(requests);
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(0, results[i].status) << "round " << round << ", run " << i;
      EXPECT_EQ(banner, results[i].err) << "round " << round << ", run " << i;
      EXPECT_EQ(shown(2), results[i].out) << "round " << round << ", run " << i;
    }
    const std::string after =
        support::read_file(settings).value_or("<missing>");
    ASSERT_TRUE(after == state_text(day_before, total, 2) ||
                after == state_text(support::today_in(run_tz), total, 2))
        << "round " << round << " left:\n"
        << after;
  }
}

// Waits until the run's standard error holds text; false after a while.
bool wait_for_text(const support::started_run& run, const std::string& text) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (support::read_file(run.err_path).value_or("<missing>").find(text) !=
        std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(RunWaitingAtTheEnterPrompt, DoesNotMoveTheStateBack) {
  constexpr int total = 5;
  temp_folder folder;
  write_verses(folder, total);
  const std::string settings = folder.file("tamro.ini");
  support::put_file(settings, state_text(support::today_in(run_tz), total, 1),
                    0644, support::nobody);

  // A search that finds nothing waits at the prompt for its input.
  int input[2];
  ASSERT_EQ(0, pipe(input));
  support::run_request waiting = tamro_run(
      {"-fi", "tamro.ini", "-s", "no such verse", "-v"}, folder.path());
  waiting.stdin_fd = input[0];
  const support::started_run waiter = support::start_run(waiting);
  close(input[0]);
  ASSERT_TRUE(wait_for_text(waiter, press_enter));

  // Meanwhile two runs go on, each from where the one before it left.
  const support::run_request next =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  for (const int rec : {2, 3}) {
    const support::run_result result = support::run_program(next);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(shown(rec), result.out);
  }
  ASSERT_EQ(1, write(input[1], "\n", 1));
  close(input[1]);
  const support::run_result waited = support::finish_run(waiter);
  // Its search found nothing, which fails the run, but only after the
  // write-back, which must leave the newer state alone.
  EXPECT_EQ(1, waited.status);
  EXPECT_EQ(banner + tamro_texts::not_found + press_enter, waited.err);
  EXPECT_EQ(state_text(support::today_in(run_tz), total, 3),
            support::read_file(settings).value_or("<missing>"));
}

// Waits until the run's standard output shows a record of total; 0 after a
// while.
int wait_for_record(const support::started_run& run, int total) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    support::run_result seen;
    seen.out = support::read_file(run.out_path).value_or("");
    if (const int rec = shown_record(seen, total); rec != 0) return rec;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// A run whose state another run changed between its read and its
// write-back takes its own step again from the state that it finds: it
// shows the record of the state it read, and stores the step after the one
// the other run stored. The run is held at its update by a reader's flock
// (its output is finished by then) while the file changes.
TEST(RunsWhoseStateChangedMeanwhile, StepFromTheStateTheyFind) {
  constexpr int total = 7;
  const int today = support::today_in(run_tz);
  const int other = other_day();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int read_rec;
    int shown_rec;  // 0: any but read_rec (a random pick)
    int found_day, found_rec;  // 0: the record shown
    int stored_rec;            // 0: any but the one found
  } rows[] = {
      {"next", {"-n"}, 2, 3, today, 5, 6},
      {"next_at_another_day", {"-n"}, 2, 3, other, 5, 6},
      // Another -d run took today's step: this one keeps it.
      {"day_after_todays_step", {"-d"}, 2, 3, today, 3, 3},
      {"day_after_another_days_step", {"-d"}, 2, 3, other, 5, 6},
      {"search_keeps_what_it_finds", {"-str", "verse 4 "}, 2, 4, other, 5, 5},
      {"random_picks_from_what_it_finds", {"-r"}, 2, 0, other, 0, 0},
  };
  for (const auto& row : rows) {
    temp_folder folder;
    write_verses(folder, total);
    const std::string settings = folder.file("tamro.ini");
    // Read at another day, so that every row's update changes the file and
    // none settles without the lock.
    support::put_file(settings, state_text(other, total, row.read_rec), 0644,
                      support::nobody);
    const int held = open(settings.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_SH));
    std::vector<std::string> args = {"-fi", "tamro.ini"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("-v");
    const support::started_run run =
        support::start_run(tamro_run(args, folder.path()));
    const int shown_rec = wait_for_record(run, total);
    const int found_rec = row.found_rec != 0 ? row.found_rec : shown_rec;
    // Another run's update, in place, while this one waits for the lock.
    const int fd = open(settings.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string found = state_text(row.found_day, total, found_rec);
    ASSERT_EQ(static_cast<ssize_t>(found.size()),
              write(fd, found.data(), found.size()));
    close(fd);
    close(held);
    const support::run_result result = support::finish_run(run);
    EXPECT_EQ(0, result.status) << row.name << "\n" << result.err;
    EXPECT_EQ(banner, result.err) << row.name;
    if (row.shown_rec != 0) {
      EXPECT_EQ(row.shown_rec, shown_rec) << row.name;
    } else {
      EXPECT_NE(row.read_rec, shown_rec) << row.name;
    }
    EXPECT_EQ(shown(shown_rec), result.out) << row.name;
    const std::string after =
        support::read_file(settings).value_or("<missing>");
    if (row.stored_rec != 0) {
      EXPECT_EQ(state_text(today, total, row.stored_rec), after) << row.name;
    } else {
      bool another = false;
      for (int rec = 1; rec <= total; ++rec) {
        another = another ||
                  (rec != found_rec && after == state_text(today, total, rec));
      }
      EXPECT_TRUE(another) << row.name << ": found " << found_rec
                           << ", stored:\n"
                           << after;
    }
  }
}

// What another process holds on the settings file while runs start.
enum class holding {
  shared_flock,     // a reader's flock(LOCK_SH)
  exclusive_flock,  // a reader's flock(LOCK_EX), on a read-only descriptor
  read_lock,        // a reader's fcntl F_RDLCK over the whole file
  ended_flock       // the flock(LOCK_EX) of a process that has ended since
};

// Takes hold of the file at path as what says. "" when held, else why the
// row is skipped.
std::string take_hold(const std::string& path, holding what, int fd) {
  switch (what) {
    case holding::shared_flock:
      return flock(fd, LOCK_SH) == 0 ? "" : "flock failed";
    case holding::exclusive_flock:
      return flock(fd, LOCK_EX) == 0 ? "" : "flock failed";
    case holding::read_lock: {
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      return fcntl(fd, F_SETLK, &lock) == 0 ? "" : "fcntl failed";
    }
    case holding::ended_flock: {
      // The kernel gives the lock up when its holder ends, however it ends.
      const support::started_run run = support::start_function({}, [&] {
        const int own = open(path.c_str(), O_RDONLY);
        if (own < 0 || flock(own, LOCK_EX) != 0) return 1;
        pause();
        return 0;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(run.pid, SIGKILL);
      return support::finish_run(run).signal == SIGKILL ? "" : "no holder";
    }
  }
  return "";
}

// Updates take turns under an flock on the settings file, which anyone who
// may read the file can take as well: a reader's flock, of either kind,
// holds a run up until the run's one deadline, and the run reports it and
// ends with status 1, the file untouched. A run that stores the state it
// read needs no lock and is not held up. An fcntl lock stops nobody, and a
// lock whose holder has ended is gone.
TEST(SettingsFileKeptLocked, AnFlockHoldsUpdatesUpUntilTheDeadline) {
  const std::string still_locked =
      "tamro.ini: Still locked by another process after 5 seconds\n";
  const std::string cannot_write = "\nNot able to write file: tamro.ini";
  const std::vector<std::string> next = {"-fi", "tamro.ini", "-n", "-v"};
  const std::vector<std::string> init = {"-fi", "tamro.ini", "-init"};
  // A run that stores the state it read changes nothing and needs no lock.
  const std::vector<std::string> same_day = {"-fi", "tamro.ini", "-d", "-v"};
  const struct {
    const char* name;
    holding what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    int rec_after;
  } rows[] = {
      {"next_beside_a_shared_flock", holding::shared_flock, next, 1, shown(2),
       banner + still_locked + cannot_write, 0},
      {"init_beside_a_shared_flock", holding::shared_flock, init, 1, "",
       banner + still_locked + cannot_write, 0},
      {"next_beside_an_exclusive_flock", holding::exclusive_flock, next, 1,
       shown(2), banner + still_locked + cannot_write, 0},
      {"same_day_beside_an_exclusive_flock", holding::exclusive_flock, same_day,
       0, shown(1), banner, 1},
      {"next_beside_a_read_lock", holding::read_lock, next, 0, shown(2), banner,
       2},
      {"next_after_a_holder_ended", holding::ended_flock, next, 0, shown(2),
       banner, 2},
  };
  // All rows wait at once, each in a folder of its own; the settings file
  // starts at REC 3 for -init and at REC 1 for -n.
  std::vector<std::unique_ptr<temp_folder>> folders;
  std::vector<int> held;
  std::vector<support::started_run> runs;
  std::vector<std::string> skipped;
  for (const auto& row : rows) {
    folders.push_back(std::make_unique<temp_folder>());
    const temp_folder& folder = *folders.back();
    write_verses(folder, 3);
    const int rec = row.args == init ? 3 : 1;
    support::put_file(folder.file("tamro.ini"),
                      state_text(support::today_in(run_tz), 3, rec), 0644,
                      support::nobody);
    held.push_back(
        open(folder.file("tamro.ini").c_str(), O_RDONLY | O_CLOEXEC));
    skipped.push_back(
        take_hold(folder.file("tamro.ini"), row.what, held.back()));
    runs.push_back(support::start_run(tamro_run(row.args, folder.path())));
  }
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const support::run_result result = support::finish_run(runs[i]);
    close(held[i]);
    if (!skipped[i].empty()) {
      std::printf("%s skipped: %s\n", rows[i].name, skipped[i].c_str());
      continue;
    }
    const int rec_before = rows[i].args == init ? 3 : 1;
    const int rec_after = rows[i].status == 0 ? rows[i].rec_after : rec_before;
    EXPECT_EQ(rows[i].status, result.status) << rows[i].name;
    EXPECT_EQ(rows[i].out, result.out) << rows[i].name;
    EXPECT_EQ(rows[i].err, result.err) << rows[i].name;
    EXPECT_EQ(
        state_text(support::today_in(run_tz), 3, rec_after),
        support::read_file(folders[i]->file("tamro.ini")).value_or("<missing>"))
        << rows[i].name;
    EXPECT_EQ(files_of_collection, support::folder_names(folders[i]->path()))
        << rows[i].name;
  }
}

}  // namespace
}  // namespace faults
