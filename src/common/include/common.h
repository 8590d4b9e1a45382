// common.h: sizes, shared types and text helpers of every module.
#pragma once
#include <limits.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// A settings line: 99 characters of the file and the terminating zero.
inline constexpr std::size_t line_size = 100;
// A record: 999 characters and the terminating zero.
inline constexpr std::size_t record_size = 1000;
// A file name: 259 characters and the terminating zero.
inline constexpr std::size_t name_size = 260;
// A search text: 99 characters and the terminating zero.
inline constexpr std::size_t search_size = 100;
// The new text of a settings update: 4000 characters and the zero.
inline constexpr std::size_t new_text_size = 4001;

inline constexpr char version_text[] = "1.00";

// What a companion program adds to a usage error, after its usage line.
inline constexpr char msg_try_help[] =
    "Try '%s --help' for more information.\n";

// How -n and -d step through the records: in the book's order, or along
// the one shuffled cycle that number chooses.
struct record_order {
  bool shuffled = false;
  std::uint32_t number = 0;
};

// The record that every section of a run shows; each fetch overwrites it.
struct record_text {
  char text[record_size] = {};
  std::size_t size = 0;  // bytes in text; a record may hold NUL bytes
};

// The 64-bit FNV-1a sum of bytes, going on from sum: the check sum of the
// settings file's redo record, and the hash of tamro-check's references.
inline constexpr std::uint64_t fnv1a_start = 14695981039346656037ull;
inline std::uint64_t fnv1a_sum(std::string_view bytes,
                               std::uint64_t sum = fnv1a_start) {
  for (const char c : bytes) {
    sum ^= static_cast<unsigned char>(c);
    sum *= 1099511628211ull;
  }
  return sum;
}

// The white space that the scan formats skip, as isspace gives it in the
// "C" locale.
inline bool is_scan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Copies src into dst, cut to dst's room. 0: whole; 1: cut short.
template <std::size_t N>
int copy_text(char (&dst)[N], std::string_view src) {
  const std::size_t n = src.size() < N ? src.size() : N - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
  return n == src.size() ? 0 : 1;
}

// Cuts the next piece of text at delimiter from *cursor, as the markup
// forms cut a record: delimiters at the cursor are skipped, the piece runs
// to the next delimiter or the end, and the delimiter that ends it is
// consumed. false: nothing is left (*cursor at the end).
bool cut_piece(std::string_view text, char delimiter, std::size_t* cursor,
               std::string_view* piece);

// Cuts the next word of a word-meanings record from *cursor, as the markup
// forms cut one: a word piece at "=", then its meaning piece at a line end.
// false: no word is left. *has_meaning false: no meaning follows the word
// (the record's closing line, or its last word), and no word comes after.
bool cut_word(std::string_view record, std::size_t* cursor,
              std::string_view* word, std::string_view* meaning,
              bool* has_meaning);

// Reports that a file could not be used: "name: reason\n" on the error
// stream, or the reason alone when the name is empty. Reads errno.
void report_file_error(const char* name);

// Like report_file_error, with the error number given.
void report_file_error(const char* name, int error);

// Flushes a stream we wrote and tells whether every byte reached its file.
// 0: written; else the error number (EIO when a failed write left none).
[[nodiscard]] int finish_output(std::FILE* out);

// Why open_output_file refuses what stands at a name: fixed texts, shown
// after the name as a system error's text is.
inline constexpr char why_foreign_link[] =
    "a link that belongs to another user: not followed";
inline constexpr char why_fifo[] = "a FIFO, not a regular file: not written";
inline constexpr char why_device[] =
    "a device, not a regular file: not written";
inline constexpr char why_socket[] =
    "a socket, not a regular file: not written";

// Opens name for writing a file that the caller fills whole, never blocking:
// creates it (mode 0666 less the umask), or empties the regular file that
// is there. A link anywhere in the name, in its folder part as at its end,
// is followed only when it belongs to the running user or to root; a FIFO,
// a device or a socket is refused without being opened; a folder fails
// with EISDIR. 0: *fd is open for writing. 1: *refusal is one of the texts
// above, or nullptr and errno tells the system's error; nothing was
// created or emptied.
[[nodiscard]] int open_output_file(const char* name, int* fd,
                                   const char** refusal);

// The folders that open_output_folder made on its way, so that a caller
// that gives up can remove them again: the first made in the folder `at`
// under the first name of `names`, each next one in the one before.
struct made_folders {
  int at = -1;                // an O_PATH descriptor, or -1: none made
  char names[PATH_MAX] = {};  // "a/b/c"
  bool broken = false;        // one was made that the chain leaves out
  dev_t last_device = 0;      // the last one made
  ino_t last_inode = 0;
};

// Opens the folder that name names, to make files in it, by the same rule
// for a link at every component. With made, a folder missing on the way or
// at the end is made (mode 0777 less the umask) and noted there; nullptr:
// none is made. 0: *fd is the open folder. 1: *refusal is
// why_foreign_link, or nullptr and errno tells (ENOTDIR for anything but a
// folder); what was made so far is in *made.
[[nodiscard]] int open_output_folder(const char* name, int* fd,
                                     const char** refusal, made_folders* made);

// Removes the folders in *made that are still empty, the last made first,
// each by its name in the one before and no link followed; then forgets
// them.
void remove_made_folders(made_folders* made);

// Forgets the folders in *made, leaving them where they are.
void forget_made_folders(made_folders* made);

// Writes "\nPress Enter to continue" to the error stream and reads one
// character of standard input; at the end of the input it returns at once.
void prompt_enter();
