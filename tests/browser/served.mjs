// `qiro-webapi serve` on a free loopback port over a fresh appliance, for one test, and the
// Chromium that drives the page. Everything started here is stopped by the test's end.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

const WEBAPI = process.env.QIRO_WEBAPI;
const START_MS = 30000;
const STOP_MS = 10000;
const LIFETIME_SECONDS = 300;

// Servers not stopped yet: ended when this process exits, also after an uncaught error.
const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGTERM');
});

if (!WEBAPI) throw new Error('QIRO_WEBAPI must name the qiro-webapi binary');

// Passwords of the test appliance only; they are never printed.
export const ADMIN = { user: 'admin', password: 'admin-page-pw' };
export const ALICE = { user: 'alice', password: 'alice-page-pw' };
// A user whose name is markup: the page must show it as text.
export const HOSTILE_NAME = '<img src=x onerror="window.pwned=1">"q\'uote';

export function pageState() {
  return {
    users: [
      { name: 'admin', uid: 1024, gid: 100, password: ADMIN.password },
      { name: 'alice', uid: 1025, gid: 100, password: ALICE.password },
      { name: 'bob', uid: 1026, gid: 100 },
      { name: HOSTILE_NAME, uid: 1027, gid: 100 },
    ],
    groups: [
      { name: 'administrators', gid: 101, members: ['admin'] },
      { name: 'everyone', gid: 100, members: ['admin', 'alice', 'bob'] },
      { name: 'staff', gid: 102, members: ['alice'] },
    ],
    config: {
      supportmount: 'yes', filebrowserxferlog: 'no', webfm_use_unix_perm: 'no',
      enable_list_usergrp: 'yes', sharing_default_limit: '1000',
      FB_SHARING_SETTING: 'per_user', FILE_REQUEST_SETTING: 'admin_only',
      FB_SHARING_HTML_SETTING: 'true', FB_SHARING_TAVLIN_PROTOCOL: 'https',
      FB_SHARING_CUSTOM_SETTING: 'false',
    },
    defaults: { supportvostrel: 'yes' },
    services: { pgsql: true, userhome: true },
    volumes: ['volume1'],
    service_volumes: { pgsql: 'volume1' },
    mount: { vd_everyone: 1, rf_everyone: 0 },
    // 1099 is no user any more: the page still lists it, by id, so that it can be removed.
    sharing_privileges: { 0: { 1025: true, 1099: true }, 1: {}, 2: { 100: true }, 3: {} },
    sharing_limits: { 1025: 20 },
    bandwidth: { 1: { mode: 2, schedule_plan: '' } },
  };
}

export class Served {
  // Lays out `state` and serves it; `options` are added to the serve command.
  static async start({ state = pageState(), options = [] } = {}) {
    const served = new Served(state);
    await served.listen(options);
    return served;
  }

  constructor(state) {
    this.scratch = mkdtempSync(join(tmpdir(), 'qiro-page-'));
    this.root = join(this.scratch, 'root');
    this.faults = join(this.scratch, 'faults.json');
    this.journal = join(this.scratch, 'journal.jsonl');
    const stateFile = join(this.scratch, 'state.json');
    writeFileSync(stateFile, JSON.stringify(state));
    this.clearFaults();
    execFileSync(WEBAPI, ['init', '--root', this.root, '--state', stateFile], { stdio: 'ignore' });
    rmSync(stateFile);
  }

  listen(options) {
    const env = { ...process.env, QIRO_FAULTS: this.faults, QIRO_JOURNAL: this.journal };
    // `timeout` bounds the server's life even if this process dies without stopping it; it
    // passes our SIGTERM on to the server.
    this.process = spawn('timeout', ['--kill-after=10', String(LIFETIME_SECONDS), WEBAPI, 'serve',
      '--root', this.root, '--listen', '127.0.0.1:0', '--workers', '2', ...options],
    { env, stdio: ['ignore', 'ignore', 'pipe'] });
    running.add(this.process);
    this.process.once('exit', () => running.delete(this.process));
    this.log = '';
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no listening line in ${START_MS} ms:\n${this.log}`)), START_MS);
      this.process.stderr.on('data', (chunk) => {
        this.log += chunk;
        const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(this.log);
        if (found && !this.url) {
          this.url = found[1];
          clearTimeout(timer);
          resolve();
        }
      });
      this.process.on('exit', (code) => {
        clearTimeout(timer);
        if (!this.url) reject(new Error(`serve exited with ${code}:\n${this.log}`));
      });
    });
  }

  dump() {
    return JSON.parse(execFileSync(WEBAPI, ['dump', '--root', this.root], { encoding: 'utf8' }));
  }

  // The platform calls of the module so far, named `call`, each {call, args, result}.
  journalCalls(call) {
    if (!existsSync(this.journal)) return [];
    return readFileSync(this.journal, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
      .filter((entry) => entry.call === call);
  }

  setFaults(rules) {
    writeFileSync(this.faults, JSON.stringify(rules));
  }

  clearFaults() {
    this.setFaults([]);
  }

  async stop() {
    if (this.process && this.process.exitCode === null) {
      const exited = new Promise((resolve) => this.process.once('exit', resolve));
      this.process.kill('SIGTERM');
      const timer = setTimeout(() => this.process.kill('SIGKILL'), STOP_MS);
      await exited;
      clearTimeout(timer);
    }
    rmSync(this.scratch, { recursive: true, force: true });
  }
}

function chromiumOnPath() {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      if (folder && existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH');
}

export function launchChromium() {
  // Chromium's sandbox cannot run as root; Playwright then passes --no-sandbox itself.
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({ executablePath: chromiumOnPath(), headless: true, chromiumSandbox: !asRoot });
}
