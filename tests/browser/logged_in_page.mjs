// Pages of `served` in browser contexts of their own: what a page logs as an error or throws is
// collected in `problems`. `language` is stored before the page starts; with `dismissDialogs`
// a dialog the page opens is dismissed and counted as a problem.
export const WAIT_MS = 15000;
export const DESKTOP = { width: 1280, height: 900 };
export const PHONE = { width: 390, height: 844 };

export async function openPage(browser, served, { language = null, viewport = DESKTOP, dismissDialogs = false } = {}) {
  const context = await browser.newContext({ viewport, isMobile: viewport === PHONE, hasTouch: viewport === PHONE });
  if (language) await context.addInitScript((chosen) => localStorage.setItem('qiro-language', chosen), language);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  if (dismissDialogs) {
    page.on('dialog', (dialog) => {
      problems.push(`dialog: ${dialog.message()}`);
      dialog.dismiss();
    });
  }
  await page.goto(served.url + '/');
  return { context, page, problems };
}

export async function logIn(page, who) {
  await page.locator('#login-user').fill(who.user);
  await page.locator('#login-password').fill(who.password);
  await page.locator('#login-password').press('Enter');
}

// The form is shown and loaded: nothing is left in its status line.
export async function whenLoaded(page) {
  await page.waitForFunction(() => !document.getElementById('settings').hidden &&
    document.getElementById('status').textContent === '', null, { timeout: WAIT_MS });
}

// A page logged in as `who` with the form loaded.
export async function loggedInPage(browser, served, who, { language = 'en', viewport = DESKTOP } = {}) {
  const opened = await openPage(browser, served, { language, viewport });
  await logIn(opened.page, who);
  await whenLoaded(opened.page);
  return opened;
}

// Once the status line says the save went through.
export async function whenSaved(page) {
  await page.waitForFunction(() => /^Saved\./.test(document.getElementById('status').textContent), null, { timeout: WAIT_MS });
}
