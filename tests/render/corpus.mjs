// The words that tamro-render's agreement tests convert: every
// transliterated word of the sample collection and every syllable of a
// generated list.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// The sample's words, read as tamro reads its record files: lines that begin
// with '%' or '\' and text between "/*" and "*/" are comments.
export function sampleWordsOf(sampleDir) {
  const recordLines = (name) =>
    fs.readFileSync(path.join(sampleDir, name), 'utf8')
        .replace(/\/\*[\s\S]*?\*\//g, ' ').split('\n')
        .filter((line) => !/^[%\\]/.test(line));
  const words = (text) => text.split(/\s+/).filter((w) => w !== '');
  return [
    ...recordLines('verses.txt').flatMap(words),
    ...recordLines('words.txt').filter((line) => line.includes('='))
        .flatMap((line) => words(line.slice(0, line.indexOf('=')))),
  ];
}

// Syllables: every vowel alone; every consonant with every vowel, bare, and
// followed by each nasal or the visarga; every two consonants joined.
export const consonants = [
  'k', 'kh', 'g', 'gh', '~N', 'N^', 'ch', 'Ch', 'chh', 'j', 'jh', '~n', 'JN',
  'T', 'Th', 'D', 'Dh', 'N', 't', 'th', 'd', 'dh', 'n', 'p', 'ph', 'b', 'bh',
  'm', 'y', 'r', 'l', 'v', 'w', 'sh', 'Sh', 'shh', 's', 'h', 'L', 'kSh', 'x',
  'j~n', 'GY', 'q', 'K', 'G', 'z', 'J', 'f', '.D', '.Dh', 'Y',
];
export const vowels = [
  'a', 'A', 'aa', 'i', 'I', 'ii', 'ee', 'u', 'U', 'uu', 'oo', 'RRi', 'R^i',
  'RRI', 'R^I', 'LLi', 'L^i', 'LLI', 'L^I', 'e', 'ai', 'o', 'au',
];
const finals = ['', 'M', '.n', '.m', 'H', '.N'];
export const generated = [];
for (const v of vowels) for (const f of finals) generated.push(v + f);
for (const c of consonants) {
  generated.push(c, c + '.h');
  for (const v of vowels) for (const f of finals) generated.push(c + v + f);
  for (const c2 of consonants) generated.push(c + c2 + 'a');
}
generated.push('so.aham', 'OM', 'AUM', '0123456789', '|', '||', 'iti|',
    'k.hka', 'a_i', 'ka_i', 'k_ha');

// The words as verse lines of markup files, half of them in each form,
// each file well under tamro-render's limit, rendered with args: a line a
// word.
export function renderWords(renderBinary, list, args = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'render-agreement-'));
  const out = [];
  try {
    for (let at = 0, n = 0; at < list.length; at += 2000, ++n) {
      const lines = list.slice(at, at + 2000).map((w) => w + ' \\\\\n').join('');
      const file = path.join(dir, `words${n}.itx`);
      fs.writeFileSync(file, n % 2 === 0 ? lines :
          '\nbegin-document\nfontsize big\n##\n' + lines +
          '\n##\\\\\n\nend-document');
      const text = execFileSync(renderBinary, [...args, file],
          { encoding: 'utf8' });
      // The verse's heading and underline first, then a line a word.
      out.push(...text.split('\n').slice(2, -1));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  if (out.length !== list.length) {
    throw new Error(`tamro-render wrote ${out.length} lines for ` +
        `${list.length} words`);
  }
  return out;
}
