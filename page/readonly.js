// The settings as text, for a user who may see them but not change them: no controls at all.
// The words are the form's own labels and choices, in the form's order, so that both views say
// the same.
import { element } from './dom.js';
import { choiceWords, labelOfField } from './fields.js';
import { t } from './i18n.js';
import { sentencesOf } from './settings_view.js';
import { PRIVILEGE_KINDS, storedIds } from './stored_lists.js';

const byId = (id) => document.getElementById(id);
const yesNo = (value) => t(value ? 'Yes' : 'No');

// The chosen ids of a list by name where `names` (id -> name) knows them, else "user 1099".
function names(list, key, known, unknown) {
  const chosen = storedIds(list, key);
  return chosen.length ? chosen.map((id) => known.get(id) ?? t(unknown, { id })).join(', ') : t('none');
}

function limits(record) {
  const list = Array.isArray(record.link_limit) ? record.link_limit : [];
  return list.length ? list.map((e) => t('{name}: {limit}', { name: e.name, limit: e.limit })).join(', ') : t('none');
}

// The words of an id whose name is not known, by the members of a list.
const UNKNOWN = { users: 'user {id}', groups: 'group {id}' };

// Rows that follow a key's own: the lists a mode chooses from, and the limits by name. A user
// who is not an administrator knows the names the record carries (the limits'), her own, her
// groups' and those her view gives of the users and groups the lists choose; an id the
// database does not know stays an id.
const FOLLOWING = {
  ...Object.fromEntries(PRIVILEGE_KINDS.map((kind) => [kind.modeKey, (record, known) => [kind.users, kind.groups]
    .map((list) => [t(list.label), names(record[list.key], list.idKey, known[list.members], UNKNOWN[list.members])])])),
  link_limit: (record) => [[t('Limits of chosen users'), limits(record)]],
};

// The names the page may show a user who is not an administrator: from the record's limits,
// and from her own view (`own`, null when it could not be read).
function knownNames(record, own) {
  const users = new Map();
  const groups = new Map();
  for (const entry of Array.isArray(record.link_limit) ? record.link_limit : []) users.set(Number(entry.uid), String(entry.name));
  if (own) {
    users.set(Number(own.subject.uid), String(own.subject.name));
    for (const group of own.subject.groups || []) groups.set(Number(group.gid), String(group.name));
    for (const user of own.chosen?.users || []) users.set(Number(user.uid), String(user.name));
    for (const group of own.chosen?.groups || []) groups.set(Number(group.gid), String(group.name));
  }
  return { users, groups };
}

// The value of a field of one word, as the form would show it.
function words(field, value) {
  switch (field.kind) {
    case 'boolean': return yesNo(value);
    case 'text-boolean': return yesNo(value === 'true');
    case 'choice': return choiceWords(field, value) ?? String(value);
    case 'text': return value ? value : t('(empty)');
    default: return String(value);
  }
}

function rows(record, fields, known) {
  const out = [];
  for (const field of fields) {
    if (!(field.key in record)) continue;
    if (field.kind !== null) out.push([labelOfField(field), words(field, record[field.key])]);
    if (FOLLOWING[field.key]) out.push(...FOLLOWING[field.key](record, known));
  }
  return out;
}

// `fields` are the form's, as keyedFields gives them for `record`; `own` is the host's view of
// the logged-in user (or null), whose sentences follow the values.
export function showReadOnly(record, fields, own = null) {
  const list = element('dl', { class: 'values' });
  for (const [label, value] of rows(record, fields, knownNames(record, own)))
    list.append(element('div', {}, element('dt', { text: label }), element('dd', { text: value })));
  const state = byId('pgsql-state');
  byId('read-only-values').replaceChildren(
    element('h2', { id: 'values-title', text: t('The settings') }),
    element('p', { class: `state${state.classList.contains('warning') ? ' warning' : ''}`, text: state.textContent }),
    list,
    ...(own ? [element('h3', { text: t('What the settings say for you') }),
      element('ul', { class: 'view-sentences' }, ...sentencesOf(own, t).map((line) => element('li', { text: line })))] : []));
}
