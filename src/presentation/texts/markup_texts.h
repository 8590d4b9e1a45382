// markup_texts.h: the fixed texts that tamro writes around a record's
// pieces, on the console and in the two markup forms. tamro writes them;
// tamro-render reads a markup file back by them.
#pragma once

// The heading and underline of a section as the console shows them.
struct section_title {
  const char* heading;
  const char* underline;
};
// Verse, translation and word meanings, in that order.
inline constexpr section_title section_titles[] = {
    {"\nSloka:", "\n------"},
    {"\nTranslation:", "\n------------"},
    {"\nWord Meaning:", "\n-------------"},
};

// The mark around the transliterated stretches (-itxm) or the rest
// (-itxpc), and the line-break mark; the texts below are made of them.
inline constexpr char markup_mark[] = "##";
inline constexpr char markup_line_break[] = "\\\\";

// The texts of one markup form; each is written as it stands, the record
// pieces between them.
struct markup_form {
  const char* opening;
  const char* verse_before;
  const char* verse_after;
  const char* line_end;  // after each verse line piece
  const char* translation_before;
  const char* translation_after;
  const char* word_before;  // a word piece without the end mark
  const char* word_after;
  const char* last_before;  // a word piece that holds the end mark
  const char* last_after;
  const char* meaning_before;
  const char* meaning_after;
  const char* closing;
};
// clang-format off
inline constexpr markup_form itxm_form = {
    "\nbegin-document\nfontsize big",
    "\n##\n", "\n##\\\\\n", " \\\\\n",
    "\nTranslation:\n------------\n", "\n\n\\\\\n",
    "\n##", "##=",
    "\n", "",
    "", "\\\\",
    "\nend-document",
};
inline constexpr markup_form itxpc_form = {
    "",
    "", "", " \\\\\n",
    "##\nTranslation:\n------------\n", "\n##",
    "\n", "",
    "\n##", "##",
    "##=", "##\\\\",
    "",
};
// clang-format on
