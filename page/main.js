// The page's flow: log in, load the settings, save them, and log in again after the session
// ended without losing what the user typed.
import {
  CHANGED_SINCE, currentLogin, historyEntry, listAccounts, listHistory, loadSettings, logIn, logOut, NOT_LOGGED_IN,
  restoreEntry, saveSettings, settingsView,
} from './api.js';
import { entryChanges, entryClock, entryWho, labelOf, recordChanges, same, useAccounts, valueWords } from './changes.js';
import { confirmStep } from './confirm.js';
import { element } from './dom.js';
import { loadDescription } from './description.js';
import { ErrorSummary } from './errors.js';
import { explain, showError, showLoginError, useDescription } from './explain.js';
import { changeOver, SettingsForm } from './form.js';
import { HistoryView } from './history.js';
import { setUpSwitch, t, translateDocument } from './i18n.js';
import { showReadOnly } from './readonly.js';
import { UserCheck } from './check_user.js';
import { privilegeList } from './stored_lists.js';

const byId = (id) => document.getElementById(id);
// The markup's words first: the form's parts are made in the chosen language.
translateDocument();
const pageTitle = document.title;
const form = new SettingsForm();
const summary = new ErrorSummary(byId('error-summary'));
let login = null;       // {user, admin} of the current session
let heldUser = null;    // whose edits the hidden form holds while the login form shows
let unsaved = false;    // the form holds edits that are not stored
let loadedHistory = 0;  // the newest history entry when the record was loaded
const history = new HistoryView((entry, when) => onRestore(entry, when));
const userCheck = new UserCheck(byId('check-user'), () => form.editedRecord(), (error) => {
  if (error.code === NOT_LOGGED_IN) sessionEnded();
  else showSaveError(error);
});

// Module codes that concern one field: shown there, not only in the Save bar.
const FIELD_OF_CODE = { 423: 'transfer_log_enable', 450: 'rf_allow' };

function show(section) {
  byId('starting').hidden = true;
  byId('login').hidden = section !== 'login';
  byId('settings').hidden = section !== 'settings';
  byId('who').classList.toggle('absent', section !== 'settings');
  document.documentElement.classList.toggle('has-session', section === 'settings');
}

function setStatus(text) {
  byId('status').textContent = text;
}

function setUnsaved(value) {
  const was = unsaved;
  unsaved = value;
  document.title = value ? t('Unsaved: {title}', { title: pageTitle }) : pageTitle;
  if (value) setStatus(t('Unsaved changes'));
  else if (was && byId('status').textContent === t('Unsaved changes')) setStatus('');
}

// The Save button says it works while a "set" runs, and only then (not behind a question).
function showSaving(saving) {
  const save = byId('save');
  save.textContent = saving ? t('Saving…') : t('Save');
  if (saving) save.setAttribute('aria-busy', 'true');
  else save.removeAttribute('aria-busy');
}

// The Save bar's error. With `first` ({field, label}, the first field not stored) it is one
// short line with a link there, the detail being at the fields: on a phone a longer box would
// cover the field it names.
function showSaveError(error, first = null) {
  const box = byId('save-error');
  box.hidden = !error;
  if (!error) return box.replaceChildren();
  if (!first) showError(box, error);
  else {
    const link = element('a', { href: `#${first.field.id}`, text: t('Go to “{label}”', { label: first.label }) });
    link.addEventListener('click', (event) => {
      event.preventDefault();
      form.reveal(first.field);
      first.field.scrollIntoView({ block: 'center' });
      first.field.focus();
    });
    box.replaceChildren(element('span', { text: t('Not everything was stored.') }), ' ', link, ' ',
      element('small', { class: 'code', text: t('Code {code}', { code: error.code }) }));
  }
  return box.focus();
}

function showLogin(reason) {
  const note = byId('login-reason');
  note.textContent = reason || '';
  note.hidden = !reason;
  byId('login-error').hidden = true;
  byId('login-password').value = '';
  show('login');
  (byId('login-user').value ? byId('login-password') : byId('login-user')).focus();
}

function sessionEnded() {
  heldUser = login ? login.user : null;
  login = null;
  if (heldUser) byId('login-user').value = heldUser;
  showLogin(t('Your session has ended. Log in again: the changes you have not saved are kept.'));
}

// The fields that a refused "set" names: the host's refused parameters, or the field of a
// module code.
function fieldsOfError(error) {
  const named = error.errors.map((e) => e && e.name).filter((n) => typeof n === 'string');
  if (FIELD_OF_CODE[error.code]) named.push(FIELD_OF_CODE[error.code]);
  return named.map((name) => form.fieldOf(name)).filter(Boolean);
}

// After a failed "set": each key the host says was not stored, at its field, with why.
function notStoredProblems(error) {
  if (!error.report) return [];
  const problems = [];
  const reason = explain(error.code);
  for (const key of error.report.notStored) {
    const field = form.fieldOf(key);
    if (field && !problems.some((p) => p.field === field))
      problems.push({ field, label: labelOf(key), message: t('{label}: not stored. {reason} What you typed is kept.', { label: labelOf(key), reason }) });
  }
  return problems;
}

// The keys the failed "set" stored all the same, for the status line.
function storedAnyway(error) {
  if (!error.report) return '';
  const keys = error.report.stored;
  return keys.length
    ? t('Stored all the same: {labels}.', { labels: keys.map(labelOf).join(', ') })
    : t('Nothing was stored.');
}

// A failure about fields shows at them and in the summary; any other in the Save bar, with the
// fields that were not stored marked.
function showFailure(error) {
  const named = fieldsOfError(error);
  const notStored = notStoredProblems(error).filter((p) => !named.includes(p.field));
  if (!named.length) {
    summary.clear();
    summary.mark(notStored);
    return showSaveError(error, notStored[0] || null);
  }
  const holder = document.createElement('p');
  showError(holder, error);
  return summary.show([...named.map((field) => ({ field, message: holder.textContent })), ...notStored], (f) => form.reveal(f));
}

// Runs `work`; a session that ended on the way brings the login form back. True on success.
async function guarded(work) {
  try {
    await work();
    return true;
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) sessionEnded();
    else showFailure(error);
    return false;
  }
}

function applyLogin(current) {
  login = current;
  byId('who-name').textContent = current.user;
  const readOnly = byId('read-only');
  readOnly.hidden = current.admin;
  readOnly.textContent = current.admin ? ''
    : t('You are logged in as {user}, who is not an administrator: you can see these settings but not change them.', { user: current.user });
  byId('settings-form').hidden = !current.admin;
  byId('read-only-values').hidden = current.admin;
  byId('check-user').hidden = !current.admin;
  history.allow(current.admin);
}

function setAccounts(accounts) {
  form.setAccounts(accounts);
  userCheck.setAccounts(accounts);
  useAccounts(accounts);
}

// The newest entry of the history, so that a conflict can name the changes made since.
async function newestHistoryId() {
  const page = await listHistory(null, 1);
  return page.entries && page.entries.length ? Number(page.entries[0].id) : 0;
}

// The record into the form.
async function loadRecord() {
  const [loaded, newest] = await Promise.all([loadSettings(), login.admin ? newestHistoryId() : 0]);
  form.load(loaded.record);
  loadedHistory = newest;
  await userCheck.refresh();
  return loaded.record;
}

async function loadEverything() {
  const record = await loadRecord();
  const accounts = login.admin ? await listAccounts() : null;
  setAccounts(accounts);
  if (!login.admin) showReadOnly(record, form.fields, await settingsView(login.user).catch(() => null));
  setUnsaved(false);
}

// The server's description (the fields' bounds, the host's meanings), read once, after the
// login: the login page does without it.
let described = null;
function describe() {
  if (!described) described = loadDescription().then((description) => {
    useDescription(description);
    form.setDescription(description);
  });
  return described;
}

async function enter(current, keepEdits) {
  await describe();
  applyLogin(current);
  showSaveError(null);
  if (keepEdits) {
    show('settings');
    setStatus(t('Logged in again. Your changes are still here: press Save to store them.'));
    if (current.admin) await guarded(async () => setAccounts(await listAccounts()));
    byId('save').focus();
    return;
  }
  setStatus(t('Loading the settings…'));
  const loaded = await guarded(loadEverything);
  if (!login) return;
  show('settings');
  if (loaded) setStatus('');
  if (current.admin) byId('settings-form').querySelector('input, select, textarea, button')?.focus();
}

async function onLogin(event) {
  event.preventDefault();
  const user = byId('login-user').value.trim();
  const password = byId('login-password').value;
  const error = byId('login-error');
  if (!user || !password) {
    error.textContent = t('Enter your user name and your password.');
    error.hidden = false;
    (user ? byId('login-password') : byId('login-user')).focus();
    return;
  }
  const button = byId('login-submit');
  button.disabled = true;
  try {
    const current = await logIn(user, password);
    byId('login-password').value = '';
    const keepEdits = heldUser !== null && heldUser === current.user;
    heldUser = null;
    if (!keepEdits) setUnsaved(false);
    await enter(current, keepEdits);
  } catch (failure) {
    showLoginError(error, failure);
    error.hidden = false;
    byId('login-password').focus();
  } finally {
    button.disabled = false;
  }
}

// The confirmation that a widened right asks for; true when there is none to ask.
function confirmRisks() {
  const risky = form.riskyChanges();
  if (!risky.length) return Promise.resolve(true);
  const forChecked = userCheck.changeLines();
  return confirmStep({
    title: t('Give these rights to everyone?'),
    lines: [...risky, ...forChecked, t('Press Save anyway to store it, or Cancel to go back to the form.')],
    yes: t('Save anyway'),
  });
}

async function onSave(event) {
  event.preventDefault();
  if (!login || !login.admin) return;
  const save = byId('save');
  if (save.disabled) return;
  showSaveError(null);
  const problems = form.problems();
  if (problems.length) {
    summary.show(problems, (field) => form.reveal(field));
    return;
  }
  summary.clear();
  // The question is modal: nothing else can submit while it shows.
  if (!await confirmRisks()) {
    save.focus();
    return;
  }
  save.disabled = true;
  try {
    showSaving(true);
    setStatus(t('Saving…'));
    const outcome = await store(form.change(), form.record);
    if (outcome === 'saved') {
      setUnsaved(false);
      setStatus(t('Saved. The form shows what is stored now.'));
    } else if (outcome === 'reloaded') {
      setUnsaved(false);
      setStatus(t('Reloaded. The form shows what is stored now; your changes are discarded.'));
    } else if (login && outcome !== 'kept') {
      setStatus(unsaved ? t('Unsaved changes') : '');
    }
  } finally {
    save.disabled = false;
    showSaving(false);
  }
}

// Saves `change` ({expect, set}, read from the form loaded with `base`): 'saved', 'reloaded'
// (a conflict, and the admin took the stored record), 'kept' (a failure shown with the edits
// kept), or 'failed'.
async function store(change, base) {
  try {
    await saveSettings(change);
    await loadRecord();
    await history.reload();
    return 'saved';
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) {
      sessionEnded();
      return 'failed';
    }
    if (error.code === CHANGED_SINCE) {
      // Nothing is being saved while the admin answers the question.
      showSaving(false);
      setStatus('');
      const outcome = await onConflict(change.set, base);
      return outcome;
    }
    showFailure(error);
    if (!error.report) return 'failed';
    setStatus(storedAnyway(error));
    return 'kept';
  }
}

// The history's entries made after the record was loaded, newest first.
async function entriesSinceLoad() {
  const found = [];
  let before = null;
  // A few pages at most: the conflict names what happened since the load, not the whole past.
  for (let pages = 0; pages < 5; pages += 1) {
    const page = await listHistory(before, 50);
    const entries = (page.entries || []).filter((e) => Number(e.id) > loadedHistory);
    found.push(...entries);
    if (entries.length < (page.entries || []).length || page.next === null || page.next === undefined) break;
    before = page.next;
  }
  return found;
}

// A value as two sides compare it: the per-user limits by user and limit ("get" adds names).
function comparable(key, value) {
  return key === 'link_limit' && Array.isArray(value) ? value.map(({ uid, limit }) => ({ uid, limit })) : value;
}

// The privilege lists go as what this admin added and removed, so they merge by themselves;
// every other key the admin changed is a clash when the stored value changed too, to another
// value than the admin's: [{key, stored, yours, by}] with the newest entry that changed it.
function clashesOf(edits, base, stored, entries) {
  const clashes = [];
  for (const [key, yours] of Object.entries(edits)) {
    if (privilegeList(key) || !(key in stored)) continue;
    if (same(base[key], stored[key]) || same(comparable(key, yours), comparable(key, stored[key]))) continue;
    const by = entries.find((e) => e.changes && key in e.changes) || null;
    clashes.push({ key, stored: stored[key], yours, by });
  }
  return clashes;
}

// Who stored a clashing value: "bob, 08:24:31", or "another session, 08:24:31" when it was
// this user in another tab or client.
function clashWho(clash) {
  if (!clash.by) return t('unknown');
  const who = clash.by.user === login.user ? t('another session') : String(clash.by.user);
  return t('{who}, {time}', { who, time: entryClock(clash.by) });
}

// One clash as a choice between the stored value and the admin's, neither chosen at first.
function clashChoice(clash) {
  const name = `clash-${clash.key}`;
  const option = (value, text) => element('label', { class: 'choice' },
    element('input', { type: 'radio', name, value, 'data-clash': clash.key }), element('span', { text }));
  return element('fieldset', { class: 'clash' }, element('legend', { text: labelOf(clash.key) }),
    option('stored', t('stored now: {value} ({who})', { value: valueWords(clash.key, clash.stored), who: clashWho(clash) })),
    option('yours', t('yours: {value}', { value: valueWords(clash.key, clash.yours) })));
}

function conflictNodes(entries, clashes) {
  const mine = entries.length > 0 && entries.every((e) => e.user === login.user);
  const nodes = [element('p', { text: mine ? t('Another session of yours saved the settings after you loaded them. What changed since:')
    : t('Someone else saved the settings after you loaded them. What changed since:') })];
  for (const entry of entries) {
    const lines = entryChanges(entry.changes);
    nodes.push(element('p', {}, element('strong', { text: entryWho(entry) })),
      element('ul', {}, ...(lines.length ? lines : [t('Nothing changed.')]).map((line) => element('li', { text: line }))));
  }
  if (!entries.length) nodes.push(element('p', { text: t('The history does not say what changed.') }));
  if (clashes.length) {
    nodes.push(element('p', { text: t('You and the other change both changed these fields: choose for each which value to save.') }));
    nodes.push(...clashes.map(clashChoice));
  }
  nodes.push(element('p', { text: clashes.length
    ? t('Their other changes are kept and your other changes are applied on top.')
    : t('Apply your changes on top of theirs, or reload the settings and discard your changes.') }));
  return nodes;
}

// The conflict's question: {answer: 'apply' | 'reload' | 'cancel', choices: {KEY: 'stored' |
// 'yours'}}. Applying waits for a choice on every clash.
function askAboutConflict(entries, clashes) {
  const dialog = byId('conflict');
  const apply = byId('conflict-apply');
  byId('conflict-text').replaceChildren(...conflictNodes(entries, clashes));
  const choices = {};
  const radios = [...byId('conflict-text').querySelectorAll('input[data-clash]')];
  const ready = () => {
    apply.disabled = clashes.some((c) => !choices[c.key]);
  };
  for (const radio of radios) radio.addEventListener('change', () => {
    choices[radio.dataset.clash] = radio.value;
    ready();
  });
  ready();
  return new Promise((resolve) => {
    const done = (answer) => {
      for (const id of ['conflict-apply', 'conflict-reload', 'conflict-cancel']) byId(id).onclick = null;
      dialog.onclose = null;
      apply.disabled = false;
      if (dialog.open) dialog.close();
      resolve({ answer, choices });
    };
    apply.onclick = () => done('apply');
    byId('conflict-reload').onclick = () => done('reload');
    byId('conflict-cancel').onclick = () => done('cancel');
    dialog.onclose = () => done('cancel');  // Escape
    dialog.showModal();
    // The safe choice, as in every other question: nothing is written or discarded by Enter.
    byId('conflict-cancel').focus();
  });
}

// A three-way merge of what the form loaded (`base`), what is stored now and the admin's
// edits (`set`, the keys the admin changed): the other side's changes are kept, the admin's are
// applied, and a field both changed takes the value the admin chose.
async function onConflict(set, base) {
  let entries = [];
  let fresh;
  try {
    fresh = await loadSettings();
    entries = await entriesSinceLoad().catch((error) => {
      if (error.code === NOT_LOGGED_IN) throw error;
      return [];
    });
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) sessionEnded();
    else showFailure(error);
    return 'failed';
  }
  const edits = { ...set };
  const clashes = clashesOf(edits, base, fresh.record, entries);
  const { answer, choices } = await askAboutConflict(entries, clashes);
  if (answer === 'reload') {
    const sure = await confirmStep({
      title: t('Discard your changes?'),
      lines: [t('The form then shows the settings as they are stored now, and your changes are lost.')],
      yes: t('Reload and discard my changes'),
    });
    if (!sure) return onConflict(set, base);
    return await guarded(loadRecord) ? 'reloaded' : 'failed';
  }
  if (answer !== 'apply') {
    setStatus(t('Not saved: the settings changed since you loaded them. Your changes are still here.'));
    return 'kept';
  }
  showSaving(true);
  setStatus(t('Saving…'));
  for (const clash of clashes) if (choices[clash.key] === 'stored') delete edits[clash.key];
  // A further conflict names only what was saved after this one.
  if (entries.length) loadedHistory = Math.max(loadedHistory, ...entries.map((e) => Number(e.id)));
  // Expected now as just read: a key someone changes while this saves asks again.
  return store(changeOver(fresh.record, edits), fresh.record);
}

// Restores the settings `when` ('before' or 'after') history entry `listed`, after a
// confirmation showing what that changes from the record now; the restore runs only while the
// record is still the one that confirmation was made against.
async function onRestore(listed, when) {
  let entry;
  let now;
  try {
    [entry, now] = await Promise.all([historyEntry(listed.id), loadSettings()]);
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) sessionEnded();
    else showSaveError(error);
    return;
  }
  const target = when === 'before' ? entry.before : entry.after;
  const changes = recordChanges(now.record, target);
  const lines = [when === 'before'
    ? t('These were the settings before the change of {who}. Restoring them changes:', { who: entryWho(listed) })
    : t('The change of {who} left these settings. Restoring them changes:', { who: entryWho(listed) })];
  const extra = element('div', {},
    element('ul', {}, ...(changes.length ? changes : [t('Nothing: the settings are already as they were then.')]).map((line) => element('li', { text: line }))));
  if (unsaved) extra.append(element('p', { text: t('Your changes that are not saved yet are discarded.') }));
  if (!await confirmStep({ title: t('Restore these settings?'), lines, extra, yes: t('Restore these settings') })) return;
  try {
    const restored = await restoreEntry(listed.id, now.tag, when);
    form.load(restored.record);
    await userCheck.refresh();
    loadedHistory = await newestHistoryId();
    setUnsaved(false);
    summary.clear();
    showSaveError(null);
    setStatus(t('Restored. The form shows what is stored now.'));
    await history.reload();
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) sessionEnded();
    else if (error.code === CHANGED_SINCE) setStatus(t('Not restored: the settings changed meanwhile. Look at the history again, then restore.'));
    else showSaveError(error);
  }
}

async function onLogout() {
  if (unsaved && !await confirmStep({
    title: t('Log out and lose your changes?'),
    lines: [t('The changes you have made since the last Save are not stored yet.')],
    yes: t('Log out and discard them'),
  })) return;
  try {
    await logOut();
  } catch {
    // The session is forgotten here either way; the host ends it when it expires.
  }
  login = null;
  heldUser = null;
  unsaved = false;
  byId('login-user').value = '';
  showLogin(t('You are logged out.'));
}

// Typing in a search or a filter, or into the new-limit row before Add, changes nothing yet.
const NOT_AN_EDIT = '[role="combobox"], .filter, .add-limit input';

function onEdit(event) {
  if (!login || !login.admin || event.target.matches(NOT_AN_EDIT)) return;
  summary.fieldEdited(event.target);
  if (event.target.id !== 'schedule_plan') event.target.removeAttribute('aria-invalid');
  setUnsaved(form.changed());
  userCheck.update();
}

async function start() {
  setUpSwitch(byId('language'));
  byId('login-form').addEventListener('submit', onLogin);
  byId('settings-form').addEventListener('submit', onSave);
  byId('logout').addEventListener('click', onLogout);
  byId('settings-form').addEventListener('input', onEdit);
  byId('settings-form').addEventListener('change', onEdit);
  // Reload and closing the tab ask first while edits are not stored.
  window.addEventListener('beforeunload', (event) => {
    if (!unsaved) return;
    event.preventDefault();
    event.returnValue = '';
  });
  const current = await currentLogin().catch((error) => error);
  if (current instanceof Error) {
    showLogin('');
    const error = byId('login-error');
    showError(error, current);
    error.hidden = false;
    return;
  }
  if (current) await enter(current, false);
  else showLogin('');
}

start();
