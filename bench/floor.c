/* The floor of a login run: only the work that a "-d -vtw" run on the
 * stored day cannot do without, in plain C, for bench/compare.sh to measure
 * tamro against.
 *
 *   floor SETTINGS [SECTIONS [TEXT]]
 *
 * It writes the banner, reads the settings file once (REC and the
 * record-file names), reads the local time, reads each record file of
 * SECTIONS (letters of "vtw", all three by default) up to the end of record
 * REC, or with TEXT of the first record that holds it (a record ends at its
 * "||" and the rest of that line), and writes the records in one write. No locks, no checks of
 * the format, no comments, no write-back: what is left when every rule of
 * the file formats is taken away. Exit status 1 when a file cannot be read
 * or holds fewer records.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static char buffer[1 << 16];
static char output[4096];

/* The value of "KEY=" in the settings text, cut at its line end into
 * value; 0 when the key is not there. */
static int value_of(const char* text, const char* key, char* value,
                    size_t room) {
  const size_t n = strlen(key);
  for (const char* line = text; line != NULL && *line != '\0';) {
    const char* end = strchr(line, '\n');
    const size_t size = end != NULL ? (size_t)(end - line) : strlen(line);
    if (size > n && memcmp(line, key, n) == 0 && line[n] == '=') {
      const size_t v = size - n - 1 < room - 1 ? size - n - 1 : room - 1;
      memcpy(value, line + n + 1, v);
      value[v] = '\0';
      return 1;
    }
    line = end != NULL ? end + 1 : NULL;
  }
  return 0;
}

/* The offset one past the line end after the first "||" at or after from,
 * when both are buffered; SIZE_MAX otherwise. */
static size_t record_end_after(size_t from, size_t end) {
  for (size_t at = from; at < end;) {
    const char* bar = memchr(buffer + at, '|', end - at);
    if (bar == NULL || bar + 1 >= buffer + end) return SIZE_MAX;
    if (bar[1] != '|') {
      at = (size_t)(bar - buffer) + 1;
      continue;
    }
    const char* line_end = memchr(bar, '\n', (size_t)(buffer + end - bar));
    return line_end != NULL ? (size_t)(line_end - buffer) + 1 : SIZE_MAX;
  }
  return SIZE_MAX;
}

/* Where the last record that ends in buffer[from, end) ends; from when
 * none does. */
static size_t last_record_end(size_t from, size_t end) {
  size_t line = end;
  while (line > from) {
    const char* newline = memrchr(buffer + from, '\n', line - from);
    if (newline == NULL) break;
    const char* p = newline;
    while (p > buffer + from && (p[-1] == ' ' || p[-1] == '\t')) --p;
    if (p - (buffer + from) >= 2 && p[-1] == '|' && p[-2] == '|') {
      return (size_t)(newline - buffer) + 1;
    }
    line = (size_t)(newline - buffer);
  }
  return from;
}

/* Appends to output at *used record number of the named file, or with
 * text the first record that holds it. 0: done. */
static int add_record(const char* name, long number, const char* text,
                      size_t* used) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) return 1;
  const size_t length = text != NULL ? strlen(text) : 0;
  size_t begin = 0, end = 0; /* the record begun, and the data's end */
  size_t from = 0;           /* where the next look starts */
  long seen = 0;
  for (;;) {
    if (text == NULL) {
      /* Count the record ends. */
      size_t stop;
      while ((stop = record_end_after(from, end)) != SIZE_MAX) {
        if (++seen == number) goto found;
        begin = from = stop;
      }
    } else {
      const char* hit = memmem(buffer + from, end - from, text, length);
      if (hit == NULL) {
        begin = last_record_end(begin, end);
        from = end - begin >= length ? end - length + 1 : begin;
      } else {
        const size_t at = (size_t)(hit - buffer);
        size_t stop;
        while ((stop = record_end_after(begin, end)) != SIZE_MAX &&
               stop <= at) {
          begin = stop;
        }
        if (stop != SIZE_MAX && at + length <= stop) goto found;
        /* The record ends after the buffered bytes, or the text runs on
         * past its end. */
        from = stop != SIZE_MAX ? (begin = stop) : at;
      }
    }
    /* Keep the record begun and read on. */
    memmove(buffer, buffer + begin, end - begin);
    end -= begin;
    from -= begin;
    begin = 0;
    const ssize_t n = read(fd, buffer + end, sizeof buffer - end);
    if (n <= 0) break;
    end += (size_t)n;
    continue;
  found : {
    const size_t stop = record_end_after(begin, end);
    const size_t size = stop - begin;
    close(fd);
    if (size > sizeof output - *used) return 1;
    memcpy(output + *used, buffer + begin, size);
    *used += size;
    return 0;
  }
  }
  close(fd);
  return 1;
}

int main(int argc, char** argv) {
  static const char banner[] = "\ntamro ver : 1.00\n";
  if (write(2, banner, sizeof banner - 1) < 0) return 1;
  if (argc < 2) return 1;
  const char* sections = argc > 2 ? argv[2] : "vtw";
  const char* text = argc > 3 ? argv[3] : NULL;

  char settings[4097];
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const ssize_t n = read(fd, settings, sizeof settings - 1);
  close(fd);
  if (n < 0) return 1;
  settings[n] = '\0';
  char rec[32], name[260];
  if (!value_of(settings, "REC", rec, sizeof rec)) return 1;

  const time_t now = time(NULL);
  struct tm local;
  if (localtime_r(&now, &local) == NULL) return 1;

  static const char letters[] = "vtw";
  static const char* const keys[] = {"VERSE_FILE", "TRANS_FILE", "WORD_FILE"};
  size_t used = 0;
  for (int i = 0; i < 3; ++i) {
    if (strchr(sections, letters[i]) == NULL) continue;
    if (!value_of(settings, keys[i], name, sizeof name) ||
        add_record(name, atol(rec), text, &used) != 0) {
      return 1;
    }
  }
  return write(1, output, used) == (ssize_t)used ? 0 : 1;
}
