// Per-user limits on sharing links: a table of user and limit, with add, change and remove.
import { element, uniqueId } from './dom.js';

const MIN_LIMIT = -2147483648;
const MAX_LIMIT = 2147483647;

// The whole number that `text` holds within [min, max], or null.
export function wholeNumber(text, min, max) {
  const trimmed = String(text).trim();
  if (!/^-?\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= min && value <= max ? value : null;
}

export class LimitTable {
  constructor(container) {
    this.rows = [];        // {uid, name, input}
    this.accounts = null;  // [{uid, name}], null while not known
    this.body = element('tbody');
    this.table = element('table', { class: 'limits' },
      element('caption', { text: 'Limits of chosen users' }),
      element('thead', {}, element('tr', {},
        element('th', { scope: 'col', text: 'User' }),
        element('th', { scope: 'col', text: 'Limit' }),
        element('th', { scope: 'col' }, element('span', { class: 'visually-hidden', text: 'Remove' })))),
      this.body);
    this.empty = element('p', { class: 'hint', text: 'No user has a limit of their own.' });
    const userId = uniqueId('limit-user');
    const limitId = uniqueId('limit-value');
    this.userSelect = element('select', { id: userId });
    this.limitInput = element('input', { id: limitId, inputmode: 'numeric', class: 'number' });
    this.addButton = element('button', { type: 'button', class: 'secondary', text: 'Add limit' });
    this.addError = element('p', { class: 'error', role: 'alert', hidden: true });
    this.addButton.addEventListener('click', () => this.addFromInputs());
    this.limitInput.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.addFromInputs();
      }
    });
    container.replaceChildren(this.table, this.empty,
      element('fieldset', { class: 'add-limit' },
        element('legend', { text: 'Give a user a limit of their own' }),
        element('div', { class: 'add-row' },
          element('div', { class: 'field' }, element('label', { for: userId, text: 'User' }), this.userSelect),
          element('div', { class: 'field' }, element('label', { for: limitId, text: 'Limit' }), this.limitInput),
          this.addButton),
        this.addError));
  }

  load(list) {
    this.rows = (Array.isArray(list) ? list : []).map((e) => this.makeRow(Number(e.uid), String(e.name), e.limit));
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
    return { uid, name, input };
  }

  addFromInputs() {
    const uid = this.userSelect.value;
    const limit = wholeNumber(this.limitInput.value, MIN_LIMIT, MAX_LIMIT);
    this.addError.hidden = true;
    if (uid === '') return this.refuseAdd('Choose a user first.', this.userSelect);
    if (limit === null) return this.refuseAdd('The limit must be a whole number.', this.limitInput);
    const account = this.accounts.find((a) => Number(a.uid) === Number(uid));
    this.rows.push(this.makeRow(Number(uid), account ? account.name : `user ${uid}`, limit));
    this.rows.sort((a, b) => a.uid - b.uid);
    this.limitInput.value = '';
    this.render();
    this.userSelect.focus();
    return true;
  }

  refuseAdd(text, field) {
    this.addError.textContent = text;
    this.addError.hidden = false;
    field.focus();
    return false;
  }

  remove(row) {
    const index = this.rows.indexOf(row);
    this.rows.splice(index, 1);
    this.render();
    const next = this.rows[index];
    (next ? this.body.querySelector(`button[data-uid="${next.uid}"]`) : this.userSelect).focus();
  }

  render() {
    this.body.replaceChildren(...this.rows.map((row) => {
      const remove = element('button', { type: 'button', class: 'link', 'data-uid': row.uid },
        'Remove', element('span', { class: 'visually-hidden', text: ` the limit of ${row.name}` }));
      remove.addEventListener('click', () => this.remove(row));
      return element('tr', {},
        element('th', { scope: 'row', class: 'name', text: row.name }),
        element('td', {},
          element('label', { for: row.input.id, class: 'visually-hidden', text: `Limit of ${row.name}` }),
          row.input),
        element('td', {}, remove));
    }));
    this.table.hidden = this.rows.length === 0;
    this.empty.hidden = this.rows.length > 0;
    const taken = new Set(this.rows.map((r) => r.uid));
    const candidates = (this.accounts || []).filter((a) => !taken.has(Number(a.uid)))
      .sort((a, b) => String(a.name).localeCompare(String(b.name)));
    this.userSelect.replaceChildren(
      element('option', { value: '', text: candidates.length ? 'Choose a user' : 'No user to add' }),
      ...candidates.map((a) => element('option', { value: a.uid, text: a.name })));
    const canAdd = candidates.length > 0;
    for (const field of [this.userSelect, this.limitInput, this.addButton]) field.disabled = !canAdd;
  }

  // The first row whose limit is not a whole number, or null.
  invalidRow() {
    return this.rows.find((r) => wholeNumber(r.input.value, MIN_LIMIT, MAX_LIMIT) === null) || null;
  }

  // The list as "set" hands it to the store: every row, ascending by user id.
  value() {
    return this.rows.map((r) => ({ uid: r.uid, limit: wholeNumber(r.input.value, MIN_LIMIT, MAX_LIMIT) }));
  }
}
