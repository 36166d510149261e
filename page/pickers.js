// Who may create sharing links or file requests: the mode, and for "chosen" the users and
// groups that hold the privilege. What changed since the last load goes as the ids added and
// removed.
import { Combobox } from './combobox.js';
import { element } from './dom.js';
import { PagedList } from './paging.js';
import { t } from './i18n.js';
import { PRIVILEGE_KINDS, storedIds } from './stored_lists.js';

// The kinds by the markup's data-kind.
const KINDS = Object.fromEntries(PRIVILEGE_KINDS.map((kind) => [kind.kind, kind]));

const MODES = [
  ['everyone', 'Everyone'],
  ['per_user', 'Chosen users and groups'],
  ['admin', 'Administrators only'],
];

// The words of a list of users and of a list of groups, whole, since languages inflect them.
const WORDS = {
  user: {
    chosen: 'Chosen users', none: 'No users chosen.', filter: 'Filter the chosen users', add: 'Add a user',
    nothingToAdd: 'No user to add', noMatch: 'No user matches “{text}”.', added: '{name} added.',
    unknown: 'user {id}', gone: 'user {id} (no longer exists)',
  },
  group: {
    chosen: 'Chosen groups', none: 'No groups chosen.', filter: 'Filter the chosen groups', add: 'Add a group',
    nothingToAdd: 'No group to add', noMatch: 'No group matches “{text}”.', added: '{name} added.',
    unknown: 'group {id}', gone: 'group {id} (no longer exists)',
  },
};

// A list of chosen ids (users or groups) with remove buttons, a filter, 50 rows at a time,
// and a type-to-search chooser that adds one more.
class IdPicker {
  constructor(noun, idKey) {
    this.noun = noun;
    this.words = WORDS[noun];
    this.idKey = idKey;
    this.accounts = null;  // id -> name, null while the names are not known
    this.baseline = new Set();
    this.chosen = new Set();
    this.list = element('ul', { class: 'chosen-list' });
    const w = this.words;
    this.empty = element('p', { class: 'hint', text: t(w.none) });
    this.paged = new PagedList(t(w.filter), () => this.render());
    this.chooser = new Combobox({
      label: t(w.add), noun,
      words: { none: t(w.nothingToAdd), noMatch: w.noMatch },
      onPick: (option) => this.add(option.id),
    });
    this.added = element('p', { class: 'visually-hidden', 'aria-live': 'polite' });
    this.root = element('fieldset', { class: 'picker' },
      element('legend', { text: t(w.chosen) }),
      this.paged.filterRow, this.paged.count, this.paged.scroller(this.list, t(w.chosen)), this.paged.moreButton,
      this.empty,
      this.chooser.root, this.added);
  }

  load(ids) {
    this.baseline = new Set(ids);
    this.chosen = new Set(ids);
    this.render();
  }

  setAccounts(accounts) {
    this.accounts = accounts ? new Map(accounts.map((a) => [Number(a[this.idKey]), String(a.name)])) : null;
    this.render();
  }

  nameOf(id) {
    if (!this.accounts) return t(this.words.unknown, { id });
    const name = this.accounts.get(id);
    return name === undefined ? t(this.words.gone, { id }) : name;
  }

  add(id) {
    this.chosen.add(id);
    this.chooser.clear();
    this.added.textContent = t(this.words.added, { name: this.nameOf(id) });
    this.render();
    this.root.dispatchEvent(new Event('input', { bubbles: true }));
  }

  remove(id, nextId) {
    this.chosen.delete(id);
    this.render();
    const target = nextId === undefined ? null : this.list.querySelector(`[data-id="${nextId}"]`);
    (target || this.chooser.input).focus();
    this.root.dispatchEvent(new Event('input', { bubbles: true }));
  }

  rows() {
    return [...this.chosen].sort((a, b) => a - b).map((id) => ({ id, name: this.nameOf(id) }));
  }

  render() {
    const shown = this.paged.visible(this.rows());
    this.list.replaceChildren(...shown.map(({ id, name }, index) => {
      const button = element('button', { type: 'button', class: 'link', 'data-id': id },
        t('Remove'), element('span', { class: 'visually-hidden', text: ` ${name}` }));
      const next = shown[index + 1];
      button.addEventListener('click', () => this.remove(id, next && next.id));
      return element('li', {}, element('span', { class: 'name', text: name }),
        element('span', { class: 'id', text: t('id {id}', { id }) }), button);
    }));
    this.empty.hidden = this.chosen.size > 0;
    this.chooser.setOptions(this.accounts
      ? [...this.accounts].filter(([id]) => !this.chosen.has(id)).map(([id, name]) => ({ id, name }))
      : []);
  }

  // Ids granted and withdrawn since the last load, each ascending.
  changes() {
    const enabled = [...this.chosen].filter((id) => !this.baseline.has(id)).sort((a, b) => a - b);
    const disabled = [...this.baseline].filter((id) => !this.chosen.has(id)).sort((a, b) => a - b);
    return { enabled, disabled };
  }
}

export class PrivilegeKind {
  constructor(container) {
    this.kind = KINDS[container.dataset.kind];
    const name = this.kind.modeKey;
    this.radios = MODES.map(([value, text]) => {
      const id = `${name}-${value}`;
      const radio = element('input', { type: 'radio', name, id, value });
      radio.addEventListener('change', () => this.showPickers());
      return { radio, row: element('div', { class: 'check' }, radio, element('label', { for: id, text: t(text) })) };
    });
    this.users = new IdPicker('user', this.kind.users.idKey);
    this.groups = new IdPicker('group', this.kind.groups.idKey);
    // The module's "set" parameters each part stands for, for the page's tests (the page sends
    // the lists by their record keys).
    this.users.root.dataset.key = `${this.kind.users.enable} ${this.kind.users.disable}`;
    this.groups.root.dataset.key = `${this.kind.groups.enable} ${this.kind.groups.disable}`;
    this.pickers = element('div', { class: 'pickers' },
      element('p', { class: 'hint', text: t(this.kind.only) }),
      this.users.root, this.groups.root);
    container.replaceChildren(
      element('fieldset', { class: 'choices', 'data-key': name },
        element('legend', { text: t(this.kind.title) }),
        ...this.radios.map((r) => r.row)),
      this.pickers);
  }

  mode() {
    const checked = this.radios.find((r) => r.radio.checked);
    return checked ? checked.radio.value : 'per_user';
  }

  showPickers() {
    this.pickers.hidden = this.mode() !== 'per_user';
  }

  load(record) {
    for (const { radio } of this.radios) radio.checked = radio.value === record[this.kind.modeKey];
    this.users.load(storedIds(record[this.kind.users.key], this.kind.users.idKey));
    this.groups.load(storedIds(record[this.kind.groups.key], this.kind.groups.idKey));
    this.showPickers();
  }

  setAccounts(accounts) {
    this.users.setAccounts(accounts ? accounts.users : null);
    this.groups.setAccounts(accounts ? accounts.groups : null);
  }

  // The mode and the two lists of this kind as the form stands, in the record's form.
  recordKeys() {
    const items = (picker, idKey) => ({
      items: [...picker.chosen].sort((a, b) => a - b).map((id) => ({ [idKey]: id, enabled: true })),
    });
    return {
      [this.kind.modeKey]: this.mode(),
      [this.kind.users.key]: items(this.users, this.kind.users.idKey),
      [this.kind.groups.key]: items(this.groups, this.kind.groups.idKey),
    };
  }

  // The chooser that adds to the list of record key `key`, for an error about that list; null
  // for a key of another kind.
  chooserOf(key) {
    if (key === this.kind.users.key) return this.users.chooser.input;
    if (key === this.kind.groups.key) return this.groups.chooser.input;
    return null;
  }

  // The lists that changed since the last load, as PATCH takes them: {KEY: {add, remove}} by id.
  listEdits() {
    const edits = {};
    for (const [picker, key] of [[this.users, this.kind.users.key], [this.groups, this.kind.groups.key]]) {
      const { enabled, disabled } = picker.changes();
      if (enabled.length || disabled.length) edits[key] = { add: enabled, remove: disabled };
    }
    return edits;
  }
}
