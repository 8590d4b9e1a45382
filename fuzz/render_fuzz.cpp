// The renderers of a fetched record: the console form and both markup
// forms, for each section.
//
// Input: a header line "SECTION FORM [SCRIPT]" (SECTION v, t or w; FORM c
// console, m -itxm, p -itxpc; SCRIPT, for the console, s as stored, i IAST,
// d Devanagari), then the record text. The output must be exactly what the
// cutting rules give, and every byte of the record that the rules do not
// drop as a delimiter must be found again, in order, in the output. On the
// console in a script, exactly the stretches that the -itxm form marks are
// converted, each one alone: the model finds them by the -itxm form's own
// rules and converts each with convert_stretch.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "presentation.h"

namespace {

// The model's cut: skip delimiters at the cursor, take the text up to the
// next one, consume it.
bool model_cut(std::string_view text, char delimiter, std::size_t* cursor,
               std::string_view* piece) {
  const std::size_t begin = text.find_first_not_of(delimiter, *cursor);
  if (begin == std::string_view::npos) {
    *cursor = text.size();
    return false;
  }
  const std::size_t end = text.find(delimiter, begin);
  if (end == std::string_view::npos) {
    *piece = text.substr(begin);
    *cursor = text.size();
  } else {
    *piece = text.substr(begin, end - begin);
    *cursor = end + 1;
  }
  return true;
}

std::string model_verse(std::string_view record, bool itxm) {
  std::string out = itxm ? "\n##\n" : "";
  std::size_t cursor = 0;
  std::string_view line;
  while (model_cut(record, '\n', &cursor, &line)) {
    out += line;
    out += " \\\\\n";
  }
  if (itxm) out += "\n##\\\\\n";
  return out;
}

std::string model_translation(std::string_view record, bool itxm) {
  const std::string body =
      "\nTranslation:\n------------\n" + std::string(record) + "\n";
  return itxm ? body + "\n\\\\\n" : "##" + body + "##";
}

std::string model_words(std::string_view record, bool itxm) {
  std::string out;
  std::size_t cursor = 0;
  std::string_view word;
  std::string_view meaning;
  if (!model_cut(record, '=', &cursor, &word)) return out;
  for (;;) {
    const bool last = word.find("||") != std::string_view::npos;
    if (itxm) {
      out +=
          last ? "\n" + std::string(word) : "\n##" + std::string(word) + "##=";
    } else {
      out +=
          last ? "\n##" + std::string(word) + "##" : "\n" + std::string(word);
    }
    if (!model_cut(record, '\n', &cursor, &meaning)) break;
    out += itxm ? std::string(meaning) + "\\\\"
                : "##=" + std::string(meaning) + "##\\\\";
    if (!model_cut(record, '=', &cursor, &word)) break;
  }
  return out;
}

// A stretch as the console shows it in script: converted, or as stored
// when the scheme does not read all of it.
std::string model_stretch(std::string_view stretch, text_script script) {
  std::string room(stretch.size() * script_growth, '\0');
  std::size_t size = 0;
  if (convert_stretch(stretch, script,
                      std::span<char>(room.data(), room.size()), &size) != 0) {
    return std::string(stretch);
  }
  return room.substr(0, size);
}

// The record on the console in script: the verse whole, each word piece
// that the -itxm form puts between "##" and "##=", the rest as stored.
std::string model_shown(section s, std::string_view record,
                        text_script script) {
  // No record is longer than the record buffer; a longer text is shown
  // as stored.
  if (script == text_script::itrans || s == section::translation ||
      record.size() > record_size) {
    return std::string(record);
  }
  if (s == section::verse) return model_stretch(record, script);
  std::string out;
  std::size_t done = 0;  // record[0..done) is in out
  std::size_t cursor = 0;
  std::string_view word;
  std::string_view meaning;
  if (!model_cut(record, '=', &cursor, &word)) return std::string(record);
  for (;;) {
    if (word.find("||") == std::string_view::npos) {
      const std::size_t begin =
          static_cast<std::size_t>(word.data() - record.data());
      out += record.substr(done, begin - done);
      out += model_stretch(word, script);
      done = begin + word.size();
    }
    if (!model_cut(record, '\n', &cursor, &meaning)) break;
    if (!model_cut(record, '=', &cursor, &word)) break;
  }
  out += record.substr(done);
  return out;
}

const char* const underlines[] = {"\n------", "\n------------",
                                  "\n-------------"};

// Whether the bytes of text other than those in dropped come in order in
// output.
bool is_found_in_order(std::string_view text, std::string_view dropped,
                       std::string_view output) {
  std::size_t at = 0;
  for (char c : text) {
    if (dropped.find(c) != std::string_view::npos) continue;
    at = output.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const fuzz::input in = fuzz::split_input(data, size, 3);
  const std::string which = fuzz::field(in, 0, "v");
  const std::string form_letter = fuzz::field(in, 1, "c");
  const std::string script_letter = fuzz::field(in, 2, "s");
  const text_script script = script_letter == "i"   ? text_script::iast
                             : script_letter == "d" ? text_script::devanagari
                                                    : text_script::itrans;
  const section s = which == "t"   ? section::translation
                    : which == "w" ? section::word
                                   : section::verse;
  const run_form form = form_letter == "m"   ? run_form::itxm
                        : form_letter == "p" ? run_form::itxpc
                                             : run_form::console;
  const std::string_view record = in.body;

  char* written = nullptr;
  std::size_t written_size = 0;
  std::FILE* out = open_memstream(&written, &written_size);
  fuzz::require(out != nullptr, "open_memstream");
  if (form == run_form::console) {
    write_console_section(s, record, script, out);
  } else {
    write_markup_section(s, form, record, out);
  }
  std::fclose(out);
  const std::string output(written, written_size);
  std::free(written);

  const bool itxm = form == run_form::itxm;
  std::string expected;
  std::string_view dropped;
  if (form == run_form::console) {
    expected = underlines[static_cast<int>(s)] +
               ("\n" + model_shown(s, record, script)) + "\n";
    if (script != text_script::itrans) {
      // Converted text keeps the bytes of the scheme that start no code,
      // so only the check of the whole output stands.
      fuzz::require_equal(expected, output, "the section in a script");
      return 0;
    }
  } else if (s == section::verse) {
    expected = model_verse(record, itxm);
    dropped = "\n";
  } else if (s == section::translation) {
    expected = model_translation(record, itxm);
  } else {
    expected = model_words(record, itxm);
    dropped = "=\n";
  }
  fuzz::require_equal(expected, output, "the rendered section");
  if (dropped.empty()) {
    fuzz::require(output.find(record) != std::string::npos,
                  "the whole record is in the output");
  }
  fuzz::require(is_found_in_order(record, dropped, output),
                "the record's bytes in order in the output");
  return 0;
}
