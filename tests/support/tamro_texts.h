// tamro_texts.h: texts of tamro that tests of several suites expect.
#pragma once
#include <cstddef>
#include <string>

namespace tamro_texts {

// The banner that begins every run's standard error.
inline const std::string banner = "\ntamro ver : 1.00\n";

// What -init writes to standard error after the banner.
inline const std::string initialized = "\nDatabase Intialized\n";

// The prompt of a run that waits for Enter after a message.
inline const std::string press_enter = "\nPress Enter to continue";

// What a search that finds no record writes, before the Enter prompt.
inline const std::string not_found =
    "\nERROR: Couldn't find the specified sloka"
    "\nEg. usage -s 3.02 for 2nd sloka in chatper 3";

// The usage text, as -h writes it.
inline const std::string usage =
    "\n\nUSAGE:"
    "\nMode \t\t:-d (one per day), -n (next), -r (random)"
    "\nDisplay \t:-v (verse), -t (translation), -w (word)"
    "\nSearch \t\t:-s (search a sloka specified by chapter#.xx)"
    "\nConfig \t\t:[-init -fi .ini file]"
    "\n\nNOTE: For Devanagari font use the below options and refer readme.txt:"
    "\nEmail Utility\t:[-itxm   out_file_name]"
    "\nGlyphsetter\t:[-itxpc  out_file_name]"
    "\nWeb Utility\t:[-itxweb out_file_name]"
    "\n\nSee the readme.txt for more info\n";

}  // namespace tamro_texts

// A text that may hold NUL bytes: "a\0b"_b is three bytes.
inline std::string operator""_b(const char* text, std::size_t size) {
  return std::string(text, size);
}
