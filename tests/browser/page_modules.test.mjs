// What of the page's tests runs in Node without a browser: the page's modules and the test
// helpers load in this Node (Debian 12's is 18) as the tests load them, and the page checks
// pass in it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const PAGE = new URL('../../page/', import.meta.url);
const HERE = new URL('./', import.meta.url);

// Node's own verdict on a file as the module it would load: a syntax it lacks, or a page
// module it would take for CommonJS, is a failure with Node's message.
function checkProblem(url) {
  const run = spawnSync(process.execPath, ['--check', fileURLToPath(url)], { encoding: 'utf8' });
  return run.status === 0 ? null : `${fileURLToPath(url)}: ${run.stderr.trim().split('\n').slice(0, 6).join(' | ')}`;
}

test('every page module and test script parses as an ES module in this Node', () => {
  const pageModules = readdirSync(PAGE).filter((name) => name.endsWith('.js')).map((name) => new URL(name, PAGE));
  const scripts = readdirSync(HERE).filter((name) => name.endsWith('.mjs')).map((name) => new URL(name, HERE));
  assert.ok(pageModules.some((url) => url.pathname.endsWith('/main.js')), 'the page folder was found');
  assert.deepEqual([...pageModules, ...scripts].map(checkProblem).filter(Boolean), []);
});

test('the served-appliance helper loads with its imports', async () => {
  process.env.QIRO_WEBAPI ||= '/nonexistent/qiro-webapi';  // only read when a server starts
  const served = await import('./served.mjs');
  assert.equal(typeof served.Served, 'function');
  assert.equal(typeof served.launchChromium, 'function');
});

// The page checks of the default ctest, in this Node: every key on the page and in German,
// every German text asked for, the README's words and the bounds.
test('the page checks pass in this Node', async () => {
  const { faultsOf } = await import('../page/settings_lists.mjs');
  assert.deepEqual(await faultsOf(fileURLToPath(new URL('../../', import.meta.url))), []);
});

// A range of a bounded key that the docs state otherwise than the description is named, in
// each of the forms the docs write one (a number wrapped onto the next line among them).
test('a range the docs state otherwise than the description is named', async () => {
  const { faultsOf } = await import('../page/settings_lists.mjs');
  const root = fileURLToPath(new URL('../../', import.meta.url));
  const scratch = mkdtempSync(join(tmpdir(), 'docs-ranges-'));
  try {
    for (const part of ['module', 'page', 'README.md', 'docs']) cpSync(join(root, part), join(scratch, part), { recursive: true });
    const edits = [
      ['docs/cli.md', /\(-2147483648 to\s+2147483647\)/, '(-2147483648 to\n  2147483646)'],
      ['docs/behaviour.md', '(0 to 4294967295)', '(1 to 4294967295)'],
      ['docs/http.md', 'numbers from 0 to 4294967295', 'numbers from 0 to 4,294,967,294'],
    ];
    for (const [file, from, to] of edits) {
      const text = readFileSync(join(scratch, file), 'utf8');
      assert.notEqual(text.replace(from, to), text, `${file} still states the range`);
      writeFileSync(join(scratch, file), text.replace(from, to));
    }
    assert.deepEqual(await faultsOf(scratch), [
      'docs/behaviour.md: "1 to 4294967295" for sharing_default_limit, where the description bounds it to 0 to 4294967295',
      'docs/cli.md: "-2147483648 to 2147483646" for link_limit, where the description bounds it to -2147483648 to 2147483647',
      'docs/http.md: "0 to 4,294,967,294" for sharing_default_limit, where the description bounds it to 0 to 4294967295',
    ]);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
