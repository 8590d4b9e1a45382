// Rows: SCRIPT, the script of the console's transliterated stretches: left
// out, as stored, IAST, Devanagari and an unknown name; over the sample's
// first record and over a small collection written in the scheme's other
// spellings; searches in both scripts, the markup files, and a terminal.
#include <string>
#include <vector>

#include "e2e_case.h"
#include "section_rows.h"
#include "support/files.h"

namespace e2e {
namespace {

std::string settings(const std::string& day, const std::string& rec,
                     const std::string& script_line) {
  return "DAY=" + day + "\nTOTAL=2\nREC=" + rec +
         "\nVERSE_FILE=v.txt\nTRANS_FILE=t.txt\nWORD_FILE=w.txt\n" +
         script_line;
}

// Two records in the scheme's other spellings: R^i and Ri for RRi, GY for
// j~n, x for kSh, chh for Ch, aa ii ee uu oo for the long vowels, .n and .m
// for M, N^ for ~N, JN for ~n, shh for Sh.
const std::string verses =
    "% Spellings of the scheme.\n"
    "kR^iShNa j~nAna GYAna kShetra xetra |\n"
    "ChAyA chhAyA aa ii ee uu oo (1.01)||\n"
    "R^iShi RiShi RRiShi sa.nskR^ita sa.mskRRita saMskRita\n"
    "N^a ~Na JNa ~na (1.02)||\n";
const std::string translations =
    "Krishna, knowledge (1.01)||\nThe seer (1.02)||\n";
const std::string words =
    "GYAna=knowledge\nkR^iShNa=Krishna\n(1.01)||\n"
    "RiShi=seer\nshhaT=six\n(1.02)||\n";

std::vector<file_spec> collection(const std::string& settings_text) {
  return {file("tamro.ini", settings_text), file("v.txt", verses),
          file("t.txt", translations), file("w.txt", words)};
}

std::vector<file_spec> collection(const std::string& day,
                                  const std::string& rec,
                                  const std::string& script_line) {
  return collection(settings(day, rec, script_line));
}

// What the console shows of each record: as stored, in IAST, in
// Devanagari.
struct shown_record {
  std::string verse, translation, word;
  std::string all() const { return verse + translation + word; }
};

shown_record shown(const std::string& verse, const std::string& translation,
                   const std::string& word) {
  return {"\nSloka:\n------\n" + verse + "\n",
          "\nTranslation:\n------------\n" + translation + "\n",
          "\nWord Meaning:\n-------------\n" + word + "\n"};
}

const shown_record stored_1 = shown(
    "kR^iShNa j~nAna GYAna kShetra xetra |\n"
    "ChAyA chhAyA aa ii ee uu oo (1.01)||\n",
    "Krishna, knowledge (1.01)||\n",
    "GYAna=knowledge\nkR^iShNa=Krishna\n(1.01)||\n");
const shown_record iast_1 = shown(
    "kṛṣṇa jñāna jñāna kṣetra kṣetra |\n"
    "chāyā chāyā ā ī ī ū ū (1.01)||\n",
    "Krishna, knowledge (1.01)||\n",
    "jñāna=knowledge\nkṛṣṇa=Krishna\n(1.01)||\n");
const shown_record devanagari_1 = shown(
    "कृष्ण ज्ञान ज्ञान क्षेत्र क्षेत्र ।\n"
    "छाया छाया आ ई ई ऊ ऊ (१.०१)॥\n",
    "Krishna, knowledge (1.01)||\n", "ज्ञान=knowledge\nकृष्ण=Krishna\n(1.01)||\n");
const shown_record iast_2 = shown(
    "ṛṣi ṛṣi ṛṣi saṃskṛta saṃskṛta saṃskṛta\n"
    "ṅa ṅa ña ña (1.02)||\n",
    "The seer (1.02)||\n", "ṛṣi=seer\nṣaṭ=six\n(1.02)||\n");
const shown_record devanagari_2 = shown(
    "ऋषि ऋषि ऋषि संस्कृत संस्कृत संस्कृत\n"
    "ङ ङ ञ ञ (१.०२)॥\n",
    "The seer (1.02)||\n", "ऋषि=seer\nषट्=six\n(1.02)||\n");
const shown_record stored_2 = shown(
    "R^iShi RiShi RRiShi sa.nskR^ita sa.mskRRita saMskRita\n"
    "N^a ~Na JNa ~na (1.02)||\n",
    "The seer (1.02)||\n", "RiShi=seer\nshhaT=six\n(1.02)||\n");

const std::vector<std::string> next_all = {"-fi", "tamro.ini", "-n", "-vtw"};

std::string unknown_script(const std::string& value) {
  return "\nERROR: Unknown SCRIPT value in tamro.ini: " + value +
         "; sections shown as stored; SCRIPT takes itrans, iast or devanagari";
}

// The sample collection, its record 1 shown with SCRIPT as given.
std::string sample_file(const char* name) {
  return support::read_file(std::string(TAMRO_SAMPLE) + "/" + name)
      .value_or("(" + std::string(name) + " of the sample is missing)");
}

std::vector<file_spec> sample(const std::string& day,
                              const std::string& script_line) {
  return {file("tamro.ini", "DAY=" + day +
                                "\nTOTAL=18\nREC=1\nVERSE_FILE=verses.txt\n"
                                "TRANS_FILE=translations.txt\n"
                                "WORD_FILE=words.txt\n" +
                                script_line),
          file("verses.txt", sample_file("verses.txt")),
          file("translations.txt", sample_file("translations.txt")),
          file("words.txt", sample_file("words.txt"))};
}

const std::vector<std::string> sample_first = {"-fi", "tamro.ini", "-d", "-vw"};

const std::string sample_verse_stored =
    "\nSloka:\n------\n"
    "IshA vAsyamidaM sarvaM yatki~ncha jagatyAM jagat |\n"
    "tena tyaktena bhu~njIthA mA gRRidhaH kasyasviddhanam (1.01)||\n\n";
const std::string sample_verse_iast =
    "\nSloka:\n------\n"
    "īśā vāsyamidaṃ sarvaṃ yatkiñca jagatyāṃ jagat |\n"
    "tena tyaktena bhuñjīthā mā gṛdhaḥ kasyasviddhanam (1.01)||\n\n";
const std::string sample_verse_devanagari =
    "\nSloka:\n------\n"
    "ईशा वास्यमिदं सर्वं यत्किञ्च जगत्यां जगत् ।\n"
    "तेन त्यक्तेन भुञ्जीथा मा गृधः कस्यस्विद्धनम् (१.०१)॥\n\n";
const std::string sample_words_meanings[] = {
    "by the Lord",
    "to be dwelt in, to be clothed",
    "all this",
    "whatever",
    "moves in the moving world",
    "by what is given up",
    "enjoy, be fed",
    "do not covet",
    "anyone's wealth",
};
std::string sample_words(const std::vector<std::string>& shown_words) {
  std::string out = "\nWord Meaning:\n-------------\n";
  for (std::size_t i = 0; i < shown_words.size(); ++i) {
    out += shown_words[i] + "=" + sample_words_meanings[i] + "\n";
  }
  return out + "(1.01)||\n\n";
}
const std::string sample_words_stored = sample_words(
    {"IshA", "vAsyam", "idaM sarvaM", "yatki~ncha", "jagatyAM jagat",
     "tena tyaktena", "bhu~njIthAH", "mA gRRidhaH", "kasyasvit dhanam"});
const std::string sample_words_iast = sample_words(
    {"īśā", "vāsyam", "idaṃ sarvaṃ", "yatkiñca", "jagatyāṃ jagat",
     "tena tyaktena", "bhuñjīthāḥ", "mā gṛdhaḥ", "kasyasvit dhanam"});
const std::string sample_words_devanagari =
    sample_words({"ईशा", "वास्यम्", "इदं सर्वं", "यत्किञ्च", "जगत्यां जगत्", "तेन त्यक्तेन",
                  "भुञ्जीथाः", "मा गृधः", "कस्यस्वित् धनम्"});

const std::vector<run_case> script_cases = {
    // 1. The collection in the scheme's other spellings, SCRIPT by SCRIPT:
    // left out, empty and itrans show it as stored.
    {.name = "ScriptLeftOutShowsAsStored",
     .args = next_all,
     .before = collection("0", "0", ""),
     .out = stored_1.all(),
     .err = banner,
     .after = collection("{today}", "1", "")},
    {.name = "ScriptEmptyShowsAsStored",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=\n"),
     .out = stored_1.all(),
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=\n")},
    {.name = "ScriptItransShowsAsStored",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=itrans\n"),
     .out = stored_1.all(),
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=itrans\n")},
    // Every spelling of a letter gives its one IAST or Devanagari letter;
    // the translation, the meanings and the closing piece stay as stored.
    {.name = "ScriptIastShowsEverySpellingAlike",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=iast\n"),
     .out = iast_1.all(),
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},
    {.name = "ScriptIastSecondRecord",
     .args = next_all,
     .before = collection("{other_day}", "1", "SCRIPT=iast\n"),
     .out = iast_2.all(),
     .err = banner,
     .after = collection("{today}", "2", "SCRIPT=iast\n")},
    {.name = "ScriptDevanagariShowsEverySpellingAlike",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=devanagari\n"),
     .out = devanagari_1.all(),
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n")},
    {.name = "ScriptDevanagariSecondRecord",
     .args = next_all,
     .before = collection("{other_day}", "1", "SCRIPT=devanagari\n"),
     .out = devanagari_2.all(),
     .err = banner,
     .after = collection("{today}", "2", "SCRIPT=devanagari\n")},
    // A name as the settings reader reads it: up to the first blank, case
    // counts.
    {.name = "ScriptValueEndsAtBlank",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=iast and more\n"),
     .out = iast_1.all(),
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast and more\n")},

    // 2. An unknown name: said once, the sections as stored, the state
    // written back, status 1.
    {.name = "ScriptUnknownShowsAsStoredAndFails",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=latin\n"),
     .status = 1,
     .out = stored_1.all(),
     .err = banner + unknown_script("latin"),
     .after = collection("{today}", "1", "SCRIPT=latin\n")},
    {.name = "ScriptInCapitalsIsUnknown",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .before = collection("0", "0", "SCRIPT=IAST\n"),
     .status = 1,
     .out = stored_1.verse,
     .err = banner + unknown_script("IAST"),
     .after = collection("{today}", "1", "SCRIPT=IAST\n")},
    // -init shows nothing: SCRIPT plays no part.
    {.name = "ScriptUnknownInitSaysNothing",
     .args = {"-fi", "tamro.ini", "-init"},
     .before = collection("0", "2", "SCRIPT=latin\n"),
     .err = banner + initialized,
     .after = collection("0", "1", "SCRIPT=latin\n")},

    // 3. The sample's first record, in each script, on the day it was
    // shown: the settings file stays as it is.
    {.name = "SampleScriptLeftOut",
     .args = sample_first,
     .before = sample("{today}", ""),
     .out = sample_verse_stored + sample_words_stored,
     .err = banner},
    {.name = "SampleScriptItrans",
     .args = sample_first,
     .before = sample("{today}", "SCRIPT=itrans\n"),
     .out = sample_verse_stored + sample_words_stored,
     .err = banner},
    {.name = "SampleScriptIast",
     .args = sample_first,
     .before = sample("{today}", "SCRIPT=iast\n"),
     .out = sample_verse_iast + sample_words_iast,
     .err = banner},
    {.name = "SampleScriptDevanagari",
     .args = sample_first,
     .before = sample("{today}", "SCRIPT=devanagari\n"),
     .out = sample_verse_devanagari + sample_words_devanagari,
     .err = banner},
    {.name = "SampleScriptUnknown",
     .args = sample_first,
     .before = sample("{today}", "SCRIPT=roman\n"),
     .status = 1,
     .out = sample_verse_stored + sample_words_stored,
     .err = banner + unknown_script("roman")},

    // 4. A stretch with a byte outside the scheme is shown as stored; the
    // others of its record are still converted.
    {.name = "ScriptLeavesStretchOutsideTheSchemeAsStored",
     .args = {"-fi", "tamro.ini", "-n", "-vw"},
     .before = {file("tamro.ini", settings("0", "0", "SCRIPT=devanagari\n")),
                file("v.txt", "k\xC3\xA4la (1.01)||\nka (1.02)||\n"),
                file("t.txt", translations),
                file("w.txt",
                     "k\xC3\xA4la=time\nka=who\n(1.01)||\n"
                     "ka=who\n(1.02)||\n")},
     .out = "\nSloka:\n------\nk\xC3\xA4la (1.01)||\n\n"
            "\nWord Meaning:\n-------------\n"
            "k\xC3\xA4la=time\nक=who\n(1.01)||\n\n",
     .err = banner,
     .after =
         std::vector<file_spec>{
             file("tamro.ini", settings("{today}", "1", "SCRIPT=devanagari\n")),
             file("v.txt", "k\xC3\xA4la (1.01)||\nka (1.02)||\n"),
             file("t.txt", translations),
             file("w.txt",
                  "k\xC3\xA4la=time\nka=who\n(1.01)||\nka=who\n(1.02)||\n")}},

    // 5. Searches find what the reader sees: the stored text, the record
    // shown in either script, a plain text read as the scheme, or the
    // IAST without its diacritics.
    {.name = "SearchIastFindsRecordAsShown",
     .args = {"-fi", "tamro.ini", "-str", "ṛṣi", "-vw"},
     .before = collection("0", "1", "SCRIPT=iast\n"),
     .out = iast_2.verse + iast_2.word,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},
    {.name = "SearchIastAcrossSpellings",
     .args = {"-fi", "tamro.ini", "-str", "jñāna", "-vw"},
     .before = collection("0", "2", "SCRIPT=iast\n"),
     .out = iast_1.verse + iast_1.word,
     .err = banner,
     .after = collection("{today}", "2", "SCRIPT=iast\n")},
    // संस्कृत is a word of the verse, no word of the word meanings: the
    // verse gives the record that both sections show.
    {.name = "SearchDevanagariFindsRecordAsShown",
     .args = {"-fi", "tamro.ini", "-str", "संस्कृत", "-vw"},
     .before = collection("0", "1", "SCRIPT=devanagari\n"),
     .out = devanagari_2.verse + devanagari_2.word,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n")},
    {.name = "SearchDevanagariReferenceDigits",
     .args = {"-fi", "tamro.ini", "-str", "(१.०२)॥", "-v"},
     .before = collection("0", "1", "SCRIPT=devanagari\n"),
     .out = devanagari_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n")},
    // The translation is shown as stored: an English word is found there,
    // and gives its record to the other sections.
    {.name = "SearchAsciiFindsStoredText",
     .args = {"-fi", "tamro.ini", "-str", "seer", "-vtw"},
     .before = collection("0", "1", "SCRIPT=iast\n"),
     .out = iast_2.all(),
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},
    {.name = "SearchAsciiFindsStoredSpelling",
     .args = {"-fi", "tamro.ini", "-str", "RiShi", "-v"},
     .before = collection("0", "1", "SCRIPT=devanagari\n"),
     .out = devanagari_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n")},
    {.name = "SearchIastTextFindsVerseShownInDevanagari",
     .args = {"-fi", "tamro.ini", "-str", "ṛṣi", "-v"},
     .before = collection("0", "1", "SCRIPT=devanagari\n"),
     .out = devanagari_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n")},
    {.name = "SearchDevanagariTextFindsVerseShownInIast",
     .args = {"-fi", "tamro.ini", "-str", "ऋषि", "-v"},
     .before = collection("0", "1", "SCRIPT=iast\n"),
     .out = iast_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},
    // Decomposed (NFD) as some keyboards type it: r, dot below, s, dot
    // below, i.
    {.name = "SearchDecomposedTextFindsComposedVerse",
     .args = {"-fi", "tamro.ini", "-str", "r\u0323s\u0323i", "-v"},
     .before = collection("0", "1", "SCRIPT=iast\n"),
     .out = iast_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},
    // Another spelling of the scheme for the same letters: kR^iShNa is
    // stored, kRRiShNa is typed.
    {.name = "SearchOtherSpellingFindsVerse",
     .args = {"-fi", "tamro.ini", "-str", "kRRiShNa", "-v"},
     .before = collection("0", "2", "SCRIPT=devanagari\n"),
     .out = devanagari_1.verse,
     .err = banner,
     .after = collection("{today}", "2", "SCRIPT=devanagari\n")},
    // Plain ASCII without the diacritics.
    {.name = "SearchPlainLettersFindVerse",
     .args = {"-fi", "tamro.ini", "-str", "samskrta", "-v"},
     .before = collection("0", "1", "SCRIPT=iast\n"),
     .out = iast_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},
    {.name = "SearchDevanagariDigitsOfVerseNumber",
     .args = {"-fi", "tamro.ini", "-s", "१.०२", "-v"},
     .before = collection("0", "1", "SCRIPT=devanagari\n"),
     .out = devanagari_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n")},
    {.name = "SearchIastTextWithoutScriptFindsNothing",
     .args = {"-fi", "tamro.ini", "-str", "ṛṣi", "-v"},
     .before = collection("0", "1", ""),
     .status = 1,
     .out = "\nSloka:",
     .err = banner + not_found,
     .after = collection("{today}", "1", "")},
    {.name = "SearchReferenceInScript",
     .args = {"-fi", "tamro.ini", "-s", "1.02", "-v"},
     .before = collection("0", "1", "SCRIPT=iast\n"),
     .out = iast_2.verse,
     .err = banner,
     .after = collection("{today}", "1", "SCRIPT=iast\n")},

    // 6. The markup files are for tools that read the transliteration: the
    // same bytes whatever SCRIPT says.
    {.name = "ScriptLeavesMarkupFileAsStored",
     .args = {"-fi", "tamro.ini", "-n", "-v", "-itxpc", "out.txt"},
     .before = collection("0", "0", "SCRIPT=devanagari\n"),
     .out = "\nSloka:",
     .err = banner + "\nCompleted output in out.txt\n",
     .after =
         [] {
           std::vector<file_spec> files =
               collection("{today}", "1", "SCRIPT=devanagari\n");
           files.push_back(file("out.txt",
                                "kR^iShNa j~nAna GYAna kShetra xetra | \\\\\n"
                                "ChAyA chhAyA aa ii ee uu oo (1.01)|| \\\\\n"));
           return files;
         }()},

    // 7. On a terminal the order stays: the unknown name's message before
    // the first heading, each section after its heading.
    {.name = "TerminalShowsScriptInOrder",
     .args = next_all,
     .before = collection("0", "0", "SCRIPT=devanagari\n"),
     .out = banner + devanagari_1.all(),
     .after = collection("{today}", "1", "SCRIPT=devanagari\n"),
     .terminal = true},
    {.name = "TerminalShowsUnknownScriptFirst",
     .args = {"-fi", "tamro.ini", "-n", "-vw"},
     .before = collection("0", "0", "SCRIPT=Latin\n"),
     .status = 1,
     .out = banner + unknown_script("Latin") + stored_1.verse + stored_1.word,
     .after = collection("{today}", "1", "SCRIPT=Latin\n"),
     .terminal = true},
    {.name = "TerminalKeepsPromptAfterSearchInScript",
     .args = {"-fi", "tamro.ini", "-str", "नास्ति", "-vt"},
     .before = collection("0", "1", "SCRIPT=devanagari\n"),
     .status = 1,
     .out = banner + "\nSloka:" + not_found + "\nTranslation:" + not_found,
     .after = collection("{today}", "1", "SCRIPT=devanagari\n"),
     .terminal = true},
};

// The sample searched as a reader would: each form of a search text finds
// its verse under either script, and a word of both files gives both
// sections one record.
const std::string sample_verse_15_iast =
    "\nSloka:\n------\n"
    "hiraṇmayena pātreṇa satyasyāpihitaṃ mukham |\n"
    "tattvaṃ pūṣannapāvṛṇu satyadharmāya dṛṣṭaye (1.15)||\n\n";
const std::string sample_verse_15_devanagari =
    "\nSloka:\n------\n"
    "हिरण्मयेन पात्रेण सत्यस्यापिहितं मुखम् ।\n"
    "तत्त्वं पूषन्नपावृणु सत्यधर्माय दृष्टये (१.१५)॥\n\n";

std::vector<run_case> sample_search_cases() {
  struct form {
    const char* name;
    const char* text;
    bool first_verse;  // verse 1.01, else verse 1.15
  };
  const form forms[] = {
      {"Stored", "hiraNmayena", false},
      {"Iast", "hiraṇmayena", false},
      {"Devanagari", "हिरण्मयेन", false},
      {"Decomposed", "hiran\u0323mayena", false},
      {"OtherSpelling", "gR^idhaH", true},
      {"PlainLetters", "hiranmayena", false},
      {"DevanagariOfOtherSpelling", "गृधः", true},
  };
  std::vector<run_case> rows;
  for (const char* script : {"iast", "devanagari"}) {
    const bool iast = std::string(script) == "iast";
    const std::string line = std::string("SCRIPT=") + script + "\n";
    for (const form& f : forms) {
      const std::string verse =
          f.first_verse
              ? (iast ? sample_verse_iast : sample_verse_devanagari)
              : (iast ? sample_verse_15_iast : sample_verse_15_devanagari);
      rows.push_back({.name = std::string("Sample") +
                              (iast ? "Iast" : "Devanagari") + "Finds" + f.name,
                      .args = {"-fi", "tamro.ini", "-str", f.text, "-v"},
                      .before = sample("0", line),
                      .out = verse,
                      .err = banner,
                      .after = sample("{today}", line)});
    }
  }
  rows.push_back(
      {.name = "SampleWordOfBothFilesShowsOneRecord",
       .args = {"-fi", "tamro.ini", "-str", "the", "-vt"},
       .before = sample("0", ""),
       .out = "\nSloka:\n------\n"
              "kurvanneveha karmANi jijIviShechChataM samAH |\n"
              "evaM tvayi nAnyatheto.asti na karma lipyate nare (1.02)||\n\n"
              "\nTranslation:\n------------\n"
              "Doing your work here, you may wish to live a hundred years. "
              "For one who\nlives so there is no other way than this: the "
              "work does not cling to\nthe man. (1.02)||\n\n",
       .err = banner,
       .after = sample("{today}", "")});
  return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Script, Run, testing::ValuesIn(script_cases),
                         case_name);
INSTANTIATE_TEST_SUITE_P(ScriptSearch, Run,
                         testing::ValuesIn(sample_search_cases()), case_name);

}  // namespace e2e
