// Every operation of the served document, and every status the server gives through a proxy,
// sent through Prism's validating proxy (`prism proxy --errors`) in front of the server: an
// answer Prism finds at odds with the document (its 500 problem document, its violations header
// or a violation in its log) fails, and so does a request it answers itself instead of passing
// it on (each case names the status the server must give). Requests the document describes go
// through a Prism that checks them too; requests made wrong on purpose (for the server's 400,
// 404 and 415) through one that checks only the answers. Every answer is also held against the
// document by the tests' own check (answer_contract.mjs), which alone judges HEAD: Prism reads
// the empty body of a HEAD answer as the JSON its Content-Type names, and fails on it
// (docs/evidence.md).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { AnswerContract, patternOf } from './answer_contract.mjs';
import { ADMIN, ALICE, Served } from './served.mjs';

const PRISM = fileURLToPath(new URL('./node_modules/@stoplight/prism-cli/dist/index.js', import.meta.url));
const START_MS = 60000;
const MARK_MS = 10000;
const STOP_MS = 10000;
// A line of Prism's log at the level of a warning or worse, by its symbol or its word.
const COMPLAINT = /✖|⚠|Violation|\s(?:error|warning|fatal)\s{2,}/;
const LIFETIME_SECONDS = 240;

// One `prism proxy --errors` on a free loopback port in front of `served`, its log kept.
class Prism {
  // `document`: the served one unless named (a path or URL).
  static async start(served, { checkRequests, document = `${served.url}/api/openapi.json` }) {
    const prism = new Prism();
    prism.marks = 0;
    await prism.listen(served, checkRequests, document);
    return prism;
  }

  listen(served, checkRequests, document) {
    // `timeout` bounds Prism's life even if this process dies without stopping it.
    this.process = spawn('timeout', ['--kill-after=10', String(LIFETIME_SECONDS), process.execPath, PRISM, 'proxy',
      '--errors', `--validate-request=${checkRequests}`, '-h', '127.0.0.1', '-p', '0', document, served.url],
    { stdio: ['ignore', 'pipe', 'pipe'] });
    this.log = '';
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`Prism did not listen in ${START_MS} ms:\n${this.log}`)), START_MS);
      const take = (chunk) => {
        this.log += chunk;
        const found = /Prism is listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(this.log);
        if (found && !this.url) {
          this.url = found[1];
          clearTimeout(timer);
          resolve();
        }
      };
      this.process.stdout.on('data', take);
      this.process.stderr.on('data', take);
      this.process.on('exit', (code) => {
        clearTimeout(timer);
        if (!this.url) reject(new Error(`Prism exited with ${code}:\n${this.log}`));
      });
    });
  }

  // What Prism logged as an error or a warning (its violations, and the requests it answered
  // itself) since the last call. Prism logs an answer after sending it, in order: a request
  // that no operation has, and so is logged as an error, marks where the log is complete.
  async takeComplaints() {
    const mark = `/prism-log-mark-${++this.marks}`;
    await (await fetch(this.url + mark)).text();
    const logged = new RegExp(`${mark} ✖[^\n]*\n`);
    for (let waited = 0; !logged.test(this.log); waited += 20) {
      if (waited > MARK_MS) throw new Error(`Prism did not log ${mark} in ${MARK_MS} ms:\n${this.log}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const lines = this.log.split('\n');
    this.log = '';
    return lines.filter((line) => !line.includes(mark) && COMPLAINT.test(line));
  }

  async stop() {
    if (this.process && this.process.exitCode === null) {
      const exited = new Promise((resolve) => this.process.once('exit', resolve));
      this.process.kill('SIGTERM');
      const timer = setTimeout(() => this.process.kill('SIGKILL'), STOP_MS);
      await exited;
      clearTimeout(timer);
    }
  }
}

let served;
let strict;   // checks requests and answers
let lenient;  // checks the answers only
const contract = new AnswerContract();
const asked = [];  // every case's method and path
before(async () => {
  served = await Served.start({ options: ['--workers', '2'] });
  [strict, lenient] = await Promise.all([Prism.start(served, { checkRequests: true }),
    Prism.start(served, { checkRequests: false })]);
});
after(async () => {
  await Promise.all([strict?.stop(), lenient?.stop()]);
  await served?.stop();
});

// The cookies an answer sets, as a Cookie header sends them back.
function cookiesOf(headers) {
  return (headers.get('set-cookie') || '').split(/,(?=\s*[A-Za-z0-9_-]+=)/)
    .map((cookie) => cookie.split(';')[0].trim()).filter(Boolean).join('; ');
}

// Sends one request through `prism`; the answer, its body read as text and, when it is, JSON.
async function ask(prism, method, path, { session = null, body, headers = {} } = {}) {
  const sent = { ...headers };
  if (session) {
    sent.cookie = session.cookie;
    if (session.token) sent['x-qiro-token'] = session.token;
  }
  if (body !== undefined && typeof body !== 'string') sent['content-type'] ??= 'application/json';
  const response = await fetch(prism.url + path, {
    method, headers: sent, body: body === undefined || typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await response.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // not JSON: the page's files, a 304
  }
  return { status: response.status, headers: response.headers, text, json };
}

// What is wrong with an answer that should be `status` (and, for a refusal, the host `code`).
function faultsOf(where, answer, status, code) {
  const faults = [];
  if ((answer.headers.get('content-type') || '').startsWith('application/problem+json'))
    faults.push(`${where}: Prism answered itself: ${answer.text.slice(0, 600)}`);
  else if (answer.status !== status)
    faults.push(`${where}: status ${answer.status}, not ${status}: ${answer.text.slice(0, 300)}`);
  else if (code !== undefined && answer.json?.error?.code !== code)
    faults.push(`${where}: code ${answer.json?.error?.code}, not ${code}: ${answer.text.slice(0, 300)}`);
  const violations = answer.headers.get('sl-violations');
  if (violations) faults.push(`${where}: violations: ${violations.slice(0, 600)}`);
  return faults;
}

// Runs each case [method, path, options, status, code] in turn through its Prism (HEAD to the
// server itself); every fault found, with what Prism logged against them.
async function faultsOfCases(cases) {
  const faults = [];
  for (const [method, path, options, status, code] of cases) {
    const to = method === 'HEAD' ? served : options.wrongOnPurpose ? lenient : strict;
    const answer = await ask(to, method, path, options);
    const where = `${method} ${path} (${options.label || status})`;
    asked.push([method.toLowerCase(), new URL(path, served.url).pathname]);
    faults.push(...faultsOf(where, answer, status, code));
    const described = await contract.faultsOf(new URL(path, served.url), method, answer.status,
      Object.fromEntries(answer.headers), async () => answer.text);
    faults.push(...described.map((fault) => `${where}: ${fault}`));
  }
  for (const prism of [strict, lenient]) faults.push(...await prism.takeComplaints());
  return faults;
}

async function logIn(who) {
  const answer = await ask(strict, 'POST', '/api/session', { body: { user: who.user, password: who.password } });
  assert.deepEqual(faultsOf(`log in ${who.user}`, answer, 200), []);
  return { cookie: cookiesOf(answer.headers), token: answer.json.data.token };
}

const GET = { api: 'QIRO.Vostrel.Settings', version: 1, method: 'get' };
const setOf = (params) => ({ api: 'QIRO.Vostrel.Settings', version: 1, method: 'set', params });

test('the page and its files', async () => {
  const page = await ask(strict, 'GET', '/');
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
  const tag = (await ask(strict, 'POST', '/api/entry', { session: admin, body: GET })).headers.get('etag');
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
  const read = await ask(strict, 'POST', '/api/entry', { session: admin, body: GET });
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
  const history = await ask(strict, 'GET', '/api/history', { session: admin });
  const { entries } = history.json.data;
  const id = entries.at(-1).id;
  const now = (await ask(strict, 'POST', '/api/entry', { session: admin, body: GET })).headers.get('etag');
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

// The check can fail: a Prism over a copy of the document whose session schema asks for a
// member the server never sends finds the answer at odds with it.
test('an answer the document does not describe is found', async () => {
  const alice = await logIn(ALICE);
  const document = JSON.parse(await (await fetch(`${served.url}/api/openapi.json`)).text());
  document.components.schemas.Session.required = [...(document.components.schemas.Session.required || []), 'nosuch'];
  const copy = join(served.scratch, 'altered-openapi.json');
  writeFileSync(copy, JSON.stringify(document));
  const altered = await Prism.start(served, { checkRequests: true, document: copy });
  try {
    const faults = faultsOf('GET /api/session', await ask(altered, 'GET', '/api/session', { session: alice }), 200);
    assert.equal(faults.length, 2, faults.join('\n'));
    assert.match(faults[0], /Prism answered itself: .*VIOLATIONS.*nosuch/);
    assert.match(faults[1], /violations: .*nosuch/);
    const complaints = await altered.takeComplaints();
    assert.ok(complaints.some((line) => /VIOLATIONS/.test(line)), complaints.join('\n'));
  } finally {
    await altered.stop();
  }
});

test('every operation of the document was asked', async () => {
  const document = await (await fetch(`${served.url}/api/openapi.json`)).json();
  const operations = Object.entries(document.paths).flatMap(([pattern, item]) =>
    Object.keys(item).filter((key) => key !== 'parameters').map((method) => `${method} ${pattern}`));
  const covered = new Set(asked.map(([method, path]) => `${method} ${patternOf(document, method, path)}`));
  assert.deepEqual(operations.filter((operation) => !covered.has(operation)), []);
  assert.ok(operations.includes('patch /api/settings'), 'the document was read');
});
