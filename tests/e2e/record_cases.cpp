// Rows: the sections on the console, from the lookup of each record file to
// the record shown, skipped, not found or ending the run.
#include <string>
#include <vector>

#include "e2e_case.h"
#include "section_rows.h"

namespace e2e {
namespace {

// Builds the text of a settings file. The numbers come in as strings, so that a row can pass a
// placeholder such as "{today}" for DAY. The last three parameters are whole lines with their own
// line break, not values: a row can leave a key out by passing "", as MissingKeyEndsRunAfterPrompt
// does for TRANS_FILE, or end the file without a line break, as SkipsEmptyNames does with
// "WORD_FILE=". Defaults fill in from the right, so a row that changes the translation line must
// spell out the verse line too.
std::string settings(const std::string& day, const std::string& total,
                     const std::string& rec,
                     const std::string& verse_line = "VERSE_FILE=v.txt\n",
                     const std::string& trans_line = "TRANS_FILE=t.txt\n",
                     const std::string& word_line = "WORD_FILE=w.txt\n") {
  // DAY, TOTAL and REC are written in this order, and the three file lines follow unchanged. For
  // example, settings("0", "3", "1", "VERSE_FILE=v.txt\n", "") gives DAY=0, TOTAL=3, REC=1,
  // VERSE_FILE=v.txt and WORD_FILE=w.txt, each on its own line, with no TRANS_FILE line. A line
  // passed without its "\n" would run into the next key unless it is the last.
  return "DAY=" + day + "\nTOTAL=" + total + "\nREC=" + rec + "\n" +
         verse_line + trans_line + word_line;
}

// Three records in each file, with comment lines and a comment block.
const std::string verses =
    "% Verses of the test collection.\n"
    "ka kha ga (1.01)||\n"
    "verse two\n"
    "\n"
    "line (1.02)||\n"
    "/* the third\n"
    "   record */third (1.03)||\n";
// The comment line starts with a backslash here and with '%' in the verses, so the rows cover both
// marks. The -str rows rely on which words occur where: "more" and "three" are in this file and in
// neither of the others, while "two" is in the verses as well. Adding "more" to a verse would let
// the verse file answer first, and the row for a hit in a later file would no longer test that.
const std::string translations =
    "\\ Translations.\none (1.01)||\ntwo\nmore (1.02)||\nthree (1.03)||\n";
// Record 2 has a block comment at the end of a line. Taking it out leaves the blank before it, so
// the line is shown as "ga=third " and a search text that spans the line break needs that blank
// too. The text "kha=second" occurs in no other file, though "kha" alone is also in verse 1. The
// numbers 1.01 to 1.03 stand at the same record positions in all three files, so that one -s finds
// the same record in each.
const std::string words =
    "ka=first\n(1.01)||\n"
    "kha=second\nga=third /* gone */\n(1.02)||\n"
    "gha=fourth\n(1.03)||\n";

// The files of a run: the given settings plus the three record files. It serves for .before and
// .after alike, so a row that uses it for both expects the record files to stay as they were and
// states just the change in tamro.ini. The record files are put there even when the settings name
// NOT_AVAILABLE or nothing, which shows that the section is skipped because of the setting and not
// because a file is absent.
std::vector<file_spec> collection(const std::string& settings_text) {
  // The names v.txt, t.txt and w.txt must match the default lines of settings(). If they drift
  // apart, rows with default settings end with "No such file or directory", as RecordFileMissing
  // does on purpose. Rows that need other contents, fewer files or special permissions list their
  // files by hand, such as the words with mode 0200 in RecordFileUnreadable.
  return {file("tamro.ini", settings_text), file("v.txt", verses),
          file("t.txt", translations), file("w.txt", words)};
}

// The stored state of most rows: -n moves it from record 1 to record 2.
const std::string first = settings("0", "3", "1");
// What a completed -n run leaves when it starts from the state above: REC goes from 1 to 2 and DAY
// becomes the current day. The starting DAY of 0 is no day of the month, so DAY has to change
// whatever the date on which the tests run. Searches that start from the same state use {today}
// with REC still at 1 instead, because they do not move the place.
const std::string second = settings("{today}", "3", "2");
// Asks for the next record in all three sections, with the section letters in one group. Most rows
// that use it start at REC 1 and so expect record 2; ImmatureEofAtRecordAskedFor starts at REC 4
// of 9 and expects the failure to name record 5, which the files of three records do not reach.
const std::vector<std::string> next_all = {"-fi", "tamro.ini", "-n", "-vtw"};

// The console form of record 2 of each file, heading included.
const std::string verse_2 = "\nSloka:\n------\nverse two\n\nline (1.02)||\n\n";
// The first "\n" belongs to the heading and the last one is the blank line after the record.
// Joined to verse_2, the two give two blank lines between the sections, which is why the rows can
// simply add the constants together. The line of dashes is as long as the heading, 12 characters
// here.
const std::string trans_2 =
    "\nTranslation:\n------------\ntwo\nmore (1.02)||\n\n";
// The blank at the end of "ga=third " is intended: it is what stood before the block comment in
// w.txt. An editor or formatter that strips it would break every row that shows this section,
// since the output is given character for character.
const std::string word_2 =
    "\nWord Meaning:\n-------------\nkha=second\nga=third \n(1.02)||\n\n";
// Record 1, for the searches that find it by 1.01 or by an empty text. The dashes belong to a
// record that is shown, even an empty one as in RecordZeroShowsEmptySections. A section that is
// skipped, misses its search or ends the run prints just "\nSloka:", so those rows write the bare
// heading by hand and do not use this constant.
const std::string verse_1 = "\nSloka:\n------\nka kha ga (1.01)||\n\n";
// The comment line at the top of t.txt is not part of record 1. The rows that expect this text
// also check that the stored place has no say in a search: SearchEmptyStrMatchesFirstRecord starts
// at REC 3, shows record 1 and leaves REC at 3.
const std::string trans_1 = "\nTranslation:\n------------\none (1.01)||\n\n";
// The record runs over two lines, because it ends at "||" and not at a line break. Unlike the
// other two files, w.txt has no comment line ahead of it, so this record starts at the very
// beginning of the file.
const std::string word_1 =
    "\nWord Meaning:\n-------------\nka=first\n(1.01)||\n\n";

// 999 characters with the line break. The rows put "||\n" after it, which makes a record of 1002
// characters, over the limit of 1000 that the message names, while the 999 of longest are still
// shown whole. RecordTooLongBeforeWanted has it as record 1 when record 2 is asked for: records
// that are merely passed over are measured too.
const std::string long_line = std::string(998, 'x') + "\n";
// A record of 999 characters, after a comment line of two pieces that both
// begin with '%'.
const std::string longest =
    std::string(498, 'x') + "\n" + std::string(497, 'x') + "||\n";
// The first piece is '%' and 998 letters, 999 characters; the second begins at the next '%' and
// has 502 with the line break. Each piece is judged by its own first character, so the second '%'
// is needed for the rest to be dropped. ShowsTailOfLongCommentLine has "tail" at that spot
// instead, and it comes out as part of the record. Both rows use TOTAL 1 and REC 1, where -n comes
// round to record 1 again.
const std::string long_comment =
    "%" + std::string(998, 'c') + "%" + std::string(500, 'c') + "\n";

// Status 1 does not tell whether the settings were written: a search miss fails the run but still
// stores DAY, while a missing file or an early end of file stops it before that. Rows without
// .after are those where the files end as they began. The record shown and the place stored are
// separate: with REC 2, "-s 1.01 -n" shows record 1 and stores 3. Terminal rows put both streams
// into .out, banner included, and have no .err. Designated initializers must keep the order in
// which the fields are declared, so .stdin_text goes before .status, and .terminal comes last.
const std::vector<run_case> record_cases = {
    // 1. Sections shown, in the fixed order.
    {.name = "ShowsAllThreeSections",
     .args = next_all,
     .before = collection(first),
     .out = verse_2 + trans_2 + word_2,
     .err = banner,
     .after = collection(second)},
    {.name = "ShowsSectionsInFixedOrder",
     .args = {"-fi", "tamro.ini", "-w", "-n", "-t", "-v"},
     .before = collection(first),
     .out = verse_2 + trans_2 + word_2,
     .err = banner,
     .after = collection(second)},
    {.name = "ShowsSectionsInFixedOrderFromGroups",
     .args = {"-fi", "tamro.ini", "-wv", "-n", "-t"},
     .before = collection(first),
     .out = verse_2 + trans_2 + word_2,
     .err = banner,
     .after = collection(second)},
    {.name = "ShowsOnlyRequestedSection",
     .args = {"-fi", "tamro.ini", "-n", "-t"},
     .before = collection(first),
     .out = trans_2,
     .err = banner,
     .after = collection(second)},
    {.name = "ShowsLongestRecordWhole",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = {file("tamro.ini", settings("0", "1", "1")),
                file("v.txt", long_comment + longest)},
     .out = "\nSloka:\n------\n" + longest + "\n",
     .err = banner,
     .after = {{file("tamro.ini", settings("{today}", "1", "1")),
                file("v.txt", long_comment + longest)}}},
    {.name = "ShowsTailOfLongCommentLine",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = {file("tamro.ini", settings("0", "1", "1")),
                file("v.txt",
                     "%" + std::string(998, 'c') + "tail\na (1.01)||\n")},
     .out = "\nSloka:\n------\ntail\na (1.01)||\n\n",
     .err = banner,
     .after = {{file("tamro.ini", settings("{today}", "1", "1")),
                file("v.txt",
                     "%" + std::string(998, 'c') + "tail\na (1.01)||\n")}}},

    // 2. Sections without a record file.
    {.name = "SkipsNotAvailableSections",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                                   "TRANS_FILE=NOT_AVAILABLE\n",
                                   "WORD_FILE=NOT_AVAILABLE\n")),
     .out = "\nSloka:\nTranslation:\nWord Meaning:",
     .err = banner + verse_not_available + trans_not_available +
            word_not_available,
     .after = collection(
         settings("{today}", "3", "2", "VERSE_FILE=NOT_AVAILABLE\n",
                  "TRANS_FILE=NOT_AVAILABLE\n", "WORD_FILE=NOT_AVAILABLE\n"))},
    {.name = "SkipsEmptyNames",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "VERSE_FILE=\n",
                                   "TRANS_FILE=  \n", "WORD_FILE=")),
     .out = "\nSloka:\nTranslation:\nWord Meaning:",
     .err = banner + "\nERROR: VERSE_FILE name is empty in the tamro.ini file\n"
                     "\nERROR: TRANS_FILE name is empty in the tamro.ini file\n"
                     "\nERROR: WORD_FILE name is empty in the tamro.ini file\n",
     .after = collection(settings("{today}", "3", "2", "VERSE_FILE=\n",
                                  "TRANS_FILE=  \n", "WORD_FILE="))},
    {.name = "SkipsSomeShowsOthers",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                                   "TRANS_FILE=\n")),
     .out = "\nSloka:\nTranslation:" + word_2,
     .err = banner + verse_not_available +
            "\nERROR: TRANS_FILE name is empty in the tamro.ini file\n",
     .after = collection(settings(
         "{today}", "3", "2", "VERSE_FILE=NOT_AVAILABLE\n", "TRANS_FILE=\n"))},
    {.name = "TakesNotAvailableWithSuffixAsName",
     .args = next_all,
     .before =
         collection(settings("0", "3", "1", "VERSE_FILE=NOT_AVAILABLEx\n")),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "NOT_AVAILABLEx: No such file or directory\n"},
    {.name = "TakesLowerCaseNotAvailableAsName",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = {file("tamro.ini",
                     settings("0", "3", "1", "VERSE_FILE=not_available\n")),
                file("not_available", verses)},
     .out = verse_2,
     .err = banner,
     .after = {{file("tamro.ini", settings("{today}", "3", "2",
                                           "VERSE_FILE=not_available\n")),
                file("not_available", verses)}}},

    // 3. Failures that end the run: nothing is written back.
    {.name = "MissingKeyEndsRunAfterPrompt",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "VERSE_FILE=v.txt\n", "")),
     .stdin_text = "typed ahead\n",
     .status = 1,
     .out = verse_2 + "\nTranslation:",
     .err = banner + "read_ini(): Unknown key: TRANS_FILE" + press_enter},
    {.name = "MissingFirstKeyShowsNothingElse",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "")),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "read_ini(): Unknown key: VERSE_FILE" + press_enter},
    {.name = "RecordFileMissing",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "VERSE_FILE=v.txt\n",
                                   "TRANS_FILE=gone.txt\n")),
     .status = 1,
     .out = verse_2 + "\nTranslation:",
     .err = banner + "gone.txt: No such file or directory\n"},
    {.name = "RecordFileUnreadable",
     .args = next_all,
     .before = {file("tamro.ini", first), file("v.txt", verses),
                file("t.txt", translations), file("w.txt", words, 0200)},
     .status = 1,
     .out = verse_2 + trans_2 + "\nWord Meaning:",
     .err = banner + "w.txt: Permission denied\n"},
    {.name = "ImmatureEofAtRecordAskedFor",
     .args = next_all,
     .before = collection(settings("0", "9", "4")),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "\nImmature EOF at record : 5"},
    {.name = "ImmatureEofInOpenBlockPrompts",
     .args = {"-fi", "tamro.ini", "-n", "-vt"},
     .before = {file("tamro.ini", first),
                file("v.txt", "a||\n/* never closed\nb||\n"),
                file("t.txt", translations)},
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "\nImmature EOF at record : 2" + press_enter},
    {.name = "ImmatureEofAfterLastLineInBlock",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = {file("tamro.ini", first), file("v.txt", "a||\n/*\nb */ c||")},
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "\nImmature EOF at record : 2"},
    {.name = "RecordTooLongBeforeWanted",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = {file("tamro.ini", first),
                file("v.txt", long_line + "||\nb||\n")},
     .status = 1,
     .out = "\nSloka:",
     .err =
         banner + "\nERROR: Record length exceeds: 1000 at record number : 1"},
    {.name = "RecordTooLongIsNumberedFromOne",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = {file("tamro.ini", settings("0", "3", "2")),
                file("v.txt", "a||\n% c\nb||\n" + long_line + "||\n")},
     .status = 1,
     .out = "\nSloka:",
     .err =
         banner + "\nERROR: Record length exceeds: 1000 at record number : 3"},

    // 4. Searches among the first TOTAL records; REC stays. With -s each
    // section searches its own file. With -str the first file that holds
    // the text, in the order verse, translation, word meanings, gives the
    // record that every section shows, fetched by its number.
    {.name = "SearchFindsRecordInEachFile",
     .args = {"-fi", "tamro.ini", "-s", "1.02", "-vtw"},
     .before = collection(settings("0", "3", "3")),
     .out = verse_2 + trans_2 + word_2,
     .err = banner,
     .after = collection(settings("{today}", "3", "3"))},
    {.name = "SearchStrInLaterFileShowsItInEverySection",
     .args = {"-fi", "tamro.ini", "-str", "more", "-vtw"},
     .before = collection(first),
     .out = verse_2 + trans_2 + word_2,
     .err = banner,
     .after = collection(settings("{today}", "3", "1"))},
    {.name = "SearchStrInWordFileOnlyShowsItInEverySection",
     .args = {"-fi", "tamro.ini", "-str", "kha=second", "-vtw"},
     .before = collection(first),
     .out = verse_2 + trans_2 + word_2,
     .err = banner,
     .after = collection(settings("{today}", "3", "1"))},
    {.name = "SearchStrMissInEveryFile",
     .args = {"-fi", "tamro.ini", "-str", "no such text", "-vtw"},
     .before = collection(first),
     .stdin_text = "\n\n\n",
     .status = 1,
     .out = "\nSloka:\nTranslation:\nWord Meaning:",
     .err = banner + not_found + not_found + not_found,
     .after = collection(settings("{today}", "3", "1"))},
    // The record lies beyond the end of a later file: that section ends
    // the run as -n would, with the record's number.
    {.name = "SearchStrRecordBeyondShortFile",
     .args = {"-fi", "tamro.ini", "-str", "line (1.02)", "-vtw"},
     .before = {file("tamro.ini", first), file("v.txt", verses),
                file("t.txt", "one (1.01)||\n"), file("w.txt", words)},
     .status = 1,
     .out = verse_2 + "\nTranslation:",
     .err = banner + "\nImmature EOF at record : 2"},
    // A file that ends before TOTAL records without the text holds none:
    // the next file gives the record, and the short file reports that it
    // ends before it.
    {.name = "SearchStrPassesShortFileThatHoldsNone",
     .args = {"-fi", "tamro.ini", "-str", "three", "-vt"},
     .before = {file("tamro.ini", first), file("v.txt", "ka (1.01)||\n"),
                file("t.txt", translations), file("w.txt", words)},
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "\nImmature EOF at record : 3"},
    // No file holds it: the short file reports as its own search did.
    {.name = "SearchStrMissWithShortFileIsImmatureEof",
     .args = {"-fi", "tamro.ini", "-str", "no such text", "-tv"},
     .before = {file("tamro.ini", first), file("v.txt", verses),
                file("t.txt", "one (1.01)||\n"), file("w.txt", words)},
     .stdin_text = "\n",
     .status = 1,
     .out = "\nSloka:\nTranslation:",
     .err = banner + not_found + "\nImmature EOF at record : 3"},
    // A section without a file searches nothing; a later file answers.
    {.name = "SearchStrSkipsSectionWithoutFile",
     .args = {"-fi", "tamro.ini", "-str", "more", "-vtw"},
     .before = collection(settings("0", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                                   "TRANS_FILE=t.txt\n", "WORD_FILE=\n")),
     .out = "\nSloka:" + trans_2 + "\nWord Meaning:",
     .err = banner + verse_not_available +
            "\nERROR: WORD_FILE name is empty in the tamro.ini file\n",
     .after =
         collection(settings("{today}", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                             "TRANS_FILE=t.txt\n", "WORD_FILE=\n"))},
    // -str, then another mode: the selection follows the mode, the
    // sections the search, one record for all.
    {.name = "SearchStrGoesOnAfterLaterMode",
     .args = {"-fi", "tamro.ini", "-str", "more", "-d", "-vt"},
     .before = collection(settings("{today}", "3", "3")),
     .out = verse_2 + trans_2,
     .err = banner +
            "\nERROR: Only One of [-d -r -n -s or -init] should be specified",
     .after = collection(settings("{today}", "3", "3"))},
    // A later -s takes the search back to each file on its own.
    {.name = "SearchLaterSSearchesEachFile",
     .args = {"-fi", "tamro.ini", "-str", "more", "-s", "1.01", "-vt"},
     .before = collection(first),
     .out = verse_1 + trans_1,
     .err = banner +
            "\nERROR: Only One of [-d -r -n -s or -init] should be specified",
     .after = collection(settings("{today}", "3", "1"))},
    // The verse number in Devanagari digits.
    {.name = "SearchTakesDevanagariDigits",
     .args = {"-fi", "tamro.ini", "-s", "१.०२", "-vt"},
     .before = collection(first),
     .out = verse_2 + trans_2,
     .err = banner,
     .after = collection(settings("{today}", "3", "1"))},
    {.name = "SearchNotFoundAnywhere",
     .args = {"-fi", "tamro.ini", "-s", "9.99", "-vtw"},
     .before = collection(first),
     .stdin_text = "\n\n\n",
     .status = 1,
     .out = "\nSloka:\nTranslation:\nWord Meaning:",
     .err = banner + not_found + not_found + not_found,
     .after = collection(settings("{today}", "3", "1"))},
    // A search that finds nothing fails the run, after the write-back.
    {.name = "SearchMissFailsAfterWriteBack",
     .args = {"-fi", "tamro.ini", "-s", "9.99", "-t"},
     .before = collection(first),
     .status = 1,
     .out = "\nTranslation:",
     .err = banner + not_found,
     .after = collection(settings("{today}", "3", "1"))},
    {.name = "SearchHitAfterMissStillFails",
     .args = {"-fi", "tamro.ini", "-s", "1.03", "-vt"},
     .before = {file("tamro.ini", first), file("v.txt", verses),
                file("t.txt", "one (1.01)||\ntwo (1.02)||\nthree||\n"),
                file("w.txt", words)},
     .status = 1,
     .out = "\nSloka:\n------\nthird (1.03)||\n\n\nTranslation:",
     .err = banner + not_found,
     .after =
         std::vector<file_spec>{
             file("tamro.ini", settings("{today}", "3", "1")),
             file("v.txt", verses),
             file("t.txt", "one (1.01)||\ntwo (1.02)||\nthree||\n"),
             file("w.txt", words)}},
    {.name = "SearchMissThatCannotWriteBack",
     .args = {"-fi", "tamro.ini", "-s", "9.99", "-v"},
     .before = {file("tamro.ini", first, 0444), file("v.txt", verses)},
     .status = 1,
     .out = "\nSloka:",
     .err = banner + not_found + "tamro.ini: Permission denied\n" +
            "\nNot able to write file: tamro.ini"},
    // A section without a file searches nothing, and misses nothing.
    {.name = "SearchSkipsSectionWithoutFile",
     .args = {"-fi", "tamro.ini", "-s", "1.02", "-vt"},
     .before =
         collection(settings("0", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n")),
     .out = "\nSloka:" + trans_2,
     .err = banner + verse_not_available,
     .after = collection(
         settings("{today}", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n"))},
    {.name = "SearchLooksAtFirstTotalRecordsOnly",
     .args = {"-fi", "tamro.ini", "-s", "1.03", "-vt"},
     .before = collection(settings("0", "2", "1")),
     .status = 1,
     .out = "\nSloka:\nTranslation:",
     .err = banner + not_found + not_found,
     .after = collection(settings("{today}", "2", "1"))},
    {.name = "SearchWithTotalZeroFindsNothing",
     .args = {"-fi", "tamro.ini", "-str", "", "-v"},
     .before = collection(settings("0", "0", "0")),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + not_found,
     .after = collection(settings("{today}", "0", "0"))},
    {.name = "SearchPastEndOfFileIsImmatureEof",
     .args = {"-fi", "tamro.ini", "-s", "1.09", "-vt"},
     .before = collection(settings("0", "5", "1")),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "\nImmature EOF at record : 5"},
    {.name = "SearchEmptyStrMatchesFirstRecord",
     .args = {"-fi", "tamro.ini", "-str", "", "-vtw"},
     .before = collection(settings("0", "3", "3")),
     .out = verse_1 + trans_1 + word_1,
     .err = banner,
     .after = collection(settings("{today}", "3", "3"))},
    {.name = "SearchSeesTextJoinedOverComment",
     .args = {"-fi", "tamro.ini", "-str", "ga=third \n(1.02)||", "-vw"},
     .before = collection(first),
     .out = verse_2 + word_2,
     .err = banner,
     .after = collection(settings("{today}", "3", "1"))},
    {.name = "SearchGoesOnAfterLaterMode",
     .args = {"-fi", "tamro.ini", "-s", "1.01", "-n", "-vtw"},
     .before = collection(settings("0", "3", "2")),
     .out = verse_1 + trans_1 + word_1,
     .err = banner +
            "\nERROR: Only One of [-d -r -n -s or -init] should be specified",
     .after = collection(settings("{today}", "3", "3"))},

    // 5. A record number of 0 or less reads nothing: the record is empty,
    // the file is still opened.
    {.name = "RecordZeroShowsEmptySections",
     .args = {"-fi", "tamro.ini", "-d", "-vtw"},
     .before = collection(settings("{today}", "3", "0")),
     .out = "\nSloka:\n------\n\n\nTranslation:\n------------\n\n"
            "\nWord Meaning:\n-------------\n\n",
     .err = banner},
    {.name = "RecordBelowZeroStillOpensFile",
     .args = {"-fi", "tamro.ini", "-d", "-vtw"},
     .before =
         collection(settings("{today}", "3", "-4", "VERSE_FILE=gone.txt\n")),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "gone.txt: No such file or directory\n"},

    // 6. On a terminal the two streams keep the order of the writes: each
    // heading before its own section's messages.
    {.name = "TerminalKeepsHeadingBeforeMessages",
     .args = next_all,
     .before = collection(settings("0", "3", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                                   "TRANS_FILE=t.txt\n", "WORD_FILE=\n")),
     .out = banner + "\nSloka:" + verse_not_available + trans_2 +
            "\nWord Meaning:" +
            "\nERROR: WORD_FILE name is empty in the tamro.ini file\n",
     .after =
         collection(settings("{today}", "3", "2", "VERSE_FILE=NOT_AVAILABLE\n",
                             "TRANS_FILE=t.txt\n", "WORD_FILE=\n")),
     .terminal = true},
    {.name = "TerminalKeepsPromptsInPlace",
     .args = {"-fi", "tamro.ini", "-s", "1.02", "-vtw"},
     .before = {file("tamro.ini", first),
                file("v.txt", "ka (1.01)||\nkha||\nga||\n"),
                file("t.txt", translations),
                file("w.txt", "ga||\ngha||\nna||\n")},
     .status = 1,
     .out = banner + "\nSloka:" + not_found + trans_2 +
            "\nWord Meaning:" + not_found,
     .after =
         std::vector<file_spec>{
             file("tamro.ini", settings("{today}", "3", "1")),
             file("v.txt", "ka (1.01)||\nkha||\nga||\n"),
             file("t.txt", translations), file("w.txt", "ga||\ngha||\nna||\n")},
     .terminal = true},
};

}  // namespace

// Runs the Run test once for each row, under the prefix Records, which keeps these tests apart
// from other instantiations of the same suite. GoogleTest needs the generated names to be unique
// within an instantiation and made of letters, digits and underscores, so a new row needs a name
// of its own without blanks or hyphens. The rows sit in the unnamed namespace above, where short
// names such as verses, first and settings cannot clash with those of other test sources.
INSTANTIATE_TEST_SUITE_P(Records, Run, testing::ValuesIn(record_cases),
                         case_name);

}  // namespace e2e
