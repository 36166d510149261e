// Who may create sharing links or file requests: the mode, and for "chosen" the users and
// groups that hold the privilege. What changed since the last load becomes the enable and
// disable lists that "set" reads.
import { element, uniqueId } from './dom.js';

const KINDS = {
  sharing: {
    title: 'Who may create sharing links',
    may: 'may create sharing links',
    modeKey: 'sharing_allow',
    userKey: 'sharing_privilege',
    groupKey: 'sharing_group_privilege',
    userParam: 'sharing_privilege',
    groupParam: 'sharing_group_privilege',
  },
  file_request: {
    title: 'Who may create file requests',
    may: 'may create file requests',
    modeKey: 'file_request_allow',
    userKey: 'file_request_privilege',
    groupKey: 'file_request_group_privilege',
    userParam: 'file_request_privilege',
    groupParam: 'file_request_group_privilege',
  },
};

const MODES = [
  ['everyone', 'Everyone'],
  ['per_user', 'Chosen users and groups'],
  ['admin', 'Administrators only'],
];

function storedIds(list, idKey) {
  const items = list && Array.isArray(list.items) ? list.items : [];
  return items.filter((item) => item.enabled !== false).map((item) => Number(item[idKey]));
}

// A list of chosen ids (users or groups) with remove buttons and a picker to add one more.
class IdPicker {
  constructor(noun, plural, idKey) {
    this.noun = noun;
    this.idKey = idKey;
    this.accounts = null;  // id -> name, null while the names are not known
    this.baseline = new Set();
    this.chosen = new Set();
    const selectId = uniqueId(`add-${noun}`);
    this.list = element('ul', { class: 'chosen-list' });
    this.empty = element('p', { class: 'hint', text: `No ${plural} chosen.` });
    this.select = element('select', { id: selectId });
    this.addButton = element('button', { type: 'button', class: 'secondary', text: `Add ${noun}` });
    this.addButton.addEventListener('click', () => this.addSelected());
    this.root = element('fieldset', { class: 'picker' },
      element('legend', { text: `Chosen ${plural}` }),
      this.list, this.empty,
      element('div', { class: 'add-row' },
        element('label', { for: selectId, text: `Add a ${noun}` }),
        this.select, this.addButton));
  }

  load(ids) {
    this.baseline = new Set(ids);
    this.chosen = new Set(ids);
    this.render();
  }

  setAccounts(accounts) {
    this.accounts = accounts ? new Map(accounts.map((a) => [Number(a[this.idKey]), a.name])) : null;
    this.render();
  }

  nameOf(id) {
    if (!this.accounts) return `${this.noun} ${id}`;
    const name = this.accounts.get(id);
    return name === undefined ? `${this.noun} ${id} (no longer exists)` : name;
  }

  addSelected() {
    if (this.select.value === '') return;
    this.chosen.add(Number(this.select.value));
    this.render();
    this.select.focus();
  }

  remove(id) {
    const ids = [...this.chosen].sort((a, b) => a - b);
    const next = ids[ids.indexOf(id) + 1];
    this.chosen.delete(id);
    this.render();
    const target = next === undefined ? this.select : this.list.querySelector(`[data-id="${next}"]`);
    (target || this.select).focus();
  }

  render() {
    const ids = [...this.chosen].sort((a, b) => a - b);
    this.list.replaceChildren(...ids.map((id) => {
      const name = this.nameOf(id);
      const button = element('button', { type: 'button', class: 'link', 'data-id': id },
        'Remove', element('span', { class: 'visually-hidden', text: ` ${name}` }));
      button.addEventListener('click', () => this.remove(id));
      return element('li', {}, element('span', { class: 'name', text: name }), button);
    }));
    this.empty.hidden = ids.length > 0;
    const candidates = this.accounts
      ? [...this.accounts].filter(([id]) => !this.chosen.has(id)).sort((a, b) => a[1].localeCompare(b[1]))
      : [];
    this.select.replaceChildren(
      element('option', { value: '', text: candidates.length ? `Choose a ${this.noun}` : `No ${this.noun} to add` }),
      ...candidates.map(([id, name]) => element('option', { value: id, text: name })));
    this.select.disabled = candidates.length === 0;
    this.addButton.disabled = candidates.length === 0;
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
      return { radio, row: element('div', { class: 'check' }, radio, element('label', { for: id, text })) };
    });
    this.users = new IdPicker('user', 'users', 'uid');
    this.groups = new IdPicker('group', 'groups', 'gid');
    this.pickers = element('div', { class: 'pickers' },
      element('p', { class: 'hint', text: `Only these users, and the members of these groups, ${this.kind.may}.` }),
      this.users.root, this.groups.root);
    container.replaceChildren(
      element('fieldset', { class: 'choices' },
        element('legend', { text: this.kind.title }),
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
    this.users.load(storedIds(record[this.kind.userKey], 'uid'));
    this.groups.load(storedIds(record[this.kind.groupKey], 'gid'));
    this.showPickers();
  }

  setAccounts(accounts) {
    this.users.setAccounts(accounts ? accounts.users : null);
    this.groups.setAccounts(accounts ? accounts.groups : null);
  }

  // The mode and the four comma-separated lists of this kind, as "set" reads them.
  params() {
    const users = this.users.changes();
    const groups = this.groups.changes();
    return {
      [this.kind.modeKey]: this.mode(),
      [`enabled_${this.kind.userParam}`]: users.enabled.join(','),
      [`disabled_${this.kind.userParam}`]: users.disabled.join(','),
      [`enabled_${this.kind.groupParam}`]: groups.enabled.join(','),
      [`disabled_${this.kind.groupParam}`]: groups.disabled.join(','),
    };
  }
}
