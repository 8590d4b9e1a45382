// three_records.h: a collection of three records in three files, with a
// settings file s.ini, and what a run shows of it on the console.
#pragma once
#include <string>
#include <vector>

#include "e2e_case.h"

namespace e2e::three {

inline const std::string verse_records[] = {
    "ka kha ga (1.01)||\n", "gha na ca (1.02)||\n", "cha ja jha (1.03)||\n"};
inline const std::string translation_records[] = {
    "One. (1.01)||\n", "Two. (1.02)||\n", "Three. (1.03)||\n"};
inline const std::string word_records[] = {
    "ka=first\n(1.01)||\n", "gha=second\n(1.02)||\n", "cha=third\n(1.03)||\n"};

inline std::string joined(const std::string (&records)[3]) {
  return records[0] + records[1] + records[2];
}

// The settings file naming v.txt, t.txt and w.txt.
inline std::string settings(const std::string& day, const std::string& total,
                            const std::string& rec) {
  return "DAY=" + day + "\nTOTAL=" + total + "\nREC=" + rec +
         "\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\nWORD_FILE=w.txt\n";
}

// The record files, and beside them a settings file holding settings_text.
inline std::vector<file_spec> files(
    const std::string& settings_text,
    const std::string& settings_name = "s.ini") {
  return {{settings_name, settings_text},
          {"v.txt", joined(verse_records)},
          {"t.txt", joined(translation_records)},
          {"w.txt", joined(word_records)}};
}

// What the console shows of record n (1 to 3) of each section.
inline std::string verse(int n) {
  return "\nSloka:\n------\n" + verse_records[n - 1] + "\n";
}
inline std::string translation(int n) {
  return "\nTranslation:\n------------\n" + translation_records[n - 1] + "\n";
}
inline std::string word(int n) {
  return "\nWord Meaning:\n-------------\n" + word_records[n - 1] + "\n";
}

}  // namespace e2e::three
