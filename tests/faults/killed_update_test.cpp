// Runs killed with SIGKILL at random instants while they rewrite the
// settings file: the file holds one whole version afterwards, old or new,
// as tamro reads it, and the next run goes on from it and leaves the file
// clean. Runs ended by SIGTERM, SIGINT or SIGHUP as soon as they begin to
// write leave no other file and a whole version too.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

constexpr int kill_count = 250;

// Lines around the keys that every rewrite must keep byte for byte: a long
// line read in two pieces, and a last line without a line end.
const std::string other_lines =
    "other text = kept\n" + std::string(150, 'x') + "\nno line end at the end";

int next_of(int rec) { return rec % record_count + 1; }

// The REC of the whole version that the settings file holds after a run
// from rec that began on day_before: rec, or the next when the run stored
// its own; 0 when it holds neither. The day may turn while the test runs;
// either day makes a whole version.
int whole_version_rec(const std::string& after, int day_before, int rec) {
  int rec_after = 0;
  for (const int day : {day_before, support::today_in(run_tz)}) {
    for (const int r : {rec, next_of(rec)}) {
      if (after == settings_text(day, r, other_lines)) rec_after = r;
    }
  }
  return rec_after;
}

TEST(KilledDuringUpdate, LeavesOneWholeVersionAndTheNextRunWorks) {
  temp_folder folder;
  const std::string settings = folder.file("tamro.ini");
  int rec = 1;
  write_collection(folder, support::today_in(run_tz), rec, other_lines);
  const support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());

  // How long a whole run takes here, so that the kills spread over it:
  // the median, which a busy machine's outliers do not stretch.
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    const support::run_result result = support::run_program(request);
    times.push_back(std::chrono::duration<double, std::micro>(
                        std::chrono::steady_clock::now() - begin)
                        .count());
    ASSERT_EQ(0, result.status) << result.err;
    rec = next_of(rec);
  }
  std::sort(times.begin(), times.end());
  const double run_time = times[times.size() / 2];

  std::mt19937 random(6);
  std::uniform_real_distribution<double> instant(0.0, run_time);
  int kept_old = 0;
  int became_new = 0;
  int ended_first = 0;
  int records_left = 0;
  for (int i = 0; i < kill_count; ++i) {
    const std::string old_text =
        support::read_file(settings).value_or("<missing>");
    const int day_before = support::today_in(run_tz);
    const support::started_run run = support::start_run(request);
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::micro>(instant(random)));
    kill(run.pid, SIGKILL);
    const support::run_result killed = support::finish_run(run);
    ASSERT_TRUE(killed.signal == SIGKILL || killed.status == 0)
        << "kill " << i << ": status " << killed.status << ", signal "
        << killed.signal << "\n"
        << killed.err;
    if (killed.status == 0) ++ended_first;

    bool cut_short = false;
    const std::string after =
        settings_version(settings, &cut_short).value_or("<unreadable>");
    if (cut_short) ++records_left;
    int rec_after = whole_version_rec(after, day_before, rec);
    ASSERT_TRUE(after == old_text || rec_after != 0)
        << "kill " << i << " left this settings file:\n"
        << support::read_file(settings).value_or("<missing>");
    if (rec_after == 0) rec_after = rec;
    (rec_after == rec ? kept_old : became_new) += 1;
    EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
              support::folder_names(folder.path()))
        << "kill " << i;

    const support::run_result next = support::run_program(request);
    ASSERT_EQ(0, next.status) << "after kill " << i << ":\n" << next.err;
    rec = next_of(rec_after);
    ASSERT_EQ(verse_output(rec), next.out) << "after kill " << i;
    // The next run completed or cut away what the killed one left.
    ASSERT_EQ(settings_text(support::today_in(run_tz), rec, other_lines),
              support::read_file(settings).value_or("<missing>"))
        << "after kill " << i;
  }
  std::printf(
      "%d kills within %.0f us of the start: %d runs had ended, %d were "
      "killed after storing the new text, %d before; %d left a redo record "
      "that the next run took up; the settings file was whole every time\n",
      kill_count, run_time, ended_first, became_new - ended_first, kept_old,
      records_left);
}

// Waits until the watched file is first written.
bool wait_for_write(int watch) {
  alignas(inotify_event) char events[4096];
  pollfd ready{watch, POLLIN, 0};
  if (poll(&ready, 1, 10000) != 1) return false;
  return read(watch, events, sizeof events) > 0;
}

TEST(SignalledDuringUpdate, LeavesOneWholeVersionAndNoOtherFile) {
  constexpr int trials = 10;
  temp_folder folder;
  const std::string settings = folder.file("tamro.ini");
  int rec = 1;
  write_collection(folder, support::today_in(run_tz), rec, other_lines);
  const support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int ended_by_signal = 0;
    for (int i = 0; i < trials; ++i) {
      const int watch = inotify_init1(IN_CLOEXEC);
      if (watch < 0 ||
          inotify_add_watch(watch, settings.c_str(), IN_MODIFY) < 0) {
        GTEST_SKIP() << "cannot watch the settings file with inotify here";
      }
      const int day_before = support::today_in(run_tz);
      const support::started_run run = support::start_run(request);
      // The signal comes as soon as the update writes its redo record.
      ASSERT_TRUE(wait_for_write(watch)) << "signal " << signal;
      kill(run.pid, signal);
      const support::run_result result = support::finish_run(run);
      close(watch);
      ASSERT_TRUE(result.signal == signal || result.status == 0)
          << "signal " << signal << ": status " << result.status << ", signal "
          << result.signal << "\n"
          << result.err;
      if (result.signal == signal) ++ended_by_signal;
      EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
                support::folder_names(folder.path()))
          << "signal " << signal << ", trial " << i;
      const std::string after =
          settings_version(settings).value_or("<unreadable>");
      const int rec_after = whole_version_rec(after, day_before, rec);
      ASSERT_NE(0, rec_after) << "signal " << signal << " left:\n" << after;
      rec = rec_after;
    }
    std::printf(
        "signal %d during %d updates: %d runs ended by it, the others had "
        "stored their state first\n",
        signal, trials, ended_by_signal);
  }
}

}  // namespace
}  // namespace faults
