// The settings page in a real Chromium, against `qiro-webapi serve` on a fresh appliance per
// test: what a person does on the page, and what reaches the module and its stores.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { AnswerContract } from './answer_contract.mjs';
import { saveAllEdits } from './save_all.mjs';
import { DESKTOP, PHONE, WAIT_MS, logIn, openPage as openSharedPage, whenLoaded } from './logged_in_page.mjs';
import { ADMIN, ALICE, HOSTILE_NAME, Served, launchChromium, pageState } from './served.mjs';

const SCREENSHOTS = process.env.QIRO_SCREENSHOTS || fileURLToPath(new URL('../../build/screenshots', import.meta.url));

let browser;
let served;  // the current test's server
const contract = new AnswerContract();
before(async () => {
  browser = await launchChromium();
  // Every page's answers are checked against the served document.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    contract.watch(context);
    return context;
  };
  mkdirSync(SCREENSHOTS, { recursive: true });
});
afterEach(async () => {
  assert.deepEqual(await contract.takeFaults(), [], 'answers the served OpenAPI document does not describe');
});
after(async () => {
  await served?.stop();
  await browser?.close();
});

// A fresh page on `served`, collecting what it logs as an error, what it throws and its dialogs.
const openPage = (served, viewport = DESKTOP) => openSharedPage(browser, served, { viewport, dismissDialogs: true });

// Fails on every problem that `allowed` (a pattern of expected failed requests) does not cover.
function assertNoProblems(problems, allowed = null) {
  assert.deepEqual(problems.filter((p) => !(allowed && allowed.test(p))), []);
}

async function statusSays(page, text) {
  await page.locator('#status', { hasText: text }).waitFor({ timeout: WAIT_MS });
}

// The names listed as chosen in one picker ("user" or "group") of a kind's container.
function chosen(page, kind, noun) {
  return page.locator(`${kind} fieldset.picker`, { hasText: `Chosen ${noun}s` }).locator('.chosen-list .name')
    .allTextContents();
}

// A pattern that matches `text` and nothing else.
function exactly(text) {
  const escaped = text.replace(/[.*+?^$|()[\]{}\\]/g, (c) => `\\${c}`);
  return new RegExp(`^${escaped}$`);
}

// Types `name` into a chooser and clicks its option.
async function choose(scope, label, name) {
  const box = scope.getByRole('combobox', { name: label });
  await box.fill(name);
  await scope.locator('[role="option"]').filter({ has: scope.page().locator('.name', { hasText: exactly(name) }) }).click();
}

async function pick(page, kind, noun, name) {
  const picker = page.locator(`${kind} fieldset.picker`, { hasText: `Chosen ${noun}s` });
  await choose(picker, `Add a ${noun}`, name);
}

async function addLimit(page, name, limit) {
  await choose(page.locator('.add-limit'), 'User', name);
  await page.locator('.add-limit').getByLabel('Limit').fill(limit);
  await page.getByRole('button', { name: 'Add limit' }).click();
}

async function unpick(page, kind, name) {
  await page.locator(kind).getByRole('button', { name: `Remove ${name}`, exact: true }).click();
}

async function limitRows(page) {
  return page.locator('table.limits tbody tr').evaluateAll((rows) => rows.map((row) => [
    row.querySelector('th .name').textContent, row.querySelector('input').value]));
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

// The record as "get" answers it to this tab's session.
function storedRecord(page) {
  return page.evaluate(async () => {
    const response = await fetch('/api/entry', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': sessionStorage.getItem('qiro-token') },
      body: JSON.stringify({ api: 'QIRO.Vostrel.Settings', version: 1, method: 'get' }),
    });
    return (await response.json()).data;
  });
}

// The field of a key of one value: the control whose id is the key, or the radio buttons of the
// element whose data-key names it.
async function fieldOf(page, key) {
  const control = page.locator(`#${key}`);
  return (await control.count()) ? { control } : { radios: page.locator(`[data-key~="${key}"] input[type="radio"]`) };
}

// Sets the field of one edit of saveAllEdits to its value, as a person would.
async function makeEdit(page, { key, kind, after }) {
  const { control, radios } = await fieldOf(page, key);
  if (radios) return radios.and(page.locator(`[value="${after}"]`)).check();
  if (kind === 'boolean' || kind === 'text-boolean') return control.setChecked(after === true || after === 'true');
  if (kind === 'choice') return control.selectOption(after);
  return control.fill(String(after));
}

// The value the field of one edit shows, in the record's kind.
async function shownValue(page, { key, kind }) {
  const { control, radios } = await fieldOf(page, key);
  if (radios) return radios.and(page.locator(':checked')).getAttribute('value');
  if (kind === 'boolean') return control.isChecked();
  if (kind === 'text-boolean') return String(await control.isChecked());
  if (kind === 'choice') return control.inputValue();
  return kind === 'number' ? Number(await control.inputValue()) : control.inputValue();
}

// A fresh appliance served; the server of a test that failed before its end is stopped first.
async function serve(start = {}) {
  await contract.settle();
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
  await contract.settle();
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

    // Every key of one value gets another, as the description makes the edits; these keys the
    // test picks: the modes whose lists it edits, the right whose question it answers, the plan.
    const before = served.dump();
    const stored = await storedRecord(page);
    const edits = saveAllEdits(await describedRecord(served.url), await describedParameters(served.url), stored, {
      sharing_allow: 'per_user', file_request_allow: 'per_user', rf_allow: 'everyone',
      bandwidth_enable: 'bandwidth_schedule', schedule_plan: 'mon-fri 08-18',
    });
    for (const edit of edits) await makeEdit(page, edit);
    await pick(page, '#sharing-kind', 'user', 'bob');
    await unpick(page, '#sharing-kind', 'user 1099 (no longer exists)');
    await pick(page, '#sharing-kind', 'group', 'staff');
    await unpick(page, '#sharing-kind', 'everyone');
    await pick(page, '#file-request-kind', 'user', 'alice');
    await pick(page, '#file-request-kind', 'group', 'administrators');
    await page.getByLabel('Limit of alice').fill('35');
    await page.getByRole('button', { name: 'Remove the limit of bob' }).click();
    await addLimit(page, 'admin', '3');
    assert.equal(await page.locator('#schedule_plan-count').textContent(), '13 of 255 bytes');

    // The save is held back a moment: meanwhile the button shows progress and a second
    // submission sends nothing.
    const loaded = await readRecord(page);
    const saves = [];
    await page.route('**/api/settings', async (route) => {
      if (route.request().method() === 'PATCH') {
        saves.push({ ...route.request().postDataJSON(), ifMatch: route.request().headers()['if-match'] });
        await new Promise((resolve) => setTimeout(resolve, 700));
      }
      await route.continue();
    });
    await page.getByRole('button', { name: 'Save' }).click();
    // rf_allow goes to everyone: the page asks first, and says what that means.
    const dialog = page.getByRole('dialog');
    assert.match(await dialog.textContent(), /Every user, not only administrators, will have the mount right “rf_allow”/);
    await dialog.getByRole('button', { name: 'Save anyway' }).click();
    assert.equal(await page.locator('#save').textContent(), 'Saving…');
    assert.equal(await page.locator('#save').isDisabled(), true);
    await page.evaluate(() => document.getElementById('settings-form').requestSubmit());
    await statusSays(page, 'Saved.');
    assert.equal(saves.length, 1);
    // The keys changed, each expected to hold what the form loaded, and nothing else: the
    // lists as the ids added and removed.
    const { expect, set, ifMatch } = saves[0];
    assert.equal(ifMatch, undefined, 'no tag of the whole record: only the keys changed are expected');
    const changed = edits.filter((edit) => edit.after !== edit.before);
    const lists = ['sharing_privilege', 'sharing_group_privilege', 'file_request_privilege', 'file_request_group_privilege'];
    assert.deepEqual(Object.keys(set).sort(), [...changed.map((edit) => edit.key), ...lists, 'link_limit'].sort());
    assert.deepEqual(Object.keys(expect).sort(), Object.keys(set).sort());
    for (const key of Object.keys(expect)) assert.deepEqual(expect[key], loaded[key], key);
    assert.deepEqual(set.sharing_privilege, { add: [1026], remove: [1099] });
    assert.deepEqual(set.sharing_group_privilege, { add: [102], remove: [100] });
    // Each key goes in the kind that the record describes: a JSON boolean, or one of its enum's words.
    const record = await describedRecord(served.url);
    assert.deepEqual(wrongKinds(record, set), []);
    assert.ok(Object.values(record).some((schema) => schema.enum && schema.enum.includes('true')), 'a text boolean is described');

    // "set" carries each edit, and each changed key's configuration key (as "set" names it) is
    // rewritten.
    assert.deepEqual(changed.filter((edit) => set[edit.key] !== edit.after).map((edit) => edit.key), []);
    const dump = served.dump();
    assert.ok(changed.length >= 10, `${changed.length} keys changed`);
    assert.deepEqual(changed.filter((edit) => edit.configurationKey &&
      dump.config[edit.configurationKey] === before.config[edit.configurationKey]).map((edit) => edit.key), []);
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
    const shown = {};
    for (const edit of edits) shown[edit.key] = await shownValue(page, edit);
    assert.deepEqual(shown, Object.fromEntries(edits.map((edit) => [edit.key, edit.after])));
    assert.deepEqual(await chosen(page, '#sharing-kind', 'user'), ['alice', 'bob']);
    assert.deepEqual(await chosen(page, '#sharing-kind', 'group'), ['staff']);
    assert.deepEqual(await chosen(page, '#file-request-kind', 'group'), ['administrators']);
    assert.deepEqual(await limitRows(page), [['admin', '3'], ['alice', '35']]);
    await finish(opened);
  });

  const failures = [
    {
      name: 'a failing store',
      prepare: (s) => s,
      faults: [{ call: 'QIROBandwidthGlobalConfSet', result: -1 }],
      edit: (page) => page.getByLabel('Schedule of the bandwidth limits').fill('tue 09-17'),
      kept: async (page) => assert.equal(await page.locator('#schedule_plan').inputValue(), 'tue 09-17'),
      stored: (dump) => assert.equal(dump.bandwidth['1'].schedule_plan, ''),
      // The Save bar says it in one line with a link; the detail is at the field not stored.
      at: '#schedule_plan',
      shown: /^Error: Schedule of the bandwidth limits: not stored\. A store, service or library of the appliance failed/,
      code: 401,
    },
    {
      name: 'mounting for everyone without the user-home service',
      prepare: (s) => ({ ...s, services: { pgsql: true, userhome: false } }),
      edit: (page) => page.locator('#rf_allow').selectOption('everyone'),
      kept: async (page) => assert.equal(await page.locator('#rf_allow').inputValue(), 'everyone'),
      stored: (dump) => assert.equal(dump.mount.rf_everyone, 0),
      confirm: true,
      field: '#rf_allow',
      shown: /^Giving the “rf_allow” mount right to everyone needs the user-home service.*Code 450$/,
    },
    {
      name: 'an exception in the module (a host code)',
      prepare: (s) => s,
      faults: [{ call: 'APIRequest::GetParam', args: ['use_unix_default_perm'], result: 'yes' }],
      edit: (page) => page.getByLabel('Sharing links a user may make').fill('77'),
      kept: async (page) => assert.equal(await page.locator('#sharing_default_limit').inputValue(), '77'),
      stored: (dump) => assert.equal(dump.config.sharing_default_limit, '1000'),
      at: '#sharing_default_limit',
      code: 9006,
      // The host's own words for its code, from its description; a plain sentence without it.
      shown: (document) => {
        const entry = (document['x-host-codes'] || []).find((e) => e.code === 9006);
        return entry ? `${entry.meaning.charAt(0).toUpperCase()}${entry.meaning.slice(1)}` : 'The appliance refused the request.';
      },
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
      if (failure.confirm) await page.getByRole('dialog').getByRole('button', { name: 'Save anyway' }).click();
      // A code about one field is shown at the field and in the summary, otherwise in the Save bar.
      const box = page.locator(failure.field ? '#error-summary' : '#save-error');
      await box.waitFor({ state: 'visible', timeout: WAIT_MS });
      const text = await box.textContent();
      if (failure.at) {
        assert.match(text, new RegExp(`^Not everything was stored\\. Go to “.+” Code ${failure.code}$`));
        const detail = await page.locator(`${failure.at}-error`).textContent();
        if (typeof failure.shown === 'function') {
          const document = await (await fetch(`${served.url}/api/openapi.json`)).json();
          assert.ok(detail.includes(failure.shown(document)), detail);
        } else {
          assert.match(detail, failure.shown);
        }
      } else {
        assert.match(failure.field ? await page.locator(`${failure.field}-error`).textContent() : text,
          failure.field ? /^Error: Giving the “rf_allow” mount right/ : failure.shown);
      }
      if (failure.field) {
        assert.match(text, /^There is a problem/);
        assert.equal(await page.locator(failure.field).getAttribute('aria-invalid'), 'true');
        assert.match(await page.locator(failure.field).getAttribute('aria-describedby'), /rf_allow-error/);
      }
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
    // Values as text, with no control to tab to, disabled or not.
    assert.equal(await page.locator('#settings').locator('input, select, textarea, button').filter({ visible: true }).count(), 0);
    // Every setting in the form's order and words; the lists by the names alice may know (her own,
    // her groups', those of the limits), other ids as ids.
    const values = await page.locator('dl.values > div').evaluateAll((rows) =>
      rows.map((row) => [row.querySelector('dt').textContent, row.querySelector('dd').textContent]));
    assert.deepEqual(values, [
      ['Keep a log of file transfers', 'No'],
      ['Give files the Unix default permissions', 'No'],
      ['Let users list the users and groups', 'Yes'],
      ['Who has the mount right rf_allow', 'Administrators only'],
      ['Who has the mount right vd_allow', 'Everyone'],
      ['Who may create sharing links', 'Chosen users and groups'],
      ['Users chosen for sharing links', 'alice, user 1099'],
      ['Groups chosen for sharing links', 'everyone'],
      ['Who may create file requests', 'Administrators only'],
      ['Users chosen for file requests', 'none'],
      ['Groups chosen for file requests', 'none'],
      ['Turn off the HTML form of sharing links', 'Yes'],
      ['Make sharing links with https', 'Yes'],
      ['Let users change the settings of their links', 'No'],
      ['Sharing links a user may make', '1000'],
      ['Limits of chosen users', 'alice: 20'],
      ['When the file manager\'s bandwidth limits apply', 'Never (off)'],
      ['Schedule of the bandwidth limits', '(empty)'],
    ]);
    assert.match(await page.locator('#read-only-values .state').textContent(), /not running/);
    assert.ok((await page.locator('#read-only-values .view-sentences li').allTextContents())
      .includes('alice may create sharing links: chosen by name.'), 'what the settings say for her');
    await screenshotWhole(page, join(SCREENSHOTS, 'read-only-desktop.png'));
    await page.setViewportSize(PHONE);
    await screenshotWhole(page, join(SCREENSHOTS, 'read-only-phone.png'));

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
    // Long enough that the saves after the new login land within it on a loaded machine too.
    const opened = await loggedIn(ADMIN, { options: ['--session-idle', '8'] });
    const { page } = opened;
    await page.getByLabel('Sharing links a user may make').fill('333');
    await page.getByLabel('Give files the Unix default permissions').check();
    await page.waitForTimeout(10000);  // idle past the limit, with a margin for a busy machine
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('#login').waitFor({ state: 'visible', timeout: WAIT_MS });
    assert.match(await page.locator('#login-reason').textContent(), /session has ended/);
    assert.equal(await page.locator('#login-user').inputValue(), 'admin');
    assert.equal(served.dump().config.sharing_default_limit, '1000');

    await page.locator('#login-password').fill(ADMIN.password);
    await page.locator('#login-password').press('Enter');
    await statusSays(page, 'Your changes are still here');
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '333');
    assert.equal(await page.getByLabel('Give files the Unix default permissions').isChecked(), true);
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
    await addLimit(page, HOSTILE_NAME, '9');
    await page.getByLabel('Schedule of the bandwidth limits').fill(plan);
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
        // A chooser by keyboard: type, arrow down past the first match, Enter.
        await page.locator('#sharing-kind').getByRole('combobox', { name: 'Add a user' }).focus();
        await page.keyboard.type('o');
        const names = await page.locator('#sharing-kind [role="option"] .name').allTextContents();
        assert.deepEqual([...names].sort(), [HOSTILE_NAME, 'bob'].sort());
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Enter');
        assert.ok((await chosen(page, '#sharing-kind', 'user')).includes(names[1]));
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

// An appliance of `users` users, `groups` groups and `limits` per-user limits, with 300 users
// and 200 groups chosen for sharing links.
function largeState({ users = 10000, groups = 1000, limits = 2000 } = {}) {
  const state = pageState();
  for (let i = 0; i < users; i += 1) state.users.push({ name: `user${String(i).padStart(5, '0')}`, uid: 20000 + i, gid: 100 });
  for (let i = 0; i < groups; i += 1) state.groups.push({ name: `team${String(i).padStart(4, '0')}`, gid: 30000 + i, members: [] });
  state.sharing_limits = {};
  for (let i = 0; i < limits; i += 1) state.sharing_limits[20000 + i * 5] = i % 90;
  state.sharing_privileges = { 0: {}, 1: {}, 2: {}, 3: {} };
  for (let i = 0; i < 300; i += 1) state.sharing_privileges[0][20000 + i * 7] = true;
  for (let i = 0; i < 200; i += 1) state.sharing_privileges[2][30000 + i * 3] = true;
  return state;
}

// The settings' "set" parameters and their schemas, as the served description gives them.
async function describedParameters(url) {
  const document = await (await fetch(`${url}/api/openapi.json`)).json();
  return document.components.schemas['QIRO.Vostrel.Settings.v1.set.Request'].properties.params.properties;
}

// The keys of the record that "get" answers and their schemas, as the served description gives them.
async function describedRecord(url) {
  const document = await (await fetch(`${url}/api/openapi.json`)).json();
  return document.components.schemas['QIRO.Vostrel.Settings.v1.get.Answer'].properties.data.properties;
}

// The keys of `params` not of the kind that the record describes: a JSON boolean, or one of an
// enum's words.
function wrongKinds(record, params) {
  return Object.entries(record).filter(([key, schema]) => key in params && (schema.type === 'boolean'
    ? typeof params[key] !== 'boolean' : Array.isArray(schema.enum) && !schema.enum.includes(params[key])))
    .map(([key]) => key);
}

// What keeps the page from showing the described parameters, as sentences: a parameter without a
// field (the control whose id is its name, or an element whose data-key names it), and a key of
// the record whose field is not of its kind (a checkbox for a boolean, JSON or "true"/"false";
// a drop-down or radio buttons with exactly the enum's words for any other enum).
function fieldProblems(page, parameters, record) {
  return page.evaluate(({ parameters, record }) => {
    const problems = [];
    for (const name of parameters) {
      const field = document.getElementById(name) || document.querySelector(`[data-key~="${CSS.escape(name)}"]`);
      const schema = record[name];
      if (!field) {
        problems.push(`${name}: no field`);
        continue;
      }
      if (!schema) continue;
      const words = Array.isArray(schema.enum) ? [...schema.enum].sort() : null;
      const textBoolean = words && words.join() === 'false,true';
      if (schema.type === 'boolean' || textBoolean) {
        if (!field.matches('input[type="checkbox"]')) problems.push(`${name}: not a checkbox`);
      } else if (words) {
        const offered = [...field.querySelectorAll('option, input[type="radio"]')].map((c) => c.value).sort();
        if (offered.join() !== words.join()) problems.push(`${name}: offers ${offered.join()} for ${words.join()}`);
      }
    }
    return problems;
  }, { parameters, record });
}

// Counts the saves the page sends (PATCH /api/settings), and keeps the keys they set.
async function recordSets(page) {
  const sets = [];
  await page.route('**/api/settings', async (route) => {
    if (route.request().method() === 'PATCH') sets.push(route.request().postDataJSON().set);
    await route.continue();
  });
  return sets;
}

describe('the settings page at scale, and its guards', () => {

  test('on an appliance of 10,000 users the choosers search, the lists page by 50, and the page stays short', async (t) => {
    await serve({ state: largeState() });
    const opened = await openPage(served);
    const { page } = opened;
    const started = Date.now();
    await logIn(page, ADMIN);
    await whenLoaded(page);
    t.diagnostic(`log in to a loaded form: ${Date.now() - started} ms`);  // a figure, not a pass mark

    await screenshotWhole(page, join(SCREENSHOTS, 'large-desktop.png'));
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    assert.ok(height < 4000, `the page is ${height}px tall`);
    assert.equal(await page.locator('table.limits tbody tr').count(), 50);
    assert.equal(await page.locator('#limit-table .count').textContent(), 'Showing 50 of 2000.');
    const users = page.locator('#sharing-kind fieldset.picker', { hasText: 'Chosen users' });
    assert.equal(await users.locator('.chosen-list li').count(), 50);
    await users.getByRole('button', { name: 'Show 50 more' }).click();
    assert.equal(await users.locator('.chosen-list li').count(), 100);
    await users.getByLabel('Filter the chosen users').fill('user0209');
    // Of the chosen users (every 7th from user00000), those whose name holds "user0209".
    assert.deepEqual(await chosen(page, '#sharing-kind', 'user'), ['user02093']);
    assert.equal(await users.locator('.count').textContent(), 'Showing 1 of 1 that match, 300 in all.');

    // Three letters and a choice: one keystroke sequence finds user 09999 among 10,000.
    const box = page.locator('#sharing-kind').getByRole('combobox', { name: 'Add a user' });
    await box.focus();
    await page.keyboard.type('999');
    assert.equal(await box.getAttribute('aria-expanded'), 'true');
    const listed = await page.locator(`#${await box.getAttribute('aria-controls')} [role="option"] .name`).allTextContents();
    assert.ok(listed.length <= 50 && listed.every((name) => name.includes('999')), listed.join());
    assert.ok(listed.includes('user09999'));
    for (let i = 0; i < listed.indexOf('user09999'); i += 1) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await users.getByLabel('Filter the chosen users').fill('user09999');
    assert.deepEqual(await chosen(page, '#sharing-kind', 'user'), ['user09999']);
    await screenshotWhole(page, join(SCREENSHOTS, 'large-search-desktop.png'));
    assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], 'large');

    // A bad limit on a row the paging hides: the summary's link brings the row into view.
    await page.locator('#limit-table .filter').fill('');
    const sets = await recordSets(page);
    await page.locator('#limit-table .filter').fill('user01995');
    await page.getByLabel('Limit of user01995').fill('many');
    await page.locator('#limit-table .filter').fill('');
    await page.getByRole('button', { name: 'Save' }).click();
    const link = page.locator('#error-summary a', { hasText: '“Limit of user01995”' });
    await link.click();
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label') ||
      document.querySelector(`label[for="${document.activeElement.id}"]`).textContent), 'Limit of user01995');
    assert.equal(sets.length, 0);
    await page.getByLabel('Limit of user01995').fill('4');
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    assert.equal(served.dump().sharing_limits[20000 + 399 * 5], 4);
    assert.equal(Object.keys(served.dump().sharing_limits).length, 2000);
    await opened.context.close();
    assertNoProblems(opened.problems);

    const phone = await openPage(served, PHONE);
    await logIn(phone.page, ADMIN);
    await whenLoaded(phone.page);
    const phoneHeight = await phone.page.evaluate(() => document.documentElement.scrollHeight);
    assert.ok(phoneHeight < 6000, `the page is ${phoneHeight}px tall at phone width`);
    await screenshotWhole(phone.page, join(SCREENSHOTS, 'large-phone.png'));
    await finish(phone);
  });

  test('errors show at their fields and in a summary that links to each, and nothing is sent', async () => {
    for (const [width, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      await serve();
      const opened = await openPage(served, viewport);
      const { page } = opened;
      await logIn(page, ADMIN);
      await whenLoaded(page);
      const sets = await recordSets(page);
      await page.getByLabel('Sharing links a user may make').fill('4294967296');
      await page.getByLabel('Limit of alice').fill('2.5');
      await page.getByLabel('Schedule of the bandwidth limits').fill('x'.repeat(256));
      await page.getByRole('button', { name: 'Save' }).click();
      const summary = page.locator('#error-summary');
      assert.equal(await summary.evaluate((node) => node === document.activeElement), true);
      assert.deepEqual(await summary.locator('a').evaluateAll((links) => links.map((a) => [a.getAttribute('href'), a.textContent])), [
        ['#sharing_default_limit', '“Sharing links a user may make” must be a whole number from 0 to 4294967295.'],
        [`#${await page.getByLabel('Limit of alice').getAttribute('id')}`, '“Limit of alice” must be a whole number from -2147483648 to 2147483647.'],
        ['#schedule_plan', '“Schedule of the bandwidth limits” must be at most 255 bytes.'],
      ]);
      for (const field of ['#sharing_default_limit', '#schedule_plan']) {
        const input = page.locator(field);
        assert.equal(await input.getAttribute('aria-invalid'), 'true', field);
        const message = page.locator(`${field}-error`);
        assert.ok((await input.getAttribute('aria-describedby')).split(' ').includes(`${field.slice(1)}-error`), field);
        assert.match(await message.textContent(), /^Error: “/);
      }
      assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `errors, ${width}`);
      await screenshotWhole(page, join(SCREENSHOTS, `error-summary-${width}.png`));
      await summary.locator('a', { hasText: 'Schedule of the bandwidth limits' }).click();
      assert.equal(await page.evaluate(() => document.activeElement.id), 'schedule_plan');
      assert.equal(sets.length, 0);

      // Each field that is put right loses its message; the summary goes with the last.
      await page.getByLabel('Sharing links a user may make').fill('4294967295');
      assert.equal(await page.locator('#sharing_default_limit-error').count(), 0);
      assert.equal(await summary.locator('li').count(), 2);
      await page.getByLabel('Limit of alice').fill('-3');
      await page.getByLabel('Schedule of the bandwidth limits').fill('mon 08-09');
      assert.equal(await summary.isVisible(), false);
      await page.getByRole('button', { name: 'Save' }).click();
      await statusSays(page, 'Saved.');
      assert.equal(served.dump().config.sharing_default_limit, '4294967295');
      assert.equal(served.dump().sharing_limits['1025'], -3);
      await finish(opened);
    }
  });

  test('the README glossary uses the page\'s own labels and the record\'s keys', async () => {
    const readme = readFileSync(fileURLToPath(new URL('../../README.md', import.meta.url)), 'utf8');
    const section = /## The settings in plain words\n([\s\S]*?)\n## /.exec(readme);
    assert.ok(section, 'the glossary section');
    const labels = [...section[1].matchAll(/\*\*([^*]+)\*\*/g)].map((m) => m[1]);
    const keys = [...section[1].matchAll(/`([a-z_]+)`/g)].map((m) => m[1]);
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    const onPage = await page.evaluate(() => [...document.querySelectorAll('label, legend, caption')]
      .map((node) => node.textContent.trim()));
    assert.deepEqual(labels.filter((label) => !onPage.includes(label)), [], 'glossary words not on the page');
    const described = await describedParameters(served.url);
    assert.deepEqual(keys.filter((key) => !(key in described)), [], 'glossary keys that "set" does not read');
    const settingKeys = Object.keys(described).filter((key) => !/^(enabled|disabled)_/.test(key));
    assert.deepEqual(settingKeys.filter((key) => !keys.includes(key)), [], 'settings the glossary leaves out');
    await finish(opened);
  });

  test('the page has a field for every described parameter, with the described bounds', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    const described = await describedParameters(served.url);
    const record = await describedRecord(served.url);
    assert.deepEqual(await fieldProblems(page, Object.keys(described), record), []);
    // The check sees a key described without its markup, and a field of the wrong kind.
    const invented = { ...record, not_on_the_page: { type: 'boolean' }, schedule_plan: { type: 'string', enum: ['true', 'false'] } };
    assert.deepEqual(await fieldProblems(page, [...Object.keys(described), 'not_on_the_page'], invented),
      ['schedule_plan: not a checkbox', 'not_on_the_page: no field']);
    const bounded = Object.entries(described).filter(([, schema]) => 'minimum' in schema || 'maximum' in schema);
    assert.ok(bounded.length > 0);
    for (const [name, schema] of bounded) {
      const field = page.locator(`#${name}`);
      assert.deepEqual([await field.getAttribute('data-minimum'), await field.getAttribute('data-maximum')],
        [String(schema.minimum), String(schema.maximum)], name);
    }
    await finish(opened);
  });

  test('without the description the page still sends each changed key in the kind the record has it', async () => {
    await serve();
    const context = await browser.newContext({ viewport: DESKTOP });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.route('**/api/openapi.json', (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(served.url + '/');
    await logIn(page, ADMIN);
    await whenLoaded(page);
    await page.getByLabel('Keep a log of file transfers').check();
    await page.getByLabel('Make sharing links with https').uncheck();
    await page.getByLabel('Who has the mount right vd_allow').selectOption('admin');
    const sets = await recordSets(page);
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    const record = await describedRecord(served.url);
    assert.deepEqual(wrongKinds(record, sets[0]), []);
    assert.deepEqual([sets[0].transfer_log_enable, sets[0].sharing_tavlin_protocol, sets[0].vd_allow], [true, 'false', 'admin']);
    await context.close();
    assert.deepEqual(problems, []);
    assert.deepEqual(served.dump().mount, { rf_everyone: 0, vd_everyone: 0 });
    await served.stop();
    served = null;
  });

  test('where mounting is not supported neither view shows the mount rights, and Save sends none', async () => {
    const state = pageState();
    state.config.supportmount = 'no';
    const opened = await loggedIn(ADMIN, { state });
    const { page } = opened;
    assert.equal(await page.locator('#mount-section').isVisible(), false);
    await page.getByLabel('Give files the Unix default permissions').check();
    const sets = await recordSets(page);
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    assert.deepEqual(['rf_allow', 'vd_allow', 'use_unix_default_perm'].map((key) => key in sets[0]), [false, false, true]);
    assert.equal(served.dump().config.webfm_use_unix_perm, 'yes');
    // The read-only view leaves the rows out; the setting after them is still in its place.
    const reader = await openPage(served);
    await logIn(reader.page, ALICE);
    await whenLoaded(reader.page);
    const labels = await reader.page.locator('dl.values dt').allTextContents();
    assert.deepEqual(labels.slice(2, 4), ['Let users list the users and groups', 'Who may create sharing links']);
    await reader.context.close();
    assertNoProblems(reader.problems);
    await finish(opened);
  });

  test('a stored default limit above 2^31 saves, and a set without limit changes keeps the stored limits', async () => {
    const state = pageState();
    state.config.sharing_default_limit = '3000000000';
    state.sharing_limits = { 1025: 20, 1099: 7 };
    const opened = await loggedIn(ADMIN, { state });
    const { page } = opened;
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '3000000000');
    const sets = await recordSets(page);
    await page.getByLabel('Give files the Unix default permissions').check();
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    assert.deepEqual(sets, [{ use_unix_default_perm: true }], 'an unchanged limit table is not sent');
    const dump = served.dump();
    assert.equal(dump.config.sharing_default_limit, '3000000000');
    assert.equal(dump.config.webfm_use_unix_perm, 'yes');
    assert.deepEqual(dump.sharing_limits, state.sharing_limits);

    // A changed limit sends the table; a default above 2^31 goes as the number it is.
    await page.getByLabel('Limit of alice').fill('21');
    await page.getByLabel('Sharing links a user may make').fill('3000000001');
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    assert.deepEqual(sets[1], { link_limit: [{ uid: 1025, limit: 21 }], sharing_default_limit: 3000000001 });
    assert.equal(served.dump().config.sharing_default_limit, '3000000001');
    await finish(opened);
  });

  test('widening a right to everyone asks first and says what it means', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    const sets = await recordSets(page);
    await page.locator('#sharing-kind').getByLabel('Everyone').check();
    await page.locator('#file-request-kind').getByLabel('Everyone').check();
    await page.getByRole('button', { name: 'Save' }).click();
    const dialog = page.getByRole('dialog', { name: 'Give these rights to everyone?' });
    await dialog.waitFor();
    const text = await dialog.textContent();
    assert.match(text, /Every user will be able to create sharing links/);
    assert.match(text, /Every user will be able to create file requests/);
    assert.doesNotMatch(text, /mount right/);
    assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], 'confirmation');
    await page.screenshot({ path: join(SCREENSHOTS, 'confirm-desktop.png') });
    await page.setViewportSize(PHONE);
    await page.screenshot({ path: join(SCREENSHOTS, 'confirm-phone.png') });
    await page.setViewportSize(DESKTOP);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(sets.length, 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save');
    assert.equal(served.dump().config.FB_SHARING_SETTING, 'per_user');

    await page.getByRole('button', { name: 'Save' }).click();
    await dialog.getByRole('button', { name: 'Save anyway' }).click();
    await statusSays(page, 'Saved.');
    assert.equal(sets.length, 1);
    assert.deepEqual([served.dump().config.FB_SHARING_SETTING, served.dump().config.FILE_REQUEST_SETTING], ['all_user', 'all_user']);
    // Already everyone: saving again asks nothing.
    await page.getByLabel('Give files the Unix default permissions').check();
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    assert.equal(sets.length, 2);
    await finish(opened);
  });

  test('unsaved edits are announced, and reload and log out ask before they are lost', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    // Searching is not an edit.
    await page.locator('#sharing-kind').getByRole('combobox', { name: 'Add a user' }).fill('bo');
    assert.equal(await page.locator('#status').textContent(), '');
    await page.getByLabel('Sharing links a user may make').fill('42');
    assert.equal(await page.locator('#status').textContent(), 'Unsaved changes');

    const asked = [];
    page.removeAllListeners('dialog');
    page.on('dialog', (dialog) => {
      asked.push(dialog.type());
      dialog.dismiss();
    });
    await page.reload({ timeout: 2000 }).catch(() => {});
    assert.deepEqual(asked, ['beforeunload']);
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '42');

    await page.getByRole('button', { name: 'Log out' }).click();
    const dialog = page.getByRole('dialog', { name: 'Log out and lose your changes?' });
    await dialog.waitFor();
    await screenshotWhole(page, join(SCREENSHOTS, 'unsaved-logout-desktop.png'));
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.locator('#settings').isVisible(), true);
    assert.notEqual(await page.evaluate(() => sessionStorage.getItem('qiro-token')), null);

    // Saved, the status says so, and the next edit says unsaved again.
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    await page.getByLabel('Let users list the users and groups').uncheck();
    assert.equal(await page.locator('#status').textContent(), 'Unsaved changes');
    await page.getByRole('button', { name: 'Log out' }).click();
    await dialog.getByRole('button', { name: 'Log out and discard them' }).click();
    await page.locator('#login').waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => sessionStorage.getItem('qiro-token')), null);
    assert.equal(served.dump().config.enable_list_usergrp, 'yes');
    // Nothing unsaved any more: a reload asks nothing.
    await page.reload();
    assert.deepEqual(asked, ['beforeunload']);
    await finish(opened);
  });

  test('a parameter the host refuses is shown at its field', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    // The page never sends a wrong type itself: the request is spoiled on its way, as a proxy might.
    await page.route('**/api/settings', async (route) => {
      if (route.request().method() !== 'PATCH') return route.continue();
      const body = route.request().postDataJSON();
      body.set.sharing_default_limit = 'twelve';
      return route.continue({ postData: JSON.stringify(body) });
    });
    await page.getByLabel('Give files the Unix default permissions').check();
    await page.getByRole('button', { name: 'Save' }).click();
    const message = page.locator('#sharing_default_limit-error');
    await message.waitFor({ timeout: WAIT_MS });
    assert.match(await message.textContent(), /Code 9009$/);
    assert.equal(await page.locator('#error-summary a').getAttribute('href'), '#sharing_default_limit');
    assert.equal(await page.locator('#sharing_default_limit').getAttribute('aria-invalid'), 'true');
    assert.equal(await page.locator('#status').textContent(), 'Unsaved changes');
    assert.equal(served.dump().config.webfm_use_unix_perm, 'no');
    await finish(opened, /status of 400/);
  });

  test('login errors say what to do, with the code in small print', async () => {
    await serve();
    const opened = await openPage(served);
    const { page } = opened;
    const described = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/api/openapi.json')) described.push(request.url());
    });
    await logIn(page, { user: 'admin', password: 'not-the-password' });
    const error = page.locator('#login-error');
    await error.waitFor({ state: 'visible' });
    assert.match(await error.locator('span').textContent(), /^The user name or the password is wrong\. Check both, then log in again\.$/);
    // The sentence says what the code means: the small print is the code alone.
    assert.equal(await error.locator('small.code').textContent(), 'Code 9103');
    assert.deepEqual(described, [], 'the login page does without the description');
    await page.screenshot({ path: join(SCREENSHOTS, 'login-error-desktop.png') });
    await finish(opened, /status of 401/);
  });

  test('the dark scheme passes the accessibility check, and the first paint does not shift', async (t) => {
    await serve();
    for (const [width, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      const context = await browser.newContext({ viewport, colorScheme: 'dark', isMobile: viewport === PHONE });
      await context.addInitScript(() => {
        window.layoutShift = 0;
        window.shifted = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            if (entry.hadRecentInput) continue;
            window.layoutShift += entry.value;
            for (const source of entry.sources || [])
              if (source.node) window.shifted.push(source.node.id || source.node.className || source.node.nodeName);
          }
        }).observe({ type: 'layout-shift', buffered: true });
      });
      const page = await context.newPage();
      await page.goto(served.url + '/');
      await page.locator('#login').waitFor({ state: 'visible' });
      assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `dark login, ${width}`);
      await logIn(page, ADMIN);
      await whenLoaded(page);
      // A reload with the session kept: the settings are the first thing painted.
      await page.reload();
      await whenLoaded(page);
      await page.waitForTimeout(300);
      const shift = await page.evaluate(() => window.layoutShift);
      t.diagnostic(`layout shift, ${width}: ${shift.toFixed(4)}`);
      assert.ok(shift < 0.1, `${width}: layout shift ${shift} (${await page.evaluate(() => window.shifted.join(', '))})`);
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), 'rgb(19, 23, 28)');
      await page.getByLabel('Sharing links a user may make').fill('x');
      await page.getByRole('button', { name: 'Save' }).click();
      assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `dark settings, ${width}`);
      await screenshotWhole(page, join(SCREENSHOTS, `dark-${width}.png`));
      await context.close();
    }
    await served.stop();
    served = null;
  });

  test('in German every text comes from the catalogue, and the switch goes back to English', async () => {
    const state = pageState();
    state.sharing_limits = { 1025: 20 };
    for (const [width, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      await serve({ state });
      const context = await browser.newContext({ viewport, locale: 'de-DE', isMobile: viewport === PHONE });
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      await page.goto(served.url + '/');
      await page.locator('#login').waitFor({ state: 'visible' });
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
      assert.equal(await page.locator('#login-title').textContent(), 'Anmelden');
      await page.getByLabel('Benutzername').fill(ADMIN.user);
      await page.getByLabel('Passwort').fill('falsch');
      await page.getByLabel('Passwort').press('Enter');
      await page.locator('#login-error').waitFor({ state: 'visible' });
      assert.match(await page.locator('#login-error').textContent(), /^Benutzername oder Passwort ist falsch\./);
      await page.getByLabel('Passwort').fill(ADMIN.password);
      await page.getByLabel('Passwort').press('Enter');
      await whenLoaded(page);
      assert.equal(await page.getByLabel('Dateiübertragungen protokollieren').isChecked(), false);
      await page.getByLabel('Freigabelinks, die ein Benutzer erstellen darf').fill('-1');
      await page.locator('#sharing-kind').getByLabel('Alle', { exact: true }).check();
      assert.equal(await page.locator('#status').textContent(), 'Ungespeicherte Änderungen');
      await page.getByRole('button', { name: 'Speichern' }).click();
      assert.match(await page.locator('#error-summary').textContent(),
        /^Es gibt ein Problem„Freigabelinks, die ein Benutzer erstellen darf“ muss eine ganze Zahl von 0 bis 4294967295 sein\.$/);
      await page.getByLabel('Freigabelinks, die ein Benutzer erstellen darf').fill('12');
      await page.getByRole('button', { name: 'Speichern' }).click();
      await page.getByRole('dialog', { name: 'Diese Rechte allen geben?' }).waitFor();
      assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `German, ${width}`);
      await page.screenshot({ path: join(SCREENSHOTS, `german-confirm-${width}.png`) });
      await page.getByRole('button', { name: 'Trotzdem speichern' }).click();
      await statusSays(page, 'Gespeichert.');
      await screenshotWhole(page, join(SCREENSHOTS, `german-${width}.png`));
      assert.deepEqual(await page.evaluate(async () => (await import('/page/i18n.js')).untranslated()), []);

      // The switch keeps the choice over a reload; the login stays.
      await page.getByLabel('Sprache').selectOption('en');
      await page.waitForFunction(() => document.documentElement.lang === 'en');
      await whenLoaded(page);
      assert.equal(await page.getByRole('button', { name: 'Save' }).isVisible(), true);
      assert.equal(await page.getByLabel('Keep a log of file transfers').isVisible(), true);
      await context.close();
      assert.deepEqual(problems, []);
      assert.equal(served.dump().config.sharing_default_limit, '12');
    }
    await served.stop();
    served = null;
  });
});

// The host's history of changes, read with this tab's session.
function readHistory(page, path) {
  return page.evaluate(async (p) => {
    const response = await fetch(p, { headers: { 'X-QIRO-Token': sessionStorage.getItem('qiro-token') } });
    return (await response.json()).data;
  }, path);
}

// The record as "get" answers it now.
function readRecord(page) {
  return page.evaluate(async () => {
    const response = await fetch('/api/entry', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': sessionStorage.getItem('qiro-token') },
      body: JSON.stringify({ api: 'QIRO.Vostrel.Settings', version: 1, method: 'get', params: {} }),
    });
    return (await response.json()).data;
  });
}

// Axe finds nothing serious in the state shown, in the light and in the dark scheme.
async function accessibleInBothSchemes(page, what) {
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    assert.deepEqual(seriousViolations(await new AxeBuilder({ page }).analyze()), [], `${what}, ${colorScheme}`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

describe('changes by several administrators', () => {

  test('two administrators: saves of different fields both land unasked; the same field asks, and reload discards', async () => {
    await serve();
    const first = await openPage(served, DESKTOP);
    const second = await openPage(served, PHONE);
    for (const { page } of [first, second]) {
      await logIn(page, ADMIN);
      await whenLoaded(page);
    }
    const conflict = (page) => page.getByRole('dialog', { name: 'The settings changed since you loaded them' });
    await first.page.getByLabel('Give files the Unix default permissions').check();
    await first.page.getByRole('button', { name: 'Save' }).click();
    await statusSays(first.page, 'Saved.');

    // The second, loaded before the first saved, changes another field: no question.
    await second.page.getByLabel('Schedule of the bandwidth limits').fill('sat 10-12');
    await second.page.getByRole('button', { name: 'Save' }).click();
    await statusSays(second.page, 'Saved.');
    assert.equal(await conflict(second.page).isVisible(), false);
    let dump = served.dump();
    assert.equal(dump.config.webfm_use_unix_perm, 'yes', 'the first administrator\'s change is kept');
    assert.equal(dump.bandwidth['1'].schedule_plan, 'sat 10-12');
    // The form shows both changes.
    assert.equal(await second.page.getByLabel('Give files the Unix default permissions').isChecked(), true);
    assert.equal(await second.page.locator('#schedule_plan').inputValue(), 'sat 10-12');
    const history = await readHistory(second.page, '/api/history');
    assert.deepEqual(history.entries.map((e) => [e.channel, Object.keys(e.changes).sort()]),
      [['page', ['schedule_plan']], ['page', ['use_unix_default_perm']]]);

    // The first, now stale, changes the schedule too, and one more field: the schedule is a choice.
    await first.page.getByLabel('Let users list the users and groups').uncheck();
    await first.page.getByLabel('Schedule of the bandwidth limits').fill('sun 01-02');
    await first.page.getByRole('button', { name: 'Save' }).click();
    const dialog = conflict(first.page);
    await dialog.waitFor({ timeout: WAIT_MS });
    const told = await dialog.textContent();
    assert.match(told, /admin, .*, from 127\.0\.0\.1, on the settings page/);
    // Only what was saved since this page's own save is named.
    assert.match(told, /Schedule of the bandwidth limits: \(empty\) → sat 10-12/);
    assert.doesNotMatch(told, /Unix default permissions/);
    assert.deepEqual(await dialog.locator('fieldset.clash legend').allTextContents(), ['Schedule of the bandwidth limits']);
    assert.match(told, /stored now: sat 10-12 \(another session, \d\d:\d\d:\d\d\)/);
    // Nothing of the first administrator's is stored before the choice.
    dump = served.dump();
    assert.deepEqual([dump.config.enable_list_usergrp, dump.bandwidth['1'].schedule_plan], ['yes', 'sat 10-12']);
    await first.page.screenshot({ path: join(SCREENSHOTS, 'conflict-desktop.png') });
    await first.page.setViewportSize(PHONE);
    await accessibleInBothSchemes(first.page, 'conflict, phone');
    await first.page.screenshot({ path: join(SCREENSHOTS, 'conflict-phone.png') });
    await first.page.setViewportSize(DESKTOP);

    // Reload instead: a confirmation first, then the stored record.
    await dialog.getByRole('button', { name: 'Reload and discard my changes' }).click();
    const sure = first.page.getByRole('dialog', { name: 'Discard your changes?' });
    await sure.waitFor();
    await accessibleInBothSchemes(first.page, 'discard confirmation, desktop');
    await sure.getByRole('button', { name: 'Reload and discard my changes' }).click();
    await statusSays(first.page, 'Reloaded.');
    assert.equal(await first.page.locator('#schedule_plan').inputValue(), 'sat 10-12');
    assert.equal(await first.page.getByLabel('Let users list the users and groups').isChecked(), true);
    assert.equal(served.dump().config.enable_list_usergrp, 'yes');
    await second.context.close();
    await finish(first, /status of 412/);
    assertNoProblems(second.problems);
  });

  test('the History view lists the page\'s changes, pages with "next", and restores an entry', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    await page.getByLabel('Let users list the users and groups').uncheck();
    await page.getByRole('button', { name: 'Save' }).click();
    await statusSays(page, 'Saved.');
    // More changes than one page of the view holds, through the API.
    for (let i = 1; i <= 20; i += 1) {
      const record = await readRecord(page);
      delete record.runpgsql;
      delete record.link_limit;
      const answer = await sendSet(page, { ...record, sharing_default_limit: 100 + i });
      assert.equal(answer.success, true);
    }
    await page.reload();
    await whenLoaded(page);
    await page.getByRole('button', { name: 'History' }).click();
    const items = page.locator('#history-list > li');
    await items.first().waitFor({ timeout: WAIT_MS });
    assert.equal(await items.count(), 20);
    assert.match(await items.first().textContent(), /through the API.*Sharing links a user may make: 119 → 120/);
    const older = page.getByRole('button', { name: 'Show older changes' });
    await older.click();
    await page.waitForFunction(() => document.querySelectorAll('#history-list > li').length === 21);
    assert.equal(await older.isHidden(), true);
    const pageEntry = items.last();
    const id = await pageEntry.getAttribute('data-entry');
    assert.match(await pageEntry.textContent(), /admin, .*on the settings page.*Let users list the users and groups: Yes → No/);
    for (const [width, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      await page.setViewportSize(viewport);
      await accessibleInBothSchemes(page, `history, ${width}`);
      await screenshotWhole(page, join(SCREENSHOTS, `history-${width}.png`));
    }
    await page.setViewportSize(DESKTOP);

    // Restoring the page's entry: what changes from now is said first.
    await page.getByLabel('Give files the Unix default permissions').check();
    await pageEntry.getByRole('button', { name: 'Go back to the settings after this change' }).click();
    const dialog = page.getByRole('dialog', { name: 'Restore these settings?' });
    await dialog.waitFor();
    const told = await dialog.textContent();
    assert.match(told, /Sharing links a user may make: 120 → 1000/);
    assert.match(told, /not saved yet are discarded/);
    assert.doesNotMatch(told, /Let users list/);
    await accessibleInBothSchemes(page, 'restore confirmation');
    await page.screenshot({ path: join(SCREENSHOTS, 'restore-confirm-desktop.png') });
    await page.setViewportSize(PHONE);
    await page.screenshot({ path: join(SCREENSHOTS, 'restore-confirm-phone.png') });
    await page.setViewportSize(DESKTOP);
    await dialog.getByRole('button', { name: 'Restore these settings' }).click();
    await statusSays(page, 'Restored.');
    const entry = await readHistory(page, `/api/history/${id}`);
    assert.deepEqual(await readRecord(page), entry.after);
    assert.equal(await page.locator('#sharing_default_limit').inputValue(), '1000');
    assert.equal(await page.getByLabel('Give files the Unix default permissions').isChecked(), false);
    assert.equal(served.dump().config.sharing_default_limit, '1000');
    // The restore is itself an entry, listed first.
    assert.match(await items.first().textContent(), /on the settings page.*Sharing links a user may make: 120 → 1000/);
    assert.equal(await items.first().getByRole('link').textContent(), `Restore of entry ${id}`);

    // Going back to the settings before the page's entry: the record that entry holds as before.
    const pageEntryAgain = page.locator(`#history-entry-${id}`);
    await older.click();
    await pageEntryAgain.waitFor({ timeout: WAIT_MS });
    await pageEntryAgain.getByRole('button', { name: 'Go back to the settings before this change' }).click();
    const before = page.getByRole('dialog', { name: 'Restore these settings?' });
    await before.waitFor();
    assert.match(await before.textContent(), /These were the settings before the change of admin/);
    assert.match(await before.textContent(), /Let users list the users and groups: No → Yes/);
    await before.getByRole('button', { name: 'Restore these settings' }).click();
    // The view lists the restore first, marked as the settings before that entry.
    await items.first().getByRole('link', { name: `Restore of the settings before entry ${id}` }).waitFor({ timeout: WAIT_MS });
    assert.match(await page.locator('#status').textContent(), /^Restored\./);
    assert.deepEqual(await readRecord(page), entry.before);
    assert.equal(served.dump().config.enable_list_usergrp, 'yes');
    assert.equal(await page.getByLabel('Let users list the users and groups').isChecked(), true);
    assert.match(await items.first().textContent(), /Let users list the users and groups: No → Yes/);
    await finish(opened);
  });

  test('a failed save marks the fields that were not stored and says what was', async () => {
    const opened = await loggedIn(ADMIN);
    const { page } = opened;
    served.setFaults([{ call: 'QIROBandwidthGlobalConfSet', result: -1 }]);
    await page.getByLabel('Let users list the users and groups').uncheck();
    await page.getByLabel('Schedule of the bandwidth limits').fill('sun 01-02');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('#save-error').waitFor({ state: 'visible', timeout: WAIT_MS });
    served.clearFaults();
    const dump = served.dump();
    assert.equal(dump.config.enable_list_usergrp, 'no');
    assert.equal(dump.bandwidth['1'].schedule_plan, '');
    const plan = page.locator('#schedule_plan');
    assert.equal(await plan.getAttribute('aria-invalid'), 'true');
    assert.match(await page.locator('#schedule_plan-error').textContent(),
      /^Error: Schedule of the bandwidth limits: not stored\. .+ What you typed is kept\.$/);
    assert.equal(await page.locator('#enable_list_usergrp').getAttribute('aria-invalid'), null);
    assert.match(await page.locator('#status').textContent(), /^Stored all the same: Let users list the users and groups\.$/);
    assert.equal(await plan.inputValue(), 'sun 01-02');
    for (const [width, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      await page.setViewportSize(viewport);
      await accessibleInBothSchemes(page, `not stored, ${width}`);
      await screenshotWhole(page, join(SCREENSHOTS, `not-stored-${width}.png`));
    }
    // Typing there takes the mark away.
    await plan.fill('sun 01-03');
    assert.notEqual(await plan.getAttribute('aria-invalid'), 'true');
    assert.equal(await page.locator('#schedule_plan-error').count(), 0);
    await finish(opened);
  });
});
