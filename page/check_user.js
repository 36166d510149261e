// "Check a user": what the stored settings say for one chosen user, and what a save of the
// form's unsaved edits would change for her. The host answers once per chosen user (her
// groups, whether she is an administrator, the stored view); each edit is worked out here, by
// the same rules (settings_view.js), without a request.
import { settingsView } from './api.js';
import { Combobox } from './combobox.js';
import { element } from './dom.js';
import { t } from './i18n.js';
import { changesOf, sentencesOf, viewOf } from './settings_view.js';

export class UserCheck {
  // `editedRecord()` gives the record as the form stands, unsaved edits included; `onError`
  // takes a failed request.
  constructor(container, editedRecord, onError) {
    this.editedRecord = editedRecord;
    this.onError = onError;
    this.stored = null;  // the host's view of the chosen user
    this.chooser = new Combobox({
      label: t('User to check'), noun: 'user',
      words: { none: t('No user to check'), noMatch: 'No user matches “{text}”.' },
      onPick: (option) => this.check(option.name),
    });
    this.changes = element('ul', { class: 'view-changes', 'aria-live': 'polite' });
    this.sentences = element('ul', { class: 'view-sentences' });
    this.heading = element('h3', { class: 'view-heading', hidden: true });
    container.replaceChildren(
      element('h2', { id: 'check-title', text: t('Check a user') }),
      element('p', { class: 'hint', text: t('What the settings say for one user, and what Save would change for them. The file manager applies the settings; this says what they state.') }),
      this.chooser.root, this.changes, this.heading, this.sentences);
    container.setAttribute('aria-labelledby', 'check-title');
  }

  setAccounts(accounts) {
    this.chooser.setOptions(accounts ? accounts.users.map((u) => ({ id: Number(u.uid), name: String(u.name) })) : []);
  }

  async check(name) {
    this.chooser.input.value = name;
    try {
      this.stored = await settingsView(name);
    } catch (error) {
      this.stored = null;
      this.onError(error);
    }
    this.update();
  }

  // Asks the host again for the checked user (the stored record changed: loaded or saved).
  async refresh() {
    if (this.stored) await this.check(this.stored.subject.name);
  }

  // The view of the form as it stands: null while no user is checked.
  editedView() {
    if (!this.stored) return null;
    return viewOf(this.editedRecord(), this.stored.subject, this.stored.rf_allow.user_home_running);
  }

  // What a save would change for the checked user, as sentences (none when nothing would).
  changeLines() {
    const edited = this.editedView();
    return edited ? changesOf(this.stored, edited, t) : [];
  }

  update() {
    this.heading.hidden = !this.stored;
    if (!this.stored) {
      this.changes.replaceChildren();
      this.sentences.replaceChildren();
      return;
    }
    this.heading.textContent = t('What the stored settings say for {name}', { name: this.stored.subject.name });
    this.changes.replaceChildren(...this.changeLines().map((line) => element('li', { text: line })));
    this.sentences.replaceChildren(...sentencesOf(this.stored, t).map((line) => element('li', { text: line })));
  }
}
