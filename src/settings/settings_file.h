// settings_file.h: what the reader and the update of the settings file
// share inside the settings module: the whole file read at once, and the
// redo record that a rewrite in place leaves at the file's end while it
// works.
//
// A rewrite in place first appends the redo record: a header of 64 bytes
// at a multiple of 64 past both the old and the new text, then the new
// text. Only when the record is synced is the new text written over the
// old one, and a cut after it takes the record away again. A reader that
// finds a whole record takes the new text from it; one that finds a record
// cut short takes the old text before it. The next update completes a
// whole record and removes a cut-short one.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "settings.h"

namespace settings_internal {

// The room for a whole settings file read at once. A longer file can never
// be rewritten (its new text would pass 4000 characters), so it holds no
// redo record.
inline constexpr std::size_t file_room = 16384;

inline constexpr std::size_t redo_header_size = 64;

// Where a redo record starts for an old text of old_size and a new one of
// new_size: the first multiple of 64 at or past both.
std::size_t redo_offset(std::size_t old_size, std::size_t new_size);

// The header of a redo record for new_text, in out.
void make_redo_header(std::size_t old_size, std::string_view new_text,
                      char (&out)[redo_header_size]);

// A redo record found in a whole file's bytes.
struct redo_record {
  bool present = false;   // a header is there
  bool complete = false;  // and the whole new text after it
  std::size_t old_size = 0;
  std::string_view new_text;  // when complete
};

redo_record find_redo(std::string_view file);

// The version that a file's bytes hold: the new text of a whole redo
// record, the old text before one cut short, or the bytes themselves.
std::string_view version_of(std::string_view file);

// Reads all of fd into buffer from its start. 0: *size bytes read (fewer
// than the room); 1: a read error (errno) or more than the room.
int read_whole(int fd, char* buffer, std::size_t room, std::size_t* size);

enum class open_status { opened, cannot_open, not_in_time };

// Opens the named file for reading without a lock and gives a stream over
// one whole version of it: read again while another process rewrote it as
// it was read, until the deadline. cannot_open leaves fopen's errno. The
// stream reads a buffer of the module's own: one at a time.
open_status open_version(const char* name, const settings_deadline& deadline,
                         std::FILE** file);

// "NAME: Still being rewritten by another process after 5 seconds".
void report_not_read_in_time(const char* name);

}  // namespace settings_internal
