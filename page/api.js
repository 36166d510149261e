// Requests to the host: the login session, the settings API and the accounts list.
// Every failure becomes an ApiError carrying the envelope's code and the HTTP status.

const API = 'QIRO.Vostrel.Settings';
const VERSION = 1;
const TOKEN_KEY = 'qiro-token';

// The host's code for a session that has ended or expired.
export const NOT_LOGGED_IN = 9102;

export class ApiError extends Error {
  // `errors`: the parameters the host refused, [{name, ...}], when it names them; `report`:
  // the host's {stored, not_stored} keys after a failed "set"; `tag`: the record's tag now,
  // when the answer carries one (a refused If-Match).
  constructor(code, status, errors = [], report = null, tag = null) {
    super(`request failed with code ${code}`);
    this.code = code;
    this.status = status;
    this.errors = errors;
    this.report = report;
    this.tag = tag;
  }
}

// The session's token lives as long as the tab: a reload keeps the login, a new tab does not.
export function storedToken() {
  return sessionStorage.getItem(TOKEN_KEY);
}

function forgetToken() {
  sessionStorage.removeItem(TOKEN_KEY);
}

// The host's code for a change refused because the record, or a key it expected, changed since
// it was read.
export const CHANGED_SINCE = 9010;

// The page's changes are recorded in the history as made on the page.
const CHANNEL = { 'X-QIRO-Channel': 'page' };

function hostReport(document) {
  const report = document && document.host;
  if (!report || typeof report !== 'object') return null;
  const keys = (list) => (Array.isArray(list) ? list.filter((k) => typeof k === 'string') : []);
  return { stored: keys(report.stored), notStored: keys(report.not_stored) };
}

// One request; resolves {data, tag} where tag is the answer's ETag (or null).
async function exchange(method, path, body, withToken, extraHeaders = {}) {
  const headers = { Accept: 'application/json', ...extraHeaders };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (withToken) headers['X-QIRO-Token'] = storedToken() || '';
  let response;
  try {
    response = await fetch(path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      credentials: 'same-origin',
      cache: 'no-store',
    });
  } catch {
    throw new ApiError('network', 0);
  }
  let document = null;
  try {
    document = await response.json();
  } catch {
    throw new ApiError('unreadable', response.status);
  }
  const tag = response.headers.get('ETag');
  if (!document || document.success !== true) {
    const error = document && document.error ? document.error : { code: 'unreadable' };
    if (error.code === NOT_LOGGED_IN) forgetToken();
    throw new ApiError(error.code, response.status, Array.isArray(error.errors) ? error.errors : [],
      hostReport(document), tag);
  }
  return { data: document.data === undefined ? null : document.data, tag };
}

async function send(method, path, body, withToken) {
  return (await exchange(method, path, body, withToken)).data;
}

export async function logIn(user, password) {
  const data = await send('POST', '/api/session', { user, password }, false);
  sessionStorage.setItem(TOKEN_KEY, data.token);
  return { user: data.user, admin: data.admin === true };
}

// The current login, or null when there is none this tab can use.
export async function currentLogin() {
  if (!storedToken()) return null;
  try {
    const data = await send('GET', '/api/session', undefined, false);
    return { user: data.user, admin: data.admin === true };
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) return null;
    throw error;
  }
}

export async function logOut() {
  try {
    await send('DELETE', '/api/session', undefined, true);
  } finally {
    forgetToken();
  }
}

// The record and its tag, for the If-Match of a restore.
export async function loadSettings() {
  const { data, tag } = await exchange('POST', '/api/entry', { api: API, version: VERSION, method: 'get', params: {} }, true);
  return { record: data, tag };
}

// A change of some keys, {expect: {KEY: VALUE}, set: {KEY: VALUE}} (PATCH): it runs only while
// each key of "expect" still holds that value, else CHANGED_SINCE; other keys may have changed.
export async function saveSettings(change) {
  await exchange('PATCH', '/api/settings', change, true, { ...CHANNEL });
}

// One page of the history, newest first: {entries, next}.
export function listHistory(before = null, count = 20) {
  const query = new URLSearchParams({ count: String(count) });
  if (before !== null && before !== undefined) query.set('before', String(before));
  return send('GET', `/api/history?${query}`, undefined, true);
}

export function historyEntry(id) {
  return send('GET', `/api/history/${encodeURIComponent(id)}`, undefined, true);
}

// Makes the settings what they were `when` ('before' or 'after') entry `id`, while the record
// still has `tag` (the one the admin was shown the restore's changes against); resolves
// {record, tag}.
export async function restoreEntry(id, tag, when = 'after') {
  const headers = { ...CHANNEL };
  if (tag) headers['If-Match'] = tag;
  const path = `/api/history/${encodeURIComponent(id)}/${when === 'before' ? 'restore-before' : 'restore'}`;
  const { data, tag: now } = await exchange('POST', path, undefined, true, headers);
  return { record: data, tag: now };
}

export function listAccounts() {
  return send('GET', '/api/accounts', undefined, true);
}

// What the stored settings say for one user: the host's view, with her groups and whether she
// is an administrator.
export function settingsView(user) {
  return send('GET', `/api/users/${encodeURIComponent(user)}/settings-view`, undefined, true);
}
