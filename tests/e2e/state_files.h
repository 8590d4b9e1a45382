// state_files.h: the small collection that the state rows run on: a verse
// file of numbered records and a settings file whose state lines stand
// among lines of every other kind.
#pragma once
#include <string>

namespace e2e::state {

// Record k of the verse file, as the file holds it.
inline std::string verse(int k) {
  const std::string n = std::to_string(k);
  return "sloka " + n + " (1." + (k < 10 ? "0" : "") + n + ")||\n";
}

// A verse file of count records, with a comment line at its head.
inline std::string verses(int count) {
  std::string text = "% the verses\n";
  for (int k = 1; k <= count; ++k) text += verse(k);
  return text;
}

// What a run with -v shows of record k on the console.
inline std::string shown(int k) {
  return "\nSloka:\n------\n" + verse(k) + "\n";
}

// A settings file: the three state lines between lines of other kinds that
// every update must carry over unchanged, the last without a line end.
inline std::string settings(const std::string& day, const std::string& total,
                            const std::string& rec) {
  std::string text = "% where tamro keeps its place\n";
  text += "DAY=" + day + "\n";
  text += "TOTAL=" + total + "\n\n";
  text += "REC=" + rec + "\n";
  text +=
      "=a line that holds no key\n"
      "rec=77\n"
      "REC =78\n"
      "VERSE_FILE=verses.txt\n"
      "TRANS_FILE=NOT_AVAILABLE\n"
      "WORD_FILE=NOT_AVAILABLE\n"
      "a note at the end, without a line end";
  return text;
}

// The settings file above with one more line (ORDER=..., DAILY=...) after
// its first; as above when line is empty.
inline std::string settings_with(const std::string& day, int total, int rec,
                                 const std::string& line) {
  std::string text = settings(day, std::to_string(total), std::to_string(rec));
  if (line.empty()) return text;
  const std::size_t at = text.find('\n') + 1;
  return text.insert(at, line + "\n");
}

}  // namespace e2e::state
