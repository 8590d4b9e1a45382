// The settings reader and update on a file that holds the fuzzed bytes.
//
// Input: a header line "KEY TYPE VALUE" (VALUE takes the rest of the line,
// blanks included), then the settings file's content. The typed lookup of
// the key's type, the read of a run's state and names, and the typed update
// (write_int_key for "int", write_name_key for any other type) run on
// a file in a temporary folder, and all are checked against a model of the
// format: the reader finds the first piece that
// holds the key; the update replaces every such piece by "KEY=VALUE\n",
// keeps every other piece byte for byte and leaves either the new text or
// the old file, whole, with nothing else left in the folder. The ORDER
// value that the read of the state gives is parsed as a model of its
// syntax, written as text comparisons, says.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "settings.h"
#include "settings_internal.h"

using settings_internal::read_int_key;
using settings_internal::read_name_key;
using settings_internal::write_name_key;

namespace {

std::string folder;
std::string settings_path;

void remove_folder() {
  unlink(settings_path.c_str());
  rmdir(folder.c_str());
}

// The model's pieces: at most 99 characters, ending after a line end.
std::vector<std::string_view> pieces_of(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    std::size_t n = text.size() < 99 ? text.size() : 99;
    const std::size_t line_end = text.substr(0, n).find('\n');
    if (line_end != std::string_view::npos) n = line_end + 1;
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

// The key is cut from the piece as from a C string: a NUL byte ends it,
// and a piece empty up to it holds no key, as one that begins with "=".
bool piece_holds(std::string_view whole, const std::string& key) {
  const std::string_view piece = whole.substr(0, whole.find('\0'));
  if (piece.empty()) return false;
  const std::size_t equals = piece.find('=');
  if (equals == std::string_view::npos) return piece == key;
  return equals > 0 && piece.substr(0, equals) == key;
}

// The value text after "KEY=" as a C string sees it, or false for a piece
// that is the key alone.
bool value_text(std::string_view piece, const std::string& key,
                std::string* value) {
  if (piece.size() <= key.size() || piece[key.size()] != '=') return false;
  const std::string rest(piece.substr(key.size() + 1));
  *value = rest.c_str();
  return true;
}

struct read_model {
  int result = 1;
  bool stored = false;
  std::int32_t number = 0;
  std::string text;
  std::string message;
};

read_model model_read(std::string_view content, const std::string& key,
                      const std::string& type) {
  read_model model;
  for (std::string_view piece : pieces_of(content)) {
    if (!piece_holds(piece, key)) continue;
    std::string value;
    const bool has_value = value_text(piece, key, &value);
    if (type == "int") {
      char* end = nullptr;
      errno = 0;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      if (has_value && end != value.c_str()) {
        model.stored = true;
        model.number = n > INT32_MAX   ? INT32_MAX
                       : n < INT32_MIN ? INT32_MIN
                                       : static_cast<std::int32_t>(n);
      }
    } else if (type == "str") {
      char word[128];
      if (has_value && std::sscanf(value.c_str(), "%127s", word) == 1) {
        model.stored = true;
        model.text = word;
      }
    } else {
      model.message = "read_ini(): Unknown type: " + type;
      return model;
    }
    model.result = 0;
    return model;
  }
  model.message = "read_ini(): Unknown key: " + key;
  return model;
}

// The new text of the update, or false where the update must fail;
// *replaced tells whether a piece held the key.
bool model_update(std::string_view content, const std::string& key,
                  const std::string& type, std::int32_t number,
                  const std::string& text, std::string* updated,
                  bool* replaced) {
  updated->clear();
  *replaced = false;
  for (std::string_view piece : pieces_of(content)) {
    if (piece_holds(piece, key)) {
      *replaced = true;
      const std::string line =
          key + "=" + (type == "int" ? std::to_string(number) : text) + "\n";
      if (line.size() > 99) return false;
      *updated += line;
    } else {
      *updated += piece;
    }
    if (updated->size() > 4000) return false;
  }
  return true;
}

std::string file_content() {
  std::string content;
  std::FILE* in = std::fopen(settings_path.c_str(), "r");
  fuzz::require(in != nullptr, "the settings file is still there");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    content.append(buffer, n);
  }
  std::fclose(in);
  return content;
}

void write_content(std::string_view content) {
  std::FILE* out = std::fopen(settings_path.c_str(), "w");
  fuzz::require(out != nullptr, "the settings file can be written");
  fuzz::require(
      std::fwrite(content.data(), 1, content.size(), out) == content.size() &&
          std::fclose(out) == 0,
      "the settings file is written");
}

int folder_entries() {
  DIR* dir = opendir(folder.c_str());
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      ++count;
    }
  }
  closedir(dir);
  return count;
}

// The typed lookup of type ("int" or "str") on the file against the model
// of content. Only the update knows other type words.
void check_read(std::string_view content, const std::string& key,
                const std::string& type) {
  if (type != "int" && type != "str") return;
  const read_model model = model_read(content, key, type);
  constexpr std::int32_t untouched = 0x5A5A5A5A;
  std::int32_t number = untouched;
  char text[name_size] = "untouched";
  std::FILE* in = std::fopen(settings_path.c_str(), "r");
  fuzz::require(in != nullptr, "the settings file opens");
  fuzz::captured_stderr err;
  const int result = type == "str" ? read_name_key(in, key.c_str(), text)
                                   : read_int_key(in, key.c_str(), &number);
  std::fclose(in);
  fuzz::require_equal(model.result, result, "the lookup's result");
  fuzz::require_equal("", err.text(), "the lookup writes no message");
  if (type == "str") {
    fuzz::require_equal(model.stored ? model.text : "untouched", text,
                        "the lookup's text");
  } else {
    fuzz::require_equal(model.stored ? model.number : untouched, number,
                        "the lookup's number");
  }
}

// The ORDER values that tamro knows, spelled out as text: nothing,
// "sequential", "shuffled", or "shuffled:" and digits whose number, without
// its leading zeros, is at most "4294967295".
bool model_order(const std::string& value, bool* shuffled,
                 std::uint32_t* number) {
  *shuffled = false;
  *number = 0;
  if (value.empty() || value == "sequential") return true;
  *shuffled = true;
  if (value == "shuffled") return true;
  const std::string head = "shuffled:";
  if (value.compare(0, head.size(), head) != 0) return false;
  const std::string digits = value.substr(head.size());
  if (digits.empty() ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const std::string bare =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (bare.size() > 10 || (bare.size() == 10 && bare > "4294967295")) {
    return false;
  }
  *number = bare.empty() ? 0 : static_cast<std::uint32_t>(std::stoull(bare));
  return true;
}

// What parse_order makes of the ORDER value that read_state read.
void check_order(const stored_name& name) {
  if (!name.found) return;
  bool shuffled = false;
  std::uint32_t number = 0;
  const bool known = model_order(name.value, &shuffled, &number);
  record_order order{.shuffled = true, .number = 777};
  fuzz::require_equal(known, parse_order(name.value, &order),
                      "whether ORDER's value is known");
  if (known) {
    fuzz::require_equal(shuffled, order.shuffled, "ORDER's kind");
    fuzz::require_equal(number, order.number, "ORDER's number");
  } else {
    fuzz::require_equal(777, order.number, "an unknown ORDER leaves it");
  }
}

void require_int(const read_model& model, const stored_int& got,
                 const char* what) {
  fuzz::require_equal(model.result == 0, got.found, what);
  fuzz::require_equal(model.stored, got.has_value, what);
  if (model.stored) fuzz::require_equal(model.number, got.value, what);
}

// The one read of a run on the file against the model of content: DAY,
// TOTAL and REC with a message for each that no line holds, and the names.
void check_state(std::string_view content) {
  const read_model day = model_read(content, key_day, "int");
  const read_model total = model_read(content, key_total, "int");
  const read_model rec = model_read(content, key_rec, "int");
  stored_state state;
  stored_names names;
  fuzz::captured_stderr err;
  const int result = read_state(settings_path.c_str(), &state, &names);
  fuzz::require_equal(day.message + total.message + rec.message, err.text(),
                      "read_state's messages");
  fuzz::require_equal(day.result | total.result | rec.result, result,
                      "read_state's result");
  require_int(day, state.day, "DAY as read_state read it");
  require_int(total, state.total, "TOTAL as read_state read it");
  require_int(rec, state.rec, "REC as read_state read it");
  for (const char* key : state_name_keys) {
    const read_model model = model_read(content, key, "str");
    const stored_name* name = find_name(names, key);
    fuzz::require(name != nullptr, "every name key has its name");
    fuzz::require_equal(model.result == 0, name->found, "a name's line");
    fuzz::require_equal(model.stored ? model.text : "", name->value,
                        "a name as read_state read it");
  }
  check_order(*find_name(names, key_order));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("TAMRO_FUZZ_TMP");
  if (base == nullptr)
    base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string name = std::string(base) + "/tamro-fuzz-settings-XXXXXX";
  fuzz::require(mkdtemp(name.data()) != nullptr, "mkdtemp");
  folder = name;
  settings_path = folder + "/tamro.ini";
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const fuzz::input in = fuzz::split_input(data, size, 3);
  // The program takes C strings: a NUL byte ends each of them.
  const std::string key = fuzz::field(in, 0, "REC").c_str();
  const std::string type = fuzz::field(in, 1, "int").c_str();
  const std::string text = fuzz::field(in, 2, "").c_str();
  const std::int32_t number = fuzz::number_field(in, 2);
  const std::string& content = in.body;

  write_content(content);
  check_read(content, key, type);
  check_state(content);
  fuzz::require_equal(content, file_content(), "the read changes nothing");

  std::string updated;
  bool replaced = false;
  const bool can_update =
      model_update(content, key, type, number, text, &updated, &replaced);
  int result;
  {
    fuzz::captured_stderr err;
    result =
        type == "int"
            ? write_int_key(settings_path.c_str(), key.c_str(), number)
            : write_name_key(settings_path.c_str(), key.c_str(), text.c_str());
    fuzz::require_equal("", err.text(), "the update writes no message");
  }
  fuzz::require_equal(can_update ? 0 : 1, result, "the update's result");
  const std::string after = file_content();
  fuzz::require_equal(can_update ? updated : content, after,
                      "the file after the update");
  fuzz::require_equal(1, folder_entries(), "nothing left beside the file");

  // What was written reads back; the other keys read as before.
  check_read(after, key, type);
  if (can_update && replaced && type == "int" && !key.empty() &&
      key.find_first_of("=\n") == std::string::npos) {
    std::int32_t back = 0;
    std::FILE* file = std::fopen(settings_path.c_str(), "r");
    fuzz::require(file != nullptr, "the settings file opens");
    const int found = read_int_key(file, key.c_str(), &back);
    std::fclose(file);
    fuzz::require_equal(0, found, "the key reads back");
    fuzz::require_equal(number, back, "the number reads back");
  }
  return 0;
}
