// A type-to-search chooser (the WAI-ARIA combobox with a list box): typing filters the
// options by name or id, the arrow keys move through them, Enter or a click picks one.
// Only the first matches are listed, so that thousands of options stay quick.
import { element, uniqueId } from './dom.js';
import { t } from './i18n.js';

export const SHOWN_OPTIONS = 50;
let hintShown = false;  // the keyboard hint is drawn under the first chooser only
// One collator for all sorting: far quicker than localeCompare over thousands of names.
const collator = new Intl.Collator();

// The options whose name holds `text` (any letter case) or whose id starts with it.
export function matching(options, text) {
  const wanted = text.trim().toLowerCase();
  if (!wanted) return options;
  return options.filter((o) => o.name.toLowerCase().includes(wanted) || String(o.id).startsWith(wanted));
}

export class Combobox {
  // `noun` names one option ("user") in ids; `words` are {none, noMatch, many}, the texts shown when
  // there is nothing to add, nothing matches and too much matches; `onPick(option)` runs on a pick.
  constructor({ label, noun, words, onPick }) {
    this.noun = noun;
    this.words = words;
    this.onPick = onPick;
    this.options = [];   // [{id, name}], sorted by name
    this.shown = [];
    this.active = -1;
    const inputId = uniqueId(`${noun}-search`);
    const listId = uniqueId(`${noun}-options`);
    const hintId = uniqueId(`${noun}-search-hint`);
    this.input = element('input', {
      id: inputId, type: 'text', role: 'combobox', autocomplete: 'off', spellcheck: 'false',
      'aria-autocomplete': 'list', 'aria-expanded': 'false', 'aria-controls': listId, 'aria-describedby': hintId,
    });
    this.list = element('ul', { id: listId, role: 'listbox', class: 'options', 'aria-label': label, hidden: true });
    this.more = element('p', { class: 'hint more-options', 'aria-live': 'polite' });
    this.hint = element('p', { class: hintShown ? 'hint keys-hint again' : 'hint keys-hint', id: hintId,
      text: t('Type part of a name or an id, then choose with the arrow keys and Enter.') });
    hintShown = true;
    this.root = element('div', { class: 'combobox' },
      element('label', { for: inputId, text: label }), this.input, this.list, this.more, this.hint);
    this.input.addEventListener('input', () => this.open());
    this.input.addEventListener('focus', () => this.open());
    this.input.addEventListener('blur', () => this.close());
    this.input.addEventListener('keydown', (event) => this.onKey(event));
  }

  setOptions(options) {
    this.options = [...options].sort((a, b) => collator.compare(a.name, b.name) || a.id - b.id);
    const none = this.options.length === 0;
    this.input.disabled = none;
    this.input.placeholder = none ? this.words.none : '';
    if (this.isOpen()) this.open();
  }

  isOpen() {
    return this.input.getAttribute('aria-expanded') === 'true';
  }

  open() {
    const found = matching(this.options, this.input.value);
    this.shown = found.slice(0, SHOWN_OPTIONS);
    this.active = this.shown.length ? 0 : -1;
    this.list.replaceChildren(...this.shown.map((option, index) => {
      const item = element('li', { role: 'option', id: `${this.list.id}-${index}`, 'aria-selected': 'false' },
        element('span', { class: 'name', text: option.name }),
        element('span', { class: 'id', text: ` (${option.id})` }));
      // Picking on mousedown keeps the focus in the input.
      item.addEventListener('mousedown', (event) => {
        event.preventDefault();
        this.pick(index);
      });
      return item;
    }));
    this.more.textContent = this.describeMatches(found.length);
    this.list.hidden = this.shown.length === 0;
    this.input.setAttribute('aria-expanded', String(this.shown.length > 0));
    this.highlight();
  }

  describeMatches(count) {
    if (count === 0) return this.input.value.trim() ? t(this.words.noMatch, { text: this.input.value.trim() }) : '';
    if (count > this.shown.length) return t('{count} match; the first {shown} are listed: type more to narrow them.', { count, shown: this.shown.length });
    return '';
  }

  close() {
    this.list.hidden = true;
    this.input.setAttribute('aria-expanded', 'false');
    this.input.removeAttribute('aria-activedescendant');
    this.more.textContent = '';
  }

  highlight() {
    this.list.querySelectorAll('[role="option"]').forEach((item, index) => {
      item.setAttribute('aria-selected', String(index === this.active));
      if (index === this.active) item.scrollIntoView({ block: 'nearest' });
    });
    if (this.active >= 0) this.input.setAttribute('aria-activedescendant', `${this.list.id}-${this.active}`);
    else this.input.removeAttribute('aria-activedescendant');
  }

  onKey(event) {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!this.isOpen()) return this.open();
      if (!this.shown.length) return undefined;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      this.active = (this.active + step + this.shown.length) % this.shown.length;
      return this.highlight();
    }
    if (event.key === 'Enter' && this.isOpen() && this.active >= 0) {
      event.preventDefault();
      return this.pick(this.active);
    }
    if (event.key === 'Escape' && this.isOpen()) {
      event.preventDefault();
      return this.close();
    }
    return undefined;
  }

  pick(index) {
    const option = this.shown[index];
    if (!option) return;
    this.close();
    this.onPick(option, this);
  }

  clear() {
    this.input.value = '';
  }
}
