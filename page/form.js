// The settings form: the record of "get" shown field by field, and read back as the
// parameters of one "set" that carries every key, so that nothing is reset by omission.
import { utf8Length } from './dom.js';
import { LimitTable, wholeNumber } from './limits.js';
import { PrivilegeKind } from './pickers.js';

const PLAN_MAX_BYTES = 255;
const DEFAULT_LIMIT_MAX = 2147483647;
const BOOLEANS = ['transfer_log_enable', 'use_unix_default_perm', 'enable_list_usergrp'];
// Booleans that the record carries as the strings "true" and "false".
const TEXT_BOOLEANS = ['sharing_disable_html', 'sharing_tavlin_protocol', 'enable_sharing_custom_setting'];
const MOUNT_KEYS = ['rf_allow', 'vd_allow'];

const byId = (id) => document.getElementById(id);

export class SettingsForm {
  constructor() {
    this.record = {};
    this.fieldset = byId('all-settings');
    this.kinds = [new PrivilegeKind(byId('sharing-kind')), new PrivilegeKind(byId('file-request-kind'))];
    this.limits = new LimitTable(byId('limit-table'));
    this.plan = byId('schedule_plan');
    this.planCount = byId('schedule_plan-count');
    this.plan.addEventListener('input', () => this.countPlan());
  }

  load(record) {
    this.record = record;
    for (const key of BOOLEANS) byId(key).checked = record[key] === true;
    for (const key of TEXT_BOOLEANS) byId(key).checked = record[key] === 'true';
    const mount = MOUNT_KEYS.every((key) => key in record);
    byId('mount-section').hidden = !mount;
    if (mount) for (const key of MOUNT_KEYS) byId(key).value = record[key];
    byId('pgsql-state').textContent = record.runpgsql
      ? 'The database service that the log needs (pgsql) is running.'
      : 'The database service that the log needs (pgsql) is not running: switching the log on starts nothing, and the log stays off.';
    byId('pgsql-state').classList.toggle('warning', !record.runpgsql);
    for (const kind of this.kinds) kind.load(record);
    byId('sharing_default_limit').value = String(record.sharing_default_limit ?? '');
    this.limits.load(record.link_limit);
    for (const radio of document.querySelectorAll('input[name="bandwidth_enable"]'))
      radio.checked = radio.value === record.bandwidth_enable;
    this.plan.value = record.schedule_plan || '';
    this.countPlan();
  }

  setAccounts(accounts) {
    for (const kind of this.kinds) kind.setAccounts(accounts);
    this.limits.setAccounts(accounts);
  }

  setReadOnly(readOnly) {
    this.fieldset.disabled = readOnly;
  }

  countPlan() {
    const bytes = utf8Length(this.plan.value);
    this.planCount.textContent = `${bytes} of ${PLAN_MAX_BYTES} bytes`;
    const over = bytes > PLAN_MAX_BYTES;
    this.planCount.classList.toggle('over', over);
    this.plan.setAttribute('aria-invalid', String(over));
  }

  // The first problem that keeps the form from being saved: {field, message}, or null.
  problem() {
    const limit = byId('sharing_default_limit');
    if (wholeNumber(limit.value, 0, DEFAULT_LIMIT_MAX) === null)
      return { field: limit, message: 'The default limit must be a whole number from 0 to 2147483647.' };
    const row = this.limits.invalidRow();
    if (row) return { field: row.input, message: `The limit of ${row.name} must be a whole number.` };
    if (utf8Length(this.plan.value) > PLAN_MAX_BYTES)
      return { field: this.plan, message: `The schedule plan is over ${PLAN_MAX_BYTES} bytes.` };
    return null;
  }

  params() {
    const params = { ...this.record };
    for (const key of BOOLEANS) params[key] = byId(key).checked;
    for (const key of TEXT_BOOLEANS) params[key] = byId(key).checked ? 'true' : 'false';
    if (MOUNT_KEYS.every((key) => key in this.record)) for (const key of MOUNT_KEYS) params[key] = byId(key).value;
    for (const kind of this.kinds) Object.assign(params, kind.params());
    params.sharing_default_limit = wholeNumber(byId('sharing_default_limit').value, 0, DEFAULT_LIMIT_MAX);
    params.link_limit = this.limits.value();
    const mode = document.querySelector('input[name="bandwidth_enable"]:checked');
    params.bandwidth_enable = mode ? mode.value : 'bandwidth_disable';
    params.schedule_plan = this.plan.value;
    return params;
  }
}
