// The page's flow: log in, load the settings, save them, and log in again after the session
// ended without losing what the user typed.
import { callSettings, currentLogin, listAccounts, logIn, logOut, NOT_LOGGED_IN } from './api.js';
import { describeError } from './explain.js';
import { SettingsForm } from './form.js';

const byId = (id) => document.getElementById(id);
const form = new SettingsForm();
let login = null;       // {user, admin} of the current session
let heldUser = null;    // whose edits the hidden form holds while the login form shows

function show(section) {
  byId('starting').hidden = true;
  byId('login').hidden = section !== 'login';
  byId('settings').hidden = section !== 'settings';
  byId('who').hidden = section !== 'settings';
}

function setStatus(text) {
  byId('status').textContent = text;
}

function showSaveError(text) {
  const box = byId('save-error');
  box.textContent = text;
  box.hidden = !text;
  if (text) box.focus();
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
  showLogin('Your session has ended. Log in again: the changes you have not saved are kept.');
}

// Runs `work`; a session that ended on the way brings the login form back. True on success.
async function guarded(work) {
  try {
    await work();
    return true;
  } catch (error) {
    if (error.code === NOT_LOGGED_IN) sessionEnded();
    else showSaveError(describeError(error));
    return false;
  }
}

function applyLogin(current) {
  login = current;
  byId('who-name').textContent = current.user;
  const readOnly = byId('read-only');
  readOnly.hidden = current.admin;
  readOnly.textContent = current.admin ? ''
    : `You are logged in as ${current.user}, who is not an administrator: you can see these settings but not change them.`;
  form.setReadOnly(!current.admin);
  byId('save').hidden = !current.admin;
  byId('actions').classList.toggle('read-only', !current.admin);
}

async function loadEverything() {
  const record = await callSettings('get');
  const accounts = login.admin ? await listAccounts() : null;
  form.load(record);
  form.setAccounts(accounts);
}

async function enter(current, keepEdits) {
  applyLogin(current);
  showSaveError('');
  if (keepEdits) {
    show('settings');
    setStatus('Logged in again. Your changes are still here: press Save to store them.');
    if (current.admin) await guarded(async () => form.setAccounts(await listAccounts()));
    byId('save').focus();
    return;
  }
  setStatus('Loading the settings…');
  show('settings');
  if (await guarded(loadEverything)) setStatus('');
  byId('settings-form').querySelector('input, select, textarea, button')?.focus();
}

async function onLogin(event) {
  event.preventDefault();
  const user = byId('login-user').value.trim();
  const password = byId('login-password').value;
  const error = byId('login-error');
  if (!user || !password) {
    error.textContent = 'Enter your user name and your password.';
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
    await enter(current, keepEdits);
  } catch (failure) {
    error.textContent = describeError(failure);
    error.hidden = false;
    byId('login-password').focus();
  } finally {
    button.disabled = false;
  }
}

async function onSave(event) {
  event.preventDefault();
  if (!login || !login.admin) return;
  const save = byId('save');
  if (save.disabled) return;
  const problem = form.problem();
  const fieldError = byId('field-error');
  fieldError.hidden = !problem;
  fieldError.textContent = problem ? problem.message : '';
  if (problem) {
    problem.field.setAttribute('aria-invalid', 'true');
    problem.field.focus();
    return;
  }
  showSaveError('');
  save.disabled = true;
  save.textContent = 'Saving…';
  save.setAttribute('aria-busy', 'true');
  setStatus('Saving…');
  try {
    const saved = await guarded(async () => {
      await callSettings('set', form.params());
      form.load(await callSettings('get'));
    });
    setStatus(saved ? 'Saved. The form shows what is stored now.' : '');
  } finally {
    save.disabled = false;
    save.textContent = 'Save';
    save.removeAttribute('aria-busy');
  }
}

async function onLogout() {
  try {
    await logOut();
  } catch {
    // The session is forgotten here either way; the host ends it when it expires.
  }
  login = null;
  heldUser = null;
  byId('login-user').value = '';
  showLogin('You are logged out.');
}

async function start() {
  byId('login-form').addEventListener('submit', onLogin);
  byId('settings-form').addEventListener('submit', onSave);
  byId('logout').addEventListener('click', onLogout);
  // A field marked invalid by a refused Save is unmarked once it is edited; the plan keeps
  // its own mark, which follows its length.
  byId('settings-form').addEventListener('input', (event) => {
    if (event.target.id !== 'schedule_plan') event.target.removeAttribute('aria-invalid');
  });
  let current = null;
  try {
    current = await currentLogin();
  } catch (error) {
    showLogin(describeError(error));
    return;
  }
  if (current) await enter(current, false);
  else showLogin('');
}

start();
