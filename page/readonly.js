// The settings as text, for a user who may see them but not change them: no controls at all.
// The words are the form's own labels, so that both views say the same.
import { element } from './dom.js';
import { t } from './i18n.js';

const byId = (id) => document.getElementById(id);
const labelOf = (id) => document.querySelector(`label[for="${id}"]`).textContent;
const yesNo = (value) => t(value ? 'Yes' : 'No');
const MODES = { everyone: 'Everyone', per_user: 'Chosen users and groups', admin: 'Administrators only' };
const BANDWIDTH = { bandwidth_disable: 'Never (off)', bandwidth_enable: 'All the time', bandwidth_schedule: 'Following the schedule' };
const mode = (value, words) => (words[value] ? t(words[value]) : String(value));

function ids(list, key) {
  const items = list && Array.isArray(list.items) ? list.items : [];
  const chosen = items.filter((i) => i.enabled !== false).map((i) => i[key]);
  return chosen.length ? chosen.join(', ') : t('none');
}

function rows(record) {
  const out = [
    [labelOf('transfer_log_enable'), yesNo(record.transfer_log_enable)],
    [labelOf('use_unix_default_perm'), yesNo(record.use_unix_default_perm)],
    [labelOf('enable_list_usergrp'), yesNo(record.enable_list_usergrp)],
  ];
  for (const key of ['rf_allow', 'vd_allow'])
    if (key in record) out.push([labelOf(key), mode(record[key], MODES)]);
  out.push(
    [t('Who may create sharing links'), mode(record.sharing_allow, MODES)],
    [t('Users chosen for sharing links (ids)'), ids(record.sharing_privilege, 'uid')],
    [t('Groups chosen for sharing links (ids)'), ids(record.sharing_group_privilege, 'gid')],
    [t('Who may create file requests'), mode(record.file_request_allow, MODES)],
    [t('Users chosen for file requests (ids)'), ids(record.file_request_privilege, 'uid')],
    [t('Groups chosen for file requests (ids)'), ids(record.file_request_group_privilege, 'gid')],
    [labelOf('sharing_disable_html'), yesNo(record.sharing_disable_html === 'true')],
    [labelOf('sharing_tavlin_protocol'), yesNo(record.sharing_tavlin_protocol === 'true')],
    [labelOf('enable_sharing_custom_setting'), yesNo(record.enable_sharing_custom_setting === 'true')],
    [labelOf('sharing_default_limit'), String(record.sharing_default_limit)],
    [t('Users with a limit of their own'), String(Array.isArray(record.link_limit) ? record.link_limit.length : 0)],
    [document.querySelector('[data-key="bandwidth_enable"] legend').textContent, mode(record.bandwidth_enable, BANDWIDTH)],
    [labelOf('schedule_plan'), record.schedule_plan ? record.schedule_plan : t('(empty)')],
  );
  return out;
}

export function showReadOnly(record) {
  const list = element('dl', { class: 'values' });
  for (const [label, value] of rows(record))
    list.append(element('div', {}, element('dt', { text: label }), element('dd', { text: value })));
  const state = byId('pgsql-state');
  byId('read-only-values').replaceChildren(
    element('h2', { id: 'values-title', text: t('The settings') }),
    element('p', { class: `state${state.classList.contains('warning') ? ' warning' : ''}`, text: state.textContent }),
    list);
}
