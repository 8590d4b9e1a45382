// What the agreement tests of tamro-render and tamro-import print of the
// rules that explain their differences from sanscript, and when they fail:
// a rule that explains no word, a difference that no rule explains, a word
// that does not come back, or fewer than 99.5% of the words in agreement
// once the rules are counted.

export const percent = (n, of) => (100 * n / of).toFixed(2);

// Prints the words that each rule explains, shown of them as examples
// ("Deliberate, NAME: N words, such as ...", with its reason). false: a
// rule explains no word, which is reported.
export function reportRules(label, rules, explained, shown) {
  let ok = true;
  for (const rule of rules) {
    const list = explained.get(rule.name);
    console.log(`${label}, ${rule.name}: ${list.length} words` +
        (list.length ? `, such as ${list.slice(0, shown).join(' ')}` : '') +
        `\n  because ${rule.reason}`);
    if (list.length === 0) {
      console.error(`The ${label.toLowerCase()} rule "${rule.name}" ` +
          'explains no word');
      ok = false;
    }
  }
  return ok;
}

// Prints the agreement once the words that the deliberate rules explain
// are counted, and gives that count.
export function reportAfterRules(agreed, explained, total) {
  const count = agreed + [...explained.values()]
      .reduce((n, list) => n + list.length, 0);
  console.log('Agreement after the deliberate differences: ' +
      `${count} of ${total} words (${percent(count, total)}%)`);
  return count;
}

// Reports what no rule explains and the words that do not come back, and
// an agreement under 99.5%. false: any of them.
export function reportFailures(unexplained, notBack, agreeing, total) {
  let ok = true;
  if (unexplained.length) {
    console.error(`${unexplained.length} differences that no rule explains:`);
    console.error(unexplained.slice(0, 60).join('\n'));
    ok = false;
  }
  if (notBack.length) {
    console.error(`${notBack.length} words do not come back:`);
    console.error(notBack.slice(0, 60).join('\n'));
    ok = false;
  }
  if (agreeing < 0.995 * total) {
    console.error('Fewer than 99.5% of the words agree');
    ok = false;
  }
  return ok;
}
