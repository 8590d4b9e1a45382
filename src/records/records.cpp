#include "records.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAMRO_WIDE_SCAN 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define TAMRO_WIDE_SCAN 0
#endif

namespace {

inline constexpr char msg_immature_eof[] = "\nImmature EOF at record : %d";
inline constexpr char msg_too_long[] =
    "\nERROR: Record length exceeds: %d at record number : %d";
inline constexpr char msg_not_found[] =
    "\nERROR: Couldn't find the specified sloka"
    "\nEg. usage -s 3.02 for 2nd sloka in chatper 3";
// A piece holds at most this many characters of a line.
inline constexpr std::size_t piece_limit = record_size - 1;
// The bytes that can make a record other than plain text: '/' as the start
// of "/*", and '%' and '\\' at the start of a piece.
inline constexpr char mark_chars[] = {'/', '%', '\\'};
// A mark or match position that must be looked for again.
inline constexpr std::size_t unknown = SIZE_MAX;

// One piece of a line, pointing into the reader's buffer until the next
// read.
struct piece {
  const char* data = nullptr;
  std::size_t size = 0;
  std::int64_t line = 0;
  bool ends_line = false;
  // The read stopped at the end of the file, short of a line end and short
  // of the piece limit (a last line without a line end).
  bool hit_eof = false;
};

// Moves the unread bytes to the front of the buffer and fills the rest.
void refill(record_reader* r) {
  const std::size_t kept = r->end - r->start;
  std::memmove(r->buffer, r->buffer + r->start, kept);
  r->start = 0;
  r->end = kept;
  for (std::size_t& mark : r->marks) mark = unknown;
  r->match = unknown;
  // One byte stays free for a zero after the last one read, so that the
  // byte after any buffered byte can be looked at.
  const std::size_t room = sizeof r->buffer - 1 - kept;
  const std::size_t n = std::fread(r->buffer + kept, 1, room, r->in);
  r->end += n;
  r->buffer[r->end] = '\0';
  if (n < room) {
    // A read error ends the file as its end does.
    r->at_eof = true;
    r->failed = std::ferror(r->in) != 0;
    if (r->failed) r->error = errno;
  }
}

// Keeps at least a whole piece's worth of bytes buffered, unless the file
// has no more.
inline void fill(record_reader* r) {
  if (r->end - r->start < piece_limit && !r->at_eof) refill(r);
}

// The next piece: up to and including a line end, at most 999 characters.
bool next_piece(record_reader* r, piece* p) {
  fill(r);
  const std::size_t available = r->end - r->start;
  if (available == 0) return false;
  const std::size_t limit = available < piece_limit ? available : piece_limit;
  const char* begin = r->buffer + r->start;
  const char* newline =
      static_cast<const char*>(std::memchr(begin, '\n', limit));
  p->data = begin;
  p->size = newline != nullptr ? static_cast<std::size_t>(newline - begin) + 1
                               : limit;
  p->line = r->line;
  p->ends_line = newline != nullptr;
  p->hit_eof = newline == nullptr && p->size < piece_limit;
  r->start += p->size;
  if (p->ends_line) ++r->line;
  return true;
}

// The first place where the two characters of what stand side by side.
const char* find(const char* data, std::size_t size, const char (&what)[3]) {
  const char* const end = data + size;
  for (const char* at = data; end - at >= 2; at += 1) {
    at = static_cast<const char*>(
        std::memchr(at, what[0], static_cast<std::size_t>(end - at - 1)));
    if (at == nullptr) return nullptr;
    if (at[1] == what[1]) return at;
  }
  return nullptr;
}

bool is_comment_line(const piece& p) {
  return p.data[0] == '%' || p.data[0] == '\\';
}

bool holds_mark(const record_reader* r) {
  return find(r->work + r->check_from, r->work_size - r->check_from, "||") !=
         nullptr;
}

// Adds text to the record being built; past 999 characters it only marks
// the record as too long. With finish_long it then keeps the latest text
// alone and notes a "||" in what it drops.
void add_text(record_reader* r, const char* data, std::size_t size,
              bool* too_long, record_info* info) {
  info->length += size;
  if (!*too_long && size < record_size - r->work_size) {
    std::memcpy(r->work + r->work_size, data, size);
    r->work_size += size;
    return;
  }
  if (!*too_long && r->finish_long && holds_mark(r)) r->end_seen = true;
  *too_long = true;
  if (!r->finish_long || size == 0) return;
  if (size > sizeof r->work - r->work_size) {
    // Keep the last byte: a "||" may begin there.
    if (holds_mark(r)) r->end_seen = true;
    if (r->work_size > 0) r->work[0] = r->work[r->work_size - 1];
    r->work_size = r->work_size > 0 ? 1 : 0;
    r->check_from = 0;
  }
  std::memcpy(r->work + r->work_size, data, size);
  r->work_size += size;
}

// Whether a "||" at `at` ends its line's text: only blanks, then the line
// end, the end of the text or a "*/", follow it.
bool ends_line_text(const char* at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
  return at == end || *at == '\n' ||
         (end - at >= 2 && at[0] == '*' && at[1] == '/');
}

void note_comment_mark(const char* data, std::size_t size, std::int64_t line,
                       record_info* info) {
  const char* end = data + size;
  for (const char* at = find(data, size, "||"); at != nullptr;
       at = find(at + 1, static_cast<std::size_t>(end - at - 1), "||")) {
    if (info->comment_mark_line == 0) info->comment_mark_line = line;
    if (ends_line_text(at + 2, end)) {
      if (info->comment_end_line == 0) info->comment_end_line = line;
      return;
    }
  }
}

// The comment block that *current opens at open: adds the text after its
// "*/", and leaves *current at the piece that closed it. false: the file
// ended inside the block, after a line end.
bool skip_block(record_reader* r, piece* current, const char* open,
                bool* too_long, record_info* info) {
  piece& p = *current;
  const std::int64_t opened = p.line;
  const char* dropped = open;
  for (;;) {
    const char* piece_end = p.data + p.size;
    if (p.hit_eof) {
      note_comment_mark(dropped, static_cast<std::size_t>(piece_end - dropped),
                        p.line, info);
      info->dropped_block_line = opened;
      return true;
    }
    // The first "*/" of the piece, searched from its first character.
    if (const char* close = find(p.data, p.size, "*/")) {
      const char* after = close + 2;
      if (after > dropped) {
        note_comment_mark(dropped, static_cast<std::size_t>(after - dropped),
                          p.line, info);
      }
      add_text(r, after, static_cast<std::size_t>(piece_end - after), too_long,
               info);
      return true;
    }
    note_comment_mark(dropped, static_cast<std::size_t>(piece_end - dropped),
                      p.line, info);
    if (!next_piece(r, &p)) {
      info->block_line = opened;
      return false;
    }
    info->last_line = p.line;
    dropped = p.data;
  }
}

// The offset of the first mark_chars[i] at or after offset from; r->end
// when the buffer holds none. Each buffer is searched once per mark, not
// once per record.
std::size_t next_mark(record_reader* r, std::size_t i, std::size_t from) {
  if (r->marks[i] == unknown || r->marks[i] < from) {
    const void* hit =
        std::memchr(r->buffer + from, mark_chars[i], r->end - from);
    r->marks[i] = hit != nullptr
                      ? static_cast<std::size_t>(static_cast<const char*>(hit) -
                                                 r->buffer)
                      : r->end;
  }
  return r->marks[i];
}

// Whether the buffer from offset begin, a piece start, to end is plain
// text: no "/*" in it, and no line in it that begins with '%' or '\\'.
// The text holds no piece limit, so its pieces are its lines.
bool is_plain(record_reader* r, std::size_t begin, std::size_t end) {
  for (std::size_t i = 0; i < sizeof mark_chars; ++i) {
    for (std::size_t at = next_mark(r, i, begin); at < end;
         at = next_mark(r, i, at + 1)) {
      const bool opens_block_or_comment =
          i == 0 ? at + 1 < end && r->buffer[at + 1] == '*'
                 : at == begin || r->buffer[at - 1] == '\n';
      if (opens_block_or_comment) return false;
    }
  }
  return true;
}

// Where the first "||" after begin, a piece start, ends, when all before it
// is plain text; nullptr when something else comes first or nothing before
// stop. With the C library's memchr: once per '|', and once per buffer for
// each of the other marks.
const char* find_plain_mark(record_reader* r, const char* begin,
                            const char* stop) {
  const char* bar = begin;
  for (;;) {
    bar = static_cast<const char*>(
        std::memchr(bar, '|', static_cast<std::size_t>(stop - bar)));
    if (bar == nullptr || bar + 1 == stop) return nullptr;
    if (bar[1] == '|') break;
    bar += 2;
  }
  const std::size_t from = static_cast<std::size_t>(begin - r->buffer);
  const std::size_t to = static_cast<std::size_t>(bar + 2 - r->buffer);
  return is_plain(r, from, to) ? bar + 2 : nullptr;
}

// Whether fill would read: fewer bytes than a piece are left, and the file
// may have more.
inline bool needs_fill(const record_reader* r) {
  return r->end - r->start < piece_limit && !r->at_eof;
}

// Where the plain record whose first "||" ends at mark ends: one past the
// line end after it, which must come before stop, or the end of the file.
// The rest of that line belongs to the record and must hold no "/*".
// nullptr: the record is not plain.
inline const char* finish_plain_record(const record_reader* r, const char* mark,
                                       const char* stop) {
  const char* end = mark;
  for (; end < stop && *end != '\n'; ++end) {
    if (*end == '/' && end + 1 < stop && end[1] == '*') return nullptr;
  }
  if (end < stop) return end + 1;
  // The line goes on beyond a piece, unless the file's last line ends here.
  return r->at_eof && end == r->buffer + r->end ? end : nullptr;
}

#if TAMRO_WIDE_SCAN
// What the mark at at tells about the plain record that begins at begin:
// nullptr when the record is not plain, the end of its first "||", or at
// itself when the mark is plain text.
inline const char* judge_mark(const char* begin, const char* at) {
  if (*at == '|') return at[1] == '|' ? at + 2 : at;
  if (*at == '/') return at[1] == '*' ? nullptr : at;
  return at == begin || at[-1] == '\n' ? nullptr : at;  // '%' or '\\'
}

// The marks among the 32 bytes at p: 0xff where one stands, else 0. A
// table picks by each byte's low half the one mark it could be ('%' for 5,
// '/' for 15, '|' for 12, and for the rest a byte of 0x80 or more, which no
// byte that is looked up equals: those of 0x80 or more look up 0); '\\',
// which shares its low half with '|', is compared on its own.
__attribute__((target("avx2"))) inline __m256i marks_at(const char* p) {
  // clang-format off
  const __m256i by_low_half = _mm256_setr_epi8(
      -128, -128, -128, -128, -128, '%', -128, -128,
      -128, -128, -128, -128, '|', -128, -128, '/',
      -128, -128, -128, -128, -128, '%', -128, -128,
      -128, -128, -128, -128, '|', -128, -128, '/');
  // clang-format on
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_or_si256(
      _mm256_cmpeq_epi8(_mm256_shuffle_epi8(by_low_half, v), v),
      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')));
}

// A judgement of judge_mark for a record that must end by stop.
inline const char* judged_within(const char* judged, const char* stop) {
  return judged != nullptr && judged <= stop ? judged : nullptr;
}

// find_plain_mark with AVX2, 64 bytes at a time.
__attribute__((target("avx2"))) const char* find_plain_mark_wide(
    const char* begin, const char* stop) {
  const char* p = begin;
  for (; stop - p >= 64; p += 64) {
    const __m256i first = marks_at(p);
    const __m256i second = marks_at(p + 32);
    const __m256i both = _mm256_or_si256(first, second);
    if (_mm256_testz_si256(both, both)) continue;
    std::uint64_t mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
        static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(_mm256_movemask_epi8(second)))
            << 32;
    for (; mask != 0; mask &= mask - 1) {
      const char* at = p + __builtin_ctzll(mask);
      const char* judged = judge_mark(begin, at);
      if (judged != at) return judged_within(judged, stop);
    }
  }
  for (; p < stop; ++p) {
    if (*p != '|' && *p != '/' && *p != '%' && *p != '\\') continue;
    const char* judged = judge_mark(begin, p);
    if (judged != p) return judged_within(judged, stop);
  }
  return nullptr;
}

// memmem with AVX2: where the first and the last byte of what stand at the
// right distance, 32 places at a time, each such place then compared whole.
// what is not empty.
__attribute__((target("avx2"))) const char* find_text_wide(
    const char* data, std::size_t size, std::string_view what) {
  const std::size_t n = what.size();
  if (size < n) return nullptr;
  const char* const last_start = data + size - n;  // where a match can begin
  const __m256i first = _mm256_set1_epi8(what.front());
  const __m256i last = _mm256_set1_epi8(what.back());
  const char* p = data;
  for (; last_start - p >= 31; p += 32) {
    const __m256i heads =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i tails =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 1));
    std::uint32_t mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, last))));
    for (; mask != 0; mask &= mask - 1) {
      const char* at = p + __builtin_ctz(mask);
      if (std::memcmp(at, what.data(), n) == 0) return at;
    }
  }
  for (; p <= last_start; ++p) {
    if (*p == what.front() && std::memcmp(p, what.data(), n) == 0) return p;
  }
  return nullptr;
}

// skip_plain_records with AVX2, in one scan of 64 bytes at a time that goes
// on from each record into the next. The scan is not held at a piece's
// length: a record is plain only if it ends within one, checked at its end.
// It leaves the records near the end of the buffered bytes to
// skip_plain_records.
__attribute__((target("avx2"))) std::int32_t skip_plain_records_wide(
    record_reader* r, std::int32_t n, std::size_t limit) {
  if (r->end - r->start < 64) return 0;
  const char* const data_end = r->buffer + r->end;
  const char* const last_load = data_end - 64;
  const char* begin = r->buffer + r->start;  // the record looked at
  const char* next = begin;                  // the bytes not yet scanned
  const char* block = begin;                 // where mask's bits count from
  std::uint64_t mask = 0;                    // marks in [block, next) ahead
  std::int32_t skipped = 0;
  for (; skipped < n; ++skipped) {
    // (At the end of the buffered bytes, begin looks at the zero after.)
    if (*begin == '%' || *begin == '\\') break;
    const char* mark = nullptr;
    for (;;) {
      if (mask == 0) {
        if (next > last_load) return skipped;
        const __m256i first = marks_at(next);
        const __m256i second = marks_at(next + 32);
        block = next;
        next += 64;
        const __m256i both = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(both, both)) continue;
        mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
               static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm256_movemask_epi8(second)))
                   << 32;
      }
      const char* at = block + __builtin_ctzll(mask);
      mark = judge_mark(begin, at);
      if (mark != at) break;
      mask &= mask - 1;
    }
    if (mark == nullptr) break;
    // The rest of the line belongs to the record, which must end within a
    // piece's length and before the end of the buffered bytes.
    const char* const bound =
        data_end - begin > static_cast<std::ptrdiff_t>(piece_limit)
            ? begin + piece_limit
            : data_end;
    const char* end = mark;
    for (; end < bound && *end != '\n'; ++end) {
      if (*end == '/' && end[1] == '*') return skipped;
    }
    if (end >= bound) break;
    ++end;
    if (static_cast<std::size_t>(end - r->buffer) > limit) break;
    r->start = static_cast<std::size_t>(end - r->buffer);
    begin = end;
    // The marks before the next record have all been judged.
    if (end >= next) {
      next = end;
      mask = 0;
    } else {
      mask &= ~std::uint64_t{0} << (end - block);
    }
  }
  return skipped;
}
#endif

// Whether readers use skip_plain_records_wide: decided once, on first use.
enum class scan_choice { undecided, library, wide };
scan_choice chosen_scan = scan_choice::undecided;

// Whether the processor has AVX2 and the system keeps its registers. Three
// questions to the processor, where the compiler's own check asks dozens at
// start-up, and each is a trap to the hypervisor in a virtual machine.
bool has_wide_scan() {
#if TAMRO_WIDE_SCAN
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  if (a < 7) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  unsigned saved = 0, high = 0;  // the register state the system saves
  __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
  if ((saved & 6) != 6) return false;  // the XMM and YMM registers
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
#else
  return false;
#endif
}

std::size_t count_line_ends(const char* data, std::size_t size) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) n += data[i] == '\n';
  return n;
}

// Where the record at the reader's position ends, one past its last byte,
// when it is plain text whose first "||" and the line end after it (or the
// end of the file) come within one piece's length of the buffered bytes:
// then its pieces are whole lines, none is dropped, and the record is those
// bytes of the file as they stand. nullptr: it must be read piece by piece
// (or, when needs_fill, after filling).
inline const char* plain_record_end(record_reader* r) {
  const std::size_t available = r->end - r->start;
  const char* begin = r->buffer + r->start;
  if (available == 0 || begin[0] == '%' || begin[0] == '\\') return nullptr;
  const char* stop =
      begin + (available < piece_limit ? available : piece_limit);
#if TAMRO_WIDE_SCAN
  const char* end = r->wide ? find_plain_mark_wide(begin, stop)
                            : find_plain_mark(r, begin, stop);
#else
  const char* end = find_plain_mark(r, begin, stop);
#endif
  return end == nullptr ? nullptr : finish_plain_record(r, end, stop);
}

// The plain record at the reader's position (see plain_record_end) into
// *text, which then points into the buffer. false: nothing consumed; so
// always with finish_long, whose reader builds every record piece by piece.
bool read_plain_record(record_reader* r, std::string_view* text,
                       record_info* info) {
  if (r->finish_long) return false;
  fill(r);
  const char* begin = r->buffer + r->start;
  const char* end = plain_record_end(r);
  if (end == nullptr) return false;
  const std::size_t size = static_cast<std::size_t>(end - begin);
  if (r->count_lines) {
    const std::size_t line_ends = count_line_ends(begin, size);
    info->first_line = r->line;
    info->last_line = r->line + static_cast<std::int64_t>(line_ends) -
                      (end[-1] == '\n' ? 1 : 0);
    r->line += static_cast<std::int64_t>(line_ends);
  }
  info->length += size;
  r->start += size;
  *text = std::string_view(begin, size);
  return true;
}

// Passes over up to n plain records that end at or before the offset
// limit, without line numbers; gives how many. It stops early at a record
// that is not plain and when needs_fill.
std::int32_t skip_plain_records(record_reader* r, std::int32_t n,
                                std::size_t limit) {
  std::int32_t skipped = 0;
  for (; skipped < n && !needs_fill(r); ++skipped) {
    const char* end = plain_record_end(r);
    if (end == nullptr || static_cast<std::size_t>(end - r->buffer) > limit) {
      break;
    }
    r->start = static_cast<std::size_t>(end - r->buffer);
  }
  return skipped;
}

// The offset of the first place at or after the reader's position where
// what stands in the buffer; r->end when it stands nowhere there. One search
// serves every record up to that place.
std::size_t next_match(record_reader* r, std::string_view what) {
  if (r->match == unknown || r->match < r->start) {
    const char* from = r->buffer + r->start;
    const std::size_t size = r->end - r->start;
#if TAMRO_WIDE_SCAN
    const void* hit = r->wide && !what.empty()
                          ? find_text_wide(from, size, what)
                          : memmem(from, size, what.data(), what.size());
#else
    const void* hit = memmem(from, size, what.data(), what.size());
#endif
    r->match = hit != nullptr ? static_cast<std::size_t>(
                                    static_cast<const char*>(hit) - r->buffer)
                              : r->end;
  }
  return r->match;
}

// Whether text, a record that read_next_record has just returned, holds
// what.
bool holds_text(record_reader* r, std::string_view text,
                std::string_view what) {
  if (what.empty()) return true;
  if (text.data() == r->work) {
    return memmem(text.data(), text.size(), what.data(), what.size()) !=
           nullptr;
  }
  // The record stands in the buffer and ends at the reader's position. A
  // match that begins in it but ends after it is no match, and neither is
  // any later one.
  r->start -= text.size();
  const std::size_t match = next_match(r, what);
  r->start += text.size();
  return match + what.size() <= r->start;
}

// The record at the reader's position, built piece by piece.
record_event read_built_record(record_reader* r, std::string_view* text,
                               record_info* info) {
  r->work_size = 0;
  r->end_seen = false;
  bool too_long = false;
  bool begun = false;  // a piece other than a comment line was read
  piece p;
  for (;;) {
    if (!begun && read_plain_record(r, text, info)) return record_event::record;
    if (!next_piece(r, &p)) break;
    if (is_comment_line(p)) {
      note_comment_mark(p.data, p.size, p.line, info);
      continue;
    }
    begun = true;
    if (info->first_line == 0) info->first_line = p.line;
    info->last_line = p.line;  // skip_block moves it on through a block
    // A record can only now come to hold "||", at or after its last byte.
    r->check_from = r->work_size > 0 ? r->work_size - 1 : 0;
    if (const char* open = find(p.data, p.size, "/*")) {
      add_text(r, p.data, static_cast<std::size_t>(open - p.data), &too_long,
               info);
      if (!skip_block(r, &p, open, &too_long, info)) {
        return record_event::open_block;
      }
    } else {
      add_text(r, p.data, p.size, &too_long, info);
    }
    if (too_long && !r->finish_long) return record_event::too_long;
    if (r->end_seen || holds_mark(r)) {
      *text = std::string_view(r->work, r->work_size);
      return too_long ? record_event::too_long : record_event::record;
    }
  }
  *text = std::string_view(r->work, r->work_size);
  if (too_long) {
    info->pending = info->length;
    return record_event::too_long;
  }
  info->pending = r->work_size;
  return record_event::end_of_file;
}

}  // namespace

void start_reader(record_reader* reader, std::FILE* in) {
  reader->in = in;
  reader->start = 0;
  reader->end = 0;
  reader->at_eof = false;
  reader->failed = false;
  reader->error = 0;
  reader->finish_long = false;
  reader->end_seen = false;
  reader->check_from = 0;
  reader->count_lines = true;
  reader->line = 1;
  for (std::size_t& mark : reader->marks) mark = unknown;
  reader->match = unknown;
  if (chosen_scan == scan_choice::undecided) {
    chosen_scan = has_wide_scan() ? scan_choice::wide : scan_choice::library;
  }
  reader->wide = chosen_scan == scan_choice::wide;
  reader->work_size = 0;
}

bool choose_record_scan(record_scan scan) {
  if (scan == record_scan::wide && !has_wide_scan()) return false;
  chosen_scan =
      scan == record_scan::wide ? scan_choice::wide : scan_choice::library;
  return true;
}

record_event read_next_record(record_reader* r, std::string_view* text,
                              record_info* info) {
  *info = record_info{};
  if (read_plain_record(r, text, info)) return record_event::record;
  return read_built_record(r, text, info);
}

namespace {
// The reader of read_record; too large for the stack of a small thread.
record_reader file_reader;
}  // namespace

record_status read_record(std::FILE* in, std::int32_t count, record_text* out,
                          bool search, std::string_view search_text,
                          std::int32_t* building) {
  record_reader& reader = file_reader;
  start_reader(&reader, in);
  reader.count_lines = false;
  *building = 1;
  for (std::int32_t n = 0; n < count;) {
    // Plain records before the wanted one, or before the next place where
    // the search text stands, are passed over without a further look.
    fill(&reader);
    const std::int32_t passable = search ? count - n : count - 1 - n;
    const std::size_t limit =
        search ? next_match(&reader, search_text) : SIZE_MAX;
#if TAMRO_WIDE_SCAN
    const std::int32_t skipped =
        reader.wide ? skip_plain_records_wide(&reader, passable, limit)
                    : skip_plain_records(&reader, passable, limit);
#else
    const std::int32_t skipped = skip_plain_records(&reader, passable, limit);
#endif
    n += skipped;
    if (n == count) break;
    if (skipped > 0 && needs_fill(&reader)) continue;
    *building = n + 1;
    std::string_view text;
    record_info info;
    switch (read_next_record(&reader, &text, &info)) {
      case record_event::record:
        break;
      case record_event::end_of_file:
        return record_status::end_of_file;
      case record_event::open_block:
        return record_status::end_in_block;
      case record_event::too_long:
        return record_status::too_long;
    }
    ++n;
    const bool wanted =
        search ? holds_text(&reader, text, search_text) : n == count;
    if (wanted) {
      std::memcpy(out->text, text.data(), text.size());
      out->text[text.size()] = '\0';
      out->size = text.size();
      return record_status::found;
    }
  }
  if (count > 0) *building = count;
  return search ? record_status::not_found : record_status::found;
}

int fetch_record(const char* name, std::int32_t total, std::int32_t number,
                 record_text* out, bool search, const char* search_text) {
  std::FILE* in = std::fopen(name, "r");
  if (in == nullptr) {
    report_file_error(name);
    end_run(1);
  }
  // The reader has a buffer of its own: without one in the stream, each
  // fill is one read straight into it.
  std::setvbuf(in, nullptr, _IONBF, 0);
  const std::int32_t count = search ? total : number;
  std::int32_t building = 0;
  const record_status status =
      read_record(in, count, out, search, search ? search_text : "", &building);
  std::fclose(in);
  switch (status) {
    case record_status::found:
      return 0;
    case record_status::not_found:
      std::fputs(msg_not_found, stderr);
      prompt_enter();
      return 1;
    case record_status::end_of_file:
      std::fprintf(stderr, msg_immature_eof, count);
      end_run(1);
    case record_status::end_in_block:
      std::fprintf(stderr, msg_immature_eof, count);
      prompt_enter();
      end_run(1);
    case record_status::too_long:
      std::fprintf(stderr, msg_too_long, static_cast<int>(record_size),
                   building);
      end_run(1);
  }
  return 1;
}
