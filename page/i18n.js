// The page's words in English and German. A message is looked up by its English text (as
// gettext does); "{name}" in a message is filled from the values given. The language follows
// the browser's unless the switch on the page chose one.
import { GERMAN } from './messages-de.js';

const CATALOGUES = { en: null, de: GERMAN };
const CHOICE_KEY = 'qiro-language';
const missing = new Set();  // English texts asked for that the catalogue lacks

function storedChoice() {
  try {
    return localStorage.getItem(CHOICE_KEY);
  } catch {
    return null;
  }
}

export function chosenLanguage() {
  const stored = storedChoice();
  if (stored && stored in CATALOGUES) return stored;
  for (const tag of navigator.languages || [navigator.language || 'en']) {
    const base = String(tag).toLowerCase().split('-')[0];
    if (base in CATALOGUES) return base;
  }
  return 'en';
}

export const language = chosenLanguage();
const catalogue = CATALOGUES[language];

export function t(text, values = {}) {
  let template = text;
  if (catalogue) {
    if (text in catalogue) template = catalogue[text];
    else missing.add(text);
  }
  return template.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

// The texts asked for in this language that have no translation (none in English).
export function untranslated() {
  return [...missing];
}

const ATTRIBUTES = ['aria-label', 'placeholder', 'title'];

// Puts the static texts of the page's markup into the chosen language.
export function translateDocument(root = document.body) {
  document.documentElement.lang = language;
  document.title = t(document.title);
  if (!catalogue) return;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.nodeValue.trim();
    // Key names, and text marked with a language of its own (the switch's options), stay as they are.
    if (!text || node.parentElement.closest('.key, script, style, [lang]:not(html)')) continue;
    node.nodeValue = node.nodeValue.replace(text, t(text));
  }
  for (const element of root.querySelectorAll(ATTRIBUTES.map((a) => `[${a}]`).join(',')))
    for (const name of ATTRIBUTES) if (element.hasAttribute(name)) element.setAttribute(name, t(element.getAttribute(name)));
}

// The language switch (its options are in the markup, each in its own language, so that the
// header has its size from the first paint): the choice is kept, and the page drawn again.
export function setUpSwitch(select) {
  select.value = language;
  select.addEventListener('change', () => {
    try {
      localStorage.setItem(CHOICE_KEY, select.value);
    } catch {
      return;
    }
    window.location.reload();
  });
}
