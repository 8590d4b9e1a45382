// Rows: the command line. Option words matched whole, their values taken
// whatever they hold, letter groups applied left to right, the messages of a
// missing, too long or invalid option, and the one-mode rule.
#include "e2e_case.h"
#include "three_records.h"

namespace e2e {
namespace {

using three::files;
using three::settings;

// Gives the whole standard error of such a run. letter is a string, so bytes that are not
// printable pass through unchanged; a row that expects another message in between has to spell its
// text out.
std::string invalid(const std::string& letter) {
  return banner + "\nInvalid option flag: -" + letter + "\n" + usage;
}

// The message begins with a line end and has none at its end, so it can be repeated or followed by
// another message by plain joining.
const std::string one_mode =
    "\nERROR: Only One of [-d -r -n -s or -init] should be specified";
const std::string not_found = tamro_texts::not_found + press_enter;

// Today's day, three records, at record 1: -d stays, -n goes to 2.
const std::vector<file_spec> at_one = files(settings("{today}", "3", "1"));
// settings takes the day, the total and the current record. {today} stays in the text here and is
// filled in by the driver when a row runs, so these lists hold for any day.
const std::vector<file_spec> at_two = files(settings("{today}", "3", "2"));

// Rows that end before any file is opened; the collection lies beside them
// untouched.
std::vector<run_case> refused_rows() {
  // Arguments are read from left to right and the first fault ends the run: "-hx" shows the usage
  // before x is looked at, while "-xh" stops at x. The one-mode message is written as soon as a
  // second mode is met, so "-dnx" gives it before the invalid letter. A missing value is noticed
  // before the mode is counted, so "-d" and a bare "-s" give no such message.
  const struct {
    const char* name;
    // The option words count only when the whole argument matches. "-fix" is thus read as the
    // letters f, i and x and fails at f, and s is no letter of a group although "-s" is an option.
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {"NoArgumentsShowsUsage", {}, banner + usage},
      {"HelpLetterShowsUsage", {"-h"}, banner + usage},
      {"HelpInGroupShowsUsage", {"-vh"}, banner + usage},
      {"HelpEndsGroupBeforeInvalidLetter", {"-hx"}, banner + usage},
      {"HelpAfterOptionsShowsUsage",
       {"-fi", "s.ini", "-n", "-v", "-h"},
       banner + usage},
      {"InvalidLetterBeforeHelp", {"-xh"}, invalid("x")},
      {"InvalidLetterAfterVerse", {"-vx"}, invalid("x")},
      {"InvalidLetterAfterGoodOptions",
       {"-fi", "s.ini", "-n", "-v", "-q"},
       invalid("q")},
      {"OptionWordWithTailIsLetterGroup", {"-fix", "s.ini"}, invalid("f")},
      {"FLetterAloneIsInvalid", {"-f", "s.ini"}, invalid("f")},
      {"SInGroupAfterVerseIsInvalid", {"-vs", "1.01"}, invalid("s")},
      {"SInGroupBeforeVerseIsInvalid", {"-sv", "1.01"}, invalid("s")},
      {"StrPrefixIsLetterGroup", {"-st", "x"}, invalid("s")},
      {"InitPrefixIsLetterGroup", {"-in"}, invalid("i")},
      {"InitWithTailIsLetterGroup", {"-initx"}, invalid("i")},
      {"ItxPrefixIsLetterGroup", {"-itx", "a.txt"}, invalid("i")},
      {"ItxwebWithTailIsLetterGroup", {"-itxwebs", "a.txt"}, invalid("i")},
      {"UpperCaseVerseIsInvalid", {"-V"}, invalid("V")},
      {"UpperCaseFiIsInvalid", {"-FI", "s.ini"}, invalid("F")},
      {"UpperCaseInitIsInvalid", {"-INIT"}, invalid("I")},
      {"DoubleHyphenIsInvalid", {"--"}, invalid("-")},
      {"LongHelpIsInvalid", {"--help"}, invalid("-")},
      {"ControlByteIsInvalid", {"-\x01"}, invalid("\x01")},
      {"HighByteIsInvalid", {"-\xe9"}, invalid("\xe9")},
      {"InvalidLetterAfterOneModeMessage",
       {"-dnx"},
       banner + one_mode + "\nInvalid option flag: -x\n" + usage},
      {"WordWithoutHyphenShowsUsage", {"s.ini"}, banner + usage},
      {"EmptyArgumentShowsUsage", {""}, banner + usage},
      {"WordAfterOptionsShowsUsage",
       {"-fi", "s.ini", "-n", "-v", "v.txt"},
       banner + usage},
      {"WordAfterTwoModesShowsUsage",
       {"-d", "-n", "s.ini"},
       banner + one_mode + usage},
      {"FiMissingValue", {"-fi"}, banner + "\nFilename missing for -fi option"},
      {"SMissingValue", {"-s"}, banner + "\nsloka # missing with -s option"},
      {"StrMissingValue",
       {"-str"},
       banner + "\nsearch string missing with -str option"},
      {"ItxmMissingValue",
       {"-itxm"},
       banner + "\nFilename missing for -itxm option"},
      {"ItxpcMissingValue",
       {"-itxpc"},
       banner + "\nFilename missing for -itxpc option"},
      {"ItxwebMissingValue",
       {"-itxweb"},
       banner + "\nFilename missing for -itxweb option"},
      {"MissingValueAfterGoodOptions",
       {"-fi", "s.ini", "-n", "-v", "-itxm"},
       banner + "\nFilename missing for -itxm option"},
      {"MissingSearchAfterModeGivesNoModeMessage",
       {"-d", "-s"},
       banner + "\nsloka # missing with -s option"},
      {"MissingValueAfterEarlierValue",
       {"-itxpc", "p.txt", "-fi", "s.ini", "-itxpc"},
       banner + "\nFilename missing for -itxpc option"},
  };
  std::vector<run_case> out;
  for (const auto& row : rows) {
    // No out and no after are given, so standard output must be empty and the folder unchanged.
    // Several rows hold a good "-fi s.ini -n", which would move REC from 1 to 2 if it were carried
    // out; the comparison of the folder would show that.
    out.push_back({.name = row.name,
                   .args = row.args,
                   .before = at_one,
                   .status = 1,
                   .err = row.err});
  }
  return out;
}

// A run of the collection at record 1 or 2 that shows sections.
run_case shown(const char* name, std::vector<std::string> args,
               const std::vector<file_spec>& before, std::string out,
               std::string err, std::optional<std::vector<file_spec>> after) {
  // status keeps its default of 0, and an after of nullopt demands that the run leaves the files
  // exactly as they were, which is what rows without a move to another record expect.
  return {.name = name,
          .args = std::move(args),
          .before = before,
          .out = std::move(out),
          .err = std::move(err),
          .after = std::move(after)};
}

// A row whose search found nothing in a section: the run fails at its end.
run_case missed(run_case row) {
  // row is a copy, so only the status changes: the title and the messages that shown was given are
  // still compared.
  row.status = 1;
  return row;
}

std::vector<run_case> accepted_rows() {
  using three::translation;
  using three::verse;
  using three::word;
  // The same files as at_one but for REC, so a row that expects them shows that the run moved on
  // by exactly one record.
  const auto to_two = files(settings("{today}", "3", "2"));
  // Serves as the result of one row and as the start of two others. Those search from REC 3, and
  // "1.0" given to -str is found in record 1, so a search does not begin at the current record.
  const auto to_three = files(settings("{today}", "3", "3"));
  // Built in the order in which the sections are shown. Rows that give the letters as "-wv -t"
  // expect this same text, since the order on the command line does not count.
  const std::string all_two = verse(2) + translation(2) + word(2);
  // A search text outlives a later mode option: "-s 1.03 -n" shows record 3 but still moves REC
  // from 1 to 2, and "-s 1.02 -d" shows record 2 and writes nothing. In StrTakesHyphenedValue "-v"
  // is the text to look for, so -t alone chooses a section and only its title appears. The value
  // "1.0" fails with -s because "1.0)||" is searched for, yet succeeds with -str.
  return {
      // Letters and groups.
      shown("GroupSetsEverySection", {"-fi", "s.ini", "-n", "-vtw"}, at_one,
            all_two, banner, to_two),
      shown("SeparateLettersAsGroup", {"-fi", "s.ini", "-n", "-v", "-t", "-w"},
            at_one, all_two, banner, to_two),
      shown("SectionsInFixedOrder", {"-fi", "s.ini", "-n", "-wv", "-t"}, at_one,
            all_two, banner, to_two),
      shown("ModeAndSectionInOneGroup", {"-fi", "s.ini", "-dv"}, at_one,
            verse(1), banner, std::nullopt),
      shown("SectionAndModeInOneGroup", {"-fi", "s.ini", "-vn"}, at_one,
            verse(2), banner, to_two),
      shown("RepeatedSectionShownOnce", {"-fi", "s.ini", "-n", "-vv", "-v"},
            at_one, verse(2), banner, to_two),
      shown("HyphenAloneIsSkipped", {"-", "-fi", "s.ini", "-", "-n", "-t", "-"},
            at_one, translation(2), banner, to_two),
      // Values taken whatever they hold.
      shown("FiTakesHyphenedValue", {"-fi", "-v", "-n", "-t"},
            files(settings("{today}", "3", "1"), "-v"), translation(2), banner,
            files(settings("{today}", "3", "2"), "-v")),
      shown("FiTakesOptionWordAsValue", {"-fi", "-init", "-n", "-w"},
            files(settings("{today}", "3", "1"), "-init"), word(2), banner,
            files(settings("{today}", "3", "2"), "-init")),
      shown("EmptySearchStringMatchesFirstRecord",
            {"-fi", "s.ini", "-str", "", "-v"}, at_two, verse(1), banner,
            std::nullopt),
      missed(shown("StrTakesHyphenedValue",
                   {"-fi", "s.ini", "-str", "-v", "-t"}, at_one,
                   "\nTranslation:", banner + not_found, std::nullopt)),
      // Later values replace earlier ones.
      shown("LaterFiReplacesEarlier",
            {"-fi", "none.ini", "-fi", "s.ini", "-n", "-v"}, at_one, verse(2),
            banner, to_two),
      // The one-mode rule: one message for each later mode option, the last
      // mode wins.
      shown("DayThenNextRunsNext", {"-fi", "s.ini", "-d", "-n", "-v"}, at_one,
            verse(2), banner + one_mode, to_two),
      shown("NextThenDayRunsDay", {"-fi", "s.ini", "-n", "-d", "-v"}, at_one,
            verse(1), banner + one_mode, std::nullopt),
      shown("SameModeTwiceGivesOneMessage", {"-fi", "s.ini", "-dd", "-v"},
            at_one, verse(1), banner + one_mode, std::nullopt),
      shown("NextTwiceAdvancesOnce", {"-fi", "s.ini", "-nn", "-v"}, at_one,
            verse(2), banner + one_mode, to_two),
      shown("ModeAfterInitRunsThatMode", {"-fi", "s.ini", "-init", "-n", "-v"},
            at_two, verse(3), banner + one_mode, to_three),
      shown("DayAfterSearchKeepsSearchText",
            {"-fi", "s.ini", "-s", "1.02", "-d", "-v"}, at_one, verse(2),
            banner + one_mode, std::nullopt),
      shown("NextAfterSearchMovesRecAndSearches",
            {"-fi", "s.ini", "-s", "1.03", "-n", "-v"}, at_one, verse(3),
            banner + one_mode, to_two),
      shown("SearchAfterDay", {"-fi", "s.ini", "-d", "-s", "1.02", "-t"},
            at_one, translation(2), banner + one_mode, std::nullopt),
      shown("LaterSearchReplacesText",
            {"-fi", "s.ini", "-s", "1.01", "-s", "1.03", "-v"}, at_one,
            verse(3), banner + one_mode, std::nullopt),
      shown("StrReplacesSearchTextOfS",
            {"-fi", "s.ini", "-s", "1.01", "-str", "na ca", "-v"}, at_one,
            verse(2), banner + one_mode, std::nullopt),
      // -s appends ")||"; -str takes its value as it is.
      missed(shown("SearchAppendsRecordEnd",
                   {"-fi", "s.ini", "-s", "1.0", "-v"}, to_three,
                   "\nSloka:", banner + not_found, std::nullopt)),
      shown("StrSearchesValueAlone", {"-fi", "s.ini", "-str", "1.0", "-v"},
            to_three, verse(1), banner, std::nullopt),
  };
}

// -init with other modes, shown by the REC it writes.
std::vector<run_case> init_rows() {
  // REC starts at 2 so that the reset is visible; from 1, a run that did nothing would leave the
  // same files.
  const auto before = files(settings("{other_day}", "3", "2"));
  // The day stays {other_day}: -init puts REC back to 1 without setting the day to today's, and
  // TOTAL is still 3.
  const auto after = files(settings("{other_day}", "3", "1"));
  // No section is asked for, so standard output stays empty and the outcome shows in the message
  // and in the files. Had -n won in the first row, REC would not have gone back to 1.
  return {
      {.name = "InitAfterNextRunsInit",
       .args = {"-fi", "s.ini", "-n", "-init"},
       .before = before,
       .err = banner + one_mode + initialized,
       .after = after},
      {.name = "InitTwiceGivesOneMessage",
       .args = {"-fi", "s.ini", "-init", "-init"},
       .before = before,
       .err = banner + one_mode + initialized,
       .after = after},
  };
}

// With TOTAL 1 the random mode always picks record 1, so three modes in a
// row show which one won.
std::vector<run_case> three_mode_rows() {
  // REC 5 lies beyond TOTAL 1 on purpose. The random mode does not mind and rewrites REC to 1,
  // while the day mode stays at 5, reports it against the total, fails and leaves the files alone.
  // The first mode option is silent and each later one gives a message, hence two for three modes.
  const auto before = files(settings("{today}", "1", "5"));
  return {
      {.name = "ThreeModesGiveTwoMessagesRandomWins",
       .args = {"-fi", "s.ini", "-d", "-n", "-r", "-v"},
       .before = before,
       .out = three::verse(1),
       .err = banner + one_mode + one_mode,
       .after = files(settings("{today}", "1", "1"))},
      {.name = "ThreeModesGiveTwoMessagesDayWins",
       .args = {"-fi", "s.ini", "-r", "-n", "-d", "-v"},
       .before = before,
       .status = 1,
       .err = banner + one_mode + one_mode +
              "\ncurrent record number = 5\nTotal records = 1"
              "\nCurrent record exceeds the total"
              "\nUse -init to initialize database"},
  };
}

// The markup options fill one name: the last of -itxpc and -itxweb, and
// -itxm wins over both.
std::vector<run_case> markup_name_rows() {
  // The files that every row here leaves behind, before the markup file is added: -n has moved REC
  // to 2.
  const auto to_two = files(settings("{today}", "3", "2"));
  // Index 1 is the second record, the one that -n goes to from record 1. -itxpc and -itxweb expect
  // this same text, so between those two only the file's name tells which one won.
  const std::string itxpc = "##\nTranslation:\n------------\n" +
                            three::translation_records[1] + "\n##";
  // The other form, with a head and an end of its own. In the rows where -itxm wins, both the name
  // and the content have to be those of -itxm.
  const std::string itxm =
      "\nbegin-document\nfontsize big"
      "\nTranslation:\n------------\n" +
      three::translation_records[1] + "\n\n\\\\\n\nend-document";
  // Adds just one file to a copy of to_two. The driver reports every entry that is not listed, so
  // a row also fails if a file appears under the losing name.
  auto with = [&](const char* name, const std::string& content) {
    auto out = to_two;
    out.push_back({name, content});
    return out;
  };
  // Each row runs the same "-fi s.ini -n -t" and differs only in the markup options put behind it,
  // whose order is what is tested.
  auto row = [&](const char* name, std::vector<std::string> markup,
                 const char* file, const std::string& content) {
    std::vector<std::string> args = {"-fi", "s.ini", "-n", "-t"};
    args.insert(args.end(), markup.begin(), markup.end());
    // With a markup file the section's text goes there, so standard output has only the title, and
    // standard error ends by naming the file that was written.
    return run_case{.name = name,
                    .args = args,
                    .before = at_one,
                    .out = "\nTranslation:",
                    .err = banner + "\nCompleted output in " + file + "\n",
                    .after = with(file, content)};
  };
  return {
      row("ItxwebReplacesItxpcName", {"-itxpc", "a.txt", "-itxweb", "b.txt"},
          "b.txt", itxpc),
      row("ItxpcReplacesItxwebName", {"-itxweb", "b.txt", "-itxpc", "a.txt"},
          "a.txt", itxpc),
      row("ItxmWinsOverLaterItxpc", {"-itxm", "m.txt", "-itxpc", "p.txt"},
          "m.txt", itxm),
      row("ItxmWinsOverEarlierItxweb", {"-itxweb", "p.txt", "-itxm", "m.txt"},
          "m.txt", itxm),
  };
}

// Values at the limits of their fields: a file name of 259 characters is
// taken, one of 260 refused before anything is opened; so are a search text
// of 99 characters (")||" of -s counted) and one of 100.
std::vector<run_case> length_rows() {
  // No single name may pass 255 bytes, so long names go through a folder.
  const std::string folder(200, 'd');
  // For 259 the name is 200 letters, a slash and 58 more; for 260 it is 59 more. Both parts stay
  // below 255 bytes. length must be at least 201, or the unsigned subtraction wraps.
  const auto name = [&](std::size_t length) {
    return folder + "/" + std::string(length - folder.size() - 1, 'f');
  };
  // The two names differ only by one more f at the end, so the first 259 characters of name260 are
  // exactly name259.
  const std::string name259 = name(259), name260 = name(260);
  std::vector<run_case> out;

  // The 260-character name refused; the 259-character one that cutting it
  // would give exists, so a cut would be seen.
  auto fi_files = [&](const std::string& rec) {
    // The first entry of the list is the settings file, the one that -fi names; only its name is
    // changed. Its folder need not be listed, since the slash in the name implies it.
    auto list = files(settings("{today}", "3", rec));
    list[0].name = name259;
    return list;
  };
  out.push_back({.name = "FiOf259CharactersIsTaken",
                 .args = {"-fi", name259, "-n", "-v"},
                 .before = fi_files("1"),
                 .out = three::verse(2),
                 .err = banner,
                 .after = fi_files("2")});
  // The files must still be at record 1 afterwards. A run that cut the name would open the
  // settings under name259, and -n would move REC to 2.
  out.push_back({.name = "FiOf260CharactersIsRefused",
                 .args = {"-fi", name260, "-n", "-v"},
                 .before = fi_files("1"),
                 .status = 1,
                 .err = banner + "\nFilename too long for -fi option"});

  // label becomes part of the row's name, which has to be a C++ identifier, so it is the option
  // without its hyphen.
  const struct {
    const char* option;
    const char* label;
    std::string taken_content;
  } markup[] = {
      {"-itxm", "Itxm",
       "\nbegin-document\nfontsize big\nTranslation:\n------------\n" +
           three::translation_records[1] + "\n\n\\\\\n\nend-document"},
      {"-itxpc", "Itxpc",
       "##\nTranslation:\n------------\n" + three::translation_records[1] +
           "\n##"},
      {"-itxweb", "Itxweb",
       "##\nTranslation:\n------------\n" + three::translation_records[1] +
           "\n##"},
  };
  for (const auto& m : markup) {
    // at_one has no file in the long folder that would imply it, so the empty folder is listed by
    // itself; the markup file is to be created inside it.
    auto before = at_one;
    before.push_back({folder + "/"});
    auto after = files(settings("{today}", "3", "2"));
    after.push_back({folder + "/"});
    // The new file is expected with the default mode 0644, which the umask of 022 set for each run
    // leaves to a file created with 0666.
    after.push_back({name259, m.taken_content});
    out.push_back({.name = std::string(m.label) + "Of259CharactersIsTaken",
                   .args = {"-fi", "s.ini", "-n", "-t", m.option, name259},
                   .before = before,
                   .out = "\nTranslation:",
                   .err = banner + "\nCompleted output in " + name259 + "\n",
                   .after = after});
    // Without an after, the folder must stay as it was: no markup file under a shortened name, and
    // REC still 1 although -n was given.
    out.push_back(
        {.name = std::string(m.label) + "Of260CharactersIsRefused",
         .args = {"-fi", "s.ini", "-n", "-t", m.option, name260},
         .before = before,
         .status = 1,
         .err = banner + "\nFilename too long for " + m.option + " option"});
  }

  // Search texts: a record holds the longest text that fits; one more
  // character is refused.
  const struct {
    const char* label;
    const char* option;
    std::string record_end;  // what follows the value in the record
    // Counts the value alone. For -s the appended ")||" adds 3, so 96 makes the full 99; -str adds
    // nothing, so its value may have all 99.
    std::size_t longest;
    const char* too_long;
  } searches[] = {
      {"Search", "-s", ")||\n", 96, "\nsloka # too long with -s option"},
      {"Str", "-str", "||\n", 99, "\nsearch string too long with -str option"},
  };
  for (const auto& s : searches) {
    const std::string value(s.longest, '7');
    // The record contains the search text whole: for -s it is "x ", 96 sevens and ")||\n". A value
    // that lost characters in front of the appended ")||" would still match, so this row shows
    // that the length is accepted, not that each character is compared.
    const std::string record = "x " + value + s.record_end;
    // These rows bring their own collection of a single record in v.txt, with TOTAL and REC both
    // 1, so -v is the one section they can ask for.
    const std::vector<file_spec> before = {
        {"s.ini", settings("{today}", "1", "1")}, {"v.txt", record}};
    const std::string label = s.label;
    // The search leaves REC alone, so no after is given and the files must be unchanged.
    out.push_back(
        {.name = label + "Of" + std::to_string(s.longest) + "CharactersIsTaken",
         .args = {"-fi", "s.ini", s.option, value, "-v"},
         .before = before,
         .out = "\nSloka:\n------\n" + record + "\n",
         .err = banner});
    // One more seven brings the text to 97 + 3 = 100 for -s and to 100 for -str, the first length
    // that is refused.
    out.push_back({.name = label + "Of" + std::to_string(s.longest + 1) +
                           "CharactersIsRefused",
                   .args = {"-fi", "s.ini", s.option, value + "7", "-v"},
                   .before = before,
                   .status = 1,
                   .err = banner + s.too_long});
  }
  return out;
}

}  // namespace

// All tables share the prefix CommandLine, so a row's name must be unique across them and not just
// within its own table: GoogleTest does not accept two parameters of one suite with the same name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Run,
    testing::ValuesIn(joined({refused_rows(), accepted_rows(), init_rows(),
                              three_mode_rows(), markup_name_rows(),
                              length_rows()})),
    case_name);

}  // namespace e2e
