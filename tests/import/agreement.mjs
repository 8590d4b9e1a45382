// tamro-import's transliteration against an independent implementation (the
// npm package @indic-transliteration/sanscript), and the round trip through
// tamro-render. The corpus: every word of the sample collection rendered to
// Devanagari by tamro-render, and generated syllables covering every
// consonant, conjunct, vowel sign, anusvara, visarga, candrabindu,
// avagraha, nukta letter and digit; each word in Devanagari and in IAST.
// Prints the figures; fails on a difference that no deliberate rule below
// explains, on a rule that no longer holds, when fewer than 99.5% agree, or
// when a word does not come back from tamro-render as it went in. Then the
// sample's verses, rendered to Devanagari and to IAST, are imported and
// must render as the sample's own.
//   node agreement.mjs NPM_DIR TAMRO_IMPORT TAMRO_RENDER SAMPLE_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

import {
  percent, reportAfterRules, reportFailures, reportRules,
} from '../render/rule_report.mjs';

const [npmDir, importBinary, renderBinary, sampleDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
const require = createRequire(path.join(npmDir, 'package.json'));
const Sanscript = require('@indic-transliteration/sanscript');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'import-agreement-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// Lines of transliterated text in Devanagari, by tamro-render: each line
// a verse line of a markup file.
function render(lines) {
  const out = [];
  for (let at = 0, n = 0; at < lines.length; at += 2000, ++n) {
    const file = path.join(work, `render${n}.itx`);
    fs.writeFileSync(file, lines.slice(at, at + 2000)
        .map((w) => w + ' \\\\\n').join(''));
    const text = execFileSync(renderBinary, [file], { encoding: 'utf8' });
    // The verse's heading and underline first, then a line a verse line.
    out.push(...text.split('\n').slice(2, -1));
  }
  if (out.length !== lines.length) {
    throw new Error(`tamro-render wrote ${out.length} lines for ` +
        `${lines.length}`);
  }
  return out;
}

// Texts imported by tamro-import: each text a verse of its own; the
// transliterated verses, in order.
const digits = '०१२३४५६७८९';
const devanagariNumber = (n) =>
  String(n).split('').map((d) => digits[Number(d)]).join('');
function importTexts(texts, from, name) {
  const lines = texts.map((t, i) => {
    const chapter = Math.floor(i / 999) + 1;
    const verse = i % 999 + 1;
    return `${t} ॥ ${devanagariNumber(chapter)}.${devanagariNumber(verse)} ॥`;
  });
  const input = path.join(work, `${name}.txt`);
  const folder = path.join(work, name);
  fs.writeFileSync(input, lines.join('\n') + '\n');
  try {
    execFileSync(importBinary, ['--from', from, '-o', folder, input],
        { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    console.error(`tamro-import refused ${name}:\n${e.stderr}`);
    process.exit(1);
  }
  const records = fs.readFileSync(path.join(folder, 'verses.txt'), 'utf8')
      .split(/ \(\d+\.\d+\)\|\|\n/);
  records.pop();
  if (records.length !== texts.length) {
    console.error(`${name}: ${records.length} records for ${texts.length}`);
    process.exit(1);
  }
  return records;
}

// IAST as sanscript writes it, but the candrabindu as m̐ (it writes "~").
// It knows each nukta letter in one form only: most precomposed (U+0958-
// U+095F, which Unicode normalization takes apart), some as the consonant
// and U+093C; each is given to it in the form it knows.
const nuktaBases = 'कखगजडढफय';
const knownForm = new Map([...nuktaBases].map((c, i) => {
  const composed = String.fromCodePoint(0x958 + i);
  const known = !/[\u0900-\u097F]/.test(
      Sanscript.t(composed, 'devanagari', 'iast'));
  return [c, known ? composed : c + '\u093C'];
}));
const precompose = (dev) =>
  dev.replace(/([कखगजडढफय])\u093C/g, (m, c) => knownForm.get(c));
const iastOf = (dev) => Sanscript.t(precompose(dev), 'devanagari', 'iast')
    .replaceAll('~', 'm\u0310');

// ---- The corpus ----

function recordLines(name) {
  const text = fs.readFileSync(path.join(sampleDir, name), 'utf8');
  return text.replace(/\/\*[\s\S]*?\*\//g, ' ').split('\n')
      .filter((line) => !/^[%\\]/.test(line));
}
const words = (text) => text.split(/\s+/)
    .filter((w) => w !== '' && !/[()|]/.test(w));
const sampleItrans = [
  ...recordLines('verses.txt').flatMap(words),
  ...recordLines('words.txt').filter((line) => line.includes('='))
      .flatMap((line) => words(line.slice(0, line.indexOf('=')))),
];
const sampleDevanagari = render(sampleItrans);

const consonants = [
  'क', 'ख', 'ग', 'घ', 'ङ', 'च', 'छ', 'ज', 'झ', 'ञ', 'ट', 'ठ', 'ड', 'ढ', 'ण',
  'त', 'थ', 'द', 'ध', 'न', 'प', 'फ', 'ब', 'भ', 'म', 'य', 'र', 'ल', 'व', 'श',
  'ष', 'स', 'ह', 'ळ', 'क्ष', 'ज्ञ',
  'क़', 'ख़', 'ग़', 'ज़', 'ड़', 'ढ़', 'फ़', 'य़',
].map((c) => c.normalize('NFC'));
const signs = ['', 'ा', 'ि', 'ी', 'ु', 'ू', 'ृ', 'ॄ', 'ॢ', 'ॣ', 'े', 'ै', 'ो',
  'ौ', '्'];
const vowels = ['अ', 'आ', 'इ', 'ई', 'उ', 'ऊ', 'ऋ', 'ॠ', 'ऌ', 'ॡ', 'ए', 'ऐ',
  'ओ', 'औ'];
const finals = ['', 'ं', 'ः', 'ँ'];
const generated = [];
for (const v of vowels) for (const f of finals) generated.push(v + f);
for (const c of consonants) {
  for (const s of signs) {
    for (const f of s === '्' ? [''] : finals) generated.push(c + s + f);
  }
  for (const c2 of consonants) {
    generated.push(c + '्' + c2, c + '्' + c2 + 'ि');
  }
}
for (const v of vowels) generated.push('क' + v, 'क्' + v);
generated.push('सोऽहम्', 'ॐ', digits, 'तेऽवि', '१२३');

const devanagari = [...sampleDevanagari, ...generated]
    .map((w) => w.normalize('NFC'));
// sanscript has no IAST for some letters (it leaves ढ़ in Devanagari); the
// words with them stay out of the IAST half.
const iastPairs = devanagari.map((dev) => ({ dev, iast: iastOf(dev) }))
    .filter((p) => !/[\u0900-\u097F]/.test(p.iast));
const iast = iastPairs.map((p) => p.iast);
const corpus = [
  ...devanagari.map((w) => ({ from: 'devanagari', text: w, dev: w })),
  ...iastPairs.map((p) => ({ from: 'iast', text: p.iast, dev: p.dev })),
];
const ours = [
  ...importTexts(devanagari, 'devanagari', 'devanagari'),
  ...importTexts(iast, 'iast', 'iast'),
];

// ---- Agreement ----

const theirs = (w) => Sanscript.t(w.text, w.from, 'itrans');
// What sanscript's own reader of the transliteration makes of a spelling.
const readBack = (itrans) =>
  Sanscript.t(itrans, 'itrans', 'devanagari').normalize('NFC');
const deliberate = [
  {
    name: 'separator _',
    reason: 'where two codes side by side would read as a third ("ka" ' +
        'and "i" as "kai", "k" and "ha" as "kha", "AU" and "M" as "AUM"), ' +
        'tamro-import parts them with "_"; sanscript writes them together, ' +
        'and then reads them back as another letter',
    applies: (w, mine) => mine.includes('_'),
    explains: (w, mine, other) => other === mine.replaceAll('_', '') &&
        readBack(mine) === w.dev && readBack(other) !== w.dev,
  },
  {
    name: 'nukta letters',
    reason: 'sanscript leaves the nukta U+093C in its transliteration ' +
        '("ka\u093C"); tamro-import writes the codes of the scheme (q, K, ' +
        'G, z, f, .D, .Dh, Y), which sanscript reads back as the letter',
    applies: (w) => w.dev.includes('\u093C'),
    explains: (w, mine, other) => other.includes('\u093C') &&
        !mine.includes('\u093C') && readBack(mine) === w.dev,
  },
  {
    name: 'IAST candrabindu m\u0310',
    reason: 'IAST writes the candrabindu m\u0310, which tamro-import ' +
        'reads as such; sanscript takes m\u0310 for another sign (\uA8F3)',
    applies: (w) => w.from === 'iast' && w.text.includes('m\u0310'),
    explains: (w, mine, other) => mine.includes('.N') &&
        !other.includes('.N') && readBack(mine) === w.dev,
  },
  {
    name: 'zh',
    reason: 'zh is no code of the scheme, so it is z and h (ज़्ह); ' +
        'sanscript reads it as the Tamil letter \u0934',
    applies: (w, mine) => mine.includes('zh'),
    explains: (w, mine) => readBack(mine.replaceAll('zh', 'z_h')) === w.dev,
  },
  {
    name: 'IAST o\u1E43 within a word',
    reason: 'within a word, IAST o\u1E43 is the vowel o and the anusvara ' +
        '(ko\u1E43, \u0915\u094B\u0902); sanscript writes OM, the ' +
        'syllable \u0950, and reads it back so',
    applies: (w) => w.from === 'iast' && /\So\u1E43/.test(w.text),
    explains: (w, mine, other) => other === mine.replaceAll('oM', 'OM') &&
        readBack(mine) === w.dev && readBack(other) !== w.dev,
  },
];

let agreed = 0;
const explained = new Map(deliberate.map((rule) => [rule.name, []]));
const unexplained = [];
corpus.forEach((w, i) => {
  const mine = ours[i];
  const other = theirs(w);
  if (mine === other) {
    ++agreed;
    return;
  }
  const rule = deliberate.find((r) => r.applies(w, mine, other) &&
      r.explains(w, mine, other));
  if (rule) {
    explained.get(rule.name).push(`${w.text} (${mine})`);
  } else {
    unexplained.push(`  ${w.from} ${w.text}: tamro-import ${mine}, ` +
        `sanscript ${other}`);
  }
});

// ---- Round trip ----

// Words that do not come back as they went in, each for a reason.
// IAST writes क्ह and ख alike, kh, and so each consonant with h.
const aspirates = new Map([['क', 'ख'], ['ग', 'घ'], ['च', 'छ'], ['ज', 'झ'],
  ['ट', 'ठ'], ['ड', 'ढ'], ['त', 'थ'], ['द', 'ध'], ['प', 'फ'], ['ब', 'भ']]);
const roundTripRules = [
  {
    name: 'IAST consonant and h',
    reason: 'IAST writes a consonant with a virama before \u0939 as the ' +
        'aspirate (\u0915\u094D\u0939 and \u0916 are both kh), which ' +
        'tamro-import reads as the aspirate',
    applies: (w, back) => w.from === 'iast' &&
        back === w.dev.replace(/([कगचजटडतदपब]\u093C?)्ह/g,
            (m, c) => aspirates.get(c[0]) + c.slice(1)) && back !== w.dev,
  },
  {
    name: 'IAST vowel after a consonant',
    reason: 'IAST writes a consonant and a vowel letter as the syllable ' +
        '(\u0915\u0907 and \u0915\u093F are both ki, \u0915\u0905 is ' +
        'ka); sanscript\'s own IAST reader takes them as tamro-import does',
    applies: (w, back) => w.from === 'iast' &&
        /[\u0915-\u0939\u093C]\u094D?[\u0905-\u0914\u0960\u0961]/.test(w.dev) &&
        Sanscript.t(w.text, 'iast', 'devanagari').normalize('NFC') === back,
  },
  {
    name: 'IAST o\u1E43 alone',
    reason: 'IAST writes \u0950 and \u0913\u0902 alike, o\u1E43; as a ' +
        'word of its own tamro-import reads it as \u0950',
    applies: (w, back) => w.from === 'iast' && w.text === 'o\u1E43' &&
        back === '\u0950',
  },
];
const roundTripExplained = new Map(roundTripRules.map((r) => [r.name, []]));
const rendered = render(ours);
let cameBack = 0;
const notBack = [];
corpus.forEach((w, i) => {
  if (rendered[i] === w.dev) {
    ++cameBack;
    return;
  }
  const rule = roundTripRules.find((r) => r.applies(w, rendered[i]));
  if (rule) {
    roundTripExplained.get(rule.name).push(w.text);
  } else {
    notBack.push(`  ${w.from} ${w.text}: ${ours[i]} renders as ` +
        `${rendered[i]}`);
  }
});

// ---- The sample's verses, in Devanagari and in IAST ----

function sampleVerses() {
  const text = fs.readFileSync(path.join(sampleDir, 'verses.txt'), 'utf8')
      .replace(/\/\*[\s\S]*?\*\//g, '');
  const lines = text.split('\n').filter((line) => !/^[%\\]/.test(line));
  const verses = [];
  let current = [];
  for (const line of lines) {
    const end = line.match(/^(.*?)\s*\((\d+)\.(\d+)\)\|\|/);
    if (end) {
      current.push(end[1]);
      verses.push({ lines: current.map((l) => l.trim()),
        chapter: Number(end[2]), verse: Number(end[3]) });
      current = [];
    } else if (line.trim() !== '') {
      current.push(line);
    }
  }
  return verses;
}
const verses = sampleVerses();
const verseLines = verses.flatMap((v) => v.lines);
const verseDevanagari = render(verseLines);
function importedSample(from, convert) {
  let at = 0;
  const text = verses.map((v) => {
    const lines = v.lines.map(() => convert(verseDevanagari[at++]));
    return lines.join('\n') + ` ॥ ${devanagariNumber(v.chapter)}.` +
        `${devanagariNumber(v.verse)} ॥\n`;
  }).join('');
  const input = path.join(work, `sample-${from}.txt`);
  const folder = path.join(work, `sample-${from}`);
  fs.writeFileSync(input, text);
  execFileSync(importBinary, ['-o', folder, input], { encoding: 'utf8' });
  const records = fs.readFileSync(path.join(folder, 'verses.txt'), 'utf8')
      .split(/ \(\d+\.\d+\)\|\|\n/);
  records.pop();
  return render(records.flatMap((r) => r.split('\n')));
}
let sampleFailed = false;
for (const [from, convert] of [['devanagari', (l) => l],
  ['iast', (l) => iastOf(l)]]) {
  const back = importedSample(from, convert);
  const same = back.filter((l, i) => l === verseDevanagari[i]).length;
  console.log(`The sample's ${verses.length} verses in ${from}: ` +
      `${same} of ${verseLines.length} lines render as the sample's`);
  if (same !== verseLines.length) {
    sampleFailed = true;
    back.forEach((l, i) => {
      if (l !== verseDevanagari[i]) {
        console.error(`  ${from}: ${l}\n  sample: ${verseDevanagari[i]}`);
      }
    });
  }
}

// ---- Figures ----

console.log(`Words: ${corpus.length} (${sampleDevanagari.length} of the ` +
    `sample and ${generated.length} generated, each in Devanagari and ` +
    `in IAST but ${devanagari.length - iast.length} for which sanscript ` +
    'writes no IAST)');
console.log(`Agreement with @indic-transliteration/sanscript: ${agreed} of ` +
    `${corpus.length} words (${percent(agreed, corpus.length)}%)`);
let failed = sampleFailed;
if (!reportRules('Deliberate', deliberate, explained, 3)) failed = true;
const agreeing = reportAfterRules(agreed, explained, corpus.length);
console.log(`Round trip through tamro-render: ${cameBack} of ` +
    `${corpus.length} words give back the Devanagari that went in ` +
    `(${percent(cameBack, corpus.length)}%)`);
if (!reportRules('Listed', roundTripRules, roundTripExplained, 3)) {
  failed = true;
}
if (!reportFailures(unexplained, notBack, agreeing, corpus.length)) {
  failed = true;
}
process.exit(failed ? 1 : 0);
