// The settings page in a real Chromium, against `qiro-webapi serve` on a fresh appliance per
// test: what a person does on the page, and what reaches the module and its stores.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { ADMIN, ALICE, HOSTILE_NAME, Served, launchChromium, pageState } from './served.mjs';

const SCREENSHOTS = process.env.QIRO_SCREENSHOTS || fileURLToPath(new URL('../../build/screenshots', import.meta.url));
const DESKTOP = { width: 1280, height: 900 };
const PHONE = { width: 390, height: 844 };
const WAIT_MS = 15000;

let browser;
let served;  // the current test's server
before(async () => {
  browser = await launchChromium();
  mkdirSync(SCREENSHOTS, { recursive: true });
});
after(async () => {
  await served?.stop();
  await browser?.close();
});

// A fresh page on `served`, collecting what it logs as an error and what it throws.
async function openPage(served, viewport = DESKTOP) {
  const context = await browser.newContext({ viewport, isMobile: viewport === PHONE, hasTouch: viewport === PHONE });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('dialog', (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    dialog.dismiss();
  });
  await page.goto(served.url + '/');
  return { context, page, problems };
}

// Fails on every problem that `allowed` (a pattern of expected failed requests) does not cover.
function assertNoProblems(problems, allowed = null) {
  assert.deepEqual(problems.filter((p) => !(allowed && allowed.test(p))), []);
}

async function whenLoaded(page) {
  await page.waitForFunction(() => !document.getElementById('settings').hidden &&
    document.getElementById('status').textContent === '', null, { timeout: WAIT_MS });
}

async function logIn(page, who) {
  await page.locator('#login-user').fill(who.user);
  await page.locator('#login-password').fill(who.password);
  await page.locator('#login-password').press('Enter');
}

async function statusSays(page, text) {
  await page.locator('#status', { hasText: text }).waitFor({ timeout: WAIT_MS });
}

// The names listed as chosen in one picker ("user" or "group") of a kind's container.
function chosen(page, kind, noun) {
  return page.locator(`${kind} fieldset.picker`, { hasText: `Chosen ${noun}s` }).locator('.chosen-list .name')
    .allTextContents();
}

async function pick(page, kind, noun, name) {
  const picker = page.locator(`${kind} fieldset.picker`, { hasText: `Chosen ${noun}s` });
  await picker.getByLabel(`Add a ${noun}`).selectOption({ label: name });
  await picker.getByRole('button', { name: `Add ${noun}` }).click();
}

async function unpick(page, kind, name) {
  await page.locator(kind).getByRole('button', { name: `Remove ${name}`, exact: true }).click();
}

async function limitRows(page) {
  return page.locator('table.limits tbody tr').evaluateAll((rows) => rows.map((row) => [
    row.querySelector('th').textContent, row.querySelector('input').value]));
}

// The whole page as a window as tall as the page shows it (so that the Save bar, which sticks to
// the window's bottom, is drawn where a reader of the picture expects it).
async function screenshotWhole(page, path) {
  const viewport = page.viewportSize();
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.setViewportSize({ width: viewport.width, height });
  await page.screenshot({ path });
  await page.setViewportSize(viewport);
}

function seriousViolations(results) {
  return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// Sends "set" with this tab's session, as the page would; the envelope.
function sendSet(page, params) {
  return page.evaluate(async (p) => {
    const response = await fetch('/api/entry', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': sessionStorage.getItem('qiro-token') },
      body: JSON.stringify({ api: 'QIRO.Vostrel.Settings', version: 1, method: 'set', params: p }),
    });
    return response.json();
  }, params);
}

// A fresh appliance served; the server of a test that failed before its end is stopped first.
async function serve(start = {}) {
  await served?.stop();
  served = await Served.start(start);
}

// A fresh appliance served, a page on it, and `who` logged in there with the settings loaded.
async function loggedIn(who, start = {}) {
  await serve(start);
  const opened = await openPage(served);
  await logIn(opened.page, who);
  await whenLoaded(opened.page);
  return opened;
}

// Closes the page and the server; fails on what the page reported that `allowed` does not cover.
async function finish({ problems, context }, allowed = null) {
  await context.close();
  await served.stop();
  served = null;
  assertNoProblems(problems, allowed);
}

describe('the settings page', () => {

  test('an administrator changes every section, saves once, and finds it all kept', async () => {
    const state = pageState();
    state.sharing_limits = { 1025: 20, 1026: 5 };
    const opened = await loggedIn(ADMIN, { state });
    const { page } = opened;
    assert.equal(await page.locator('#who-name').textContent(), 'admin');
    assert.deepEqual(await chosen(page, '#sharing-kind', 'user'), ['alice', 'user 1099 (no longer exists)']);

    await page.getByLabel('Record file transfers in the log').check();
    await page.getByLabel('Use Unix default permissions').check();
    await page.getByLabel('Users and groups may be listed').uncheck();
    await page.getByLabel('Who has the mount right “rf_allow”').selectOption('everyone');
    await page.getByLabel('Who has the mount right “vd_allow”').selectOption('admin');
    await pick(page, '#sharing-kind', 'user', 'bob');
    await unpick(page, '#sharing-kind', 'user 1099 (no longer exists)');
    await pick(page, '#sharing-kind', 'group', 'staff');
    await unpick(page, '#sharing-kind', 'everyone');
    await page.locator('#file-request-kind').getByLabel('Chosen users and groups').check();
    await pick(page, '#file-request-kind', 'user', 'alice');
    await pick(page, '#file-request-kind', 'group', 'administrators');
    await page.getByLabel('Turn off the HTML form of sharing links').uncheck();
    await page.getByLabel('Make sharing links with https').uncheck();
    await page.getByLabel('Allow custom settings on sharing links').check();
    await page.getByLabel('Default limit of sharing links').fill('250');
    await page.getByLabel('Limit of alice').fill('35');
    await page.getByRole('button', { name: 'Remove the limit of bob' }).click();
    await page.locator('.add-limit').getByLabel('User').selectOption({ label: 'admin' });
    await page.locator('.add-limit').getByLabel('Limit').fill('3');
    await page.getByRole('button', { name: 'Add limit' }).click();
    await page.getByLabel('Following the schedule').check();
    await page.getByLabel('Schedule plan').fill('mon-fri 08-18');
    assert.equal(await page.locator('#schedule_plan-count').textContent(), '13 of 255 bytes');

    // The "set" is held back a moment: meanwhile the button shows progress and a second
    // submission sends nothing.
    const sets = [];
    await page.route('**/api/entry', async (route) => {
      if (route.request().postDataJSON().method === 'set') {
        sets.push(route.request().postDataJSON().params);
        await new Promise((resolve) => setTimeout(resolve, 700));
      }
      await route.continue();
    });
    await page.getByRole('button', { name: 'Save' }).click();
    assert.equal(await page.locator('#save').textContent(), 'Saving…');
    assert.equal(await page.locator('#save').isDisabled(), true);
    await page.evaluate(() => document.getElementById('settings-form').requestSubmit());
    await statusSays(page, 'Saved.');
    assert.equal(sets.length, 1);
    for (const key of ['runpgsql', 'sharing_privilege', 'file_request_group_privilege', 'link_limit'])
      assert.ok(key in sets[0], `the set carries ${key}`);

    const dump = served.dump();
    assert.deepEqual(
      ['filebrowserxferlog', 'webfm_use_unix_perm', 'enable_list_usergrp', 'FB_SHARING_SETTING', 'FILE_REQUEST_SETTING',
        'FB_SHARING_HTML_SETTING', 'FB_SHARING_TAVLIN_PROTOCOL', 'FB_SHARING_CUSTOM_SETTING', 'sharing_default_limit']
        .map((key) => dump.config[key]),
      ['yes', 'yes', 'no', 'per_user', 'per_user', 'false', 'http', 'true', '250']);
    assert.deepEqual(dump.mount, { rf_everyone: 1, vd_everyone: 0 });
    assert.deepEqual(dump.sharing_limits, { 1024: 3, 1025: 35 });
    assert.equal(dump.bandwidth['1'].mode, 3);
    assert.equal(dump.bandwidth['1'].schedule_plan, 'mon-fri 08-18');
    const granted = (profile) => Object.keys(dump.sharing_privileges[profile]).filter((id) => dump.sharing_privileges[profile][id]);
    assert.deepEqual([0, 1, 2, 3].map(granted), [['1025', '1026'], ['1025'], ['102'], ['101']]);
    // Only what changed reaches the module's lists, profile by profile.
    assert.deepEqual(served.journalCalls('SharingLinkUtils::SetSharingPriv').map((c) => c.args), [
      [0, { 1026: 'true', 1099: 'false' }], [2, { 100: 'false', 102: 'true' }],
      [1, { 1025: 'true' }], [3, { 101: 'true' }]]);

    await page.reload();
    await whenLoaded(page);
    const checked = (label) => page.getByLabel(label).isChecked();
    assert.deepEqual(await Promise.all(['Record file transfers in the log', 'Use Unix default permissions',
      'Users and groups may be listed', 'Turn off the HTML form of sharing links', 'Make sharing links with https',
      'Allow custom settings on sharing links', 'Following the schedule'].map(checked)),
    [true, true, false, false, false, true, true]);
    assert.equal(await page.locator('#rf_allow').inputValue(), 'everyone');
    assert.equal(await page.locator('#vd_allow').inputValue(), 'admin');
    assert.deepEqual(await chosen(page, '#sharing-kind', 'user'), ['alice', 'bob']);
    assert.deepEqual(await chosen(page, '#sharing-kind', 'group'), ['staff']);
    assert.equal(await page.locator('#file-request-kind').getByLabel('Chosen users and groups').isChecked(), true);
    assert.deepEqual(await chosen(page, '#file-request-kind', 'group'), ['administrators']);
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '250');
    assert.deepEqual(await limitRows(page), [['admin', '3'], ['alice', '35']]);
    assert.equal(await page.locator('#schedule_plan').inputValue(), 'mon-fri 08-18');
    await finish(opened);
  });

  const failures = [
    {
      name: 'a failing store',
      prepare: (s) => s,
      faults: [{ call: 'QIROBandwidthGlobalConfSet', result: -1 }],
      edit: (page) => page.getByLabel('Schedule plan').fill('tue 09-17'),
      kept: async (page) => assert.equal(await page.locator('#schedule_plan').inputValue(), 'tue 09-17'),
      stored: (dump) => assert.equal(dump.bandwidth['1'].schedule_plan, ''),
      shown: /^Error 401: A store, service or library of the appliance failed/,
    },
    {
      name: 'mounting for everyone without the user-home service',
      prepare: (s) => ({ ...s, services: { pgsql: true, userhome: false } }),
      edit: (page) => page.locator('#rf_allow').selectOption('everyone'),
      kept: async (page) => assert.equal(await page.locator('#rf_allow').inputValue(), 'everyone'),
      stored: (dump) => assert.equal(dump.mount.rf_everyone, 0),
      shown: /^Error 450: Mounting for everyone \(rf_allow\) needs the user-home service/,
    },
    {
      name: 'an exception in the module (a host code)',
      prepare: (s) => s,
      faults: [{ call: 'APIRequest::GetParam', args: ['use_unix_default_perm'], result: 'yes' }],
      edit: (page) => page.getByLabel('Default limit of sharing links').fill('77'),
      kept: async (page) => assert.equal(await page.locator('#sharing_default_limit').inputValue(), '77'),
      stored: (dump) => assert.equal(dump.config.sharing_default_limit, '1000'),
      shown: /^Error 9006: The settings service failed/,
      allowed: /status of 500/,
    },
  ];
  for (const failure of failures) {
    test(`an error answer is explained and the form keeps what was typed: ${failure.name}`, async () => {
      const opened = await loggedIn(ADMIN, { state: failure.prepare(pageState()) });
      const { page } = opened;
      if (failure.faults) served.setFaults(failure.faults);
      await failure.edit(page);
      await page.getByRole('button', { name: 'Save' }).click();
      const box = page.locator('#save-error');
      await box.waitFor({ state: 'visible', timeout: WAIT_MS });
      assert.match(await box.textContent(), failure.shown);
      assert.equal(await box.evaluate((node) => node === document.activeElement), true);
      await failure.kept(page);
      served.clearFaults();
      failure.stored(served.dump());
      await finish(opened, failure.allowed);
    });
  }

  test('a user who is not an administrator sees the settings read-only and cannot save', async () => {
    // With the log's database service stopped, which the page says beside the switch.
    const opened = await loggedIn(ALICE, { state: { ...pageState(), services: { pgsql: false, userhome: true } } });
    const { page } = opened;
    assert.match(await page.locator('#pgsql-state').textContent(), /not running: switching the log on starts nothing/);
    assert.match(await page.locator('#read-only').textContent(), /alice, who is not an administrator/);
    assert.equal(await page.locator('#save').isVisible(), false);
    assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], 'read-only');
    for (const field of ['#transfer_log_enable', '#rf_allow', '#sharing_default_limit', '#schedule_plan'])
      assert.equal(await page.locator(field).isDisabled(), true, field);
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '1000');
    // Names are the administrators' to see: the lists show ids.
    assert.deepEqual(await chosen(page, '#sharing-kind', 'user'), ['user 1025', 'user 1099']);

    const before = served.dump();
    const answer = await sendSet(page, { use_unix_default_perm: true, sharing_default_limit: 1 });
    assert.equal(answer.success, false);
    assert.deepEqual(answer.error, { code: 407 });
    assert.deepEqual(answer.host.stored, []);
    const after = served.dump();
    for (const section of ['config', 'mount', 'sharing_privileges', 'sharing_limits', 'bandwidth'])
      assert.deepEqual(after[section], before[section], section);
    await finish(opened);
  });

  test('a session that expires brings the login back, and the edits survive it', async () => {
    const opened = await loggedIn(ADMIN, { options: ['--session-idle', '3'] });
    const { page } = opened;
    await page.getByLabel('Default limit of sharing links').fill('333');
    await page.getByLabel('Use Unix default permissions').check();
    await page.waitForTimeout(5000);  // idle past the limit, with a margin for a busy machine
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('#login').waitFor({ state: 'visible', timeout: WAIT_MS });
    assert.match(await page.locator('#login-reason').textContent(), /session has ended/);
    assert.equal(await page.locator('#login-user').inputValue(), 'admin');
    assert.equal(served.dump().config.sharing_default_limit, '1000');

    await page.locator('#login-password').fill(ADMIN.password);
    await page.locator('#login-password').press('Enter');
    await statusSays(page, 'Your changes are still here');
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '333');
    assert.equal(await page.getByLabel('Use Unix default permissions').isChecked(), true);
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    const config = served.dump().config;
    assert.deepEqual([config.sharing_default_limit, config.webfm_use_unix_perm], ['333', 'yes']);
    // The refused request of the ended session is the one failed load.
    await finish(opened, /status of 401/);
  });

  test('a hostile user name and plan text are shown as text, never run', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    const plan = '<script>window.pwned=2</script>"\'&amp;';
    await pick(page, '#sharing-kind', 'user', HOSTILE_NAME);
    await page.locator('.add-limit').getByLabel('User').selectOption({ label: HOSTILE_NAME });
    await page.locator('.add-limit').getByLabel('Limit').fill('9');
    await page.getByRole('button', { name: 'Add limit' }).click();
    await page.getByLabel('Schedule plan').fill(plan);
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    assert.equal(served.dump().bandwidth['1'].schedule_plan, plan);

    await page.reload();
    await whenLoaded(page);
    assert.equal(await page.locator('#schedule_plan').inputValue(), plan);
    assert.ok((await chosen(page, '#sharing-kind', 'user')).includes(HOSTILE_NAME));
    assert.deepEqual(await limitRows(page), [['alice', '20'], [HOSTILE_NAME, '9']]);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.locator('main img, main script').count(), 0);
    await finish(opened);
  });

  test('the page works with the keyboard alone and passes the accessibility check at both widths', async () => {
    await serve();
    for (const [width, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      const { page, problems, context } = await openPage(served, viewport);
      await page.locator('#login').waitFor({ state: 'visible' });
      assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `login, ${width}`);
      await page.screenshot({ path: join(SCREENSHOTS, `login-${width}.png`) });
      // The login form has the focus: type, Tab, type, Enter.
      await page.keyboard.type(ADMIN.user);
      await page.keyboard.press('Tab');
      await page.keyboard.type(ADMIN.password);
      await page.keyboard.press('Enter');
      await whenLoaded(page);
      assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `settings, ${width}`);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${width}: ${overflow}px wider than the window`);
      await screenshotWhole(page, join(SCREENSHOTS, `settings-${width}.png`));

      if (width === 'desktop') {
        // The first field has the focus; Space ticks it, and Tab reaches Save without a trap.
        assert.equal(await page.evaluate(() => document.activeElement.id), 'transfer_log_enable');
        await page.keyboard.press('Space');
        // A picker by keyboard: arrow to a user, Tab to its button, Enter.
        await page.locator('#sharing-kind').getByLabel('Add a user').focus();
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Tab');
        await page.keyboard.press('Enter');
        assert.equal((await chosen(page, '#sharing-kind', 'user')).length, 3);
        let presses = 0;
        while (await page.evaluate(() => document.activeElement.id) !== 'save' && presses < 80) {
          await page.keyboard.press('Tab');
          presses += 1;
        }
        assert.equal(await page.evaluate(() => document.activeElement.id), 'save');
        await page.keyboard.press('Enter');
        await statusSays(page, 'Saved.');
        assert.equal(served.dump().config.filebrowserxferlog, 'yes');
        assert.equal(Object.values(served.dump().sharing_privileges['0']).filter(Boolean).length, 3);
        await page.getByRole('button', { name: 'Log out' }).press('Enter');
        await page.locator('#login').waitFor({ state: 'visible' });
        assert.equal(await page.evaluate(() => sessionStorage.getItem('qiro-token')), null);
      }
      await context.close();
      assertNoProblems(problems);
    }
  });
});
