// Rows: the sections written into a markup file, whole files compared.
#include <string>
#include <vector>

#include "e2e_case.h"
#include "section_rows.h"

namespace e2e {
namespace {

// Checks what tamro writes to the file named by -itxm, -itxpc or -itxweb. Small builders make the
// settings text, the record files and the expected markup; the table combines them into rows, and
// the Run suite plays each row in a fresh folder and compares streams and files byte for byte. A
// run that completes rewrites tamro.ini with today's day, while one that stops early leaves it
// alone, so the settings text in a row's after also tells how far the run got. The texts join
// without separators, so a newline moved from one piece to another breaks rows.
std::string settings(const std::string& day, const std::string& rec,
                     const std::string& verse_line = "VERSE_FILE=v.txt\n",
                     const std::string& trans_line = "TRANS_FILE=t.txt\n",
                     const std::string& word_line = "WORD_FILE=w.txt\n") {
  // The three file lines are pasted in whole, newline included, so a row can spoil one in
  // different ways: "WORD_FILE=\n" keeps the key with an empty name, while "" drops the key
  // altogether and leads to the "Unknown key" error. A {today} passed as day stays literal here;
  // the driver fills it in both when it makes the files and when it compares them. TOTAL stays 1
  // to agree with the single record in each file.
  return "DAY=" + day + "\nTOTAL=1\nREC=" + rec + "\n" + verse_line +
         trans_line + word_line;
}

// One record in each file: a verse of two lines and a blank one, its
// translation, and two word meanings.
const std::string verses = "% The verse.\nka kha ga\n\ngha na (1.01)||\n";
// Both forms copy this record unchanged, line breaks included, and add only a heading and markers
// around it. The verse and the word meanings are instead marked up line by line.
const std::string translations = "Some text here.\nMore text (1.01)||\n";
// The comment in front of kha must vanish from the markup: the line comes out as ##kha##=second in
// one form and kha##=second## in the other. The last line has no '=', so it covers the separate
// treatment of a line that is not a word and its meaning.
const std::string words = "ka=first\n/* two */kha=second\n(1.01)||\n";

// The names must stay those in the default lines of settings(), or tamro would look for record
// files that the folder lacks. A row that needs other record texts lists its files itself instead
// of calling this.
std::vector<file_spec> collection(const std::string& settings_text) {
  // Besides the folder after a run, this also builds before lists that need an extra file, such as
  // an old markup file or a link. Those calls pass first as the settings text, because the default
  // already holds the day that a completed run writes. Rows whose run stops early pass the
  // starting settings for their after list too.
  return {file("tamro.ini", settings_text), file("v.txt", verses),
          file("t.txt", translations), file("w.txt", words)};
}

// The collection after a complete run, with the files it wrote.
std::vector<file_spec> done(
    std::vector<file_spec> written,
    const std::string& settings_text = settings("{today}", "1")) {
  std::vector<file_spec> files = collection(settings_text);
  // The order of the list does not matter to the comparison, which goes by name. If a written file
  // has the name of one in the collection, the later entry replaces the earlier one in the
  // driver's map.
  files.insert(files.end(), written.begin(), written.end());
  return files;
}

// Day 0 is no day of any month, so a completed run has to change this text to {today}. A row that
// starts from it therefore shows whether the settings were written back. REC stays 1 after -n,
// since there is only one record.
const std::string first = settings("0", "1");
// Standard output gets the headings alone, each with its newline in front and none behind, while
// the section texts go to the markup file. A section that is skipped or whose search finds nothing
// still prints its heading, so rows with such sections expect this same text.
const std::string headings = "\nSloka:\nTranslation:\nWord Meaning:";

// Written before the first section is read: the row whose verse file ends inside a comment still
// finds exactly this text in its file. It has no newline at its end because each -itxm section
// brings its own in front.
const std::string itxm_opening = "\nbegin-document\nfontsize big";
// Each verse line gains a space and two backslashes, and the % line and the blank line of the
// source are gone. For an empty record only the frame is left: "\n##\n", then "\n##" with two
// backslashes and a newline.
const std::string itxm_verse =
    "\n##\nka kha ga \\\\\ngha na (1.01)|| \\\\\n\n##\\\\\n";
// The record's own last newline comes first, then two more, which make the two blank lines before
// the backslashes. With an empty record the first of these is missing, so the dashes are followed
// by "\n\n\n" and the backslashes.
const std::string itxm_trans =
    "\nTranslation:\n------------\nSome text here.\nMore text (1.01)||\n\n\n"
    "\\\\\n";
// The ## pair encloses the word before '=' and leaves the meaning outside. Each line starts with a
// newline instead of ending with one, except that the line without '=' also gets one behind it. An
// empty record writes nothing at all for this section.
const std::string itxm_words =
    "\n##ka##=first\\\\\n##kha##=second\\\\\n(1.01)||\n";
// Expected only when the run reaches its end. Rows that stop at a missing file or a broken record
// leave it out, which is how they show that the file was left as it stood. Nothing follows it, not
// even a newline.
const std::string itxm_closing = "\nend-document";
// This form has no opening, no closing and no ## around the verse. An empty verse therefore adds
// nothing, and a run whose only section is skipped leaves a file of zero bytes.
const std::string itxpc_verse = "ka kha ga \\\\\ngha na (1.01)|| \\\\\n";
// Here the ## pair encloses the translation, the reverse of the -itxm form, where it encloses the
// verse. The last ## has no newline after it; the word meanings supply one at their start.
const std::string itxpc_trans =
    "##\nTranslation:\n------------\nSome text here.\nMore text (1.01)||\n\n##";
// The markers change sides compared with itxm_words: ka=first becomes ka##=first## here and
// ##ka##=first there. The line without '=' stands between ## markers of its own, the second on the
// next line.
const std::string itxpc_words =
    "\nka##=first##\\\\\nkha##=second##\\\\\n##(1.01)||\n##";

// The whole files that a run of all three sections writes, spelled out.
const std::string itxm_file =
    "\nbegin-document\nfontsize big\n##\nka kha ga \\\\\ngha na (1.01)|| "
    "\\\\\n\n##\\\\\n\nTranslation:\n------------\nSome text here.\nMore text "
    "(1.01)||\n\n\n\\\\\n\n##ka##=first\\\\\n##kha##=second\\\\\n(1.01)||\n"
    "\nend-document";
// Equal to itxpc_verse + itxpc_trans + itxpc_words, but written out so that a mistake in joining
// the pieces cannot hide in both places. A change to the form has to be made here and in the
// pieces, since different rows use each. The -itxweb rows expect this text as well.
const std::string itxpc_file =
    "ka kha ga \\\\\ngha na (1.01)|| \\\\\n##\nTranslation:\n------------\n"
    "Some text here.\nMore text (1.01)||\n\n##\nka##=first##\\\\\nkha##="
    "second##\\\\\n##(1.01)||\n##";

// The name is the one given on the command line, even when it is a link: the row writing through
// o.itx to out/kept.itx still reports o.itx. The message also comes after a search that found
// nothing, although that run exits with status 1.
std::string completed(const std::string& name) {
  return "\nCompleted output in " + name + "\n";
}
// Each name appears as its own source spells it, so "./tamro.ini" is reported as the same file as
// "tamro.ini". Rows that expect this message give no after, which makes the driver check that the
// folder is unchanged.
std::string same_file(const std::string& markup, const std::string& other) {
  return "\nERROR: Output file " + markup + " is the same file as " + other +
         "; nothing written";
}

// For example, args({"-itxm", "o.itx"}, "-w") gives -fi tamro.ini -n -w -itxm o.itx. Sections is a
// single argument holding one letter for each section wanted. Rows that use -d or -str in place of
// -n, or that test another order of options, spell out their whole list.
std::vector<std::string> args(std::vector<std::string> markup,
                              const std::string& sections = "-vtw") {
  std::vector<std::string> all = {"-fi", "tamro.ini", "-n", sections};
  all.insert(all.end(), markup.begin(), markup.end());
  return all;
}

// The text made of n copies of piece.
std::string repeated(const std::string& piece, int n) {
  // Zero or a negative n gives an empty text.
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

// Records of 998, 998 and 997 characters: their markup outgrows a stdio
// buffer several times over.
const std::string long_verse = repeated("ab\n", 331) + "cd||\n";
// A single line of 995 letters plus "||\n" makes 998 characters. The other two long records
// consist of many short lines, whose markup grows them: 331 verse lines go from 3 bytes to 6 each,
// 1986 in all, and 247 word lines from 4 bytes to 10, 2470 in all.
const std::string long_translation = std::string(995, 't') + "||\n";
const std::string long_words = repeated("a=b\n", 247) + "(1.01)||\n";

// A row without after expects the folder exactly as before, so the refusal rows also prove that no
// file was emptied and DAY is still 0. Designated fields must follow the order of run_case, which
// is why file_size_limit comes after after. The strings above are built at start-up from top to
// bottom, so a text used here must be defined before the table. The unwritable-file row relies on
// the driver not running tamro as root, and the size-limit row keeps just the first 100 bytes of
// itxm_file.
const std::vector<run_case> markup_cases = {
    // 1. The two forms, and which file a run writes.
    {.name = "ItxmWritesWholeExample",
     .args = args({"-itxm", "out.itx"}),
     .before = collection(first),
     .out = headings,
     .err = banner + completed("out.itx"),
     .after = done({file("out.itx", itxm_file)})},
    {.name = "ItxpcWritesWholeExample",
     .args = args({"-itxpc", "out.txt"}),
     .before = collection(first),
     .out = headings,
     .err = banner + completed("out.txt"),
     .after = done({file("out.txt", itxpc_file)})},
    {.name = "ItxwebWritesItxpcForm",
     .args = args({"-itxweb", "web.txt"}),
     .before = collection(first),
     .out = headings,
     .err = banner + completed("web.txt"),
     .after = done({file("web.txt", itxpc_file)})},
    {.name = "ItxmWinsOverItxpc",
     .args = args({"-itxpc", "pc.txt", "-itxm", "m.itx"}),
     .before = collection(first),
     .out = headings,
     .err = banner + completed("m.itx"),
     .after = done({file("m.itx", itxm_file)})},
    {.name = "ItxmWinsOverItxwebLeavingItsFile",
     .args = args({"-itxm", "m.itx", "-itxweb", "web.txt"}),
     .before = done({file("web.txt", "kept")}, first),
     .out = headings,
     .err = banner + completed("m.itx"),
     .after = done({file("web.txt", "kept"), file("m.itx", itxm_file)})},
    {.name = "ItxpcThenItxwebWritesLastNamed",
     .args = args({"-itxpc", "a.txt", "-itxweb", "b.txt"}),
     .before = collection(first),
     .out = headings,
     .err = banner + completed("b.txt"),
     .after = done({file("b.txt", itxpc_file)})},
    {.name = "ItxwebThenItxpcWritesLastNamed",
     .args = args({"-itxweb", "a.txt", "-itxpc", "b.txt"}),
     .before = done({file("a.txt", "kept")}, first),
     .out = headings,
     .err = banner + completed("b.txt"),
     .after = done({file("a.txt", "kept"), file("b.txt", itxpc_file)})},
    {.name = "ItxmEmptiesExistingFile",
     .args = args({"-itxm", "out.itx"}, "-v"),
     .before = done({file("out.itx", std::string(5000, 'o'))}, first),
     .out = "\nSloka:",
     .err = banner + completed("out.itx"),
     .after =
         done({file("out.itx", itxm_opening + itxm_verse + itxm_closing)})},
    {.name = "ItxpcSectionsInFixedOrder",
     .args = {"-fi", "tamro.ini", "-w", "-itxpc", "o.txt", "-n", "-tv"},
     .before = collection(first),
     .out = headings,
     .err = banner + completed("o.txt"),
     .after = done({file("o.txt", itxpc_verse + itxpc_trans + itxpc_words)})},
    {.name = "ItxmOneSection",
     .args = args({"-itxm", "o.itx"}, "-w"),
     .before = collection(first),
     .out = "\nWord Meaning:",
     .err = banner + completed("o.itx"),
     .after = done({file("o.itx", itxm_opening + itxm_words + itxm_closing)})},

    {.name = "ItxmLongestSectionsWhole",
     .args = args({"-itxm", "o.itx"}),
     .before = {file("tamro.ini", first), file("v.txt", long_verse),
                file("t.txt", long_translation), file("w.txt", long_words)},
     .out = headings,
     .err = banner + completed("o.itx"),
     .after = {{file("tamro.ini", settings("{today}", "1")),
                file("v.txt", long_verse), file("t.txt", long_translation),
                file("w.txt", long_words),
                file("o.itx",
                     itxm_opening + "\n##\n" + repeated("ab \\\\\n", 331) +
                         "cd|| \\\\\n\n##\\\\\n" +
                         "\nTranslation:\n------------\n" + long_translation +
                         "\n\n\\\\\n" + repeated("\n##a##=b\\\\", 247) +
                         "\n(1.01)||\n" + itxm_closing)}}},

    // 2. Sections that end early write nothing into the file.
    {.name = "ItxmSkippedSectionsWriteNothing",
     .args = args({"-itxm", "o.itx"}),
     .before = collection(settings("0", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                                   "TRANS_FILE=t.txt\n", "WORD_FILE=\n")),
     .out = headings,
     .err = banner + verse_not_available +
            "\nERROR: WORD_FILE name is empty in the tamro.ini file\n" +
            completed("o.itx"),
     .after = done({file("o.itx", itxm_opening + itxm_trans + itxm_closing)},
                   settings("{today}", "1", "VERSE_FILE=NOT_AVAILABLE\n",
                            "TRANS_FILE=t.txt\n", "WORD_FILE=\n"))},
    // A text that only the word meanings hold gives every section its
    // record; one that no file holds writes nothing of any section.
    {.name = "ItxpcSearchInLaterFileWritesEverySection",
     .args = {"-fi", "tamro.ini", "-str", "kha=second", "-vtw", "-itxpc",
              "o.txt"},
     .before = collection(first),
     .out = headings,
     .err = banner + completed("o.txt"),
     .after = done({file("o.txt", itxpc_file)}, settings("{today}", "1"))},
    {.name = "ItxmSearchInLaterFileWritesEverySection",
     .args = {"-fi", "tamro.ini", "-str", "More text", "-vtw", "-itxm",
              "o.txt"},
     .before = collection(first),
     .out = headings,
     .err = banner + completed("o.txt"),
     .after = done({file("o.txt", itxm_file)}, settings("{today}", "1"))},
    {.name = "ItxpcSearchNotFoundWritesNothing",
     .args = {"-fi", "tamro.ini", "-str", "no such text", "-vtw", "-itxpc",
              "o.txt"},
     .before = collection(first),
     .status = 1,
     .out = headings,
     .err = banner + not_found + not_found + not_found + completed("o.txt"),
     .after = done({file("o.txt", "")}, settings("{today}", "1"))},
    {.name = "ItxpcAllSkippedLeavesEmptyFile",
     .args = args({"-itxpc", "o.txt"}, "-v"),
     .before = collection(settings("0", "1", "VERSE_FILE=NOT_AVAILABLE\n")),
     .out = "\nSloka:",
     .err = banner + verse_not_available + completed("o.txt"),
     .after = done({file("o.txt", "")},
                   settings("{today}", "1", "VERSE_FILE=NOT_AVAILABLE\n"))},

    // 3. Record texts as they stand: empty records, '%', edge records.
    {.name = "ItxmEmptyRecords",
     .args = {"-fi", "tamro.ini", "-d", "-vtw", "-itxm", "o.itx"},
     .before = collection(settings("{today}", "0")),
     .out = headings,
     .err = banner + completed("o.itx"),
     .after =
         done({file("o.itx", itxm_opening + "\n##\n\n##\\\\\n" +
                                 "\nTranslation:\n------------\n\n\n\\\\\n" +
                                 itxm_closing)},
              settings("{today}", "0"))},
    {.name = "ItxpcEmptyRecords",
     .args = {"-fi", "tamro.ini", "-d", "-vtw", "-itxpc", "o.txt"},
     .before = collection(settings("{today}", "0")),
     .out = headings,
     .err = banner + completed("o.txt"),
     .after = done({file("o.txt", "##\nTranslation:\n------------\n\n##")},
                   settings("{today}", "0"))},
    {.name = "ItxmPercentWrittenAsIs",
     .args = args({"-itxm", "o.itx"}),
     .before = {file("tamro.ini", first),
                file("v.txt", "100% %s %n (1.01)||\n"),
                file("t.txt", "x%d%% (1.01)||\n"),
                file("w.txt", "a%s=%n\n(1.01)||\n")},
     .out = headings,
     .err = banner + completed("o.itx"),
     .after = {{file("tamro.ini", settings("{today}", "1")),
                file("v.txt", "100% %s %n (1.01)||\n"),
                file("t.txt", "x%d%% (1.01)||\n"),
                file("w.txt", "a%s=%n\n(1.01)||\n"),
                file("o.itx",
                     itxm_opening +
                         "\n##\n100% %s %n (1.01)|| \\\\\n\n##\\\\\n" +
                         "\nTranslation:\n------------\nx%d%% (1.01)||\n"
                         "\n\n\\\\\n" +
                         "\n##a%s##=%n\\\\\n(1.01)||\n" + itxm_closing)}}},
    {.name = "ItxpcMarkOnLineWithEquals",
     .args = args({"-itxpc", "o.txt"}, "-w"),
     .before = {file("tamro.ini", first),
                file("w.txt", "ka=first\nkha=second (1.01)||\n")},
     .out = "\nWord Meaning:",
     .err = banner + completed("o.txt"),
     .after = {{file("tamro.ini", settings("{today}", "1")),
                file("w.txt", "ka=first\nkha=second (1.01)||\n"),
                file("o.txt",
                     "\nka##=first##\\\\\nkha##=second (1.01)||##\\\\")}}},

    // 4. A markup file that cannot be made: before any heading.
    {.name = "MarkupFolderMissing",
     .args = args({"-itxm", "nodir/o.itx"}),
     .before = collection(first),
     .status = 1,
     .err = banner + "nodir/o.itx: No such file or directory\n"},
    {.name = "MarkupFileNotWritable",
     .args = args({"-itxpc", "o.txt"}),
     .before = done({file("o.txt", "old", 0444)}, first),
     .status = 1,
     .err = banner + "o.txt: Permission denied\n"},
    // What stands at the name: a device or a folder is refused; the
    // run's own link (here root's, as the tests run) is followed, to a
    // file that it makes when missing.
    {.name = "MarkupNameIsADevice",
     .args = args({"-itxm", "/dev/full"}),
     .before = collection(first),
     .status = 1,
     .err = banner + "/dev/full: a device, not a regular file: not written\n"},
    {.name = "MarkupNameIsAFolder",
     .args = args({"-itxpc", "o.txt"}),
     .before = done({file("o.txt/", "")}, first),
     .status = 1,
     .err = banner + "o.txt: Is a directory\n"},
    {.name = "MarkupNameIsAFolderWithSlash",
     .args = args({"-itxpc", "o.txt/"}),
     .before = done({file("o.txt/", "")}, first),
     .status = 1,
     .err = banner + "o.txt/: Is a directory\n"},
    {.name = "MarkupNameIsOwnLink",
     .args = args({"-itxm", "o.itx"}),
     .before = done({{.name = "o.itx", .link = "out/kept.itx"},
                     file("out/kept.itx", "old text, longer than nothing")},
                    first),
     .out = headings,
     .err = banner + completed("o.itx"),
     .after = done({{.name = "o.itx", .link = "out/kept.itx"},
                    file("out/kept.itx", itxm_file)})},
    {.name = "MarkupNameIsOwnLinkToNewFile",
     .args = args({"-itxpc", "o.txt"}),
     .before = done({{.name = "o.txt", .link = "link2"},
                     {.name = "link2", .link = "x/n.txt"},
                     file("x/", "")},
                    first),
     .out = headings,
     .err = banner + completed("o.txt"),
     .after = done({{.name = "o.txt", .link = "link2"},
                    {.name = "link2", .link = "x/n.txt"},
                    file("x/", ""),
                    file("x/n.txt", itxpc_file)})},
    {.name = "MarkupNameIsALinkLoop",
     .args = args({"-itxm", "o.itx"}),
     .before = done({{.name = "o.itx", .link = "o.itx"}}, first),
     .status = 1,
     .err = banner + "o.itx: Too many levels of symbolic links\n"},
    {.name = "MarkupNameEmpty",
     .args = args({"-itxm", ""}),
     .before = collection(first),
     .status = 1,
     .err = banner + "No such file or directory\n"},

    // 5. The run ends with the file open: it keeps what was written, without
    // its closing, and nothing is reported as completed or written back.
    {.name = "ItxmKeepsSectionsBeforeMissingRecordFile",
     .args = args({"-itxm", "o.itx"}),
     .before = collection(
         settings("0", "1", "VERSE_FILE=v.txt\n", "TRANS_FILE=gone.txt\n")),
     .status = 1,
     .out = "\nSloka:\nTranslation:",
     .err = banner + "gone.txt: No such file or directory\n",
     .after = done(
         {file("o.itx", itxm_opening + itxm_verse)},
         settings("0", "1", "VERSE_FILE=v.txt\n", "TRANS_FILE=gone.txt\n"))},
    {.name = "ItxpcKeepsSectionsBeforeMissingKey",
     .args = args({"-itxpc", "o.txt"}),
     .before = collection(
         settings("0", "1", "VERSE_FILE=v.txt\n", "TRANS_FILE=t.txt\n", "")),
     .status = 1,
     .out = headings,
     .err = banner + "read_ini(): Unknown key: WORD_FILE" + press_enter,
     .after = done(
         {file("o.txt", itxpc_verse + itxpc_trans)},
         settings("0", "1", "VERSE_FILE=v.txt\n", "TRANS_FILE=t.txt\n", ""))},
    {.name = "ItxmKeepsOpeningBeforeImmatureEof",
     .args = args({"-itxm", "o.itx"}, "-v"),
     .before = {file("tamro.ini", first), file("v.txt", "/* open\n")},
     .status = 1,
     .out = "\nSloka:",
     .err = banner + "\nImmature EOF at record : 1" + press_enter,
     .after = {{file("tamro.ini", first), file("v.txt", "/* open\n"),
                file("o.itx", itxm_opening)}}},

    // 6. A markup name that is the settings file or a requested record
    // file, however spelled, is refused before anything is emptied.
    {.name = "RefusesSettingsFile",
     .args = args({"-itxm", "tamro.ini"}),
     .before = collection(first),
     .status = 1,
     .err = banner + same_file("tamro.ini", "tamro.ini")},
    {.name = "RefusesSettingsFileSpelledOtherwise",
     .args = args({"-itxpc", "./tamro.ini"}),
     .before = collection(first),
     .status = 1,
     .err = banner + same_file("./tamro.ini", "tamro.ini")},
    {.name = "RefusesLinkToSettingsFile",
     .args = args({"-itxweb", "link.ini"}),
     .before = done({{.name = "link.ini", .link = "tamro.ini"}}, first),
     .status = 1,
     .err = banner + same_file("link.ini", "tamro.ini")},
    {.name = "RefusesRequestedRecordFile",
     .args = args({"-itxpc", "w.txt"}),
     .before = collection(first),
     .status = 1,
     .err = banner + same_file("w.txt", "w.txt")},
    {.name = "RefusesRecordFileThroughFolder",
     .args = {"-fi", "tamro.ini", "-n", "-t", "-itxm", "d/../t.txt"},
     .before = done({file("d/", "")}, first),
     .status = 1,
     .err = banner + same_file("d/../t.txt", "t.txt")},
    {.name = "WritesFileNamedLikeMarkerOfSkippedSection",
     .args = args({"-itxpc", "NOT_AVAILABLE"}, "-v"),
     .before = {file("tamro.ini",
                     settings("0", "1", "VERSE_FILE=NOT_AVAILABLE\n")),
                file("NOT_AVAILABLE", "old")},
     .out = "\nSloka:",
     .err = banner + verse_not_available + completed("NOT_AVAILABLE"),
     .after = {{file("tamro.ini",
                     settings("{today}", "1", "VERSE_FILE=NOT_AVAILABLE\n")),
                file("NOT_AVAILABLE", "")}}},
    {.name = "WritesOverRecordFileOfUnrequestedSection",
     .args = args({"-itxpc", "w.txt"}, "-v"),
     .before = collection(first),
     .out = "\nSloka:",
     .err = banner + completed("w.txt"),
     .after = {{file("tamro.ini", settings("{today}", "1")),
                file("v.txt", verses), file("t.txt", translations),
                file("w.txt", itxpc_verse)}}},

    // 7. A markup file that could not be written whole is a failed run.
    {.name = "WriteFailureReported",
     .args = args({"-itxm", "o.itx"}),
     .before = collection(first),
     .status = 1,
     .out = headings,
     .err = banner + "o.itx: File too large\n",
     .after = done({file("o.itx", itxm_file.substr(0, 100))}, first),
     .file_size_limit = 100},
};

}  // namespace

// Each row becomes a test named like Markup/Run.MatchesByteForByte/ItxmOneSection. GoogleTest
// requires row names to be unique within this table and made of letters, digits and underscores,
// and the Markup prefix must not be used by another instantiation of Run.
INSTANTIATE_TEST_SUITE_P(Markup, Run, testing::ValuesIn(markup_cases),
                         case_name);

}  // namespace e2e
