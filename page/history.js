// The History view: the host's record of changes, newest first, a page at a time, each entry
// with who, when, where and what changed, and buttons that restore the settings before it and
// the settings it left.
import { listHistory } from './api.js';
import { entryChanges, entryWho } from './changes.js';
import { element } from './dom.js';
import { explain, showError } from './explain.js';
import { t } from './i18n.js';

const byId = (id) => document.getElementById(id);
const PAGE_SIZE = 20;

export class HistoryView {
  // `restore(entry, when)` is called with the listed entry whose button was pressed, and
  // 'before' or 'after'.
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
    const nodes = [
      element('p', { class: 'meta' }, element('strong', { text: entryWho(entry), title: String(entry.time) })),
      ...this.outcome(entry, changes.length > 0),
    ];
    if (changes.length) nodes.push(element('ul', {}, ...changes.map((line) => element('li', { text: line }))));
    const restore = (when, text) => {
      const button = element('button', { type: 'button', class: 'secondary', text });
      button.addEventListener('click', () => this.restore(entry, when));
      return button;
    };
    const buttons = element('p', { class: 'restore' },
      restore('before', t('Go back to the settings before this change')), ' ',
      restore('after', t('Go back to the settings after this change')));
    return element('li', { 'data-entry': entry.id, id: `history-entry-${entry.id}` }, ...nodes, buttons);
  }

  // What became of the change, in words: a restore names the entry it brought back; a failed
  // or stopped change says why and what it left stored.
  outcome(entry, changed) {
    const nodes = [];
    const restored = Number(entry.restore_of);
    if (restored > 0) {
      const text = entry.restored === 'before' ? t('Restore of the settings before entry {id}', { id: restored })
        : t('Restore of entry {id}', { id: restored });
      nodes.push(element('p', {}, element('a', { href: `#history-entry-${restored}`, text })));
    }
    if (entry.state === 'rolled back')
      nodes.push(element('p', { class: 'refused', text: t('This change stopped before it was answered and was rolled back: the settings were put back as they were before it.') }));
    else if (entry.state === 'found applied')
      nodes.push(element('p', { text: t('This change stopped before it was answered; it was found stored and completed.') }));
    if (entry.note) nodes.push(element('p', {}, element('small', { text: String(entry.note) })));
    if (entry.code !== 0) {
      nodes.push(element('p', { class: 'refused' },
        element('span', { text: t('This change failed: {why}', { why: explain(entry.code) }) }), ' ',
        element('small', { class: 'code', text: t('Code {code}', { code: entry.code }) })));
      nodes.push(element('p', { text: changed ? t('What it stored anyway:') : t('Nothing was stored.') }));
    } else if (!changed) {
      nodes.push(element('p', { text: t('Nothing changed.') }));
    }
    return nodes;
  }
}
