// The transliteration of tamro-render against an independent implementation
// of the same scheme (the npm package @indic-transliteration/sanscript):
// every transliterated word of the sample collection and every syllable of a
// generated list, converted by both. Prints the agreement; fails on a
// difference that no deliberate rule below explains, on a rule that no
// longer holds, or when fewer than 99.5% of the words agree.
//   node agreement.mjs NPM_DIR TAMRO_RENDER SAMPLE_DIR
import { createRequire } from 'node:module';
import path from 'node:path';

import { generated, renderWords, sampleWordsOf } from './corpus.mjs';

const [npmDir, renderBinary, sampleDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
const require = createRequire(path.join(npmDir, 'package.json'));
const Sanscript = require('@indic-transliteration/sanscript');

const sampleWords = sampleWordsOf(sampleDir);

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

// Ours: tamro-render's text of the words.
const ours = (list) => renderWords(renderBinary, list);

const all = [...sampleWords, ...generated, ...examples];
const converted = ours(all);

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
