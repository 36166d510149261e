// Changes of the record in plain words: the page's own labels for the keys, and user and group
// names (from the accounts the page has) instead of ids.
import { t } from './i18n.js';
import { PRIVILEGE_KINDS, PRIVILEGE_LISTS, privilegeList, storedIds } from './stored_lists.js';

const MODES = { everyone: 'Everyone', per_user: 'Chosen users and groups', admin: 'Administrators only' };
const BANDWIDTH = { bandwidth_disable: 'Never (off)', bandwidth_enable: 'All the time', bandwidth_schedule: 'Following the schedule' };
// Labels of keys that have no field of their own in the markup: the privilege lists' and their
// modes' from their one place, and these.
const OWN_LABELS = {
  ...Object.fromEntries(PRIVILEGE_KINDS.map((kind) => [kind.modeKey, kind.title])),
  ...Object.fromEntries(PRIVILEGE_LISTS.map((list) => [list.key, list.label])),
  link_limit: 'Users with a limit of their own',
  runpgsql: 'The database service pgsql is running',
};

// The id member of a privilege list's items ("uid" or "gid"); undefined for another key.
const listIdOf = (key) => privilegeList(key)?.idKey;

let accounts = null;  // {users: [{uid, name}], groups: [{gid, name}]}

export function useAccounts(list) {
  accounts = list;
}

function nameOf(kind, id) {
  const list = accounts ? (kind === 'uid' ? accounts.users : accounts.groups) : null;
  const found = Array.isArray(list) ? list.find((a) => Number(a[kind]) === Number(id)) : null;
  if (found) return found.name;
  return kind === 'uid' ? t('user {id}', { id }) : t('group {id}', { id });
}

export function labelOf(key) {
  if (OWN_LABELS[key]) return t(OWN_LABELS[key]);
  const label = document.querySelector(`label[for="${CSS.escape(key)}"]`);
  if (label) return label.textContent.trim();
  const legend = document.querySelector(`[data-key~="${CSS.escape(key)}"] legend`);
  if (legend) return legend.textContent.trim();
  return key;
}

function listWords(ids, kind) {
  return ids.length ? ids.map((id) => nameOf(kind, id)).join(', ') : t('none');
}

function limitWords(list) {
  const items = Array.isArray(list) ? list : [];
  if (!items.length) return t('none');
  return items.map((i) => t('{name}: {limit}', { name: nameOf('uid', i.uid), limit: i.limit })).join(', ');
}

export function valueWords(key, value) {
  if (value === undefined || value === null) return t('(not set)');
  const idKey = listIdOf(key);
  if (idKey) return listWords(storedIds(value, idKey), idKey);
  if (key === 'link_limit') return limitWords(value);
  if (typeof value === 'boolean' || value === 'true' || value === 'false')
    return t(value === true || value === 'true' ? 'Yes' : 'No');
  if (key === 'bandwidth_enable' && BANDWIDTH[value]) return t(BANDWIDTH[value]);
  if (MODES[value]) return t(MODES[value]);
  if (value === '') return t('(empty)');
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

// The sentence for one changed key: "Label: before → after". For a list, what was added and
// what was taken out.
export function changeWords(key, before, after) {
  const kind = listIdOf(key);
  if (kind) {
    const was = storedIds(before, kind);
    const now = storedIds(after, kind);
    const added = now.filter((id) => !was.includes(id));
    const removed = was.filter((id) => !now.includes(id));
    const parts = [];
    if (added.length) parts.push(t('added {names}', { names: listWords(added, kind) }));
    if (removed.length) parts.push(t('removed {names}', { names: listWords(removed, kind) }));
    if (parts.length) return `${labelOf(key)}: ${parts.join('; ')}`;
  }
  return t('{label}: {before} → {after}', { label: labelOf(key), before: valueWords(key, before), after: valueWords(key, after) });
}

// Whether two values are the same, whatever the order of their keys.
export function same(a, b) {
  return canonical(a) === canonical(b);
}

function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object')
    return `{${Object.keys(value).sort().map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  return JSON.stringify(value);
}

// The changes from record `from` to record `to`, as sentences, in the order of the keys of `to`.
export function recordChanges(from, to) {
  const keys = [...new Set([...Object.keys(to || {}), ...Object.keys(from || {})])];
  return keys.filter((key) => key !== 'runpgsql' && !same((from || {})[key], (to || {})[key]))
    .map((key) => changeWords(key, (from || {})[key], (to || {})[key]));
}

// The sentences of a history entry's per-key changes ({KEY: {before, after}}).
export function entryChanges(changes) {
  return Object.entries(changes || {}).map(([key, change]) => changeWords(key, change && change.before, change && change.after));
}

const CHANNELS = { page: 'on the settings page', api: 'through the API', 'command line': 'on the command line' };

// An entry's time to the second: five changes in one minute read apart.
export function entryTime(entry) {
  const when = new Date(entry.time);
  return Number.isNaN(when.getTime()) ? String(entry.time) : when.toLocaleString(document.documentElement.lang, { dateStyle: 'medium', timeStyle: 'medium' });
}

// The clock time alone, to the second ("08:24:31"), for a value stored since the page loaded.
export function entryClock(entry) {
  const when = new Date(entry.time);
  return Number.isNaN(when.getTime()) ? String(entry.time)
    : when.toLocaleTimeString(document.documentElement.lang, { hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' });
}

// "alice, 24 December 2026 17:40:05, from 127.0.0.1, on the settings page".
export function entryWho(entry) {
  const time = entryTime(entry);
  const where = !entry.address || entry.address === 'local' ? t('on the appliance itself') : t('from {address}', { address: entry.address });
  const channel = CHANNELS[entry.channel] ? t(CHANNELS[entry.channel]) : String(entry.channel);
  return t('{user}, {time}, {where}, {channel}', { user: String(entry.user), time, where, channel });
}
