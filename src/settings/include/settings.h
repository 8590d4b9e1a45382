// settings.h: what other modules call of the settings file: the piece
// reader and scans, a run's state and names in one read, the version that
// every reader takes, and the update. Tests reach the module's inner parts
// through settings_internal.h.
//
// Reads take no lock: every update rewrites the file in place behind a redo
// record, so any read sees one whole version, and a read that finds the
// file changing under it reads it again. Updates take turns under an flock
// on the file, held only inside an update. All the waiting of one run
// shares one settings_deadline.
//
// The file is read in pieces of at most 99 characters, the line end counting
// as one; each piece is handled as a line of its own. A piece's key is the
// text before its first '=' (the whole piece when it has none); case and
// blanks count. Only the first read_room bytes of a file are read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include "common.h"

// How long a run waits, in all, for the settings file.
inline constexpr int settings_wait_seconds = 5;

// The moment by which a run's waiting on the settings file must be over.
class settings_deadline {
 public:
  // settings_wait_seconds from now.
  static settings_deadline from_now();
  bool is_past() const;

 private:
  timespec at_{};
};

// read_state's result when the file kept changing until the deadline.
inline constexpr int read_not_in_time = 2;

inline constexpr char key_day[] = "DAY";
inline constexpr char key_total[] = "TOTAL";
inline constexpr char key_rec[] = "REC";
inline constexpr char key_verse_file[] = "VERSE_FILE";
inline constexpr char key_trans_file[] = "TRANS_FILE";
inline constexpr char key_word_file[] = "WORD_FILE";
inline constexpr char key_order[] = "ORDER";
// The script that the console shows the verse and the words in; optional,
// read like the record-file names and never written back.
inline constexpr char key_script[] = "SCRIPT";
// How a -d run finds its record; optional, read like SCRIPT and never
// written back. Its one value, "calendar": the record of today's date,
// with nothing stored.
inline constexpr char key_daily[] = "DAILY";
inline constexpr char daily_calendar[] = "calendar";
// What a read writes when no line holds the key; tamro-check quotes it.
inline constexpr char msg_unknown_key[] = "read_ini(): Unknown key: %s";
// The record-file name of a section that the collection does not have.
inline constexpr char not_available[] = "NOT_AVAILABLE";

// Whether a record-file name is the marker "NOT_AVAILABLE": the section has
// no record file.
inline bool is_not_available(std::string_view name) {
  return name == not_available;
}

// The values of ORDER: the book's order, and the shuffled one, which may
// name its number after a colon ("shuffled:42").
inline constexpr char order_sequential[] = "sequential";
inline constexpr char order_shuffled[] = "shuffled";

// Reads an ORDER value as scan_str_value gives it. Empty or "sequential":
// the book's order. "shuffled": the shuffled order of number 0;
// "shuffled:N", N decimal digits of 0 to 4294967295: that of number N.
// true: *order set. false: any other text, an unknown value; *order
// untouched.
bool parse_order(std::string_view value, record_order* order);

// Reads the next piece of in into line (zero-terminated; it may hold NUL
// bytes of the file, so size counts them). 0: a piece was read. 1: the end of
// the file or a read error (ferror tells which); line is empty.
[[nodiscard]] int read_settings_piece(std::FILE* in, char (&line)[line_size],
                                      std::size_t* size);

// Whether the piece holds key as its key: the text before the first '=' is
// key, or the piece is key alone without '=' and without a line end. A zero
// byte ends the piece's text here, as it ends a C string.
bool holds_key(std::string_view piece, std::string_view key);

// The value of a piece that holds its key, as "KEY=%d" scans it: blanks,
// a sign and digits after the '='. false when it gives no number. Digits
// beyond the 32-bit range give the nearest limit.
bool scan_int_value(std::string_view piece, std::size_t key_size,
                    std::int32_t* value);

// The value of a piece that holds its key, as "KEY=%s" scans it: the run of
// characters after '=' and any blanks, up to the next white space. false
// when only white space follows.
bool scan_str_value(std::string_view piece, std::size_t key_size,
                    std::string_view* value);

// Builds the file's content after the update: every piece that holds key
// replaced by "KEY=value\n", every other piece as it is. 0: built, text
// holds *size bytes and *changed tells whether it differs from what was
// read. 1: a read error or more than 4000 characters.
[[nodiscard]] int build_new_text(std::FILE* in, const char* key,
                                 std::int32_t value,
                                 char (&text)[new_text_size], std::size_t* size,
                                 bool* changed);

// build_new_text of a name: 1 also when "KEY=name" would pass 99
// characters at a piece that holds the key.
[[nodiscard]] int build_new_text(std::FILE* in, const char* key,
                                 std::string_view name,
                                 char (&text)[new_text_size], std::size_t* size,
                                 bool* changed);

// Sets key to value in the named settings file: the file is rewritten in
// place behind a redo record (settings_internal.h), under an flock held
// for the update alone, so it keeps its inode and all that goes with it. A
// link is followed to the file it names. A redo record that a killed run
// left is completed or cut away first. 0: done (also when no line holds the
// key, or nothing changes, when nothing is written). 1: not done, the file
// keeps its version; open, lock and write failures are reported in the
// standard error-report form, "NAME: Still locked by another process after
// 5 seconds" when the lock is not ours by the deadline.
[[nodiscard]] int write_int_key(
    const char* name, const char* key, std::int32_t value,
    const settings_deadline& deadline = settings_deadline::from_now());

// One state key as a run read it: whether a line holds it and whether that
// line gives a number (see scan_int_value).
struct stored_int {
  bool found = false;
  bool has_value = false;
  std::int32_t value = 0;
};

// DAY, TOTAL and REC as a run read them.
struct stored_state {
  stored_int day;
  stored_int total;
  stored_int rec;
};

// The name keys that a run reads together with its state, in the same read
// of the file: a key added here is read by read_state and given by
// find_name and state_name. ORDER's value is a word read as a name is.
inline constexpr const char* state_name_keys[] = {
    key_verse_file, key_trans_file, key_word_file,
    key_order,      key_script,     key_daily,
};

// One name key as a run read it: whether a line holds it, and the name that
// line gives (see scan_str_value), cut to its room; empty when it gives none.
struct stored_name {
  bool found = false;
  char value[name_size] = {};
};

// The names of state_name_keys as a run read them, in the table's order,
// and how the one read of the file went.
struct stored_names {
  stored_name names[std::size(state_name_keys)];
  int open_error = 0;  // the errno of an open that failed, else 0
};

// Reads DAY, TOTAL and REC from one whole version of the named file, with
// the messages of three reads of one key each in a row ("NAME: reason" for
// each when the file cannot be opened, "read_ini(): Unknown key: KEY" for
// each key that no line holds); in the same read, when names is given, the
// keys of state_name_keys, without a message. 0: all three found.
// read_not_in_time: the file kept changing until the deadline ("NAME: Still
// being rewritten by another process after 5 seconds" written, nothing
// read).
[[nodiscard]] int read_state(
    const char* name, stored_state* state, stored_names* names = nullptr,
    const settings_deadline& deadline = settings_deadline::from_now());

// The name that read_state read for key; nullptr when key is not one of
// state_name_keys.
const stored_name* find_name(const stored_names& names, const char* key);

// The name read for key, with the messages that a read of that key alone
// gives. 0: a line holds key; *value is its name (empty when the line gives
// none). 1: the named file could not be opened ("NAME: reason"), or no line
// holds key ("read_ini(): Unknown key: KEY").
[[nodiscard]] int state_name(const char* name, const stored_names& names,
                             const char* key, const char** value);

// DAY, TOTAL and REC as an update stores them.
struct state_values {
  std::int32_t day = 0;
  std::int32_t total = 0;
  std::int32_t rec = 0;
};

// How a run's state follows from a stored state: apply(context, found)
// gives the values to store over the state found (DAY, TOTAL and REC with
// found and has_value as read_state reads them). Run control makes it from
// the run's mode and moment; the settings module only calls it.
struct state_step {
  state_values (*apply)(const void* context, const stored_state& found) =
      nullptr;
  const void* context = nullptr;
  state_values of(const stored_state& found) const {
    return apply(context, found);
  }
};

// Stores the run's state in one update under the lock: it reads DAY, TOTAL
// and REC as the file holds them then, and stores step.of() that state,
// with the content that three write_int_key calls in a row would leave.
// Where no other run stored meanwhile, that is the state that the run read
// at its start (seen); where one did, this run's step follows it, so every
// run that stores moves the state on from the one before. A run that would
// store seen itself over a file that holds it as written takes no lock. 0:
// stored. 1: as the first of the three write_int_key calls that would fail
// (the keys before it stored); its report, if any, written.
[[nodiscard]] int update_state(
    const char* name, const stored_state& seen, const state_step& step,
    const settings_deadline& deadline = settings_deadline::from_now());

// How much of a settings file tamro reads: its first MiB. That is far more
// than any file it can write back (an update rewrites fewer than 16384
// bytes, into at most 4000 characters and a redo record), so a longer file
// is read as if it ended there, at once, and never written back.
inline constexpr std::size_t read_room = std::size_t{1} << 20;

// One whole version of a settings file, as tamro reads it: a stream over
// its bytes, and what the file held besides.
struct settings_version {
  std::FILE* in = nullptr;
  // A killed update left its redo record; the next update completes it or
  // cuts it away, and every reader takes the version from it meanwhile.
  bool update_cut_short = false;
  bool read_in_part = false;  // the file goes on past read_room
};

// Reads the version that the open file fd holds, read again while another
// process rewrites it, until the deadline. 0: *version set (the caller
// closes version->in; one stream at a time, over the module's own
// buffer). 1: a read error, errno set. read_not_in_time: the file kept
// changing.
[[nodiscard]] int read_version(int fd, const settings_deadline& deadline,
                               settings_version* version);
