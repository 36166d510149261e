// The settings form: the record of "get" shown field by field, and read back as the
// parameters of one "set" that carries every key, so that nothing is reset by omission; the
// per-user limits go only when they changed (without them, "set" keeps the stored ones).
import { Description } from './description.js';
import { utf8Length } from './dom.js';
import { keyedFields } from './fields.js';
import { LimitTable, wholeNumber } from './limits.js';
import { PrivilegeKind } from './pickers.js';
import { t } from './i18n.js';

const byId = (id) => document.getElementById(id);
const isSwitch = (field) => (field.kind === 'boolean' || field.kind === 'text-boolean') &&
  field.node.matches('input[type="checkbox"]');

// A card shows only when the record has every key of its fields: the mount rights are there
// only where mounting is supported.
const cardOf = (field) => field.node.closest('section.card');

export class SettingsForm {
  constructor() {
    this.record = {};
    this.description = new Description(null);
    this.fields = [];  // the record's keys that the markup shows, as keyedFields gives them
    this.kinds = [new PrivilegeKind(byId('sharing-kind')), new PrivilegeKind(byId('file-request-kind'))];
    this.limits = new LimitTable(byId('limit-table'));
    this.plan = byId('schedule_plan');
    this.planCount = byId('schedule_plan-count');
    this.plan.addEventListener('input', () => this.countPlan());
    this.defaultLimit = byId('sharing_default_limit');
    this.defaultBounds = { min: null, max: null };
    this.planMaxBytes = null;  // as the served document bounds the plan; null: the server judges
  }

  // The fields' bounds, as the server's description gives them.
  setDescription(description) {
    this.description = description;
    this.defaultBounds = description.parameterBounds('sharing_default_limit') || { min: null, max: null };
    const { min, max } = this.defaultBounds;
    if (min !== null) this.defaultLimit.dataset.minimum = String(min);
    if (max !== null) this.defaultLimit.dataset.maximum = String(max);
    byId('sharing_default_limit-rule').textContent = min !== null && max !== null ? ` ${t('From {min} to {max}.', { min, max })}` : '';
    this.limits.setBounds(description.perUserLimitBounds());
    this.planMaxBytes = description.recordMaxBytes('schedule_plan');
    this.countPlan();
  }

  defaultLimitValue() {
    const { min, max } = this.defaultBounds;
    return wholeNumber(this.defaultLimit.value, min ?? -Infinity, max ?? Infinity);
  }

  load(record) {
    this.record = record;
    this.fields = keyedFields(this.description, record);
    for (const field of this.fields.filter(isSwitch))
      field.node.checked = record[field.key] === (field.kind === 'boolean' ? true : 'true');
    for (const card of new Set(this.fields.map(cardOf)))
      if (card) card.hidden = this.fields.some((f) => cardOf(f) === card && !(f.key in record));
    for (const field of this.selects()) field.node.value = record[field.key];
    byId('pgsql-state').textContent = record.runpgsql
      ? t('The database service that the log needs (pgsql) is running.')
      : t('The database service that the log needs (pgsql) is not running: switching the log on starts nothing, and the log stays off.');
    byId('pgsql-state').classList.toggle('warning', !record.runpgsql);
    for (const kind of this.kinds) kind.load(record);
    byId('sharing_default_limit').value = String(record.sharing_default_limit ?? '');
    this.limits.load(record.link_limit);
    for (const radio of document.querySelectorAll('input[name="bandwidth_enable"]'))
      radio.checked = radio.value === record.bandwidth_enable;
    this.plan.value = record.schedule_plan || '';
    this.countPlan();
    this.loadedParams = JSON.stringify(this.params());
  }

  // Whether the form would send anything other than what it was loaded with: typing the stored
  // value back is no change.
  changed() {
    return this.loadedParams !== undefined && JSON.stringify(this.params()) !== this.loadedParams;
  }

  // The drop-down fields of the record's choices that the page shows now (on a card that the
  // record has every key of).
  selects() {
    return this.fields.filter((f) => f.kind === 'choice' && f.node.matches('select') && !cardOf(f)?.hidden);
  }

  setAccounts(accounts) {
    for (const kind of this.kinds) kind.setAccounts(accounts);
    this.limits.setAccounts(accounts);
  }

  countPlan() {
    const bytes = utf8Length(this.plan.value);
    const max = this.planMaxBytes;
    this.planCount.textContent = max === null ? t('{bytes} bytes', { bytes }) : t('{bytes} of {max} bytes', { bytes, max });
    const over = max !== null && bytes > max;
    this.planCount.classList.toggle('over', over);
    this.plan.setAttribute('aria-invalid', String(over));
  }

  // What keeps the form from being saved: [{field, message}], in the order of the page.
  problems() {
    const found = [];
    if (this.defaultLimitValue() === null) {
      const { min, max } = this.defaultBounds;
      const rule = min !== null && max !== null ? t('a whole number from {min} to {max}', { min, max }) : t('a whole number');
      // Named by its label, as the reader sees it.
      found.push({ field: this.defaultLimit, message: t('“{label}” must be {rule}.', { label: t('Sharing links a user may make'), rule }) });
    }
    for (const row of this.limits.invalidRows())
      found.push({ field: row.input, message: t('“{label}” must be {rule}.', { label: t('Limit of {name}', { name: row.name }), rule: this.limits.rule() }) });
    const max = this.planMaxBytes;
    if (max !== null && utf8Length(this.plan.value) > max)
      found.push({ field: this.plan, message: t('“{label}” must be at most {max} bytes.', { label: t('Schedule of the bandwidth limits'), max }) });
    return found;
  }

  // Makes a field drawn if a filter or the paging hides it (a row of the limits).
  reveal(field) {
    const row = this.limits.rows.find((r) => r.input === field);
    if (row) this.limits.reveal(row);
  }

  // The field that a "set" parameter is read from, for an error the server reports about it.
  fieldOf(name) {
    if (name === 'link_limit') return this.limits.chooser.input;
    const direct = byId(name);
    if (direct) return direct;
    return document.querySelector(`[data-key~="${CSS.escape(name)}"]`);
  }

  // The changes that widen a right to everyone, as sentences that say what they mean.
  riskyChanges() {
    const risky = [];
    const widened = (key, now) => now === 'everyone' && this.record[key] !== 'everyone';
    for (const kind of this.kinds)
      if (widened(kind.kind.modeKey, kind.mode())) risky.push(t(kind.kind.widened));
    for (const { key, node } of this.selects())
      if (node.closest('#mount-section') && widened(key, node.value))
        risky.push(t('Every user, not only administrators, will have the mount right “{key}”.', { key }));
    return risky;
  }

  // The record as the form stands, unsaved edits included (a value that cannot be saved keeps
  // the stored one), for what the settings would say after a save.
  editedRecord() {
    const record = { ...this.record };
    for (const { key, node, kind } of this.fields.filter(isSwitch))
      record[key] = kind === 'boolean' ? node.checked : String(node.checked);
    for (const { key, node } of this.selects()) record[key] = node.value;
    for (const kind of this.kinds) Object.assign(record, kind.recordKeys());
    record.sharing_default_limit = this.defaultLimitValue() ?? this.record.sharing_default_limit;
    record.link_limit = this.limits.value().filter((entry) => entry.limit !== null);
    const mode = document.querySelector('input[name="bandwidth_enable"]:checked');
    if (mode) record.bandwidth_enable = mode.value;
    record.schedule_plan = this.plan.value;
    return record;
  }

  params() {
    const params = { ...this.record };
    for (const { key, node, kind } of this.fields.filter(isSwitch))
      params[key] = kind === 'boolean' ? node.checked : String(node.checked);
    for (const { key, node } of this.selects()) params[key] = node.value;
    for (const kind of this.kinds) Object.assign(params, kind.params());
    params.sharing_default_limit = this.defaultLimitValue();
    if (this.limits.changed()) params.link_limit = this.limits.value();
    else delete params.link_limit;
    const mode = document.querySelector('input[name="bandwidth_enable"]:checked');
    params.bandwidth_enable = mode ? mode.value : 'bandwidth_disable';
    params.schedule_plan = this.plan.value;
    return params;
  }
}
