// The scan with the processor's vector instructions (AVX2), for x86-64
// built with g++ or clang; elsewhere wide_scan() gives nullptr. It is
// compiled for AVX2 function by function, and used only where the
// processor has it.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "reader.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>

namespace records_internal {
namespace {

// What the mark at at tells about the plain record that begins at begin:
// nullptr when the record is not plain, the end of its first "||", or at
// itself when the mark is plain text.
inline const char* judge_mark(const char* begin, const char* at) {
  if (*at == '|') return at[1] == '|' ? at + 2 : at;
  if (*at == '/') return at[1] == '*' ? nullptr : at;
  // marks_at also gives the control bytes 0x05 and 0x0f: plain text.
  if (*at != '%' && *at != '\\') return at;
  return at == begin || at[-1] == '\n' ? nullptr : at;
}

// The marks among the 32 bytes at p: 0xff where one may stand, else 0.
// Each byte is looked at with its 0x20 bit set, which makes '\\' a '|'; a
// table then picks by the low half the one mark it could be ('%' for 5, '|'
// for 12, '/' for 15, and for the rest a byte of 0x80 or more, which no byte
// that is looked up equals: those of 0x80 or more look up 0). So one
// comparison finds all four, and the control bytes 0x05 and 0x0f besides,
// which judge_mark passes over as plain text.
__attribute__((target("avx2"))) inline __m256i marks_at(const char* p) {
  // clang-format off
  const __m256i by_low_half = _mm256_setr_epi8(
      -128, -128, -128, -128, -128, '%', -128, -128,
      -128, -128, -128, -128, '|', -128, -128, '/',
      -128, -128, -128, -128, -128, '%', -128, -128,
      -128, -128, -128, -128, '|', -128, -128, '/');
  // clang-format on
  const __m256i v =
      _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                      _mm256_set1_epi8(0x20));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(by_low_half, v), v);
}

// The marks of 64 bytes, the first 32 and the second 32 as marks_at gives
// them, as a bit mask: bit i for byte i.
__attribute__((target("avx2"))) inline std::uint64_t marks_mask(
    __m256i first, __m256i second) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
         static_cast<std::uint64_t>(
             static_cast<std::uint32_t>(_mm256_movemask_epi8(second)))
             << 32;
}

// A judgement of judge_mark for a record that must end by stop.
inline const char* judged_within(const char* judged, const char* stop) {
  return judged != nullptr && judged <= stop ? judged : nullptr;
}

// find_plain_mark with AVX2, 64 bytes at a time.
__attribute__((target("avx2"))) const char* find_plain_mark_wide(
    reader_state*, const char* begin, const char* stop) {
  const char* p = begin;
  for (; stop - p >= 64; p += 64) {
    const __m256i first = marks_at(p);
    const __m256i second = marks_at(p + 32);
    const __m256i both = _mm256_or_si256(first, second);
    if (_mm256_testz_si256(both, both)) continue;
    for (std::uint64_t mask = marks_mask(first, second); mask != 0;
         mask &= mask - 1) {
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

// Where the scan of skip_plain_records_wide stands: the marks of
// [block, next) not yet judged are in mask, but while mask holds those of
// the first half of a 128-byte load, the second half's, [block + 64, next),
// wait in queued.
struct wide_marks {
  const char* block;
  const char* next;
  std::uint64_t mask = 0;
  std::uint64_t queued = 0;
};

// Fills an empty m->mask from the bytes not yet scanned: 128 bytes at a
// time while a load that wide fits before last_wide, then 64. false: fewer
// than 64 are left.
__attribute__((target("avx2"), always_inline)) inline bool load_marks(
    wide_marks* m, const char* data_end, std::uintptr_t last_wide) {
  while (m->mask == 0) {
    if (m->queued != 0) {
      m->mask = m->queued;
      m->block += 64;
      m->queued = 0;
    } else if (reinterpret_cast<std::uintptr_t>(m->next) <= last_wide) {
      const __m256i a = marks_at(m->next);
      const __m256i b = marks_at(m->next + 32);
      const __m256i c = marks_at(m->next + 64);
      const __m256i d = marks_at(m->next + 96);
      m->block = m->next;
      m->next += 128;
      // Most 128 bytes hold a mark: the masks are made at once.
      m->mask = marks_mask(a, b);
      m->queued = marks_mask(c, d);
    } else {
      if (data_end - m->next < 64) return false;
      const __m256i first = marks_at(m->next);
      const __m256i second = marks_at(m->next + 32);
      m->block = m->next;
      m->next += 64;
      m->mask = marks_mask(first, second);
    }
  }
  return true;
}

// The end of the record at begin whose "||" ends at mark, past its line
// end, when it is plain: the rest of the line holds no "/*", and the line
// ends within a piece's length and before the end of the buffered bytes.
// Most often the line ends right after the "||" (a line end is never the
// zero after the buffered bytes). nullptr: not plain.
__attribute__((always_inline)) inline const char* plain_record_end(
    const char* begin, const char* mark, const char* data_end) {
  const char* end = mark;
  if (*end != '\n' || end - begin >= static_cast<std::ptrdiff_t>(piece_limit)) {
    const char* const bound =
        data_end - begin > static_cast<std::ptrdiff_t>(piece_limit)
            ? begin + piece_limit
            : data_end;
    for (; end < bound && *end != '\n'; ++end) {
      if (*end == '/' && end[1] == '*') break;
    }
    if (end >= bound || *end != '\n') return nullptr;
  }
  return end + 1;
}

// Drops the marks before end, where the next record begins: all of them
// have been judged.
__attribute__((always_inline)) inline void pass_marks(wide_marks* m,
                                                      const char* end) {
  const std::ptrdiff_t passed = end - m->block;
  if (passed < 64) {
    m->mask &= ~std::uint64_t{0} << passed;
  } else if (end < m->next) {
    // Within the queued half.
    m->mask = m->queued & (~std::uint64_t{0} << (passed - 64));
    m->block += 64;
    m->queued = 0;
  } else {
    m->next = end;
    m->mask = 0;
    m->queued = 0;
  }
}

// skip_plain_records with AVX2, in one scan that goes on from each record
// into the next. The scan is not held at a piece's length: a record is
// plain only if it ends within one, checked at its end. It leaves the
// records near the end of the buffered bytes to read_next_record.
__attribute__((target("avx2"))) std::int32_t skip_plain_records_wide(
    reader_state* r, std::int32_t n, std::size_t limit) {
  if (r->end - r->start < 64) return 0;
  const char* const data_end = r->buffer + r->end;
  const char* begin = r->buffer + r->start;  // the record looked at
  wide_marks m{begin, begin};
  // Records that end after this are left alone.
  const char* const limit_end = limit < r->end ? r->buffer + limit : data_end;
  // Where a load of 128 bytes still fits; the address is only compared.
  const std::uintptr_t last_wide =
      reinterpret_cast<std::uintptr_t>(data_end) - 128;
  std::int32_t skipped = 0;
  for (; skipped < n; ++skipped) {
    // A comment line at begin is a mark at begin, which judge_mark turns
    // down: the marks from begin on are all in m, or not yet scanned.
    const char* mark = nullptr;
    for (;;) {
      if (!load_marks(&m, data_end, last_wide)) {
        r->start = static_cast<std::size_t>(begin - r->buffer);
        return skipped;
      }
      const char* at = m.block + __builtin_ctzll(m.mask);
      mark = judge_mark(begin, at);
      if (mark != at) break;
      m.mask &= m.mask - 1;
    }
    if (mark == nullptr) break;
    const char* const end = plain_record_end(begin, mark, data_end);
    if (end == nullptr || end > limit_end) break;
    begin = end;
    pass_marks(&m, end);
  }
  r->start = static_cast<std::size_t>(begin - r->buffer);
  return skipped;
}

// find_text with AVX2; memmem finds the empty text.
const char* find_text(const char* data, std::size_t size,
                      std::string_view what) {
  if (what.empty()) {
    return static_cast<const char*>(
        memmem(data, size, what.data(), what.size()));
  }
  return find_text_wide(data, size, what);
}

// The first byte outside ASCII, 32 bytes at a time: their top bits.
__attribute__((target("avx2"))) const char* find_high_byte_wide(
    const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  for (; end - p >= 32; p += 32) {
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  for (; p < end; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return p;
  }
  return nullptr;
}

// Whether the processor has AVX2 and the system keeps its registers. Three
// questions to the processor, where the compiler's own check asks dozens at
// start-up, and each is a trap to the hypervisor in a virtual machine.
bool has_wide_scan() {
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
}

const scan_functions avx2_scan = {find_plain_mark_wide, skip_plain_records_wide,
                                  find_text, find_high_byte_wide};

}  // namespace

const scan_functions* wide_scan() {
  return has_wide_scan() ? &avx2_scan : nullptr;
}

}  // namespace records_internal

#else

namespace records_internal {

const scan_functions* wide_scan() { return nullptr; }

}  // namespace records_internal

#endif
