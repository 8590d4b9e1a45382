// tamro-import on a GRETIL text of about 130 KB, as the large texts people
// bring are: reading the layout alone, and the whole import into a folder
// (transliteration, writing and the check of what it wrote).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "formats.h"
#include "import.h"

namespace {

// Chapters of 47 verses, each a speaker line now and then and two padas.
std::string gretil_text() {
  std::string text = "A header of the text\n#####\n";
  // The size is tested between chapters, so the last chapter is finished and the text ends
  // somewhat above 130000 bytes.
  for (int chapter = 1; text.size() < 130000; ++chapter) {
    for (int verse = 1; verse <= 47; ++verse) {
      char marker[32];
      std::snprintf(marker, sizeof marker, "Tst_%02d.%03d", chapter, verse);
      // Verses 1, 6, 11 and so on up to 46 get a speaker line, ten in a chapter. It carries the
      // verse's marker without a pada letter, as in Tst_01.006.
      if (verse % 5 == 1) text += std::string("kṛṣṇa uvāca  ") + marker + "\n";
      text += std::string("dharmakṣetre kurukṣetre samavetā yuyutsavaḥ  ") +
              marker + "a\n";
      text += std::string("māmakāḥ pāṇḍavāś caiva kim akurvata sañjaya  ") +
              marker + "c\n";
    }
  }
  return text;
}

void read_gretil(benchmark::State& state) {
  const std::string text = gretil_text();
  // Static, so it is set up once, before the timed loop, and reused by the iterations.
  static format_reading reading;
  for (auto _ : state) {
    if (read_format(text, text_format::gretil, "bench", stderr, &reading) !=
        0) {
      state.SkipWithError("the text was refused");
      return;
    }
    benchmark::DoNotOptimize(reading.count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void import_gretil(benchmark::State& state) {
  // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
  // folder's real name.
  char folder[] = "/tmp/tamro-import-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = folder;
  const std::string text_file = dir + "/bhg.txt";
  const std::string text = gretil_text();
  std::FILE* f = std::fopen(text_file.c_str(), "w");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  const std::string out = dir + "/c";
  // Nothing is removed between iterations, so from the second on the import meets the output
  // folder that the one before left.
  const char* argv[] = {"tamro-import", "--force", "-o", out.c_str(),
                        text_file.c_str()};
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (import_main(5, argv, sink, sink) != 0) {
      state.SkipWithError("the import failed");
      // Leaves the loop instead of returning, so that the cleanup below still runs.
      break;
    }
  }
  std::fclose(sink);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  // rmdir takes only an empty folder, so files go before folders and the inner folder before the
  // outer.
  for (const char* name : {"verses.txt", "tamro.ini"}) {
    (void)unlink((out + "/" + name).c_str());
  }
  (void)rmdir(out.c_str());
  (void)unlink(text_file.c_str());
  (void)rmdir(folder);
}

BENCHMARK(read_gretil)->Unit(benchmark::kMillisecond);
BENCHMARK(import_gretil)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
