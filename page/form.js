// The settings form: the record of "get" shown field by field, and read back as one change of
// the keys the admin changed, each with the value the form loaded: the host refuses it only
// when one of those keys changed since, so edits of other fields by others never clash.
import { same } from './changes.js';
import { Description } from './description.js';
import { utf8Length } from './dom.js';
import { keyedFields } from './fields.js';
import { LimitTable, wholeNumber } from './limits.js';
import { PrivilegeKind } from './pickers.js';
import { privilegeList } from './stored_lists.js';
import { t } from './i18n.js';

const byId = (id) => document.getElementById(id);
const isSwitch = (field) => (field.kind === 'boolean' || field.kind === 'text-boolean') &&
  field.node.matches('input[type="checkbox"]');

// A card shows only when the record has every key of its fields: the mount rights are there
// only where mounting is supported.
const cardOf = (field) => field.node.closest('section.card');

// A change as PATCH takes it: the keys to set, and for each the value `record` holds for it, in
// the form "get" answered it (a key the record lacks is expected absent).
export function changeOver(record, set) {
  return { expect: Object.fromEntries(Object.keys(set).map((key) => [key, record[key] ?? null])), set };
}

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
    this.loadedValues = JSON.stringify(this.values());
  }

  // Whether the form holds anything other than what it was loaded with: typing the stored
  // value back is no change.
  changed() {
    return this.loadedValues !== undefined && JSON.stringify(this.values()) !== this.loadedValues;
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
    const key = name.split('.')[0];  // "link_limit.alice", "sharing_privilege.items"
    if (key === 'link_limit') return this.limits.chooser.input;
    for (const kind of this.kinds) {
      const chooser = kind.chooserOf(key);
      if (chooser) return chooser;
    }
    const direct = byId(key);
    if (direct) return direct;
    return document.querySelector(`[data-key~="${CSS.escape(key)}"]`);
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

  // The form's values in the record's form, the one base of the edited record and of the
  // change: the switches, the choices, the two kinds' modes and lists (as items), the default
  // limit (null while it cannot be saved), the per-user limits and the bandwidth.
  values() {
    const values = {};
    for (const { key, node, kind } of this.fields.filter(isSwitch))
      values[key] = kind === 'boolean' ? node.checked : String(node.checked);
    for (const { key, node } of this.selects()) values[key] = node.value;
    for (const kind of this.kinds) Object.assign(values, kind.recordKeys());
    values.sharing_default_limit = this.defaultLimitValue();
    values.link_limit = this.limits.value();
    const mode = document.querySelector('input[name="bandwidth_enable"]:checked');
    if (mode) values.bandwidth_enable = mode.value;
    values.schedule_plan = this.plan.value;
    return values;
  }

  // The record as the form stands, unsaved edits included (a value that cannot be saved keeps
  // the stored one), for what the settings would say after a save.
  editedRecord() {
    const record = { ...this.record, ...this.values() };
    record.sharing_default_limit ??= this.record.sharing_default_limit;
    record.link_limit = record.link_limit.filter((entry) => entry.limit !== null);
    return record;
  }

  // The save: every key whose value differs from the loaded record, a privilege list as the ids
  // added and removed, the per-user limits as the whole table when a limit changed; each
  // expected to hold still what the form loaded.
  change() {
    const set = {};
    for (const [key, value] of Object.entries(this.values())) {
      // A key this appliance's record lacks is no setting here.
      if (privilegeList(key) || !(key in this.record)) continue;
      if (key === 'link_limit' ? this.limits.changed() : !same(value, this.record[key])) set[key] = value;
    }
    for (const kind of this.kinds) Object.assign(set, kind.listEdits());
    return changeOver(this.record, set);
  }
}
