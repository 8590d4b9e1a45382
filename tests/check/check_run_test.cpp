// tamro-check run as a program: a table of collections broken one fault at
// a time, each showing its message at the right FILE:LINE, clean ones, the
// command line, and the bundled sample.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "settings_internal.h"
#include "support/files.h"
#include "support/run.h"
#include "support/temp_folder.h"

namespace {

// Runs tamro-check with args in folder; stdin is /dev/null. A check that
// hangs fails its row instead of the suite.
support::run_result run_check(const std::string& folder,
                              const std::vector<std::string>& args) {
  // Both kinds of test go through here, the CheckRun table and the CheckCommand tests, so a
  // setting changed in this request changes every run of the checker in this file.
  support::run_request request;
  request.program = TAMRO_CHECK_BINARY;
  request.args = args;
  // The check runs inside the collection's folder because the settings name v.txt, t.txt and w.txt
  // relative to it. Callers then pass the bare name "s.ini", and the messages begin with "s.ini:"
  // instead of a temporary path that would differ from run to run.
  request.folder = folder;
  request.hang_limit = 20;
  return support::run_program(request);
}

// A clean collection of three records; a row replaces or adds files.
const std::map<std::string, std::string> clean = {
    {"s.ini",
     "DAY=0\nTOTAL=3\nREC=0\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\n"
     "WORD_FILE=w.txt\n"},
    {"v.txt", "% verses\na (1.01)||\nb (1.02)||\nc (1.03)||\n"},
    {"t.txt", "A (1.01)||\nB (1.02)||\nC (1.03)||\n"},
    {"w.txt", "x=y\n(1.01)||\nx=y\n(1.02)||\nx=y\n(1.03)||\n"},
};

std::string settings_with(const std::string& from, const std::string& to) {
  // Works on a copy: clean is the base of every row and has to stay whole.
  std::string text = clean.at("s.ini");
  const std::size_t at = text.find(from);
  // A from that the clean text lacks, say after an edit of clean, must not hand back the clean
  // file unchanged. The returned line holds no usable settings, so the row fails, and the text
  // says what was looked for.
  if (at == std::string::npos) return "no " + from;  // a broken row
  return text.replace(at, from.size(), to);
}

// A settings file of exactly size characters: the clean one and filler.
std::string settings_of_size(std::size_t size) {
  std::string text = clean.at("s.ini");
  while (text.size() < size) {
    // The count includes the line end, so a full filler line is 98 times x and "\n". That keeps it
    // under the limit of 99 characters per line, whose own message would otherwise join the
    // expected one. The loop condition makes line at least 1, so line - 1 cannot wrap below zero;
    // a rest of 1 gives a blank line.
    const std::size_t line = std::min<std::size_t>(size - text.size(), 99);
    text += std::string(line - 1, 'x') + "\n";
  }
  // One character decides between the two rows that use this. When DAY=0 becomes a day of two
  // digits the file grows by one: 4000 becomes 4001 and passes the limit, while 3999 becomes 4000
  // and just reaches it.
  return text;
}

// One broken or clean collection and all that the checker must print about it. CheckRun lays files
// over the clean collection, runs the check on s.ini and compares both output streams and the exit
// status in full.
struct check_case {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores, and no
  // two rows may share it.
  const char* name;
  // The last character of a name chooses what is made: "folder/" makes a folder, "pipe|" a FIFO
  // called pipe, and any other name a plain file with the given content. For the first two the
  // content is ignored.
  std::map<std::string, std::string> files;  // over the clean collection
  // The whole of stderr, with every line end; empty demands silence. The marker {folder} stands
  // for the real path of the temporary folder, which is known only once the test runs.
  std::string err;
  std::string summary;  // after "s.ini: "
  // Fault rows leave this out and get 1. A clean row has to write 0 itself.
  int status = 1;
};

// googletest finds this function through the type of its argument, so it has to stay in the
// namespace of check_case. Without it a failing row would be printed as raw bytes.
void PrintTo(const check_case& row, std::ostream* os) { *os << row.name; }

// "VERSE_FILE=" takes 11 of the 99 characters that tamro reads of a line, which leaves 88 for the
// name. The 89th n is character 100 of the line and is cut off. LongLineCutsValue therefore
// creates the file under the first 88, and NameOf88Characters shows that a name of just that
// length fits.
const std::string long_name(89, 'n');
const std::string long_record = "b\n" + std::string(500, 'b') + "\n" +
                                std::string(500, 'b') + " (1.02)||\n";

const check_case cases[] = {
    // The settings file.
    {"MissingKey",
     {{"s.ini", settings_with("DAY=0\n", "")}},
     "s.ini:1: no DAY line; tamro reports \"read_ini(): Unknown key: DAY\"\n",
     "3 records in 3 files, 1 problem"},
    {"BlankBeforeEquals",
     {{"s.ini", settings_with("DAY=0", "DAY =0")}},
     "s.ini:1: \"DAY \" is not the key DAY: blanks count, and tamro passes "
     "over this line\n",
     "3 records in 3 files, 1 problem"},
    {"BlankBeforeKey",
     {{"s.ini", settings_with("TOTAL=3", " TOTAL=3")}},
     "s.ini:2: \" TOTAL\" is not the key TOTAL: blanks count, and tamro "
     "passes over this line\n",
     "3 records in 3 files, 1 problem"},
    {"KeyInSmallLetters",
     {{"s.ini", settings_with("REC=0", "rec=0")}},
     "s.ini:3: \"rec\" is not the key REC: case counts, and tamro passes over "
     "this line\n",
     "3 records in 3 files, 1 problem"},
    {"KeyWithoutEquals",
     {{"s.ini", settings_with("REC=0", "REC 0")}},
     "s.ini:3: \"REC 0\" has no \"=\" after REC, and tamro passes over this "
     "line\n",
     "3 records in 3 files, 1 problem"},
    {"ValueGivesNoNumber",
     {{"s.ini", settings_with("TOTAL=3", "TOTAL=three")}},
     "s.ini:2: TOTAL gives no number; tamro takes it as 0\n",
     "3 records in 3 files, 1 problem"},
    // SCRIPT: optional, one of three names; in a script, each verse and
    // each word that it cannot show.
    {"ScriptKnown",
     {{"s.ini", clean.at("s.ini") + "SCRIPT=devanagari\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"ScriptEmpty",
     {{"s.ini", clean.at("s.ini") + "SCRIPT=\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"ScriptUnknown",
     {{"s.ini", clean.at("s.ini") + "SCRIPT=Devanagari\n"},
      {"v.txt", "a (1.01)||\n\xC3\xA4 (1.02)||\nc (1.03)||\n"}},
     "s.ini:7: SCRIPT is Devanagari, which tamro does not know: it shows the "
     "sections as stored and ends the run with status 1; write itrans, iast "
     "or devanagari\n",
     "3 records in 3 files, 1 problem"},
    {"ScriptKeyInSmallLetters",
     {{"s.ini", clean.at("s.ini") + "script=iast\n"}},
     "s.ini:7: \"script\" is not the key SCRIPT: case counts, and tamro "
     "passes over this line\n",
     "3 records in 3 files, 1 problem"},
    {"ScriptCannotShowAStretch",
     {{"s.ini", clean.at("s.ini") + "SCRIPT=iast\n"},
      {"v.txt", "% verses\na (1.01)||\nb\n\xC3\xA4 (1.02)||\nc (1.03)||\n"},
      {"t.txt", "\xC3\xA4 (1.01)||\nB (1.02)||\nC (1.03)||\n"},
      {"w.txt", "x=\xC3\xA4\n(1.01)||\nx=y\n(1.02)||\n\xC3\xA4=y\n(1.03)||\n"}},
     "v.txt:4: record 2 holds byte 0xC3, which is outside the "
     "transliteration: tamro shows this verse as stored, not in iast\n"
     "w.txt:5: record 3 holds byte 0xC3, which is outside the "
     "transliteration: tamro shows this word as stored, not in iast\n",
     "3 records in 3 files, 2 problems"},
    {"StoredScriptShowsEveryByte",
     {{"s.ini", clean.at("s.ini") + "SCRIPT=itrans\n"},
      {"v.txt", "a (1.01)||\n\xC3\xA4 (1.02)||\nc (1.03)||\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"KeyTwice",
     {{"s.ini", clean.at("s.ini") + "REC=2\n"}},
     "s.ini:7: another REC line; tamro reads the one at line 3\n",
     "3 records in 3 files, 1 problem"},
    // DAILY: optional, calendar or nothing.
    {"DailyCalendar",
     {{"s.ini", clean.at("s.ini") + "DAILY=calendar\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"DailyEmpty",
     {{"s.ini", "DAILY=\n" + clean.at("s.ini")}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"DailyUnknown",
     {{"s.ini", clean.at("s.ini") + "DAILY=Calendar\n"}},
     "s.ini:7: DAILY is Calendar, which tamro does not know: its -d runs keep "
     "their place in this file as without DAILY, and every run ends with "
     "status 1; write calendar, or nothing\n",
     "3 records in 3 files, 1 problem"},
    {"DailyKeyInSmallLetters",
     {{"s.ini", clean.at("s.ini") + "daily=calendar\n"}},
     "s.ini:7: \"daily\" is not the key DAILY: case counts, and tamro "
     "passes over this line\n",
     "3 records in 3 files, 1 problem"},
    {"DailyTwice",
     {{"s.ini", clean.at("s.ini") + "DAILY=calendar\nDAILY=\n"}},
     "s.ini:8: another DAILY line; tamro reads the one at line 7\n",
     "3 records in 3 files, 1 problem"},
    // ORDER, which a settings file may leave out.
    {"OrderUnknown",
     {{"s.ini", clean.at("s.ini") + "\nORDER=random\n"}},
     "s.ini:8: unknown ORDER value \"random\": tamro knows sequential, "
     "shuffled and shuffled:NUMBER (NUMBER 0 to 4294967295), and with any "
     "other value shows the records in the book's order and ends with status "
     "1\n",
     "3 records in 3 files, 1 problem"},
    {"OrderNumberTooLarge",
     {{"s.ini", "ORDER=shuffled:4294967296\n" + clean.at("s.ini")}},
     "s.ini:1: unknown ORDER value \"shuffled:4294967296\": tamro knows "
     "sequential, shuffled and shuffled:NUMBER (NUMBER 0 to 4294967295), and "
     "with any other value shows the records in the book's order and ends "
     "with status 1\n",
     "3 records in 3 files, 1 problem"},
    {"OrderNumberAfterBlank",
     {{"s.ini", clean.at("s.ini") + "ORDER=shuffled 42 # mine\n"}},
     "s.ini:7: tamro reads ORDER up to the blank, as shuffled, and passes "
     "over \"42\"; write shuffled:42 to choose the order of that number\n",
     "3 records in 3 files, 1 problem"},
    {"OrderInSmallLetters",
     {{"s.ini", clean.at("s.ini") + "order=shuffled\n"}},
     "s.ini:7: \"order\" is not the key ORDER: case counts, and tamro passes "
     "over this line\n",
     "3 records in 3 files, 1 problem"},
    {"OrderTwice",
     {{"s.ini", clean.at("s.ini") + "ORDER=shuffled\nORDER=sequential\n"}},
     "s.ini:8: another ORDER line; tamro reads the one at line 7\n",
     "3 records in 3 files, 1 problem"},
    // tamro opens the name cut to 88 characters, and that file exists.
    {"LongLineCutsValue",
     {{"s.ini", settings_with("v.txt", long_name)},
      {long_name.substr(0, 88), clean.at("v.txt")}},
     "s.ini:4: line longer than 99 characters: tamro reads the VERSE_FILE "
     "value only up to character 99\n",
     "3 records in 3 files, 1 problem"},
    {"LongLineHoldsKey",
     {{"s.ini", settings_with("REC=0", std::string(99, 'y') + "REC=0")}},
     "s.ini:3: line longer than 99 characters: tamro reads it from character "
     "100 on as a line of its own, holding REC\n",
     "3 records in 3 files, 1 problem"},
    {"WriteBackPassesLimit",
     {{"s.ini", settings_of_size(4000)}},
     "s.ini:46: writing DAY back would take the file past 4000 characters: "
     "tamro would end every run with \"Not able to write file\"\n",
     "3 records in 3 files, 1 problem"},
    {"RecAboveTotal",
     {{"s.ini", settings_with("REC=0", "REC=4")}},
     "s.ini:3: REC is 4, outside 0 to 3 (TOTAL); tamro -init sets it to 1\n",
     "3 records in 3 files, 1 problem"},
    {"RecNegative",
     {{"s.ini", settings_with("REC=0", "REC=-1")}},
     "s.ini:3: REC is -1, outside 0 to 3 (TOTAL); tamro -init sets it to 1\n",
     "3 records in 3 files, 1 problem"},
    {"DayPastMonth",
     {{"s.ini", settings_with("DAY=0", "DAY=32")}},
     "s.ini:1: DAY is 32; it is a day of the month, 1 to 31, or 0 before the "
     "first run\n",
     "3 records in 3 files, 1 problem"},
    {"TotalZero",
     {{"s.ini", settings_with("TOTAL=3", "TOTAL=0")}},
     "s.ini:2: TOTAL is 0; a collection has 1 record or more\n",
     "3 records in 3 files, 1 problem"},
    {"FileNameEmpty",
     {{"s.ini", settings_with("w.txt", "")}},
     "s.ini:6: WORD_FILE names no file; write NOT_AVAILABLE when the "
     "collection has none\n",
     "3 records in 2 files, 1 problem"},
    // A relative name is looked up in the folder the check runs in.
    {"RecordFileMissing",
     {{"s.ini", settings_with("t.txt", "none.txt")}},
     "s.ini:5: cannot open none.txt: No such file or directory (names are "
     "relative to the folder tamro runs in, here {folder})\n",
     "3 records in 2 files, 1 problem"},
    {"RecordFileMissingAtAbsoluteName",
     {{"s.ini", settings_with("t.txt", "/none/t.txt")}},
     "s.ini:5: cannot open /none/t.txt: No such file or directory\n",
     "3 records in 2 files, 1 problem"},
    // Files that are not regular files are not read: a FIFO without a
    // writer, or /dev/zero, would keep the check going for ever.
    {"RecordFileIsFolder",
     {{"s.ini", settings_with("t.txt", "folder")}, {"folder/", ""}},
     "s.ini:5: folder is a folder, not a regular file; not read\n",
     "3 records in 2 files, 1 problem"},
    {"RecordFileIsFifo",
     {{"s.ini", settings_with("t.txt", "pipe")}, {"pipe|", ""}},
     "s.ini:5: pipe is a FIFO, not a regular file; not read\n",
     "3 records in 2 files, 1 problem"},
    {"RecordFileIsDevice",
     {{"s.ini", settings_with("v.txt", "/dev/zero")}},
     "s.ini:4: /dev/zero is a character device, not a regular file; not "
     "read\n",
     "3 records in 2 files, 1 problem"},
    // How the settings file is saved.
    {"SettingsWithByteOrderMark",
     {{"s.ini", "\xEF\xBB\xBF" + clean.at("s.ini")}},
     "s.ini:1: the file begins with a UTF-8 byte-order mark, which hides the "
     "first key, DAY, from tamro; save the file as UTF-8 without a byte-order "
     "mark, or remove it with: sed -i '1s/^\\xEF\\xBB\\xBF//' s.ini\n",
     "3 records in 3 files, 1 problem"},
    {"SettingsWithByteOrderMarkBeforeComment",
     {{"s.ini", "\xEF\xBB\xBF# mine\n" + clean.at("s.ini")}},
     "s.ini:1: the file begins with a UTF-8 byte-order mark, which would hide "
     "a key on this line from tamro; save the file as UTF-8 without a "
     "byte-order mark, or remove it with: sed -i '1s/^\\xEF\\xBB\\xBF//' "
     "s.ini\n",
     "3 records in 3 files, 1 problem"},
    {"SettingsWithWindowsLineEnds",
     {{"s.ini", settings_with("TOTAL=3\nREC=0\n", "TOTAL=3\r\nREC=0\r\n")}},
     "s.ini:2: Windows line ends (a carriage return before the line end): "
     "tamro reads past them, but writes DAY, TOTAL and REC back with a line "
     "end alone, which leaves the file with both kinds; save it with Unix "
     "line ends, or convert it with: sed -i 's/\\r$//' s.ini\n",
     "3 records in 3 files, 1 problem"},
    // One record file.
    {"BlankLineOpensRecord",
     {{"t.txt", "A (1.01)||\n\nB (1.02)||\nC (1.03)||\n"}},
     "t.txt:2: record 2 begins with a blank line, which tamro shows as an "
     "empty first line of the record\n",
     "3 records in 3 files, 1 problem"},
    {"BlockOnLinesOfItsOwnOpensRecord",
     {{"t.txt", "A (1.01)||\n/* note\n*/\nB (1.02)||\nC (1.03)||\n"}},
     "t.txt:2: record 2 begins with a blank line, which tamro shows as an "
     "empty first line of the record\n",
     "3 records in 3 files, 1 problem"},
    // All three files agree, and TOTAL does not: TOTAL is wrong.
    {"TotalAboveRecords",
     {{"s.ini", settings_with("TOTAL=3", "TOTAL=4")}},
     "s.ini:2: TOTAL is 4, but the record files hold 3\n",
     "3 records in 3 files, 1 problem"},
    {"TotalBelowRecords",
     {{"s.ini", settings_with("TOTAL=3\nREC=0", "TOTAL=2\nREC=2")}},
     "s.ini:2: TOTAL is 2, but the record files hold 3\n",
     "3 records in 3 files, 1 problem"},
    {"FewerRecords",
     {{"v.txt", "% verses\na (1.01)||\nb (1.02)||\n"}},
     "v.txt:3: 2 records, but TOTAL is 3: a run that reaches record 3 stops "
     "with \"Immature EOF at record : 3\"\n",
     "3 records in 3 files, 1 problem"},
    {"MoreRecords",
     {{"t.txt", clean.at("t.txt") + "D\n(1.04)||\n"}},
     "t.txt:4: 4 records, but TOTAL is 3: tamro never shows record 4, which "
     "begins here, nor any after it\n",
     "4 records in 3 files, 1 problem"},
    {"RecordTooLong",
     {{"v.txt", "% verses\na (1.01)||\n" + long_record + "c (1.03)||\n"}},
     "v.txt:3: record 2 has 1013 characters; tamro takes at most 999 and "
     "stops at it with \"Record length exceeds\"\n",
     "3 records in 3 files, 1 problem"},
    {"BlockLeftOpen",
     {{"t.txt", clean.at("t.txt") + "\n/* notes\nmore\n"}},
     "t.txt:5: comment block opened here is never closed; all that follows "
     "it is dropped\n",
     "3 records in 3 files, 1 problem"},
    {"BlockAtEndWithoutLineEnd",
     {{"w.txt", clean.at("w.txt") + "/* notes"}},
     "w.txt:7: the file ends without a line end inside the comment block "
     "opened here; tamro drops its last line whole\n",
     "3 records in 3 files, 1 problem"},
    {"TextAfterLastRecord",
     {{"v.txt", clean.at("v.txt") + "\nd (1.04)\n"}},
     "v.txt:5: text after the last record has no \"||\"; tamro never shows "
     "it\n",
     "3 records in 3 files, 1 problem"},
    {"MarkInCommentLine",
     {{"w.txt", "x=y\n(1.01)||\n% (1.02)||\nx=y\n(1.02)||\nx=y\n(1.03)||\n"}},
     "w.txt:3: \"||\" inside a comment ends no record\n",
     "3 records in 3 files, 1 problem"},
    {"MarkInBlock",
     {{"t.txt",
       "A (1.01)||\n/* first:\nB (1.02)||\n*/B (1.02)||\n"
       "C (1.03)||\n"}},
     "t.txt:3: \"||\" inside a comment ends no record\n",
     "3 records in 3 files, 1 problem"},
    // How a record file is saved.
    {"RecordFileWithByteOrderMarkBeforeComment",
     {{"v.txt", "\xEF\xBB\xBF" + clean.at("v.txt")}},
     "v.txt:1: the file begins with a UTF-8 byte-order mark, which hides the "
     "\"%\" that makes this line a comment: tamro shows the line as part of "
     "record 1; save the file as UTF-8 without a byte-order mark, or remove "
     "it with: sed -i '1s/^\\xEF\\xBB\\xBF//' v.txt\n",
     "3 records in 3 files, 1 problem"},
    {"RecordFileWithByteOrderMarkBeforeBackslashComment",
     {{"t.txt", "\xEF\xBB\xBF\\ note\n" + clean.at("t.txt")}},
     "t.txt:1: the file begins with a UTF-8 byte-order mark, which hides the "
     "\"\\\" that makes this line a comment: tamro shows the line as part "
     "of record 1; save the file as UTF-8 without a byte-order mark, or "
     "remove it with: sed -i '1s/^\\xEF\\xBB\\xBF//' t.txt\n",
     "3 records in 3 files, 1 problem"},
    {"RecordFileWithByteOrderMarkBeforeText",
     {{"t.txt", "\xEF\xBB\xBF" + clean.at("t.txt")}},
     "t.txt:1: the file begins with a UTF-8 byte-order mark, which tamro "
     "shows as part of record 1, an invisible character before its text; "
     "save the file as UTF-8 without a byte-order mark, or remove it with: "
     "sed -i '1s/^\\xEF\\xBB\\xBF//' t.txt\n",
     "3 records in 3 files, 1 problem"},
    // The comment lines are not counted: tamro never shows them.
    {"RecordFileWithWindowsLineEnds",
     {{"w.txt",
       "x=y\n% note\r\n(1.01)||\nx=y\nu=v\r\n(1.02)||\r\n"
       "x=y\r\n(1.03)||\r\n"}},
     "w.txt:5: Windows line ends (a carriage return before the line end) on "
     "4 lines of records, the first here: tamro and tamro-render show the "
     "carriage return as part of the text; save the file with Unix line "
     "ends, or convert it with: sed -i 's/\\r$//' w.txt\n",
     "3 records in 3 files, 1 problem"},
    {"RecordFileWithOneWindowsLineEnd",
     {{"v.txt", "% verses\na (1.01)||\nb\r\n (1.02)||\nc (1.03)||\n"}},
     "v.txt:3: Windows line ends (a carriage return before the line end) on "
     "1 line of records, the first here: tamro and tamro-render show the "
     "carriage return as part of the text; save the file with Unix line "
     "ends, or convert it with: sed -i 's/\\r$//' v.txt\n",
     "3 records in 3 files, 1 problem"},
    // A comment inside the record: its lines are not all in the text, and
    // the message names the record.
    {"RecordFileWithWindowsLineEndAfterComment",
     {{"t.txt", "A (1.01)||\nB\n% note\nB\r\n(1.02)||\nC (1.03)||\n"}},
     "t.txt:2: Windows line ends (a carriage return before the line end) on "
     "1 line of records, the first in the record that begins here: tamro "
     "and tamro-render show the carriage return as part of the text; save "
     "the file with Unix line ends, or convert it with: sed -i 's/\\r$//' "
     "t.txt\n",
     "3 records in 3 files, 1 problem"},
    // Across the files.
    {"ReferenceRepeated",
     {{"v.txt", "a (1.01)||\nb (1.02)||\nc (1.01)||\n"},
      {"t.txt", "A||\nB||\nC||\n"},
      {"w.txt", "x||\ny||\nz||\n"}},
     "v.txt:3: reference (1.01) repeats the one at line 1\n",
     "3 records in 3 files, 1 problem"},
    // Record 2 of the translations lost its "||", and a record was added
    // at the end to make up the count: the two other files outvote it.
    {"FilesOutOfStep",
     {{"t.txt", "A (1.01)||\nB (1.02)\nC (1.03)||\nD (1.04)||\n"}},
     "t.txt:2: record 2 has no \"||\": it runs on to (1.03) at line 3, where "
     "v.txt and w.txt end record 2 with (1.02)\n",
     "3 records in 3 files, 1 problem"},
    {"FileOutOfStepWithWrongReference",
     {{"w.txt", "x=y\n(1.01)||\nx=y\n(1.20)||\nx=y\n(1.03)||\n"}},
     "w.txt:4: record 2 ends with (1.20), where v.txt and t.txt end record 2 "
     "with (1.02); later records of w.txt are not compared\n",
     "3 records in 3 files, 1 problem"},
    {"ThreeFilesDisagree",
     {{"t.txt", "A (1.01)||\nB (1.20)||\nC (1.03)||\n"},
      {"w.txt", "x=y\n(1.01)||\nx=y\n(1.21)||\nx=y\n(1.03)||\n"}},
     "v.txt:3: record 2 ends with (1.02), but with (1.20) at t.txt:2 and with "
     "(1.21) at w.txt:4: no two files agree; later records of these files are "
     "not compared\n",
     "3 records in 3 files, 1 problem"},
    {"TwoFilesOutOfStep",
     {{"s.ini", settings_with("w.txt", "NOT_AVAILABLE")},
      {"t.txt", "A (1.01)||\nB (1.02)\nC (1.03)||\nD (1.04)||\n"}},
     "t.txt:3: record 2 ends with (1.03), but with (1.02) at v.txt:3, and "
     "nothing tells which of the two files is out of step; later records of "
     "these two files are not compared\n",
     "3 records in 2 files, 1 problem"},
    // Clean collections, at the limits.
    {"Clean", {}, "", "3 records in 3 files, no problems", 0},
    {"RecAtTotalDayAtEnd",
     {{"s.ini",
       settings_with("DAY=0\nTOTAL=3\nREC=0", "DAY=31\nTOTAL=3\nREC=3")}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"WriteBackReachesLimit",
     {{"s.ini", settings_of_size(3999)}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"NameOf88Characters",
     {{"s.ini", settings_with("v.txt", long_name.substr(0, 88))},
      {long_name.substr(0, 88), clean.at("v.txt")}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"RecordOf999Characters",
     {{"v.txt", "% verses\na (1.01)||\n" + std::string(988, 'b') +
                    " (1.02)||\nc (1.03)||\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"NotAvailableFile",
     {{"s.ini", settings_with("w.txt", "NOT_AVAILABLE")}},
     "",
     "3 records in 2 files, no problems",
     0},
    {"QuotedMarkInComment",
     {{"v.txt", "% each ends with \"||\".\n" + clean.at("v.txt")}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"OrderNumberFirst",
     {{"s.ini", "ORDER= shuffled:0042 mine\n" + clean.at("s.ini")}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"OrderSequential",
     {{"s.ini", clean.at("s.ini") + "ORDER=sequential\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"OrderEmpty",
     {{"s.ini", clean.at("s.ini") + "ORDER=\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"MarkAfterFileStart",
     {{"v.txt", "% verses \xEF\xBB\xBF\na (1.01)||\nb (1.02)||\nc (1.03)||\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"CarriageReturnInsideLine",
     {{"t.txt", "A\rA (1.01)||\nB (1.02)||\nC (1.03)||\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
    {"FileWithoutReferences",
     {{"w.txt", "x=y||\nx=y||\nx=y||\n"}},
     "",
     "3 records in 3 files, no problems",
     0},
};

// Holds no state: each row builds a folder of its own in the test body, so rows can run alone or
// in any order.
class CheckRun : public testing::TestWithParam<check_case> {};

// Writes the row's collection to a new folder, runs the check there on s.ini, and compares status,
// stderr and stdout with the row. At the end it reads the plain files again to see that the check
// left them alone.
TEST_P(CheckRun, ReportsEachProblemAtItsLine) {
  const check_case& row = GetParam();
  const support::temp_folder temp("tamro-check-");
  const std::string& folder = temp.path();
  // With an empty path, the names built below, folder + "/" + name, would point into the root of
  // the file system. The test has to stop here, before it writes anything.
  ASSERT_FALSE(folder.empty());
  std::map<std::string, std::string> files = clean;
  // A name that clean has is replaced and a new one is added, but no row can remove a file. A row
  // for a missing file therefore changes the name in the settings instead: in RecordFileMissing
  // t.txt is still there, and s.ini asks for none.txt.
  for (const auto& [name, content] : row.files) files[name] = content;
  for (const auto& [name, content] : files) {
    if (name.ends_with("/")) {
      ASSERT_EQ(0, mkdir((folder + "/" + name).c_str(), 0755));
    } else if (name.ends_with("|")) {
      // Drops the "|" that marks the entry, so "pipe|" becomes the FIFO pipe, the name that the
      // row's settings use.
      const std::string fifo = folder + "/" + name.substr(0, name.size() - 1);
      // Nobody ever opens this FIFO for writing, so a plain open for reading would wait without
      // end. The row passes only if the check looks at the kind of file before it reads.
      ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    } else {
      // An assertion, not an expectation: with a file missing from the collection, the check would
      // report faults that have nothing to do with the row.
      ASSERT_TRUE(support::write_file(folder + "/" + name, content)) << name;
    }
  }
  const support::run_result r = run_check(folder, {"s.ini"});
  EXPECT_EQ(row.status, r.status);
  // A copy, because the row is const and shared, while the marker has to be filled in for this
  // run.
  std::string err = row.err;
  const std::size_t at = err.find("{folder}");
  if (at != std::string::npos) {
    // The check prints its folder with symbolic links resolved, and the path of the temporary
    // folder may lead through one, so the expected text needs the resolved form too. Given a null
    // second argument, realpath allocates the result, which this test has to free.
    char* real = realpath(folder.c_str(), nullptr);
    ASSERT_NE(nullptr, real);
    // 8 is the length of "{folder}". Only the first marker is replaced, so a row may hold one at
    // most. The path is copied into err, which is why real can be freed right after.
    err.replace(at, 8, real);
    std::free(real);
  }
  // Compares the whole text, so an extra message fails the row as surely as a missing or reworded
  // one. This is what holds each fault to the messages listed for it, and a clean collection to
  // none.
  EXPECT_EQ(err, r.err);
  // The summary goes to stdout and the problems to stderr. Comparing the streams apart also
  // catches a line that moves from one to the other.
  EXPECT_EQ("s.ini: " + row.summary + "\n", r.out);
  // The check writes nothing: every file is as it was.
  for (const auto& [name, content] : files) {
    // Folders have no content to compare, and reading the FIFO, which has no writer, would block
    // the test itself.
    if (!name.ends_with("/") && !name.ends_with("|")) {
      // A file that has vanished reads as "" and fails here too, since each plain file in the
      // table has some text.
      EXPECT_EQ(content, support::read_file(folder + "/" + name).value_or(""))
          << name;
    }
  }
}

// Makes one test of each row, with names like
// Faults/CheckRun.ReportsEachProblemAtItsLine/MissingKey, so a single fault can be picked with
// --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Faults, CheckRun, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<check_case>& row) {
                           // Without this function googletest would number the rows, and the
                           // numbers would shift whenever a row is put in between.
                           return std::string(row.param.name);
                         });

// One command line and what it must give. Unlike check_case, both outputs are patterns, because
// the help text is matched only in part and the rest of some messages is left open.
struct command_case {
  // Only labels a failure: these rows run in a loop inside one test, so the name need not follow
  // googletest's rules.
  const char* name;
  std::vector<std::string> args;
  int status;
  // Has to match all of stdout, not just a part of it. An empty pattern therefore demands that
  // nothing is printed, and a literal dot or bracket needs a backslash.
  std::string out;  // a regular expression
  // Matched against all of stderr in the same way.
  std::string err;  // a regular expression
};

// A pattern, not plain text: the escaped brackets and dots match "[-q]" and "..." as written. The
// rows wrap it in std::string because two character arrays cannot be joined with +.
const char usage[] = "Usage: tamro-check \\[-q\\] SETTINGS_FILE\\.\\.\\.\n";

// All rows share one folder, which works because the check changes no file in it: s.ini is clean,
// bad.ini has one fault, and pipe is a FIFO. Each row then runs the checker once with its own
// arguments.
TEST(CheckCommand, FollowsUnixConventions) {
  const support::temp_folder temp("tamro-check-");
  const std::string& folder = temp.path();
  ASSERT_FALSE(folder.empty());
  for (const auto& [name, content] : clean) {
    ASSERT_TRUE(support::write_file(folder + "/" + name, content)) << name;
  }
  // Names the same three record files as s.ini, so its summary also counts 3 records in 3 files,
  // and the day is its one problem.
  ASSERT_TRUE(support::write_file(folder + "/bad.ini",
                                  settings_with("DAY=0", "DAY=99")));
  // For the row SettingsFileIsFifo. The settings file itself must be refused unread, just as a
  // record file is.
  ASSERT_EQ(0, mkfifo((folder + "/pipe").c_str(), 0644));
  // The last line of each usage error, after the message and the usage line. A run with status 2
  // prints all three to stderr and nothing to stdout.
  const std::string try_help =
      "Try 'tamro-check --help' for more information\\.\n";
  // In these patterns "." does not match a line end. "DAY is 99.*\n" thus covers the rest of one
  // line, and a second message would fail the row, while "(.|\n)*" is used where any number of
  // lines may follow. The rows also fix two rules that are easy to break: -q silences the summary
  // but not the problems, wherever it stands, and after "--" even "-q" is the name of a file.
  const command_case rows[] = {
      {"Help",
       {"--help"},
       0,
       std::string(usage) + "(.|\n)*Exit status: 0 no problem, 1 a problem "
                            "found, 2 a usage error\\.\n",
       ""},
      {"HelpShort",
       {"-h", "s.ini"},
       0,
       std::string(usage) + "(.|\n)*  -h, --help  print this help and exit\n"
                            "(.|\n)*",
       ""},
      {"Version", {"--version"}, 0, "tamro-check 1\\.00\n", ""},
      {"NoFile",
       {},
       2,
       "",
       "tamro-check: no settings file named\n" + std::string(usage) + try_help},
      {"QuietAlone",
       {"-q"},
       2,
       "",
       "tamro-check: no settings file named\n" + std::string(usage) + try_help},
      {"UnknownOption",
       {"-x", "s.ini"},
       2,
       "",
       "tamro-check: unknown option: -x\n" + std::string(usage) + try_help},
      // An option is written whole and alone: what getopt_long would take
      // as two options, a shortened one or one with a value is refused.
      {"Bundled",
       {"-qh", "s.ini"},
       2,
       "",
       "tamro-check: unknown option: -qh\n" + std::string(usage) + try_help},
      {"Shortened",
       {"--hel"},
       2,
       "",
       "tamro-check: unknown option: --hel\n" + std::string(usage) + try_help},
      {"GivenAValue",
       {"--version=2"},
       2,
       "",
       "tamro-check: unknown option: --version=2\n" + std::string(usage) +
           try_help},
      // The first of help, version and a fault decides.
      {"UnknownBeforeHelp",
       {"-x", "-h"},
       2,
       "",
       "tamro-check: unknown option: -x\n" + std::string(usage) + try_help},
      {"HelpBeforeUnknown",
       {"s.ini", "-h", "-x"},
       0,
       std::string(usage) + "(.|\n)*",
       ""},
      {"VersionBeforeHelp",
       {"--version", "--help"},
       0,
       "tamro-check 1\\.00\n",
       ""},
      {"Quiet", {"-q", "s.ini"}, 0, "", ""},
      {"QuietTwice", {"-q", "s.ini", "-q"}, 0, "", ""},
      {"QuietAfterFile",
       {"bad.ini", "-q"},
       1,
       "",
       "bad\\.ini:1: DAY is 99.*\n"},
      {"EachFileSummed",
       {"s.ini", "bad.ini", "s.ini"},
       1,
       "s\\.ini: 3 records in 3 files, no problems\n"
       "bad\\.ini: 3 records in 3 files, 1 problem\n"
       "s\\.ini: 3 records in 3 files, no problems\n",
       "bad\\.ini:1: DAY is 99.*\n"},
      {"FileAfterDoubleDash",
       {"--", "-q"},
       1,
       "-q: 0 records in 0 files, 1 problem\n",
       "-q: No such file or directory\n"},
      {"SettingsFileIsFolder",
       {"."},
       1,
       "\\.: 0 records in 0 files, 1 problem\n",
       "\\.: is a folder, not a regular file; not read\n"},
      {"SettingsFileIsFifo",
       {"pipe"},
       1,
       "pipe: 0 records in 0 files, 1 problem\n",
       "pipe: is a FIFO, not a regular file; not read\n"},
      {"SettingsFileIsDevice",
       {"/dev/zero"},
       1,
       "/dev/zero: 0 records in 0 files, 1 problem\n",
       "/dev/zero: is a character device, not a regular file; not read\n"},
      {"SettingsFileMissing",
       {"none.ini"},
       1,
       "none\\.ini: 0 records in 0 files, 1 problem\n",
       "none\\.ini: No such file or directory\n"},
  };
  // A failed expectation does not end the loop, so one run of the test shows every row that fails.
  // Each message begins with the row's name, as nothing else would tell the rows apart.
  for (const command_case& row : rows) {
    const support::run_result r = run_check(folder, row.args);
    EXPECT_EQ(row.status, r.status) << row.name;
    // regex_match, unlike regex_search, wants the pattern to cover the whole output. With a
    // search, the empty patterns would match anything and check nothing.
    EXPECT_TRUE(std::regex_match(r.out, std::regex(row.out)))
        << row.name << ": " << r.out;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(row.err)))
        << row.name << ": " << r.err;
  }
}

// Takes the expected count from the sample's own settings, so the sample can grow without a change
// here, as long as its TOTAL grows with it.
TEST(CheckCommand, SamplePassesClean) {
  // The sample's record count is its TOTAL.
  const std::string settings =
      support::read_file(TAMRO_SAMPLE "/tamro.ini").value_or("");
  // Holds positions in settings, not copies of the text, so settings has to live unchanged until
  // total[2] is read below.
  std::smatch total;
  // Group 1 ties the key to the start of the file or of a line, so a TOTAL= further along a line
  // is passed over. Group 2 is the number. Without a match the test stops, as there would be no
  // count to expect.
  ASSERT_TRUE(
      std::regex_search(settings, total, std::regex("(^|\n)TOTAL=([0-9]+)")));
  // Runs in the sample's folder, so that the relative names of its record files are found.
  const support::run_result r = run_check(TAMRO_SAMPLE, {"tamro.ini"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(
      "tamro.ini: " + total[2].str() + " records in 3 files, no problems\n",
      r.out);
}

// What tamro-check says tamro reports is what tamro writes: for each fault,
// the checker's quote of tamro's message is found in what a run of tamro
// on the same collection writes.
TEST(CheckCommand, QuotesWhatTamroWrites) {
  // No expected text is kept here: the message comes from the checker's own output, so a row is
  // only a name and the fault to make.
  struct quote_case {
    const char* name;
    std::map<std::string, std::string> files;  // over the clean collection
  };
  // Each fault has to be one that a single run of tamro meets. A run shows the record after REC,
  // so the row with two verses sets REC=2 to make it reach for the missing record 3, and the
  // overlong record is the first, which a run from REC=0 shows. Without that the run could succeed
  // and print no message to compare.
  const quote_case rows[] = {
      {"MissingKey", {{"s.ini", settings_with("DAY=0\n", "")}}},
      {"FewerRecordsThanTotal",
       {{"s.ini", settings_with("REC=0", "REC=2")},
        {"v.txt", "a (1.01)||\nb (1.02)||\n"}}},
      {"RecordTooLong",
       {{"v.txt", "a" + std::string(1012, 'x') +
                      " (1.01)||\nb (1.02)||\nc (1.03)||\n"}}},
  };
  for (const quote_case& row : rows) {
    // A new folder for each row, because tamro may write to the settings and the next row must not
    // start from what it left.
    const support::temp_folder temp("tamro-check-");
    ASSERT_FALSE(temp.path().empty());
    std::map<std::string, std::string> files = clean;
    for (const auto& [name, content] : row.files) files[name] = content;
    for (const auto& [name, content] : files) {
      ASSERT_TRUE(support::write_file(temp.path() + "/" + name, content));
    }
    // Runs before tamro, so the check sees the collection as the row wrote it.
    const support::run_result check = run_check(temp.path(), {"s.ini"});
    // The quote closes the message: its last "..." before the line end.
    std::smatch quote;
    // Finds a quoted text whose closing quote stands right before a line end. From the message for
    // the missing key it takes: read_ini(): Unknown key: DAY. A message that goes on after its
    // quote would not be found, so the row would stop here.
    ASSERT_TRUE(
        std::regex_search(check.err, quote, std::regex("\"([^\"\n]+)\"\n")))
        << row.name << ": " << check.err;
    // Copied out of the match, which only points into check.err.
    const std::string quoted = quote[1];
    support::run_request request;
    request.program = TAMRO_BINARY;
    request.args = {"-fi", "s.ini", "-n", "-v"};
    request.folder = temp.path();
    request.hang_limit = 20;
    const support::run_result tamro = support::run_program(request);
    // Looks in both streams, because the point is the wording and not where tamro prints it. The
    // exit status is left out of this comparison.
    EXPECT_NE(std::string::npos, (tamro.out + tamro.err).find(quoted))
        << row.name << ": \"" << quoted << "\" not in " << tamro.err;
  }
}

// A killed update's redo record: tamro-check reads the version that tamro
// reads, whole or cut short, and says once that the next run completes it.
// A file longer than tamro reads is read as far as tamro reads it.
TEST(CheckCommand, ReadsTheVersionThatTamroReads) {
  // The version before the update, with REC=0, and below it the one after, with REC=2. The two
  // differ in REC alone, so the verse that tamro shows tells which of them it read.
  const std::string old_text = clean.at("s.ini");
  const std::string new_text = settings_with("REC=0", "REC=2");
  // Where the redo record starts, worked out from both sizes by the same function that the
  // settings code offers, so the test does not repeat the layout. It must not lie before the end
  // of the old text: the padding below has at - old_text.size() characters, and that unsigned
  // difference would wrap.
  const std::size_t at =
      settings_internal::redo_offset(old_text.size(), new_text.size());
  char header[settings_internal::redo_header_size];
  // Made from the whole new text in both rows that use it. In record_cut_short only 5 characters
  // of that text follow the header, so header and text do not fit together, as after a write that
  // stopped halfway.
  settings_internal::make_redo_header(old_text.size(), new_text, header);
  // The file as a killed update leaves it: the old text, NUL characters up to the record's offset,
  // the header, and then whatever part of the new text a row adds. The header is taken by its size
  // because it is no C string: a NUL byte in it would otherwise end the copy early.
  const std::string record = old_text +
                             std::string(at - old_text.size(), '\0') +
                             std::string(header, sizeof header);
  const std::string note =
      "s.ini: note: an update was cut short; the next run of tamro completes "
      "it\n";
  const struct {
    const char* name;
    std::string settings;
    std::string err;
    // 0 marks a row for which tamro is not run at all.
    int rec;  // what tamro then shows and stores, from the version it read
  } rows[] = {
      {"whole_record", record + new_text, note, 3},
      {"record_cut_short", record + new_text.substr(0, 5), note, 1},
      {"longer_than_tamro_reads", old_text + std::string(read_room, '\0'),
       "s.ini: note: tamro reads only the first 1048576 bytes of this file, "
       "as if it ended there, and never writes it back\ns.ini:7: writing DAY "
       "back would take the file past 4000 characters: tamro would end every "
       "run with \"Not able to write file\"\n",
       0},
  };
  for (const auto& row : rows) {
    const support::temp_folder temp("tamro-check-");
    ASSERT_FALSE(temp.path().empty());
    std::map<std::string, std::string> files = clean;
    // Replaces only the settings; the three record files stay clean, so the expected text holds
    // nothing but what the settings cause.
    files["s.ini"] = row.settings;
    for (const auto& [name, content] : files) {
      ASSERT_TRUE(support::write_file(temp.path() + "/" + name, content));
    }
    // Has to come before the run of tamro, which takes the record up. After it the check would
    // find no update cut short, and no note to print.
    const support::run_result check = run_check(temp.path(), {"s.ini"});
    EXPECT_EQ(row.err, check.err) << row.name;
    // In the row with 0 the check already says that tamro would end with an error, so the success
    // expected below does not apply.
    if (row.rec == 0) continue;
    support::run_request request;
    request.program = TAMRO_BINARY;
    request.args = {"-fi", "s.ini", "-n", "-v"};
    request.folder = temp.path();
    request.hang_limit = 20;
    const support::run_result tamro = support::run_program(request);
    EXPECT_EQ(0, tamro.status) << row.name << ": " << tamro.err;
    // Builds the verse from its number: 3 gives 'a' + 2, which is c, and so "c (1.03)||", as the
    // clean v.txt has it; 1 gives "a (1.01)||". The form holds for the numbers 1 to 3, the records
    // that the clean file has.
    EXPECT_NE(
        std::string::npos,
        tamro.out.find(std::string(1, static_cast<char>('a' + row.rec - 1)) +
                       " (1.0" + std::to_string(row.rec) + ")||"))
        << row.name << ": " << tamro.out;
    // The run took the record up: the file holds its version alone.
    const std::string after =
        support::read_file(temp.path() + "/s.ini").value_or("");
    // Neither version of the settings holds a NUL, but the space before the record is filled with
    // them. One that is still there would mean that the run left the remains of the update in the
    // file.
    EXPECT_EQ(std::string::npos, after.find('\0')) << row.name;
  }
}

}  // namespace
