// The settings page's smaller behaviours in a real Chromium: what counts as an unsaved change,
// which choice a question focuses, the Save button behind a question, a failed save on a phone,
// and a refused login in German.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DESKTOP, PHONE, WAIT_MS, loggedInPage, whenSaved } from './logged_in_page.mjs';
import { ADMIN, Served, launchChromium, pageState } from './served.mjs';

let browser;
let served;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await served?.stop();
  await browser?.close();
});

async function serve(start = {}) {
  await served?.stop();
  served = await Served.start(start);
}

describe('the page\'s details', () => {
  test('typing the stored value back is no change: the status, the reload guard and the tab title follow', async () => {
    await serve();
    const { context, page, problems } = await loggedInPage(browser, served, ADMIN);
    const title = await page.title();
    const limit = page.getByLabel('Sharing links a user may make');
    await limit.fill('42');
    assert.equal(await page.locator('#status').textContent(), 'Unsaved changes');
    assert.equal(await page.title(), `Unsaved: ${title}`);
    await limit.fill('1000');
    assert.equal(await page.locator('#status').textContent(), '');
    assert.equal(await page.title(), title);
    // A choice taken and given back is no change either.
    await page.locator('#sharing_allow-everyone').check();
    assert.equal(await page.locator('#status').textContent(), 'Unsaved changes');
    await page.locator('#sharing_allow-per_user').check();
    assert.equal(await page.locator('#status').textContent(), '');
    const asked = [];
    page.on('dialog', (dialog) => {
      asked.push(dialog.type());
      dialog.dismiss();
    });
    await page.reload();
    assert.deepEqual(asked, [], 'nothing unsaved: a reload asks nothing');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a conflict asks with the safe choice focused, and Save does not say "Saving…" behind the question', async () => {
    await serve();
    const { context, page, problems } = await loggedInPage(browser, served, ADMIN);
    // Someone else changes the settings after this page loaded them.
    const other = await page.evaluate(async () => {
      const { storedToken } = await import('/page/api.js');
      const response = await fetch('/api/settings', {
        method: 'PATCH', headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': storedToken() },
        body: JSON.stringify({ sharing_default_limit: 43 }),
      });
      return response.status;
    });
    assert.equal(other, 200);
    // The same field: a change of another would be saved without a question.
    await page.getByLabel('Sharing links a user may make').fill('42');
    await page.getByRole('button', { name: 'Save' }).click();
    const dialog = page.locator('#conflict');
    await dialog.waitFor({ state: 'visible', timeout: WAIT_MS });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'conflict-cancel');
    assert.equal(await page.locator('#save').textContent(), 'Save');
    assert.equal(await page.locator('#save').getAttribute('aria-busy'), null);
    assert.doesNotMatch(await page.locator('#status').textContent(), /Saving/, 'the bar says nothing is being saved');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'hidden', timeout: WAIT_MS });
    assert.match(await page.locator('#status').textContent(), /^Not saved: the settings changed since you loaded them/);
    assert.equal(served.dump().config.sharing_default_limit, '43', 'Enter on the focused choice wrote nothing');
    assert.deepEqual(problems.filter((p) => !/status of 412/.test(p)), []);
    await context.close();
  });

  // B saves its edits, then A, loaded before B saved, saves its own: the dialog A is shown.
  async function staleSave(a, b, editB, editA) {
    await editB(b.page);
    await b.page.getByRole('button', { name: 'Save' }).click();
    await whenSaved(b.page);
    await editA(a.page);
    await a.page.getByRole('button', { name: 'Save' }).click();
    const dialog = a.page.getByRole('dialog', { name: 'The settings changed since you loaded them' });
    await dialog.waitFor({ timeout: WAIT_MS });
    return dialog;
  }

  // Two tabs of one administrator: B saves the limit and the schedule, A (stale) the limit and
  // the Unix permissions. The limit is A's to choose; B's schedule and A's permissions are kept.
  for (const { choice, limit } of [{ choice: /^stored now: 66 /, limit: '66' }, { choice: /^yours: 55$/, limit: '55' }]) {
    test(`a field both sessions changed is a choice (${limit} chosen) and the rest merges`, async () => {
      await serve();
      const a = await loggedInPage(browser, served, ADMIN);
      const b = await loggedInPage(browser, served, ADMIN);
      const dialog = await staleSave(a, b, async (page) => {
        await page.getByLabel('Sharing links a user may make').fill('66');
        await page.getByLabel('Schedule of the bandwidth limits').fill('sat 10-12');
      }, async (page) => {
        await page.getByLabel('Sharing links a user may make').fill('55');
        await page.getByLabel('Give files the Unix default permissions').check();
      });
      assert.equal(await a.page.evaluate(() => document.activeElement.id), 'conflict-cancel');
      const told = await dialog.textContent();
      assert.match(told, /Another session of yours saved the settings/);
      assert.match(told, /stored now: 66 \(another session, \d\d:\d\d:\d\d\)/);
      const choices = dialog.getByRole('radio');
      assert.deepEqual((await choices.evaluateAll((r) => r.map((i) => i.closest('fieldset').querySelector('legend').textContent))),
        ['Sharing links a user may make', 'Sharing links a user may make'], 'only the field both changed is a choice');
      const apply = dialog.getByRole('button', { name: 'Apply my changes on top' });
      assert.equal(await apply.isDisabled(), true, 'no save before the choice');
      await dialog.getByRole('radio', { name: choice }).check();
      await apply.click();
      await whenSaved(a.page);
      const dump = served.dump();
      assert.equal(dump.config.sharing_default_limit, limit);
      assert.equal(dump.bandwidth['1'].schedule_plan, 'sat 10-12', 'the other session\'s other field is kept');
      assert.equal(dump.config.webfm_use_unix_perm, 'yes', 'this session\'s other field is applied');
      assert.equal(await a.page.getByLabel('Sharing links a user may make').inputValue(), limit);
      assert.deepEqual(a.problems.filter((p) => !/status of 412/.test(p)), []);
      assert.deepEqual(b.problems, []);
      await a.context.close();
      await b.context.close();
    });
  }

  // The limits table both changed the same way: "get" names the users, the page's table does not,
  // and that is no difference to choose between.
  test('a field both sessions set to the same value is no choice, and the rest applies', async () => {
    const state = pageState();
    state.sharing_limits = { 1025: 20 };
    await serve({ state });
    const a = await loggedInPage(browser, served, ADMIN);
    const b = await loggedInPage(browser, served, ADMIN);
    const dialog = await staleSave(a, b, (page) => page.getByLabel('Limit of alice').fill('21'), async (page) => {
      await page.getByLabel('Limit of alice').fill('21');
      await page.getByLabel('Give files the Unix default permissions').check();
    });
    assert.equal(await dialog.locator('fieldset.clash').count(), 0);
    await dialog.getByRole('button', { name: 'Apply my changes on top' }).click();
    await whenSaved(a.page);
    const dump = served.dump();
    assert.deepEqual(dump.sharing_limits, { 1025: 21 });
    assert.equal(dump.config.webfm_use_unix_perm, 'yes');
    assert.deepEqual(a.problems.filter((p) => !/status of 412/.test(p)), []);
    assert.deepEqual(b.problems, []);
    await a.context.close();
    await b.context.close();
  });

  test('the login screen has no empty user row, its language switch sits at the right, and one chooser shows the keyboard hint', async () => {
    await serve();
    for (const viewport of [DESKTOP, PHONE]) {
      const context = await browser.newContext({ viewport, isMobile: viewport === PHONE, hasTouch: viewport === PHONE });
      const page = await context.newPage();
      await page.goto(served.url + '/');
      await page.locator('#login').waitFor({ state: 'visible', timeout: WAIT_MS });
      const header = await page.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const top = box('.top');
        const title = box('.top h1');
        return { height: top.height, titleBottom: title.bottom, right: top.right - box('.language').right,
          who: getComputedStyle(document.getElementById('who')).display };
      });
      assert.equal(header.who, 'none', `${viewport.width}: no user row before a login`);
      assert.ok(header.height - header.titleBottom < 20, `${viewport.width}: the header ends below its title (${JSON.stringify(header)})`);
      assert.ok(header.right < 40, `${viewport.width}: the switch at the right edge (${header.right}px from it)`);
      await context.close();
    }
    for (const [viewport, shown] of [[DESKTOP, 1], [PHONE, 0]]) {
      const { context, page } = await loggedInPage(browser, served, ADMIN, { viewport });
      const hints = await page.locator('.combobox .keys-hint').evaluateAll((nodes) =>
        nodes.filter((node) => node.getBoundingClientRect().height > 1).length);
      assert.equal(hints, shown, `${viewport.width}: keyboard hints drawn`);
      await context.close();
    }
  });

  test('at 320 px a word such as "administrators" is never cut in two', async () => {
    await serve();
    const { context, page, problems } = await loggedInPage(browser, served, ADMIN, { viewport: { width: 320, height: 700 } });
    // Chosen, so that the group's name is in a list too.
    await page.locator('#file-request-kind').getByLabel('Chosen users and groups').check();
    const groups = page.locator('#file-request-kind fieldset.picker', { hasText: 'Chosen groups' });
    await groups.getByRole('combobox', { name: 'Add a group' }).fill('admin');
    await groups.locator('[role="option"]').first().click();
    const cut = await page.evaluate(() => {
      const found = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.parentElement.checkVisibility()) continue;
        for (const match of node.nodeValue.matchAll(/administrators/gi)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
          if (lines.size > 1) found.push(`${node.parentElement.className || node.parentElement.nodeName}: ${node.nodeValue.trim()}`);
        }
      }
      return found;
    });
    assert.deepEqual(cut, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('in German a refused login and a host\'s refusal speak German, with the code alone in small print', async () => {
    await serve();
    const context = await browser.newContext({ viewport: DESKTOP });
    await context.addInitScript(() => localStorage.setItem('qiro-language', 'de'));
    const page = await context.newPage();
    await page.goto(served.url + '/');
    await page.locator('#login-user').fill(ADMIN.user);
    await page.locator('#login-password').fill('not-the-password');
    await page.locator('#login-password').press('Enter');
    const error = page.locator('#login-error');
    await error.waitFor({ state: 'visible', timeout: WAIT_MS });
    assert.equal(await error.locator('small.code').textContent(), 'Code 9103');
    assert.doesNotMatch(await error.textContent(), /The login|wrong user/);
    await context.close();

    const { context: german, page: admin } = await loggedInPage(browser, served, ADMIN, { language: 'de' });
    served.setFaults([{ call: 'APIRequest::GetParam', args: ['use_unix_default_perm'], result: 'yes' }]);
    await admin.getByLabel('Freigabelinks, die ein Benutzer erstellen darf').fill('77');
    await admin.getByRole('button', { name: 'Speichern' }).click();
    const bar = admin.locator('#save-error');
    await bar.waitFor({ state: 'visible', timeout: WAIT_MS });
    served.clearFaults();
    const said = `${await bar.textContent()} ${await admin.locator('.field-error').allTextContents()}`;
    assert.match(said, /Code 9006/);
    assert.match(said, /Das Gerät hat die Anfrage abgelehnt\./);
    assert.doesNotMatch(said, /The module|exception/);
    await german.close();
  });

  test('on a phone a failed save says so in one line and its link brings the field into view, clear of the bar', async () => {
    await serve();
    const { context, page, problems } = await loggedInPage(browser, served, ADMIN, { viewport: PHONE });
    served.setFaults([{ call: 'QIROBandwidthGlobalConfSet', result: -1 }]);
    await page.getByLabel('Schedule of the bandwidth limits').fill('sun 01-02');
    await page.getByRole('button', { name: 'Save' }).click();
    const bar = page.locator('#save-error');
    await bar.waitFor({ state: 'visible', timeout: WAIT_MS });
    served.clearFaults();
    await bar.getByRole('link', { name: 'Go to “Schedule of the bandwidth limits”' }).click();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'schedule_plan');
    const [field, actions] = await page.evaluate(() => ['schedule_plan', 'actions'].map((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return { top: box.top, bottom: box.bottom };
    }));
    assert.ok(field.top >= 0 && field.bottom <= actions.top, `the field (${field.top}–${field.bottom}) is clear of the bar (from ${actions.top})`);
    assert.match(await page.locator('#schedule_plan-error').textContent(), /not stored\. .+ What you typed is kept\./);
    assert.deepEqual(problems.filter((p) => !/status of 500/.test(p)), []);
    await context.close();
  });

  test('history entries read in words: a failure\'s meaning, a restore linked to its entry, the time to the second', async () => {
    await serve();
    const { context, page, problems } = await loggedInPage(browser, served, ADMIN);
    const saved = () => page.waitForFunction(() => /^(Saved|Restored)\./.test(document.getElementById('status').textContent), null, { timeout: WAIT_MS });
    await page.getByLabel('Sharing links a user may make').fill('42');
    await page.getByRole('button', { name: 'Save' }).click();
    await saved();
    served.setFaults([{ call: 'QIROBandwidthGlobalConfSet', result: -1 }]);
    await page.getByLabel('Schedule of the bandwidth limits').fill('sun 01-02');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('#save-error').waitFor({ state: 'visible', timeout: WAIT_MS });
    served.clearFaults();
    // A change after the good one, so that going back to it changes something.
    assert.equal(await page.evaluate(async () => (await fetch('/api/settings', {
      method: 'PATCH', headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': sessionStorage.getItem('qiro-token') },
      body: JSON.stringify({ sharing_default_limit: 43 }),
    })).status), 200);

    await page.getByRole('button', { name: 'History' }).click();
    const items = page.locator('#history-list > li');
    await items.nth(2).waitFor({ timeout: WAIT_MS });
    const [failed, good] = [items.nth(1), items.nth(2)];
    assert.match(await failed.textContent(), /This change failed: A store, service or library of the appliance failed.*Code 401/);
    const meta = good.locator('.meta strong');
    assert.match(await meta.textContent(), /\d:\d\d:\d\d/, 'the time to the second');
    const goodId = await good.getAttribute('data-entry');
    const entry = await page.evaluate(async (id) => (await (await fetch(`/api/history/${id}`,
      { headers: { 'X-QIRO-Token': sessionStorage.getItem('qiro-token') } })).json()).data, goodId);
    assert.equal(await meta.getAttribute('title'), entry.time);

    await page.getByLabel('Sharing links a user may make').fill('7');
    await good.getByRole('button', { name: 'Go back to the settings after this change' }).click();
    await page.getByRole('dialog', { name: 'Restore these settings?' }).getByRole('button', { name: 'Restore these settings' }).click();
    await saved();
    assert.equal(served.dump().config.sharing_default_limit, '42');
    const link = items.first().getByRole('link', { name: `Restore of entry ${goodId}` });
    assert.equal(await link.getAttribute('href'), `#history-entry-${goodId}`);
    assert.equal(await page.locator(`#history-entry-${goodId}`).getAttribute('data-entry'), goodId);
    assert.deepEqual(problems.filter((p) => !/status of 500/.test(p)), []);
    await context.close();
  });
});
