// section_rows.h: what the rows about sections share: a file of a row's
// folder, and the messages of the sections and of the record reader.
#pragma once
#include <string>
#include <utility>

#include "e2e_case.h"

namespace e2e {

// A file of the row's folder, at mode 0644 unless given.
inline file_spec file(std::string name, std::string content,
                      unsigned mode = 0644) {
  return {.name = std::move(name), .content = std::move(content), .mode = mode};
}

inline const std::string not_found = tamro_texts::not_found + press_enter;
inline const std::string verse_not_available =
    "\nERROR: verse file not available\nDo not use -v option";
inline const std::string trans_not_available =
    "\nERROR: traslation file not available\nDo not use -t option";
inline const std::string word_not_available =
    "\nERROR: Word meaning file not available\nDo not use -w option";

}  // namespace e2e
