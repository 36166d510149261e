// Every operation of the served document, with every status the server gives to a well-framed
// request: each case names the status (and, for a refusal, the host code) the server must give,
// and the answer is held against the document (answer_contract.mjs). A request meant to be
// right is held against it too (its query, conditional headers and body declared and valid);
// requests made wrong on purpose (for the server's 400, 404 and 415) are not.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { AnswerContract, patternOf } from './answer_contract.mjs';
import { ADMIN, ALICE, Served } from './served.mjs';

let served;
const contract = new AnswerContract();
const asked = [];  // every case's method and path
before(async () => {
  served = await Served.start({ options: ['--workers', '2'] });
});
after(async () => {
  await served?.stop();
});

// The cookies an answer sets, as a Cookie header sends them back.
function cookiesOf(headers) {
  return (headers.get('set-cookie') || '').split(/,(?=\s*[A-Za-z0-9_-]+=)/)
    .map((cookie) => cookie.split(';')[0].trim()).filter(Boolean).join('; ');
}

// Sends one request to the server; the answer, its body read as text and, when it is, JSON, and
// the request as sent (its headers by lower-case name, its body text).
async function ask(method, path, { session = null, body, headers = {} } = {}) {
  const sent = { ...headers };
  if (session) {
    sent.cookie = session.cookie;
    if (session.token) sent['x-qiro-token'] = session.token;
  }
  if (body !== undefined && typeof body !== 'string') sent['content-type'] ??= 'application/json';
  const text = body === undefined || typeof body === 'string' ? body : JSON.stringify(body);
  const response = await fetch(served.url + path, { method, headers: sent, body: text });
  const answered = await response.text();
  let json = null;
  try {
    json = JSON.parse(answered);
  } catch {
    // not JSON: the page's files, a 304
  }
  return { status: response.status, headers: response.headers, text: answered, json, sent, sentText: text };
}

// What is wrong with an answer that should be `status` (and, for a refusal, the host `code`).
function faultsOf(where, answer, status, code) {
  if (answer.status !== status) return [`${where}: status ${answer.status}, not ${status}: ${answer.text.slice(0, 300)}`];
  if (code !== undefined && answer.json?.error?.code !== code)
    return [`${where}: code ${answer.json?.error?.code}, not ${code}: ${answer.text.slice(0, 300)}`];
  return [];
}

// What the document says is wrong with the request `answer` was sent for and with the answer.
async function contractFaultsOf(url, method, answer, { wrongOnPurpose = false } = {}) {
  const faults = wrongOnPurpose ? [] : await contract.requestFaultsOf(url, method, answer.sent, answer.sentText);
  faults.push(...await contract.faultsOf(url, method, answer.status, Object.fromEntries(answer.headers),
    async () => answer.text));
  return faults;
}

// Runs each case [method, path, options, status, code] in turn; every fault found.
async function faultsOfCases(cases) {
  const faults = [];
  for (const [method, path, options, status, code] of cases) {
    const answer = await ask(method, path, options);
    const where = `${method} ${path} (${options.label || status})`;
    const url = new URL(path, served.url);
    asked.push([method.toLowerCase(), url.pathname]);
    faults.push(...faultsOf(where, answer, status, code));
    faults.push(...(await contractFaultsOf(url, method, answer, options)).map((fault) => `${where}: ${fault}`));
  }
  return faults;
}

async function logIn(who) {
  const answer = await ask('POST', '/api/session', { body: { user: who.user, password: who.password } });
  assert.deepEqual(faultsOf(`log in ${who.user}`, answer, 200), []);
  return { cookie: cookiesOf(answer.headers), token: answer.json.data.token };
}

const GET = { api: 'QIRO.Vostrel.Settings', version: 1, method: 'get' };
const setOf = (params) => ({ api: 'QIRO.Vostrel.Settings', version: 1, method: 'set', params });

test('the page and its files', async () => {
  const page = await ask('GET', '/');
  const tag = page.headers.get('etag');
  assert.ok(tag, 'the page has a tag');
  assert.deepEqual(await faultsOfCases([
    ['GET', '/', {}, 200],
    ['HEAD', '/', {}, 200],
    ['GET', '/', { headers: { 'if-none-match': tag }, label: 'unchanged' }, 304],
    ['GET', '/page/main.js', {}, 200],
    ['GET', '/page/main.js', { headers: { 'accept-encoding': 'gzip' }, label: 'gzip' }, 200],
    ['HEAD', '/page/main.js', {}, 200],
    ['GET', '/page/nosuch.js', {}, 404, 9105],
  ]), []);
});

test('logins and sessions', async () => {
  const alice = await logIn(ALICE);
  const ended = await logIn(ALICE);
  const stale = { cookie: 'qiro_session=no-such-session', token: 'no-such-token' };
  const wrongLogin = { user: 'bob', password: 'not-bobs-password' };
  const cases = [
    ['GET', '/api/session', { session: alice }, 200],
    ['HEAD', '/api/session', { session: alice }, 200],
    ['GET', '/api/session', { session: stale, label: 'no session' }, 401, 9102],
    ['DELETE', '/api/session', { session: { ...alice, token: 'not-the-token' }, label: 'wrong token' }, 403, 9104],
    ['DELETE', '/api/session', { session: ended }, 200],
    ['DELETE', '/api/session', { session: ended, label: 'ended' }, 401, 9102],
    ['POST', '/api/session', { body: { ...ADMIN, password: 'wrong' }, label: 'wrong password' }, 401, 9103],
    ['POST', '/api/session', { body: ADMIN, headers: { origin: 'http://elsewhere.example' }, label: 'other origin' },
      403, 9111],
    ['POST', '/api/session', { body: { user: 7, password: 'x' }, wrongOnPurpose: true, label: 'wrong type' }, 400, 9101],
    ['POST', '/api/session', { body: 'user=admin', headers: { 'content-type': 'text/plain' }, wrongOnPurpose: true,
      label: 'not JSON content' }, 415, 9113],
  ];
  // Failed logins of one user from one address until that pair must wait.
  for (let i = 0; i < 5; ++i) cases.push(['POST', '/api/session', { body: wrongLogin, label: 'a failure' }, 401, 9103]);
  cases.push(['POST', '/api/session', { body: wrongLogin, label: 'throttled' }, 429, 9108]);
  assert.deepEqual(await faultsOfCases(cases), []);
});

test('the entry, the APIs served, the document and the accounts', async () => {
  const admin = await logIn(ADMIN);
  const alice = await logIn(ALICE);
  const tag = (await ask('POST', '/api/entry', { session: admin, body: GET })).headers.get('etag');
  assert.ok(tag, 'a get answers a tag');
  assert.deepEqual(await faultsOfCases([
    ['POST', '/api/entry', { session: admin, body: GET }, 200],
    ['POST', '/api/entry', { session: admin, body: GET, headers: { 'accept-encoding': 'gzip' }, label: 'gzip' }, 200],
    ['POST', '/api/entry', { session: alice, body: GET, label: 'a user' }, 200],
    ['POST', '/api/entry', { session: admin, body: setOf({ sharing_default_limit: 30 }), headers: { 'if-match': tag } },
      200],
    ['POST', '/api/entry', { session: admin, body: setOf({ sharing_default_limit: 31 }), headers: { 'if-match': tag },
      label: 'stale tag' }, 412, 9010],
    ['POST', '/api/entry', { session: alice, body: setOf({ sharing_default_limit: 31 }), label: 'a user sets' }, 200],
    ['POST', '/api/entry', { session: admin, body: setOf({ sharing_default_limit: 'many' }), wrongOnPurpose: true,
      label: 'wrong type' }, 400, 9009],
    ['POST', '/api/entry', { session: admin, body: { ...GET, api: 'No.Such.Api' }, wrongOnPurpose: true,
      label: 'no such API' }, 404, 9003],
    ['POST', '/api/entry', { session: admin, body: { ...GET, version: 9 }, wrongOnPurpose: true,
      label: 'no such version' }, 404, 9004],
    ['POST', '/api/entry', { session: admin, body: { ...GET, method: 'frobnicate' }, wrongOnPurpose: true,
      label: 'no such method' }, 404, 9005],
    ['POST', '/api/entry', { session: admin, body: { ...GET, version: 'one' }, wrongOnPurpose: true,
      label: 'a field of the wrong type' }, 400, 9101],
    ['POST', '/api/entry', { session: { ...admin, token: 'not-the-token' }, body: GET, label: 'wrong token' }, 403, 9104],
    ['GET', '/api/info', { session: alice }, 200],
    ['HEAD', '/api/info', { session: alice }, 200],
    ['GET', '/api/openapi.json', {}, 200],
    ['GET', '/api/openapi.json', { headers: { 'accept-encoding': 'gzip' }, label: 'gzip' }, 200],
    ['HEAD', '/api/openapi.json', {}, 200],
    ['GET', '/api/accounts', { session: admin }, 200],
    ['HEAD', '/api/accounts', { session: admin }, 200],
    ['GET', '/api/accounts', { session: alice, label: 'a user' }, 403, 9110],
  ]), []);
});

test('PATCH, the history and restores', async () => {
  const admin = await logIn(ADMIN);
  const alice = await logIn(ALICE);
  const read = await ask('POST', '/api/entry', { session: admin, body: GET });
  const tag = read.headers.get('etag');
  assert.deepEqual(await faultsOfCases([
    ['PATCH', '/api/settings', { session: admin, body: read.json.data, label: 'the record as read' }, 200],
    ['PATCH', '/api/settings', { session: admin, body: { sharing_default_limit: 40, link_limit: { bob: 5 } } }, 200],
    ['PATCH', '/api/settings', { session: admin, body: { sharing_default_limit: 41 }, headers: { 'if-match': tag },
      label: 'stale tag' }, 412, 9010],
    ['PATCH', '/api/settings', { session: admin, body: { nosuch: 1, sharing_default_limit: -1 }, wrongOnPurpose: true,
      label: 'unknown key and wrong value' }, 400, 9009],
    ['PATCH', '/api/settings', { session: alice, body: { sharing_default_limit: 41 }, label: 'a user' }, 403, 9110],
    ['PATCH', '/api/settings', { session: admin, body: { expect: { sharing_default_limit: 40 }, set: { sharing_default_limit: 42 } },
      label: 'the key as expected' }, 200],
    ['PATCH', '/api/settings', { session: admin, body: { expect: { sharing_default_limit: 40 }, set: { sharing_default_limit: 43 } },
      label: 'the key changed meanwhile' }, 412, 9010],
    ['GET', '/api/history', { session: admin }, 200],
    ['GET', '/api/history?count=1', { session: admin, label: 'one' }, 200],
    ['HEAD', '/api/history', { session: admin }, 200],
    ['GET', '/api/history', { session: alice, label: 'a user' }, 403, 9110],
  ]), []);
  const history = await ask('GET', '/api/history', { session: admin });
  const { entries } = history.json.data;
  const id = entries.at(-1).id;
  const now = (await ask('POST', '/api/entry', { session: admin, body: GET })).headers.get('etag');
  assert.deepEqual(await faultsOfCases([
    ['GET', `/api/history?count=1&before=${entries[0].id}`, { session: admin, label: 'older ones' }, 200],
    ['GET', `/api/history/${id}`, { session: admin }, 200],
    ['HEAD', `/api/history/${id}`, { session: admin }, 200],
    ['GET', '/api/history/999999', { session: admin, label: 'no such entry' }, 404, 9012],
    ['GET', '/api/history/abc', { session: admin, label: 'not an id' }, 404, 9012],
    ['POST', `/api/history/${id}/restore`, { session: admin, headers: { 'if-match': now } }, 200],
    ['POST', `/api/history/${id}/restore`, { session: admin, headers: { 'if-match': now }, label: 'stale tag' },
      412, 9010],
    ['POST', '/api/history/999999/restore', { session: admin, label: 'no such entry' }, 404, 9012],
    ['POST', `/api/history/${id}/restore`, { session: alice, label: 'a user' }, 403, 9110],
    ['POST', `/api/history/${id}/restore-before`, { session: admin }, 200],
    ['POST', '/api/history/999999/restore-before', { session: admin, label: 'no such entry' }, 404, 9012],
    ['POST', `/api/history/${id}/restore-before`, { session: alice, label: 'a user' }, 403, 9110],
  ]), []);
});

test('what the settings say for one user or group', async () => {
  const admin = await logIn(ADMIN);
  const alice = await logIn(ALICE);
  assert.deepEqual(await faultsOfCases([
    ['GET', '/api/users/alice/settings-view', { session: admin }, 200],
    ['HEAD', '/api/users/alice/settings-view', { session: admin }, 200],
    ['GET', '/api/users/alice/settings-view', { session: alice, label: 'herself' }, 200],
    ['GET', '/api/users/bob/settings-view', { session: alice, label: 'another user' }, 403, 9110],
    ['GET', '/api/users/nobody/settings-view', { session: admin, label: 'no such user' }, 404, 9015],
    ['GET', '/api/groups/staff/settings-view', { session: admin }, 200],
    ['HEAD', '/api/groups/staff/settings-view', { session: admin }, 200],
    ['GET', '/api/groups/nogroup/settings-view', { session: admin, label: 'no such group' }, 404, 9015],
    ['GET', '/api/groups/staff/settings-view', { session: alice, label: 'a user' }, 403, 9110],
  ]), []);
});

test('the appliance or the history failing', async () => {
  const admin = await logIn(ADMIN);
  // A fault plan the stand-in refuses: every request through the module answers 9008.
  served.setFaults([{ call: 'No::SuchCall', result: -1 }]);
  try {
    assert.deepEqual(await faultsOfCases([
      ['POST', '/api/entry', { session: admin, body: GET }, 500, 9008],
      ['PATCH', '/api/settings', { session: admin, body: { sharing_default_limit: 50 } }, 500, 9008],
      ['GET', '/api/users/alice/settings-view', { session: admin }, 500, 9008],
      ['GET', '/api/groups/staff/settings-view', { session: admin }, 500, 9008],
    ]), []);
  } finally {
    served.clearFaults();
  }
  // A history file that is no database: the change is refused before anything is stored.
  writeFileSync(join(served.root, 'var/lib/standin/history.db'), 'not a database, whatever was here'.repeat(200));
  const refused = await faultsOfCases([
    ['PATCH', '/api/settings', { session: admin, body: { sharing_default_limit: 51 } }, 503, 9013],
  ]);
  assert.deepEqual(refused, []);
});

// The checks can fail: held against a copy of the document whose session schema asks for a
// member the server never sends, whose history takes no `count` and whose login body asks for
// a member no login sends, the same right requests and their answers are found at odds with it.
test('a request or an answer the document does not describe is found', async () => {
  const alice = await logIn(ALICE);
  const document = JSON.parse(await (await fetch(`${served.url}/api/openapi.json`)).text());
  const { schemas } = document.components;
  schemas.Session.required = [...(schemas.Session.required || []), 'nosuch'];
  const history = document.paths['/api/history'].get;
  history.parameters = history.parameters.filter((parameter) => parameter.name !== 'count');
  const login = document.paths['/api/session'].post.requestBody.content['application/json'];
  login.schema = { allOf: [login.schema, { required: ['nosuchfield'] }] };
  const altered = new AnswerContract();
  altered.adopt(served.url, document);
  const faultsBy = async (method, path, options) => {
    const url = new URL(path, served.url);
    const answer = await ask(method, path, options);
    return [...await altered.requestFaultsOf(url, method, answer.sent, answer.sentText),
      ...await altered.faultsOf(url, method, answer.status, Object.fromEntries(answer.headers), async () => answer.text)];
  };
  const session = await faultsBy('GET', '/api/session', { session: alice });
  assert.equal(session.length, 1, session.join('\n'));
  assert.match(session[0], /the body is not valid: .*nosuch/);
  const counted = await faultsBy('GET', '/api/history?count=1', { session: await logIn(ADMIN) });
  assert.deepEqual(counted, ['GET /api/history?count=1: query parameter count is not declared']);
  const loggedIn = await faultsBy('POST', '/api/session', { body: { user: ALICE.user, password: ALICE.password } });
  assert.equal(loggedIn.length, 1, loggedIn.join('\n'));
  assert.match(loggedIn[0], /POST \/api\/session: the body is not valid: .*nosuchfield/);
});

test('every operation of the document was asked', async () => {
  const document = await (await fetch(`${served.url}/api/openapi.json`)).json();
  const operations = Object.entries(document.paths).flatMap(([pattern, item]) =>
    Object.keys(item).filter((key) => key !== 'parameters').map((method) => `${method} ${pattern}`));
  const covered = new Set(asked.map(([method, path]) => `${method} ${patternOf(document, method, path)}`));
  assert.deepEqual(operations.filter((operation) => !covered.has(operation)), []);
  assert.ok(operations.includes('patch /api/settings'), 'the document was read');
});
