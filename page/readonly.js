// The settings as text, for a user who may see them but not change them: no controls at all.
// The words are the form's own labels and choices, in the form's order, so that both views say
// the same.
import { element } from './dom.js';
import { choiceWords, labelOfField } from './fields.js';
import { t } from './i18n.js';

const byId = (id) => document.getElementById(id);
const yesNo = (value) => t(value ? 'Yes' : 'No');

function ids(list, key) {
  const items = list && Array.isArray(list.items) ? list.items : [];
  const chosen = items.filter((i) => i.enabled !== false).map((i) => i[key]);
  return chosen.length ? chosen.join(', ') : t('none');
}

// Rows that follow a key's own: the lists a mode chooses from, and the count of the limits
// (names are the administrators' to see, so the lists show ids).
const FOLLOWING = {
  sharing_allow: (record) => [
    [t('Users chosen for sharing links (ids)'), ids(record.sharing_privilege, 'uid')],
    [t('Groups chosen for sharing links (ids)'), ids(record.sharing_group_privilege, 'gid')],
  ],
  file_request_allow: (record) => [
    [t('Users chosen for file requests (ids)'), ids(record.file_request_privilege, 'uid')],
    [t('Groups chosen for file requests (ids)'), ids(record.file_request_group_privilege, 'gid')],
  ],
  link_limit: (record) => [
    [t('Users with a limit of their own'), String(Array.isArray(record.link_limit) ? record.link_limit.length : 0)],
  ],
};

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

function rows(record, fields) {
  const out = [];
  for (const field of fields) {
    if (!(field.key in record)) continue;
    if (field.kind !== null) out.push([labelOfField(field), words(field, record[field.key])]);
    if (FOLLOWING[field.key]) out.push(...FOLLOWING[field.key](record));
  }
  return out;
}

// `fields` are the form's, as keyedFields gives them for `record`.
export function showReadOnly(record, fields) {
  const list = element('dl', { class: 'values' });
  for (const [label, value] of rows(record, fields))
    list.append(element('div', {}, element('dt', { text: label }), element('dd', { text: value })));
  const state = byId('pgsql-state');
  byId('read-only-values').replaceChildren(
    element('h2', { id: 'values-title', text: t('The settings') }),
    element('p', { class: `state${state.classList.contains('warning') ? ' warning' : ''}`, text: state.textContent }),
    list);
}
