// The transliteration of tamro-render against an independent implementation
// of the same scheme (the npm package @indic-transliteration/sanscript):
// every transliterated word of the sample collection and every syllable of a
// generated list, converted by both. Prints the agreement; fails on a
// difference that no deliberate rule below explains, on a rule that no
// longer holds, or when fewer than 99.5% of the words agree.
//   node agreement.mjs NPM_DIR TAMRO_RENDER SAMPLE_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const [npmDir, renderBinary, sampleDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
const require = createRequire(path.join(npmDir, 'package.json'));
const Sanscript = require('@indic-transliteration/sanscript');

// The sample's words, read as tamro reads its record files: lines that begin
// with '%' or '\' and text between "/*" and "*/" are comments.
function recordLines(name) {
  const text = fs.readFileSync(path.join(sampleDir, name), 'utf8');
  return text.replace(/\/\*[\s\S]*?\*\//g, ' ').split('\n')
      .filter((line) => !/^[%\\]/.test(line));
}
const words = (text) => text.split(/\s+/).filter((w) => w !== '');
const sampleWords = [
  ...recordLines('verses.txt').flatMap(words),
  ...recordLines('words.txt').filter((line) => line.includes('='))
      .flatMap((line) => words(line.slice(0, line.indexOf('=')))),
];

// Syllables: every vowel alone; every consonant with every vowel, bare, and
// followed by each nasal or the visarga; every two consonants joined.
const consonants = [
  'k', 'kh', 'g', 'gh', '~N', 'N^', 'ch', 'Ch', 'chh', 'j', 'jh', '~n', 'JN',
  'T', 'Th', 'D', 'Dh', 'N', 't', 'th', 'd', 'dh', 'n', 'p', 'ph', 'b', 'bh',
  'm', 'y', 'r', 'l', 'v', 'w', 'sh', 'Sh', 'shh', 's', 'h', 'L', 'kSh', 'x',
  'j~n', 'GY', 'q', 'K', 'G', 'z', 'J', 'f', '.D', '.Dh', 'Y',
];
const vowels = [
  'a', 'A', 'aa', 'i', 'I', 'ii', 'ee', 'u', 'U', 'uu', 'oo', 'RRi', 'R^i',
  'RRI', 'R^I', 'LLi', 'L^i', 'LLI', 'L^I', 'e', 'ai', 'o', 'au',
];
const finals = ['', 'M', '.n', '.m', 'H', '.N'];
const generated = [];
for (const v of vowels) for (const f of finals) generated.push(v + f);
for (const c of consonants) {
  generated.push(c, c + '.h');
  for (const v of vowels) for (const f of finals) generated.push(c + v + f);
  for (const c2 of consonants) generated.push(c + c2 + 'a');
}
generated.push('so.aham', 'OM', 'AUM', '0123456789', '|', '||', 'iti|',
    'k.hka', 'a_i', 'ka_i', 'k_ha');

// Differences made on purpose, each with its reason and a check that the
// difference is that and nothing else.
const respellR = (w) => w.replace(/(^|[^R])R([iI])/g, '$1RR$2');
// A "." that begins no code.
const fullStop = /\.(?![nmNahD])/g;
const hasFullStop = (w) => /\.(?![nmNahD])/.test(w);
const deliberate = [
  {
    name: 'full stop',
    reason: 'the scheme writes the danda "|"; a "." stays a full stop, ' +
        'so that a reference such as (1.01) keeps its decimal point',
    applies: (w) => hasFullStop(w) && !w.includes('$'),
    // With each such "." written "$", which both leave as it stands.
    explains: (w, ours) =>
      ours === theirs(w.replace(fullStop, '$')).replaceAll('$', '.'),
  },
  {
    name: 'Ri for RRi',
    reason: 'R alone is no letter of the scheme; Ri and RI, common ' +
        'spellings of RRi and RRI, are read as the vowel r (the other ' +
        'implementation reads R as the eyelash ra of Marathi)',
    applies: (w) => respellR(w) !== w,
    explains: (w, ours) => ours === theirs(respellR(w)),
  },
  {
    name: 'separator {}',
    reason: '"{}" only parts two codes, as "_" does; the other ' +
        'implementation writes a zero width joiner, which asks a font for ' +
        'the half form',
    applies: (w) => w.includes('{}'),
    explains: (w, ours, other) => ours === other.replaceAll('\u200D', ''),
  },
  {
    name: 'zh',
    reason: 'zh is no code of the scheme, so it is z and h; the other ' +
        'implementation reads it as the Tamil letter \u0934',
    applies: (w) => w.includes('zh'),
    explains: (w, ours) => ours === theirs(w.replaceAll('zh', 'z_h')),
  },
];
const examples = [
  'iti.', 'gRidhaH', 'kRI', 'ka{}ha', 'k{}Sha', 'zhe',
];

// Theirs in Unicode normal form: canonically equivalent text is the same
// text (they write the nukta letters U+0958-U+095F precomposed, which
// normalization takes apart; tamro-render writes them apart).
let normalizedOnly = 0;
function theirs(word) {
  const raw = Sanscript.t(word, 'itrans', 'devanagari');
  return raw.normalize('NFC');
}

// Ours: the words as the verse lines of markup files, half of them in each
// form, each file well under tamro-render's limit.
function ours(list) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'render-agreement-'));
  const out = [];
  try {
    for (let at = 0, n = 0; at < list.length; at += 2000, ++n) {
      const lines = list.slice(at, at + 2000).map((w) => w + ' \\\\\n').join('');
      const file = path.join(dir, `words${n}.itx`);
      fs.writeFileSync(file, n % 2 === 0 ? lines :
          '\nbegin-document\nfontsize big\n##\n' + lines +
          '\n##\\\\\n\nend-document');
      const text = execFileSync(renderBinary, [file], { encoding: 'utf8' });
      // The verse's heading and underline first, then a line a word.
      out.push(...text.split('\n').slice(2, -1));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return out;
}

const all = [...sampleWords, ...generated, ...examples];
const converted = ours(all);
if (converted.length !== all.length) {
  console.error(`tamro-render wrote ${converted.length} lines for ` +
      `${all.length} words`);
  process.exit(1);
}

let agreed = 0;
let sampleAgreed = 0;
const explained = new Map(deliberate.map((rule) => [rule.name, []]));
const unexplained = [];
all.forEach((word, i) => {
  const mine = converted[i];
  const raw = Sanscript.t(word, 'itrans', 'devanagari');
  if (raw !== raw.normalize('NFC')) ++normalizedOnly;
  const other = theirs(word);
  if (mine === other) {
    ++agreed;
    if (i < sampleWords.length) ++sampleAgreed;
    return;
  }
  const rule = deliberate.find((r) => r.applies(word) &&
      r.explains(word, mine, other));
  if (rule) {
    explained.get(rule.name).push(word);
  } else {
    unexplained.push(`  ${word}: tamro-render ${mine}, sanscript ${other}`);
  }
});

let failed = false;
for (const word of examples) {
  if (converted[all.indexOf(word)] === theirs(word)) {
    console.error(`The deliberate example ${word} no longer differs`);
    failed = true;
  }
}

const percent = (100 * agreed / all.length).toFixed(2);
console.log(`Words: ${sampleWords.length} of the sample, ` +
    `${generated.length} generated, ${examples.length} examples of the ` +
    'deliberate differences');
console.log(`Agreement with @indic-transliteration/sanscript: ${agreed} of ` +
    `${all.length} words (${percent}%)`);
console.log(`Of the sample's words: ${sampleAgreed} of ` +
    `${sampleWords.length} ` +
    `(${(100 * sampleAgreed / sampleWords.length).toFixed(2)}%)`);
console.log(`(${normalizedOnly} words agree only once sanscript's ` +
    'output is in Unicode normal form: the nukta letters)');
for (const rule of deliberate) {
  const list = explained.get(rule.name);
  console.log(`Deliberate, ${rule.name}: ${list.length} words` +
      (list.length ? `, such as ${list.slice(0, 4).join(' ')}` : '') +
      `\n  because ${rule.reason}`);
}
if (unexplained.length) {
  console.error(`${unexplained.length} differences that no rule explains:`);
  console.error(unexplained.slice(0, 60).join('\n'));
  failed = true;
}
if (agreed < 0.995 * all.length) {
  console.error('Fewer than 99.5% of the words agree');
  failed = true;
}
process.exit(failed ? 1 : 0);
