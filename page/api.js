// Requests to the host: the login session, the settings API and the accounts list.
// Every failure becomes an ApiError carrying the envelope's code and the HTTP status.

const API = 'QIRO.Vostrel.Settings';
const VERSION = 1;
const TOKEN_KEY = 'qiro-token';

// The host's code for a session that has ended or expired.
export const NOT_LOGGED_IN = 9102;

export class ApiError extends Error {
  // `errors`: the parameters the host refused, [{name, ...}], when it names them.
  constructor(code, status, errors = []) {
    super(`request failed with code ${code}`);
    this.code = code;
    this.status = status;
    this.errors = errors;
  }
}

// The session's token lives as long as the tab: a reload keeps the login, a new tab does not.
export function storedToken() {
  return sessionStorage.getItem(TOKEN_KEY);
}

function forgetToken() {
  sessionStorage.removeItem(TOKEN_KEY);
}

async function send(method, path, body, withToken) {
  const headers = { Accept: 'application/json' };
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
  if (!document || document.success !== true) {
    const error = document && document.error ? document.error : { code: 'unreadable' };
    if (error.code === NOT_LOGGED_IN) forgetToken();
    throw new ApiError(error.code, response.status, Array.isArray(error.errors) ? error.errors : []);
  }
  return document.data === undefined ? null : document.data;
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

export function callSettings(method, params) {
  return send('POST', '/api/entry', { api: API, version: VERSION, method, params: params || {} }, true);
}

export function listAccounts() {
  return send('GET', '/api/accounts', undefined, true);
}
