// Plain explanations of the codes that a request can end with. The module's codes are the
// page's to explain; the host's codes are explained by the host itself, in its description.
import { element } from './dom.js';
import { language, t } from './i18n.js';

const MODULE_CODES = {
  101: 'The settings service does not know this request.',
  401: 'A store, service or library of the appliance failed, or the file manager is not supported here. Settings saved before the failure stay saved.',
  407: 'Only administrators may change these settings.',
  423: 'The file-transfer log needs a volume for its database, and there is none.',
  450: 'Giving the “rf_allow” mount right to everyone needs the user-home service, which is off.',
};

const LOCAL = {
  network: 'The appliance cannot be reached. Check the connection, then try again.',
  unreadable: 'The appliance gave an answer that cannot be read. Try again.',
};

// What to do when logging in ends with one of these codes.
const LOGIN_ADVICE = {
  9103: 'The user name or the password is wrong. Check both, then log in again.',
  9108: 'Too many failed logins. Wait a minute, then try again.',
  9101: 'The user name or the password could not be read. Check what you typed, then try again.',
  9107: 'The user name or the password is too long.',
  9109: 'The appliance could not start a session. Try again; if it keeps failing, restart the appliance\'s web service.',
};

let hostMeaning = () => null;

// Where the host's meanings come from: a Description of the server.
export function useDescription(description) {
  hostMeaning = (code) => description.hostMeaning(code);
}

function sentence(text) {
  const trimmed = text.trim();
  const capital = trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}

export function explain(code) {
  if (MODULE_CODES[code]) return t(MODULE_CODES[code]);
  if (LOCAL[code]) return t(LOCAL[code]);
  // The host's meanings come in its own language, English: another language's page says it
  // in its own words, with the code in small print, rather than in English.
  const meaning = typeof code === 'number' && language === 'en' ? hostMeaning(code) : null;
  return meaning ? sentence(meaning) : t('The appliance refused the request.');
}

// The explanation of `error` with its code in small print, as nodes for `into`.
export function showError(into, error, advice = null) {
  const lead = advice ? t(advice) : explain(error.code);
  const detail = typeof error.code === 'number'
    // The sentence above already says what the code means: in small print the code alone.
    ? element('small', { class: 'code', text: t('Code {code}', { code: error.code }) })
    : '';
  into.replaceChildren(element('span', { text: lead }), ' ', detail);
}

export function showLoginError(into, error) {
  showError(into, error, LOGIN_ADVICE[error.code] || null);
}
