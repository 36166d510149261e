// A small client of the served API and the README's examples with it (the PATCH, the history,
// a change under If-Match), typed by what openapi-typescript generates from the served
// document: where the document and this use of it disagree, `tsc --strict` says so.
import type { components, paths } from './api.js';

type Schemas = components['schemas'];
// A change answers the record, or the module's error (with status 200: it reached the module).
type Changed = Schemas['SettingsRecord'];
export type SettingsRecord = Extract<Changed, { success: true }>['data'];
export type SettingsPatch = Schemas['SettingsPatch'];
export type HistoryPage = Schemas['HistoryPage']['data'];
type LoggedIn = paths['/api/session']['post']['responses'][200]['content']['application/json'];
type Got = Schemas['QIRO.Vostrel.Settings.v1.get.Answer'];
type Refusal = Schemas['HostRefusal'];
type HistoryQuery = NonNullable<paths['/api/history']['get']['parameters']['query']>;

export class Refused extends Error {
  constructor(readonly status: number, readonly refusal: Refusal) {
    super(`refused with HTTP ${status}, code ${refusal.error.code}`);
  }
}

export interface Read {
  record: SettingsRecord;
  tag: string;
}

export class SettingsClient {
  private token = '';
  private cookie = '';

  constructor(private readonly base: string) {}

  private async send(method: string, path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Response> {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'Content-Type': 'application/json', 'X-QIRO-Token': this.token, Cookie: this.cookie, ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Refused(response.status, (await response.json()) as Refusal);
    return response;
  }

  private static tagOf(response: Response): string {
    const tag = response.headers.get('etag');
    if (tag === null) throw new Error('no ETag on the settings answer');
    return tag;
  }

  async logIn(user: string, password: string): Promise<boolean> {
    const login: Schemas['Login'] = { user, password };
    const response = await this.send('POST', '/api/session', login);
    this.cookie = (response.headers.get('set-cookie') ?? '').split(';')[0];
    const answer = (await response.json()) as LoggedIn;
    this.token = answer.data.token;  // always there on a login
    return answer.data.admin;
  }

  // "get": the record and its ETag.
  async read(): Promise<Read> {
    const request: Schemas['QIRO.Vostrel.Settings.v1.get.Request'] = { api: 'QIRO.Vostrel.Settings', version: 1, method: 'get' };
    const response = await this.send('POST', '/api/entry', request);
    const answer = (await response.json()) as Got;
    return { record: answer.data, tag: SettingsClient.tagOf(response) };
  }

  // Only the keys named change; with `ifMatch`, only while the record is still that one (else 412).
  async patch(patch: SettingsPatch, ifMatch?: string): Promise<Read> {
    const response = await this.send('PATCH', '/api/settings', patch, ifMatch ? { 'If-Match': ifMatch } : {});
    const answer = (await response.json()) as Changed;
    if (answer.success !== true) throw new Error(`the module refused the change with code ${answer.error.code}`);
    return { record: answer.data, tag: SettingsClient.tagOf(response) };
  }

  async history(query: HistoryQuery = {}): Promise<HistoryPage> {
    const search = new URLSearchParams();
    if (query.count !== undefined) search.set('count', String(query.count));
    if (query.before !== undefined) search.set('before', String(query.before));
    const response = await this.send('GET', `/api/history?${search}`);
    return ((await response.json()) as Schemas['HistoryPage']).data;
  }

  async logOut(): Promise<void> {
    await this.send('DELETE', '/api/session');
  }
}

export interface Seen {
  limit: number;
  bobsLimit: number | undefined;
  staleRefusal: number;
  newestChanges: string[];
  sentBackChanged: number;
}

// The README's session: change two settings, see who changed what, and change under If-Match.
export async function readmeExamples(client: SettingsClient): Promise<Seen> {
  const first = await client.read();
  // Change two settings and nothing else: the default limit becomes 20, bob's own limit 5.
  const changed = await client.patch({ sharing_default_limit: 20, link_limit: { bob: 5 } });
  // If-Match with the tag read before that change: refused, nothing written.
  let staleRefusal = 0;
  try {
    await client.patch({ sharing_default_limit: 21 }, first.tag);
  } catch (error) {
    if (!(error instanceof Refused)) throw error;
    staleRefusal = error.refusal.error.code;
  }
  const current = await client.patch({ sharing_default_limit: 21 }, changed.tag);
  // Who changed what, newest first.
  const page = await client.history({ count: 10 });
  // The record as read is a patch too: sent back whole, it changes nothing.
  const sentBack: SettingsPatch = current.record;
  const unchanged = await client.patch(sentBack, current.tag);
  return {
    limit: current.record.sharing_default_limit,
    bobsLimit: current.record.link_limit.find((limit) => limit.name === 'bob')?.limit,
    staleRefusal,
    newestChanges: Object.keys(page.entries[0].changes),
    sentBackChanged: unchanged.tag === current.tag ? 0 : 1,
  };
}
