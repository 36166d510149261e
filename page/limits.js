// Per-user limits on sharing links: a table of user and limit, with add, change and remove.
import { Combobox } from './combobox.js';
import { element, uniqueId } from './dom.js';
import { PagedList } from './paging.js';
import { t } from './i18n.js';

// The whole number that `text` holds within [min, max], or null.
export function wholeNumber(text, min, max) {
  const trimmed = String(text).trim();
  if (!/^-?\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= min && value <= max ? value : null;
}

export class LimitTable {
  constructor(container) {
    this.rows = [];        // {id (the uid), name, input}
    this.loaded = '[]';    // the list as loaded, to tell whether it changed
    this.accounts = null;  // [{uid, name}], null while not known
    this.bounds = { min: null, max: null };
    this.picked = null;    // the user chosen to get a limit
    this.body = element('tbody');
    this.paged = new PagedList(t('Filter the limits'), () => this.render());
    this.table = element('table', { class: 'limits' },
      element('caption', { text: t('Limits of chosen users') }),
      element('thead', {}, element('tr', {},
        element('th', { scope: 'col', text: t('User') }),
        element('th', { scope: 'col', text: t('Limit') }),
        element('th', { scope: 'col' }, element('span', { class: 'visually-hidden', text: t('Remove') })))),
      this.body);
    this.empty = element('p', { class: 'hint', text: t('No user has a limit of their own.') });
    const limitId = uniqueId('limit-value');
    this.chooser = new Combobox({
      label: t('User'), noun: 'user',
      words: { none: t('No user to add'), noMatch: 'No user matches “{text}”.' },
      onPick: (option) => this.choose(option),
    });
    const rangeId = uniqueId('limit-range');
    this.rangeHint = element('p', { class: 'hint', id: rangeId });
    this.limitInput = element('input', { id: limitId, inputmode: 'numeric', class: 'number', 'aria-describedby': rangeId });
    this.addButton = element('button', { type: 'button', class: 'secondary', text: t('Add limit') });
    this.addError = element('p', { class: 'error', role: 'alert', hidden: true });
    this.addButton.addEventListener('click', () => this.addFromInputs());
    this.chooser.input.addEventListener('input', () => { this.picked = null; });
    this.limitInput.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.addFromInputs();
      }
    });
    container.replaceChildren(this.paged.filterRow, this.paged.count, this.paged.scroller(this.table, t('Limits of chosen users')),
      this.paged.moreButton, this.empty,
      element('fieldset', { class: 'add-limit' },
        element('legend', { text: t('Give a user a limit of their own') }),
        element('div', { class: 'add-row' },
          element('div', { class: 'field' }, this.chooser.root),
          element('div', { class: 'field' }, element('label', { for: limitId, text: t('Limit') }), this.limitInput),
          this.addButton),
        this.rangeHint,
        this.addError));
  }

  // The bounds of one limit, {min, max} (null where not known).
  setBounds(bounds) {
    this.bounds = bounds || { min: null, max: null };
    const { min, max } = this.bounds;
    this.rangeHint.textContent = min !== null && max !== null
      ? t('From {min} to {max}. A limit is stored as given, zero and negative ones too: what they mean is the file manager\'s to decide.', { min, max })
      : '';
  }

  load(list) {
    const entries = Array.isArray(list) ? list : [];
    this.rows = entries.map((e) => this.makeRow(Number(e.uid), String(e.name), e.limit));
    this.loaded = JSON.stringify(this.rows.map((r) => ({ uid: r.id, limit: Number(r.input.value) })));
    this.render();
  }

  setAccounts(accounts) {
    this.accounts = accounts ? accounts.users : null;
    this.render();
  }

  makeRow(uid, name, limit) {
    const input = element('input', { id: uniqueId('limit'), inputmode: 'numeric', class: 'number',
      'data-uid': uid });
    input.value = String(limit);
    return { id: uid, name, input };
  }

  choose(option) {
    this.picked = option;
    this.chooser.input.value = `${option.name} (${option.id})`;
    this.limitInput.focus();
  }

  limitOf(text) {
    return wholeNumber(text, this.bounds.min ?? -Infinity, this.bounds.max ?? Infinity);
  }

  // What a limit must be, in words.
  rule() {
    const { min, max } = this.bounds;
    return min !== null && max !== null ? t('a whole number from {min} to {max}', { min, max }) : t('a whole number');
  }

  addFromInputs() {
    const limit = this.limitOf(this.limitInput.value);
    this.addError.hidden = true;
    if (!this.picked) return this.refuseAdd(t('Choose a user from the list first.'), this.chooser.input);
    if (limit === null) return this.refuseAdd(t('The limit must be {rule}.', { rule: this.rule() }), this.limitInput);
    this.rows.push(this.makeRow(this.picked.id, this.picked.name, limit));
    this.rows.sort((a, b) => a.id - b.id);
    this.picked = null;
    this.chooser.clear();
    this.limitInput.value = '';
    this.render();
    this.chooser.input.focus();
    this.table.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  }

  refuseAdd(text, field) {
    this.addError.textContent = text;
    this.addError.hidden = false;
    field.focus();
    return false;
  }

  remove(row, next) {
    this.rows.splice(this.rows.indexOf(row), 1);
    this.render();
    const target = next ? this.body.querySelector(`button[data-uid="${next.id}"]`) : null;
    (target || this.chooser.input).focus();
    this.table.dispatchEvent(new Event('input', { bubbles: true }));
  }

  render() {
    const shown = this.paged.visible(this.rows);
    this.body.replaceChildren(...shown.map((row, index) => {
      const remove = element('button', { type: 'button', class: 'link', 'data-uid': row.id },
        t('Remove'), element('span', { class: 'visually-hidden', text: ` ${t('the limit of {name}', { name: row.name })}` }));
      remove.addEventListener('click', () => this.remove(row, shown[index + 1]));
      return element('tr', {},
        element('th', { scope: 'row' }, element('span', { class: 'name', text: row.name }),
          ' ', element('span', { class: 'id', text: `(${row.id})` })),
        element('td', {},
          element('label', { for: row.input.id, class: 'visually-hidden', text: t('Limit of {name}', { name: row.name }) }),
          row.input.errorNode || '', row.input),
        element('td', {}, remove));
    }));
    this.table.hidden = this.rows.length === 0;
    this.empty.hidden = this.rows.length > 0;
    const taken = new Set(this.rows.map((r) => r.id));
    const candidates = (this.accounts || []).filter((a) => !taken.has(Number(a.uid)))
      .map((a) => ({ id: Number(a.uid), name: String(a.name) }));
    this.chooser.setOptions(candidates);
    const canAdd = candidates.length > 0;
    for (const field of [this.limitInput, this.addButton]) field.disabled = !canAdd;
  }

  // The rows whose limit is not a whole number within the bounds.
  invalidRows() {
    return this.rows.filter((r) => this.limitOf(r.input.value) === null);
  }

  // Draws `row` if the filter or the paging hides it.
  reveal(row) {
    this.paged.reveal(this.rows, row);
    this.render();
  }

  // The list as "set" hands it to the store: every row, ascending by user id.
  value() {
    return this.rows.map((r) => ({ uid: r.id, limit: this.limitOf(r.input.value) }));
  }

  // Whether the list differs from the one loaded: only then does "set" carry it.
  changed() {
    return JSON.stringify(this.value()) !== this.loaded;
  }
}
