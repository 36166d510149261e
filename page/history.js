// The History view: the host's record of changes, newest first, a page at a time, each entry
// with who, when, where and what changed, and a button that restores the settings it left.
import { listHistory } from './api.js';
import { entryChanges, entryWho } from './changes.js';
import { element } from './dom.js';
import { showError } from './explain.js';
import { t } from './i18n.js';

const byId = (id) => document.getElementById(id);
const PAGE_SIZE = 20;

export class HistoryView {
  // `restore(entry)` is called with the listed entry whose button was pressed.
  constructor(restore) {
    this.restore = restore;
    this.next = null;
    this.section = byId('history');
    this.toggle = byId('history-toggle');
    this.toggle.addEventListener('click', () => (this.section.hidden ? this.open() : this.close()));
    byId('history-close').addEventListener('click', () => this.close());
    byId('history-next').addEventListener('click', () => this.more());
  }

  // Only administrators may read the history.
  allow(admin) {
    this.toggle.hidden = !admin;
    if (!admin) this.close(false);
  }

  async open() {
    this.section.hidden = false;
    this.toggle.setAttribute('aria-expanded', 'true');
    await this.reload();
    this.section.focus();
  }

  close(focusToggle = true) {
    this.section.hidden = true;
    this.toggle.setAttribute('aria-expanded', 'false');
    if (focusToggle && !this.toggle.hidden) this.toggle.focus();
  }

  // Lists the newest entries again (after a change), when the view is open.
  async reload() {
    if (this.section.hidden) return;
    byId('history-list').replaceChildren();
    this.next = null;
    await this.more(null);
  }

  async more(before = this.next) {
    const error = byId('history-error');
    const button = byId('history-next');
    error.hidden = true;
    let page;
    try {
      page = await listHistory(before, PAGE_SIZE);
    } catch (failure) {
      showError(error, failure);
      error.hidden = false;
      return;
    }
    const entries = Array.isArray(page.entries) ? page.entries : [];
    const list = byId('history-list');
    for (const entry of entries) list.append(this.item(entry));
    if (!list.children.length) list.append(element('li', { text: t('Nothing has been changed yet.') }));
    this.next = page.next ?? null;
    button.hidden = this.next === null;
    if (before !== null && entries.length) list.children[list.children.length - entries.length].querySelector('button')?.focus();
  }

  item(entry) {
    const changes = entryChanges(entry.changes);
    const lines = changes.length ? changes : [t('Nothing changed.')];
    const nodes = [
      element('p', { class: 'meta' }, element('strong', { text: entryWho(entry) })),
      element('ul', {}, ...lines.map((line) => element('li', { text: line }))),
    ];
    if (entry.code !== 0)
      nodes.splice(1, 0, element('p', { class: 'refused', text: t('This change failed (code {code}); what it changed anyway is listed.', { code: entry.code }) }));
    const restore = element('button', { type: 'button', class: 'secondary', text: t('Restore these settings') });
    restore.addEventListener('click', () => this.restore(entry));
    return element('li', { 'data-entry': entry.id }, ...nodes, restore);
  }
}
