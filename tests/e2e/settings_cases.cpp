// Rows: the settings reader as runs see it. An int value shows in the record
// check's message, DAY in the once-a-day mode, a file name in the record
// file that a section opens.
#include "e2e_case.h"
#include "three_records.h"

namespace e2e {
namespace {

using three::files;
using three::settings;
using three::verse;

std::string unknown(const std::string& key) {
  return "read_ini(): Unknown key: " + key;
}

std::string exceeds(const std::string& rec, const std::string& total) {
  return "\ncurrent record number = " + rec + "\nTotal records = " + total +
         "\nCurrent record exceeds the total"
         "\nUse -init to initialize database";
}

// A search run stops at the record check whenever REC is above TOTAL, and
// the check's message shows both values as they were read.
struct int_row {
  const char* name;
  std::string lines;  // the end of the settings file
  std::string rec;    // REC as read; TOTAL is INT32_MIN
  bool rec_unknown = false;
};

std::vector<run_case> rec_rows() {
  const std::string blanks94(94, ' '), zeros94(94, '0');
  const std::string x98(98, 'x'), x99(99, 'x'), x100(100, 'x');
  const int_row rows[] = {
      {"IntPlain", "REC=14\n", "14"},
      {"IntAfterBlank", "REC= 14\n", "14"},
      {"IntAfterTab", "REC=\t14\n", "14"},
      {"IntAfterEveryBlankKind", "REC= \t\v\f\r14\n", "14"},
      {"IntWithPlus", "REC=+14\n", "14"},
      {"IntWithMinus", "REC=-3\n", "-3"},
      {"IntBlankThenSign", "REC= -3\n", "-3"},
      {"IntLettersAfterDigits", "REC=14abc\n", "14"},
      {"IntLeadingZeros", "REC=0014\n", "14"},
      {"IntStopsAtExponent", "REC=1e5\n", "1"},
      {"IntStopsAtBlank", "REC=14 15\n", "14"},
      {"IntStopsAtSecondEquals", "REC=5=6\n", "5"},
      {"IntStopsAtCarriageReturn", "REC=14\r\n", "14"},
      {"IntLettersGiveNoValue", "REC=abc\n", "0"},
      {"IntEmptyGivesNoValue", "REC=\n", "0"},
      {"IntBlanksGiveNoValue", "REC=   \n", "0"},
      {"IntPlusAloneGivesNoValue", "REC=+\n", "0"},
      {"IntMinusAloneGivesNoValue", "REC=-\n", "0"},
      {"IntSignThenBlankGivesNoValue", "REC=+ 14\n", "0"},
      {"IntTwoSignsGiveNoValue", "REC=--3\n", "0"},
      {"IntSecondEqualsGivesNoValue", "REC==5\n", "0"},
      {"IntNotReadFromNextLine", "REC=\n14\n", "0"},
      {"IntLastLineWithoutLineEnd", "REC=7", "7"},
      {"KeyAloneOnLastLineGivesNoValue", "REC", "0"},
      {"KeyAloneWithLineEndIsNoKey", "REC\n", "0", true},
      {"KeyWithBlankBeforeEqualsIsNoKey", "REC =14\n", "0", true},
      {"KeyWithTabBeforeEqualsIsNoKey", "REC\t=14\n", "0", true},
      {"KeyAfterBlankIsNoKey", " REC=14\n", "0", true},
      {"KeyInSmallLettersIsNoKey", "rec=14\n", "0", true},
      {"KeyInMixedCaseIsNoKey", "Rec=14\n", "0", true},
      {"KeyWithTailIsNoKey", "RECORD=14\n", "0", true},
      {"LineBeginningWithEqualsIsNoKey", "=REC=14\n", "0", true},
      {"NearMissThenKey", "REC =9\n=REC=8\nrec=7\nREC=14\n", "14"},
      {"FirstOfTwoLinesWins", "REC=14\nREC=9\n", "14"},
      {"FirstLineWinsWithoutValue", "REC=abc\nREC=9\n", "0"},
      {"OtherLinesPassedOver", "\n\n# notes\n[REC]\nREC:5\n  \nREC=14\n", "14"},
      {"IntLargest", "REC=2147483647\n", "2147483647"},
      {"IntOverflowReadsAsLargest", "REC=2147483648\n", "2147483647"},
      {"IntFarOverflowReadsAsLargest", "REC=99999999999\n", "2147483647"},
      {"IntWrapWouldGiveOne", "REC=4294967297\n", "2147483647"},
      {"IntManyDigitsReadAsLargest", "REC=" + std::string(90, '9') + "\n",
       "2147483647"},
      {"IntSmallestButOne", "REC=-2147483647\n", "-2147483647"},
      // Pieces of 99 characters: only they serve as keys and values.
      {"IntEndsPiece99", "REC=" + blanks94 + "7\n", "7"},
      {"IntCutAtPiece100", "REC=" + blanks94 + " 7\n", "0"},
      {"DigitsEndPiece99", "REC=" + zeros94 + "7\n", "7"},
      {"DigitsCutAtPiece100", "REC=" + zeros94 + "07\n", "0"},
      {"KeyStartsSecondPieceOf99", x99 + "REC=14\n", "14"},
      {"KeySplitAcrossPieces", x98 + "REC=14\n", "0", true},
      {"KeyInsideSecondPiece", x100 + "REC=14\n", "0", true},
      {"LineOf99ThenItsLineEnd", x99 + "\nREC=14\n", "14"},
      // A zero byte ends a line's text for the key as for the value.
      {"KeyEndsAtZeroByte", std::string("REC\0=5\nREC=14\n", 13), "0"},
      {"ZeroByteInsideKeyIsNoKey", std::string("RE\0C=5\nREC=14\n", 13), "14"},
      {"ValueEndsAtZeroByte",
       std::string("REC=1\0"
                   "5\n",
                   7),
       "1"},
  };
  std::vector<run_case> out;
  for (const int_row& row : rows) {
    out.push_back(
        {.name = row.name,
         .args = {"-fi", "s.ini", "-s", "1.01", "-v"},
         .before = {{"s.ini", "DAY=1\nTOTAL=-2147483648\n" + row.lines}},
         .status = 1,
         .err = banner + (row.rec_unknown ? unknown("REC") : "") +
                exceeds(row.rec, "-2147483648")});
  }
  return out;
}

// TOTAL below the range reads as INT32_MIN, shown against REC INT32_MAX.
std::vector<run_case> total_rows() {
  const struct {
    const char* name;
    const char* line;
  } rows[] = {
      {"IntSmallest", "TOTAL=-2147483648\n"},
      {"IntUnderflowReadsAsSmallest", "TOTAL=-2147483649\n"},
      {"IntFarUnderflowReadsAsSmallest", "TOTAL=-99999999999\n"},
  };
  std::vector<run_case> out;
  for (const auto& row : rows) {
    out.push_back({.name = row.name,
                   .args = {"-fi", "s.ini", "-s", "1.01", "-v"},
                   .before = {{"s.ini", std::string("DAY=1\nREC=2147483647\n") +
                                            row.line}},
                   .status = 1,
                   .err = banner + exceeds("2147483647", "-2147483648")});
  }
  return out;
}

// DAY as -d reads it: today keeps record 1, any other value (or none) moves
// on to record 2. The write-back then stores DAY in its plain form.
std::vector<run_case> day_rows() {
  const struct {
    const char* name;
    std::string line;
    bool today;
    bool key_found = true;
  } rows[] = {
      {"DayToday", "DAY={today}\n", true},
      {"DayAfterBlank", "DAY= {today}\n", true},
      {"DayWithPlus", "DAY=+{today}\n", true},
      {"DayWithLeadingZero", "DAY=0{today}\n", true},
      {"DayWithLettersAfter", "DAY={today}th\n", true},
      {"DayOtherDay", "DAY={other_day}\n", false},
      {"DayLettersFirstGiveNoValue", "DAY=x{today}\n", false},
      {"DayWithBlankBeforeEqualsIsNoKey", "DAY ={today}\n", false, false},
      {"DayInSmallLettersIsNoKey", "day={today}\n", false, false},
  };
  std::vector<run_case> out;
  for (const auto& row : rows) {
    const std::string rest =
        "TOTAL=3\nREC=1\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\nWORD_FILE=w.txt\n";
    const std::string day_after = row.key_found ? "DAY={today}\n" : row.line;
    out.push_back(
        {.name = row.name,
         .args = {"-fi", "s.ini", "-d", "-v"},
         .before = files(row.line + rest),
         .out = verse(row.today ? 1 : 2),
         .err = banner + (row.key_found ? "" : unknown("DAY")),
         .after = files(day_after + "TOTAL=3\nREC=" + (row.today ? "1" : "2") +
                        "\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\nWORD_FILE=w.txt"
                        "\n")});
  }
  return out;
}

// File names as sections read them. Each row's verse file holds one record
// that names the file, so the output shows which file was opened.
std::string record_of(const std::string& file) { return file + " (1.01)||\n"; }

run_case name_row(const char* name, const std::string& verse_line,
                  const std::vector<std::string>& record_files,
                  const std::string& shown_file) {
  std::vector<file_spec> before = {
      {"s.ini", "DAY={today}\nTOTAL=1\nREC=1\n" + verse_line}};
  for (const std::string& f : record_files) before.push_back({f, record_of(f)});
  return {.name = name,
          .args = {"-fi", "s.ini", "-d", "-v"},
          .before = before,
          .out = "\nSloka:\n------\n" + record_of(shown_file) + "\n",
          .err = banner};
}

std::vector<run_case> name_rows() {
  const std::string a88(88, 'a'), a89(89, 'a');
  const std::string empty =
      "\nERROR: VERSE_FILE name is empty in the s.ini file\n";
  std::vector<run_case> out = {
      name_row("StrPlain", "VERSE_FILE=v.txt\n", {"v.txt"}, "v.txt"),
      name_row("StrStopsAtBlank", "VERSE_FILE=v.txt other.txt\n",
               {"v.txt", "v.txt other.txt"}, "v.txt"),
      name_row("StrAfterBlanks", "VERSE_FILE= \t v.txt\n", {"v.txt"}, "v.txt"),
      name_row("StrStopsAtCarriageReturn", "VERSE_FILE=v.txt\r\n", {"v.txt"},
               "v.txt"),
      name_row("StrKeepsFurtherEquals", "VERSE_FILE=v.txt=x\n",
               {"v.txt", "v.txt=x"}, "v.txt=x"),
      name_row("StrLastLineWithoutLineEnd", "VERSE_FILE=v.txt", {"v.txt"},
               "v.txt"),
      name_row("FirstFileNameLineWins",
               "VERSE_FILE =x.txt\nVERSE_FILE=v.txt\nVERSE_FILE=x.txt\n",
               {"v.txt", "x.txt"}, "v.txt"),
      name_row("StrOf88IsWhole", "VERSE_FILE=" + a88 + "\n", {a88, a89}, a88),
      name_row("StrOf89IsCutTo88", "VERSE_FILE=" + a89 + "\n", {a88, a89}, a88),
  };
  // WORD_FILE, one character shorter, has room for 89.
  out.push_back(
      {.name = "WordFileOf89IsWhole",
       .args = {"-fi", "s.ini", "-d", "-w"},
       .before = {{"s.ini",
                   "DAY={today}\nTOTAL=1\nREC=1\nWORD_FILE=" + a89 + "\n"},
                  {a88, record_of(a88)},
                  {a89, record_of(a89)}},
       .out = "\nWord Meaning:\n-------------\n" + record_of(a89) + "\n",
       .err = banner});

  // The rest of a long value is a line of its own, here a TRANS_FILE line
  // that comes before the file's own.
  out.push_back(
      {.name = "StrRestIsLineOfItsOwn",
       .args = {"-fi", "s.ini", "-d", "-vt"},
       .before = {{"s.ini", "DAY={today}\nTOTAL=1\nREC=1\nVERSE_FILE=" + a88 +
                                "TRANS_FILE=x.txt\nTRANS_FILE=t.txt\n"},
                  {a88, record_of(a88)},
                  {"x.txt", record_of("x.txt")},
                  {"t.txt", record_of("t.txt")}},
       .out = "\nSloka:\n------\n" + record_of(a88) +
              "\n\nTranslation:\n------------\n" + record_of("x.txt") + "\n",
       .err = banner});
  // No value: the name stays empty.
  const struct {
    const char* name;
    const char* line;
  } empty_rows[] = {
      {"StrEmptyValue", "VERSE_FILE=\n"},
      {"StrBlanksOnly", "VERSE_FILE= \t \n"},
      {"StrKeyAloneOnLastLine", "VERSE_FILE"},
  };
  for (const auto& row : empty_rows) {
    out.push_back(
        {.name = row.name,
         .args = {"-fi", "s.ini", "-d", "-v"},
         .before = {{"s.ini",
                     std::string("DAY={today}\nTOTAL=1\nREC=1\n") + row.line}},
         .out = "\nSloka:",
         .err = banner + empty});
  }
  return out;
}

// Lines that no key holds stay as they are when the state is written back.
std::vector<run_case> kept_rows() {
  const std::string other = "# my collection\n\n=REC=9\nREC =8\n[keys]\n" +
                            std::string(150, '#') + "\n";
  return {
      {.name = "OtherLinesKeptOnWriteBack",
       .args = {"-fi", "s.ini", "-n", "-v"},
       .before = files(other + settings("{other_day}", "3", "1") + other +
                       "WORD_FILE"),
       .out = verse(2),
       .err = banner,
       .after =
           files(other + settings("{today}", "3", "2") + other + "WORD_FILE")},
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, Run,
                         testing::ValuesIn(joined({rec_rows(), total_rows(),
                                                   day_rows(), name_rows(),
                                                   kept_rows()})),
                         case_name);

}  // namespace e2e
