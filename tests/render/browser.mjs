// tamro-render's page in a real browser: tamro writes every record of the
// sample collection into a markup file, tamro-render makes each a page, and
// headless Chromium (the system's, driven by playwright-core) opens it. The
// Sanskrit must be drawn with a Devanagari font, at a width that fits its
// length; a screenshot of every page is kept in OUT_DIR.
//   node browser.mjs NPM_DIR TAMRO_RENDER TAMRO SAMPLE_DIR OUT_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const [npmDir, renderBinary, tamroBinary, sampleDir, outDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
const require = createRequire(path.join(npmDir, 'package.json'));
const { chromium } = require('playwright-core');
const devanagariFont = 'Noto Serif Devanagari';

// A copy of the sample, so that tamro's runs change no tracked file.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'render-browser-'));
fs.cpSync(sampleDir, work, { recursive: true });
const settings = fs.readFileSync(path.join(work, 'tamro.ini'), 'utf8');
const total = Number(/^TOTAL=(\d+)/m.exec(settings)[1]);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const pages = [];
for (let rec = 1; rec <= total; ++rec) {
  const form = rec % 2 ? '-itxm' : '-itxpc';
  execFileSync(tamroBinary, ['-fi', 'tamro.ini', '-n', '-vtw', form,
    'today.itx'], { cwd: work, stdio: ['ignore', 'ignore', 'ignore'] });
  const page = path.join(outDir, `record${rec}.html`);
  execFileSync(renderBinary, ['--html', '-o', page,
    path.join(work, 'today.itx')]);
  pages.push(page);
}
fs.rmSync(work, { recursive: true, force: true });

const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

const browser = await chromium.launch({
  executablePath: process.env.TAMRO_CHROMIUM || '/usr/bin/chromium',
});
try {
  const context = await browser.newContext({
    viewport: { width: 900, height: 600 },
    offline: true,
  });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (r) => {
    if (!r.url().startsWith('file:')) requests.push(r.url());
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');

  for (const [i, file] of pages.entries()) {
    const name = path.basename(file);
    await page.goto('file://' + file);
    const facts = await page.evaluate((font) => {
      const verse = document.querySelector('.verse p[lang="sa"]');
      if (!verse) return null;
      const style = getComputedStyle(verse);
      const size = parseFloat(style.fontSize);
      // The first line of the verse, up to its first line break.
      const range = document.createRange();
      range.selectNodeContents(verse.firstChild);
      const text = verse.firstChild.textContent;
      const clusters = [...new Intl.Segmenter('sa', { granularity: 'grapheme' })
          .segment(text)].length;
      return {
        family: style.fontFamily,
        check: document.fonts.check(`${size}px "${font}"`, text),
        size, clusters, text,
        width: range.getBoundingClientRect().width,
        sanskrit: document.querySelectorAll('[lang="sa"]').length,
        words: document.querySelectorAll('dt[lang="sa"]').length,
        scripts: document.scripts.length,
        // For each piece of Sanskrit: its characters outside the Devanagari
        // block that are not blanks (digits, brackets), which another font
        // may draw.
        foreign: [...document.querySelectorAll('[lang="sa"]')].map((e) =>
          [...e.textContent].filter((c) => !/[\u0900-\u097F\s]/.test(c))
              .length),
      };
    }, devanagariFont);
    check(facts !== null, `${name}: no verse`);
    if (!facts) continue;
    check(facts.family.startsWith(`"${devanagariFont}"`),
        `${name}: the verse's font-family is ${facts.family}`);
    check(facts.check, `${name}: document.fonts.check() says no`);
    check(facts.words > 0, `${name}: no word meanings`);
    check(facts.scripts === 0, `${name}: the page holds a script`);
    // A Devanagari letter with its signs is about half an em wide.
    const perCluster = facts.width / facts.size / facts.clusters;
    check(perCluster > 0.3 && perCluster < 1.0,
        `${name}: the first verse line, ${facts.clusters} letters at ` +
        `${facts.size}px, is ${facts.width}px wide`);

    // The fonts the browser drew each piece of Sanskrit with.
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll',
        { nodeId: root.nodeId, selector: '[lang="sa"]' });
    check(nodeIds.length === facts.sanskrit, `${name}: Sanskrit elements`);
    for (const [n, nodeId] of nodeIds.entries()) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode',
          { nodeId });
      const deva = fonts.filter((f) => f.familyName === devanagariFont);
      const others = fonts.filter((f) => f.familyName !== devanagariFont);
      check(deva.length > 0 && deva[0].glyphCount > 0,
          `${name}: Sanskrit drawn without ${devanagariFont}: ` +
          JSON.stringify(fonts));
      const otherGlyphs = others.reduce((sum, f) => sum + f.glyphCount, 0);
      check(otherGlyphs <= facts.foreign[n], `${name}: other fonts drew ` +
          `${otherGlyphs} glyphs: ${JSON.stringify(fonts)}`);
    }
    const shot = file.replace(/\.html$/, '.png');
    await page.screenshot({ path: shot, fullPage: true });
    const png = fs.readFileSync(shot);
    check(png.subarray(1, 4).toString() === 'PNG' && png.length > 20000,
        `${name}: screenshot of ${png.length} bytes`);
    if (i === 0) {
      console.log(`${name}: "${facts.text}" in ${facts.family.split(',')[0]}` +
          `, ${facts.clusters} letters, ${facts.width.toFixed(1)}px wide at ` +
          `${facts.size}px; screenshot ${shot}`);
    }
  }
  check(requests.length === 0, `pages asked for ${requests.join(' ')}`);
} finally {
  await browser.close();
}

console.log(`${pages.length} pages opened in Chromium, ` +
    `${failures.length} problems`);
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
