// The page's flow: log in, load the settings, save them, and log in again after the session
// ended without losing what the user typed.
import { callSettings, currentLogin, listAccounts, logIn, logOut, NOT_LOGGED_IN } from './api.js';
import { confirmStep } from './confirm.js';
import { loadDescription } from './description.js';
import { ErrorSummary } from './errors.js';
import { showError, showLoginError, useDescription } from './explain.js';
import { SettingsForm } from './form.js';
import { setUpSwitch, t, translateDocument } from './i18n.js';
import { showReadOnly } from './readonly.js';

const byId = (id) => document.getElementById(id);
// The markup's words first: the form's parts are made in the chosen language.
translateDocument();
const form = new SettingsForm();
const summary = new ErrorSummary(byId('error-summary'));
let login = null;       // {user, admin} of the current session
let heldUser = null;    // whose edits the hidden form holds while the login form shows
let unsaved = false;    // the form holds edits that are not stored

// Module codes that concern one field: shown there, not only in the Save bar.
const FIELD_OF_CODE = { 423: 'transfer_log_enable', 450: 'rf_allow' };

function show(section) {
  byId('starting').hidden = true;
  byId('login').hidden = section !== 'login';
  byId('settings').hidden = section !== 'settings';
  byId('who').classList.toggle('absent', section !== 'settings');
}

function setStatus(text) {
  byId('status').textContent = text;
}

function setUnsaved(value) {
  unsaved = value;
  if (value) setStatus(t('Unsaved changes'));
}

function showSaveError(error) {
  const box = byId('save-error');
  box.hidden = !error;
  if (!error) return box.replaceChildren();
  showError(box, error);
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

function showFailure(error) {
  const fields = fieldsOfError(error);
  if (!fields.length) return showSaveError(error);
  const holder = document.createElement('p');
  showError(holder, error);
  return summary.show(fields.map((field) => ({ field, message: holder.textContent })), (f) => form.reveal(f));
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
}

async function loadEverything() {
  const record = await callSettings('get');
  const accounts = login.admin ? await listAccounts() : null;
  form.load(record);
  form.setAccounts(accounts);
  if (!login.admin) showReadOnly(record);
  setUnsaved(false);
}

async function enter(current, keepEdits) {
  applyLogin(current);
  showSaveError(null);
  if (keepEdits) {
    show('settings');
    setStatus(t('Logged in again. Your changes are still here: press Save to store them.'));
    if (current.admin) await guarded(async () => form.setAccounts(await listAccounts()));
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
  return confirmStep({
    title: t('Give these rights to everyone?'),
    lines: [...risky, t('Press Save anyway to store it, or Cancel to go back to the form.')],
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
    save.textContent = t('Saving…');
    save.setAttribute('aria-busy', 'true');
    setStatus(t('Saving…'));
    const saved = await guarded(async () => {
      await callSettings('set', form.params());
      form.load(await callSettings('get'));
    });
    if (saved) {
      setUnsaved(false);
      setStatus(t('Saved. The form shows what is stored now.'));
    } else if (login) {
      setStatus(unsaved ? t('Unsaved changes') : '');
    }
  } finally {
    save.disabled = false;
    save.textContent = t('Save');
    save.removeAttribute('aria-busy');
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
  setUnsaved(true);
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
  const [description, current] = await Promise.all([loadDescription(), currentLogin().catch((error) => error)]);
  useDescription(description);
  form.setDescription(description);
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
