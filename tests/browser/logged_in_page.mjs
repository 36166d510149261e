// A page of `served` in its own browser context, logged in as `who` with the form loaded: what
// the page logs as an error or throws is collected in `problems`. `language` is stored before
// the page starts.
export const WAIT_MS = 15000;
export const DESKTOP = { width: 1280, height: 900 };
export const PHONE = { width: 390, height: 844 };

export async function loggedInPage(browser, served, who, { language = 'en', viewport = DESKTOP } = {}) {
  const context = await browser.newContext({ viewport, isMobile: viewport === PHONE, hasTouch: viewport === PHONE });
  await context.addInitScript((chosen) => localStorage.setItem('qiro-language', chosen), language);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.goto(served.url + '/');
  await page.locator('#login-user').fill(who.user);
  await page.locator('#login-password').fill(who.password);
  await page.locator('#login-password').press('Enter');
  await page.waitForFunction(() => !document.getElementById('settings').hidden &&
    document.getElementById('status').textContent === '', null, { timeout: WAIT_MS });
  return { context, page, problems };
}
