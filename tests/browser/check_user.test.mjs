// The page's "Check a user" panel in a real Chromium, against `qiro-webapi serve`: it answers for
// a chosen user by the host's view, updates from unsaved edits without asking the host again,
// says the same in German, shows in the confirmation that widens a right, and agrees with the
// host's rules; a user who is not an administrator reads the chosen accounts by name. The time an edit takes to redraw it is printed as a figure, never a pass mark.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import AxeBuilder from '@axe-core/playwright';
import { WAIT_MS, loggedInPage } from './logged_in_page.mjs';
import { ADMIN, Served, launchChromium, pageState } from './served.mjs';

const BOB = { user: 'bob', password: 'bob-page-pw' };

let browser;
let served;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await served?.stop();
  await browser?.close();
});

async function serve(state = pageState()) {
  await served?.stop();
  served = await Served.start({ state });
  return served;
}

// A logged-in admin's page, with the requests for a settings view it makes.
async function adminPage(language = 'en') {
  const opened = await loggedInPage(browser, served, ADMIN, { language });
  const views = [];
  opened.page.on('request', (request) => {
    if (request.url().includes('/settings-view')) views.push(request.url());
  });
  return { ...opened, views };
}

async function checkUser(page, label, name) {
  const panel = page.locator('#check-user');
  await panel.getByRole('combobox', { name: label }).fill(name);
  await panel.locator('[role="option"]').filter({ has: page.locator('.name', { hasText: new RegExp(`^${name}$`) }) }).click();
  await panel.locator('.view-heading').filter({ hasText: name }).waitFor({ timeout: WAIT_MS });
}

const sentences = (page) => page.locator('#check-user .view-sentences li').allTextContents();
const changes = (page) => page.locator('#check-user .view-changes li').allTextContents();

describe('checking a user', () => {
  test('the panel says each right of the chosen user with its rule, and agrees with the host for every user', async () => {
    await serve();
    const { context, page, problems } = await adminPage();
    await checkUser(page, 'User to check', 'alice');
    const said = await sentences(page);
    assert.ok(said.includes('alice may create sharing links: chosen by name.'), said.join('\n'));
    assert.ok(said.includes('alice may not create file requests: only administrators may.'), said.join('\n'));
    assert.ok(said.includes('alice may make 20 sharing links: a limit of their own.'), said.join('\n'));
    assert.ok(said.includes('alice does not hold the mount right rf_allow: it is for administrators only.'), said.join('\n'));
    assert.deepEqual(await changes(page), []);

    // The page's rules give what the host's give, for a user chosen by name, one chosen through
    // a group, and an administrator, both stored and after edits that change every rule.
    const disagreements = await page.evaluate(async () => {
      const { viewOf } = await import('/page/settings_view.js');
      const { storedToken } = await import('/page/api.js');
      const token = storedToken();
      // Both in one order of keys: the host writes its keys sorted.
      const canonical = (value) => (Array.isArray(value) ? value.map(canonical)
        : value && typeof value === 'object'
          ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, canonical(value[key])])) : value);
      const call = async (method, path, body) => (await (await fetch(path, {
        method, headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': token }, body: body && JSON.stringify(body),
      })).json()).data;
      const found = [];
      const compare = async (label) => {
        const record = await call('POST', '/api/entry', { api: 'QIRO.Vostrel.Settings', version: 1, method: 'get' });
        for (const name of ['admin', 'alice', 'bob']) {
          const host = await call('GET', `/api/users/${name}/settings-view`);
          // The rules, without the sentences and the chosen accounts' names, which the page takes as given.
          const { sentences: unused, chosen: unusedNames, ...rules } = host;
          const mine = viewOf(record, host.subject, host.rf_allow.user_home_running);
          if (JSON.stringify(canonical(mine)) !== JSON.stringify(canonical(rules))) found.push(`${label} ${name}: ${JSON.stringify(mine)} vs ${JSON.stringify(rules)}`);
        }
      };
      await compare('stored');
      await call('POST', '/api/entry', { api: 'QIRO.Vostrel.Settings', version: 1, method: 'set', params: {
        ...await call('POST', '/api/entry', { api: 'QIRO.Vostrel.Settings', version: 1, method: 'get' }),
        sharing_allow: 'admin', file_request_allow: 'per_user', enabled_file_request_group_privilege: '102',
        rf_allow: 'everyone', vd_allow: 'admin', enable_list_usergrp: false, enable_sharing_custom_setting: 'true',
        bandwidth_enable: 'bandwidth_schedule', schedule_plan: 'mon 08-18', link_limit: [],
      } });
      await compare('changed');
      return found;
    });
    assert.deepEqual(disagreements, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('unsaved edits show what a save would change, live and without asking the host, also in the confirmation', async (t) => {
    await serve();
    const { context, page, problems, views } = await adminPage();
    await checkUser(page, 'User to check', 'bob');
    const asked = views.length;
    // bob is in the chosen group "everyone": taking it off the list loses him the right.
    await page.locator('#sharing-kind').getByRole('button', { name: 'Remove everyone', exact: true }).click();
    assert.deepEqual(await changes(page), ['After you save, bob may no longer create sharing links.']);
    await page.locator('#sharing_default_limit').fill('5');
    assert.ok((await changes(page)).includes('After you save, bob may make 5 sharing links instead of 1000.'));
    // Typing the stored value back takes that line away again.
    await page.locator('#sharing_default_limit').fill('1000');
    assert.deepEqual(await changes(page), ['After you save, bob may no longer create sharing links.']);
    assert.equal(views.length, asked, 'an edit asks the host nothing');

    await page.locator('#sharing_allow-everyone').check();
    assert.deepEqual(await changes(page), ['After you save: bob may create sharing links: everyone may.']);
    await page.locator('#vd_allow').selectOption('admin');
    await page.locator('#rf_allow').selectOption('everyone');
    await page.locator('#save').click();
    const dialog = page.locator('#confirm');
    await dialog.waitFor({ state: 'visible', timeout: WAIT_MS });
    const text = await dialog.locator('#confirm-text').textContent();
    assert.ok(text.includes('After you save, bob will hold the mount right rf_allow.'), text);
    assert.ok(text.includes('After you save, bob will no longer hold the mount right vd_allow.'), text);
    assert.ok(await page.evaluate(() => document.activeElement.id) === 'confirm-no', 'the safe choice has the focus');
    await page.locator('#confirm-no').click();

    const results = await new AxeBuilder({ page }).include('#check-user').analyze();
    assert.deepEqual(results.violations.map((v) => `${v.id}: ${v.nodes.length}`), []);
    assert.deepEqual(problems, []);
    t.diagnostic(`requests for the view: ${views.length}`);
    await context.close();
  });

  test('in German the panel speaks German', async () => {
    await serve();
    const { context, page, problems } = await adminPage('de');
    await checkUser(page, 'Zu prüfender Benutzer', 'alice');
    const said = await sentences(page);
    assert.ok(said.includes('alice darf Freigabelinks erstellen: namentlich ausgewählt.'), said.join('\n'));
    await page.locator('#sharing_allow-admin').check();
    assert.deepEqual(await changes(page), ['Nach dem Speichern darf alice keine Freigabelinks mehr erstellen.']);
    // Every English text of the sentences has its German words.
    const missing = await page.evaluate(async () => {
      const { viewTexts } = await import('/page/settings_view.js');
      const { GERMAN } = await import('/page/messages-de.js');
      return viewTexts().filter((text) => !(text in GERMAN));
    });
    assert.deepEqual(missing, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a user who is not an administrator reads the chosen users and groups by name, not by id', async () => {
    // bob may not look accounts up; alice (1025), admin, staff and administrators are chosen
    // and none of them is bob or his group; 1099 is no user.
    const state = pageState();
    state.users.find((user) => user.name === 'bob').password = BOB.password;
    state.sharing_privileges = { 0: { 1025: true, 1099: true }, 1: { 1024: true }, 2: { 102: true }, 3: { 101: true } };
    await serve(state);
    const { context, page, problems } = await loggedInPage(browser, served, BOB);
    const values = Object.fromEntries(await page.locator('#read-only-values dl.values > div').evaluateAll((rows) =>
      rows.map((row) => [row.querySelector('dt').textContent, row.querySelector('dd').textContent])));
    assert.equal(values['Users chosen for sharing links'], 'alice, user 1099');
    assert.equal(values['Groups chosen for sharing links'], 'staff');
    assert.equal(values['Users chosen for file requests'], 'admin');
    assert.equal(values['Groups chosen for file requests'], 'administrators');
    assert.equal(values['Limits of chosen users'], 'alice: 20');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('on 10,000 users and 1,000 groups an edit redraws the panel: the time per keystroke, as a figure', async (t) => {
    const state = pageState();
    const groups = Array.from({ length: 1000 }, (unused, g) => ({ name: `group${g}`, gid: 2000 + g, members: [] }));
    for (let i = 0; i < 10000; i += 1) {
      const name = `user${i}`;
      state.users.push({ name, uid: 5000 + i, gid: 100 });
      for (let k = 0; k < 1 + (i % 20); k += 1) groups[(i + k * 53) % 1000].members.push(name);
    }
    state.groups.push(...groups);
    state.sharing_privileges = { 0: {}, 1: {}, 2: {}, 3: {} };
    for (let i = 0; i < 10000; i += 10) state.sharing_privileges[0][5000 + i] = true;
    for (let g = 0; g < 1000; g += 5) state.sharing_privileges[2][2000 + g] = true;
    await serve(state);
    const { context, page, problems } = await adminPage();
    await checkUser(page, 'User to check', 'user9999');
    const times = await page.evaluate(() => {
      const field = document.getElementById('sharing_default_limit');
      const spent = [];
      for (let i = 0; i < 60; i += 1) {
        field.value = String(100 + i);
        const start = performance.now();
        field.dispatchEvent(new Event('input', { bubbles: true }));
        spent.push(performance.now() - start);
      }
      return spent.sort((a, b) => a - b);
    });
    assert.ok((await changes(page)).some((line) => line.includes('instead of 1000')), 'the panel followed the edits');
    const median = times[Math.floor(times.length / 2)];
    t.diagnostic(`per keystroke on 10,000 users: median ${median.toFixed(2)} ms, slowest ${times[times.length - 1].toFixed(2)} ms`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
