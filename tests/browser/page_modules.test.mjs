// What of the page's tests runs in Node without a browser: the page's modules and the test
// helpers load in this Node (Debian 12's is 18) as the tests load them, and the page checks
// pass in it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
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
