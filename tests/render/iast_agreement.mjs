// The IAST of tamro-render --script iast (the conversion that tamro's
// console shows with SCRIPT=iast) against an independent implementation of
// the scheme (the npm package @indic-transliteration/sanscript, its reading
// of the transliteration written as IAST), over the words of tamro-render's
// agreement test; then the round trip: each word in IAST, imported by
// tamro-import, must render as the Devanagari of the word itself. Prints the
// figures; fails on a difference or a word that does not come back that no
// rule below explains, on a rule that explains no word, or when fewer than
// 99.5% of the words agree after the deliberate differences.
//   node iast_agreement.mjs NPM_DIR TAMRO_RENDER TAMRO_IMPORT SAMPLE_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

import { generated, renderWords, sampleWordsOf } from './corpus.mjs';
import {
  percent, reportAfterRules, reportFailures, reportRules,
} from './rule_report.mjs';

const [npmDir, renderBinary, importBinary, sampleDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
const require = createRequire(path.join(npmDir, 'package.json'));
const Sanscript = require('@indic-transliteration/sanscript');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'iast-agreement-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

const sampleWords = sampleWordsOf(sampleDir);
// Words that show the deliberate differences, as tamro-render's agreement
// test has them.
const examples = ['iti.', 'gRidhaH', 'kRI', 'ka{}ha', 'k{}Sha', 'zhe', 'ha.Nsa'];
const all = [...sampleWords, ...generated, ...examples];
const ours = renderWords(renderBinary, all, ['--script', 'iast']);
const theirs = (w) => Sanscript.t(w, 'itrans', 'iast').normalize('NFC');

// ---- Agreement ----

const respellR = (w) => w.replace(/(^|[^R])R([iI])/g, '$1RR$2');
const fullStop = /\.(?![nmNahD])/g;
const hasFullStop = (w) => /\.(?![nmNahD])/.test(w);
const withoutSeparators = (w) => w.replaceAll('_', '').replaceAll('{}', '');
const deliberate = [
  {
    name: 'candrabindu m\u0310',
    reason: 'IAST writes the candrabindu m\u0310, as tamro-import reads ' +
        'it; sanscript writes "~"',
    applies: (w) => w.includes('.N'),
    explains: (w, mine, other) => mine === other.replaceAll('~', 'm\u0310'),
  },
  {
    name: 'full stop',
    reason: 'a "." that starts no code stays a full stop, as in ' +
        'Devanagari, so that (1.01) keeps its decimal point; sanscript ' +
        'writes the danda "|"',
    applies: (w) => hasFullStop(w) && !w.includes('$'),
    explains: (w, mine) =>
      mine === theirs(w.replace(fullStop, '$')).replaceAll('$', '.'),
  },
  {
    name: 'separators',
    reason: '"_" and "{}" only part two codes and are no letters: IAST ' +
        'writes nothing for them; sanscript writes them as they stand',
    applies: (w) => withoutSeparators(w) !== w,
    explains: (w, mine, other) => mine === withoutSeparators(other),
  },
  {
    name: 'Ri for RRi',
    reason: 'R alone is no letter of the scheme; Ri and RI are read as the ' +
        'vowel r, as in Devanagari (sanscript reads R as the eyelash ra)',
    applies: (w) => respellR(w) !== w,
    explains: (w, mine) => mine === theirs(respellR(w)),
  },
  {
    name: 'zh',
    reason: 'zh is no code of the scheme, so it is z and h; sanscript ' +
        'reads it as the Tamil letter \u1E3B',
    applies: (w) => w.includes('zh'),
    explains: (w, mine) =>
      mine === withoutSeparators(theirs(w.replaceAll('zh', 'z_h'))),
  },
];

let agreed = 0;
const explained = new Map(deliberate.map((rule) => [rule.name, []]));
const unexplained = [];
all.forEach((word, i) => {
  const mine = ours[i];
  const other = theirs(word);
  if (mine === other) {
    ++agreed;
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

// ---- Round trip through tamro-import ----

// Each IAST word a verse of its own, imported from IAST; the records'
// transliteration, in order. A word with "(", ")" or "|" would end a verse
// of tamro-import's input, and stays out.
const digits = '०१२३४५६७८९';
const devanagariNumber = (n) =>
  String(n).split('').map((d) => digits[Number(d)]).join('');
function imported(texts) {
  const lines = texts.map((t, i) => `${t} ॥ ` +
      `${devanagariNumber(Math.floor(i / 999) + 1)}.` +
      `${devanagariNumber(i % 999 + 1)} ॥`);
  const input = path.join(work, 'iast.txt');
  const folder = path.join(work, 'iast');
  fs.writeFileSync(input, lines.join('\n') + '\n');
  try {
    execFileSync(importBinary, ['--from', 'iast', '-o', folder, input],
        { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    console.error(`tamro-import refused the IAST words:\n${e.stderr}`);
    process.exit(1);
  }
  const records = fs.readFileSync(path.join(folder, 'verses.txt'), 'utf8')
      .split(/ \(\d+\.\d+\)\|\|\n/);
  records.pop();
  if (records.length !== texts.length) {
    console.error(`${records.length} records for ${texts.length} words`);
    process.exit(1);
  }
  return records;
}

const trip = all.map((w, i) => ({ word: w, iast: ours[i] }))
    .filter((t) => !/[()|]/.test(t.word));
const devanagari = renderWords(renderBinary, trip.map((t) => t.word));
const back = renderWords(renderBinary, imported(trip.map((t) => t.iast)));

// IAST writes क्ह and ख alike, kh, and so each consonant with h.
const aspirates = new Map([['क', 'ख'], ['ग', 'घ'], ['च', 'छ'], ['ज', 'झ'],
  ['ट', 'ठ'], ['ड', 'ढ'], ['त', 'थ'], ['द', 'ध'], ['प', 'फ'], ['ब', 'भ']]);
const roundTripRules = [
  {
    name: 'IAST consonant and h',
    reason: 'IAST writes a consonant with a virama before \u0939 as the ' +
        'aspirate (\u0915\u094D\u0939 and \u0916 are both kh), which ' +
        'tamro-import reads as the aspirate',
    applies: (dev, got) => got === dev.replace(/([कगचजटडतदपब]\u093C?)्ह/g,
        (m, c) => aspirates.get(c[0]) + c.slice(1)),
  },
  {
    name: 'IAST vowels side by side',
    reason: 'IAST writes a and i side by side as ai, and a and u as au ' +
        '(\u0905\u0907 and \u0910 are both ai, \u0915\u0907 and ' +
        '\u0915\u0948 both kai), which tamro-import reads as the one vowel',
    applies: (dev, got) => got === dev.replace(/(\u0905|[क-ह]\u093C?)([इउ])/g,
        (m, a, v) => (a === '\u0905' ? (v === 'इ' ? 'ऐ' : 'औ') :
          a + (v === 'इ' ? '\u0948' : '\u094C'))),
  },
  {
    name: 'IAST o\u1E43 alone',
    reason: 'IAST writes \u0950 and \u0913\u0902 alike, o\u1E43; as a ' +
        'word of its own tamro-import reads it as \u0950',
    applies: (dev, got) => got === '\u0950' && dev !== got,
  },
];
const roundTripExplained = new Map(roundTripRules.map((r) => [r.name, []]));
let cameBack = 0;
const notBack = [];
trip.forEach((t, i) => {
  if (back[i] === devanagari[i]) {
    ++cameBack;
    return;
  }
  const rule = roundTripRules.find((r) => r.applies(devanagari[i], back[i]));
  if (rule) {
    roundTripExplained.get(rule.name).push(`${t.word} (${t.iast})`);
  } else {
    notBack.push(`  ${t.word}: IAST ${t.iast} renders as ${back[i]}, ` +
        `not ${devanagari[i]}`);
  }
});

// ---- Figures ----

let failed = false;
for (const word of examples) {
  if (ours[all.indexOf(word)] === theirs(word)) {
    console.error(`The deliberate example ${word} no longer differs`);
    failed = true;
  }
}
console.log(`Words: ${sampleWords.length} of the sample, ` +
    `${generated.length} generated, ${examples.length} examples of the ` +
    'deliberate differences');
console.log(`IAST agreement with @indic-transliteration/sanscript: ${agreed} ` +
    `of ${all.length} words (${percent(agreed, all.length)}%)`);
if (!reportRules('Deliberate', deliberate, explained, 4)) failed = true;
const agreeing = reportAfterRules(agreed, explained, all.length);
console.log(`Round trip through tamro-import: ${cameBack} of ${trip.length} ` +
    'words in IAST render as the Devanagari of the word ' +
    `(${percent(cameBack, trip.length)}%)`);
if (!reportRules('Listed', roundTripRules, roundTripExplained, 3)) {
  failed = true;
}
if (!reportFailures(unexplained, notBack, agreeing, all.length)) {
  failed = true;
}
process.exit(failed ? 1 : 0);
