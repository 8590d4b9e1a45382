// The record reader, the settings update and the next record in either
// order, timed on generated collections.
//
//   tamro_bench [--collection=FOLDER]... [benchmark flags]
//
// Each FOLDER is one that make_collection.py wrote; without any, the
// collections that the build generated are used. Every benchmark checks
// what it read, so a reader that goes wrong fails the run instead of
// printing a fast figure.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "presentation.h"
#include "records.h"
#include "selection.h"
#include "settings.h"

namespace {

struct collection {
  std::string folder;
  std::string verses;  // the verse file's path
  std::int32_t total = 0;
  std::int64_t verse_bytes = 0;
};

// The reference that make_collection.py gives record n, as "-s" searches
// for it: "c.vvv)||".
std::string search_text_of(std::int32_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d)||", (n - 1) / 1000 + 1,
                (n - 1) % 1000);
  return text;
}

// Reads record number n (or searches for text among the first count) the
// way fetch_record does: open unbuffered, read, close. The found record
// must end with its reference when it has one to check. With a test, the
// search is the one of a search text outside ASCII in a script.
void read_one(benchmark::State& state, const collection& c, std::int32_t count,
              bool search, const std::string& text, record_status expected,
              const record_test* test = nullptr) {
  static record_text out;
  const std::string reference = search_text_of(count);
  for (auto _ : state) {
    std::FILE* in = std::fopen(c.verses.c_str(), "r");
    if (in == nullptr) {
      state.SkipWithError("cannot open the verse file");
      return;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::int32_t building = 0;
    const record_status status =
        read_record(in, count, &out, search, text, &building, test);
    std::fclose(in);
    if (status != expected) {
      state.SkipWithError("the reader gave an unexpected status");
      return;
    }
    if (status == record_status::found && test == nullptr &&
        std::strstr(out.text, search ? text.c_str() : reference.c_str()) ==
            nullptr) {
      state.SkipWithError("the reader returned the wrong record");
      return;
    }
    benchmark::DoNotOptimize(out.text[0]);
  }
}

void register_reader(const collection& c) {
  const std::string prefix = "reader/" + std::to_string(c.total) + "/";
  struct position {
    const char* name;
    std::int32_t number;
  };
  const position positions[] = {
      {"first", 1}, {"middle", (c.total + 1) / 2}, {"last", c.total}};
  for (const position& p : positions) {
    benchmark::RegisterBenchmark(
        (prefix + p.name).c_str(), [c, p](benchmark::State& state) {
          read_one(state, c, p.number, false, "", record_status::found);
          if (p.number == c.total) {
            state.SetBytesProcessed(state.iterations() * c.verse_bytes);
          }
        });
  }
  benchmark::RegisterBenchmark(
      (prefix + "search_hit").c_str(), [c](benchmark::State& state) {
        read_one(state, c, c.total, true, search_text_of(c.total),
                 record_status::found);
        state.SetBytesProcessed(state.iterations() * c.verse_bytes);
      });
  benchmark::RegisterBenchmark(
      (prefix + "search_miss").c_str(), [c](benchmark::State& state) {
        read_one(state, c, c.total, true, "no such verse)||",
                 record_status::not_found);
        state.SetBytesProcessed(state.iterations() * c.verse_bytes);
      });
  // Searches with SCRIPT set, for texts that no verse holds, so that they
  // read every record: in IAST, whose anchor passes most records over
  // unconverted; in Devanagari and in plain ASCII, which convert every
  // verse. Compare with search_miss, the search without SCRIPT.
  struct script_search {
    const char* name;
    const char* text;
  };
  static const script_search searches[] = {
      {"search_miss_iast", "kṛṣṇārjuna"},
      {"search_miss_devanagari", "कृष्णार्जुन"},
      {"search_miss_plain", "krsnarjuna"},
  };
  for (const script_search& s : searches) {
    benchmark::RegisterBenchmark(
        (prefix + s.name).c_str(), [c, s](benchmark::State& state) {
          static seen_search what;
          std::string_view anchors[4];
          const std::size_t count =
              prepare_seen_search(section::verse, s.text, &what, anchors);
          const record_test test{
              holds_as_seen, &what,
              std::span<const std::string_view>(anchors, count), count != 0};
          read_one(state, c, c.total, true, s.text, record_status::not_found,
                   &test);
          state.SetBytesProcessed(state.iterations() * c.verse_bytes);
        });
  }
}

// A private copy of the collection's settings file, so that the benchmark
// changes nothing that a run of tamro would read.
std::string copy_settings(const collection& c) {
  const std::string from = c.folder + "/tamro.ini";
  const std::string to = c.folder + "/bench-settings.ini";
  std::FILE* in = std::fopen(from.c_str(), "r");
  std::FILE* out = std::fopen(to.c_str(), "w");
  if (in != nullptr && out != nullptr) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      std::fwrite(buffer, 1, n, out);
    }
  }
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
  return to;
}

void register_settings(const collection& c) {
  const std::string name = copy_settings(c);
  const std::string prefix = "settings/" + std::to_string(c.total) + "/";
  // TOTAL never changes from run to run: the update finds nothing to write.
  benchmark::RegisterBenchmark(
      (prefix + "unchanged").c_str(), [name, c](benchmark::State& state) {
        for (auto _ : state) {
          if (write_int_key(name.c_str(), key_total, c.total) != 0) {
            state.SkipWithError("write_int_key failed");
            return;
          }
        }
      });
  // REC moves on every run: a new file, synced and renamed into place.
  benchmark::RegisterBenchmark(
      (prefix + "rewrite").c_str(), [name](benchmark::State& state) {
        std::int32_t rec = 1;
        for (auto _ : state) {
          rec = rec % 700 + 1;
          if (write_int_key(name.c_str(), key_rec, rec) != 0) {
            state.SkipWithError("write_int_key failed");
            return;
          }
        }
      });
}

// The next record of -n in the book's order and in the shuffled one, among
// the collection's records: what the order adds to a run besides reading
// its line. Each checks that a round of steps comes back to its start.
void register_selection(const collection& c) {
  const std::string prefix = "next/" + std::to_string(c.total) + "/";
  const struct {
    const char* name;
    record_order order;
  } orders[] = {{"sequential", {}},
                {"shuffled", {.shuffled = true, .number = 42}}};
  for (const auto& item : orders) {
    benchmark::RegisterBenchmark(
        (prefix + item.name).c_str(),
        [c, order = item.order](benchmark::State& state) {
          const std::int32_t start = step_record(0, c.total, order);
          std::int32_t rec = start;
          std::int64_t steps = 0;
          for (auto _ : state) {
            rec = step_record(rec, c.total, order);
            benchmark::DoNotOptimize(rec);
            if (++steps == c.total && rec != start) {
              state.SkipWithError("the steps do not come round");
              return;
            }
          }
        });
  }
}

int load_collection(const std::string& folder, collection* c) {
  c->folder = folder;
  c->verses = folder + "/verses.txt";
  const std::string settings = folder + "/tamro.ini";
  struct stat st;
  stored_state state;
  if (read_state(settings.c_str(), &state) != 0 || !state.total.has_value ||
      stat(c->verses.c_str(), &st) != 0 || state.total.value < 1) {
    std::fprintf(stderr, "tamro_bench: %s is not a generated collection\n",
                 folder.c_str());
    return 1;
  }
  c->total = state.total.value;
  c->verse_bytes = st.st_size;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> folders;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    static const char flag[] = "--collection=";
    if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0) {
      folders.emplace_back(argv[i] + sizeof flag - 1);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (folders.empty()) {
    std::string list = TAMRO_BENCH_COLLECTIONS;
    for (std::size_t from = 0; from <= list.size();) {
      std::size_t to = list.find(':', from);
      if (to == std::string::npos) to = list.size();
      if (to > from) folders.push_back(list.substr(from, to - from));
      from = to + 1;
    }
  }
  for (const std::string& folder : folders) {
    collection c;
    if (load_collection(folder, &c) != 0) return 1;
    register_reader(c);
    register_settings(c);
    register_selection(c);
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
