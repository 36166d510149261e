// The lists a setting must appear in, read from the files that hold them and held against the
// module's description: the page's field and label, the German catalogue, the README's
// "settings in plain words" and the module's sources; and the page's one module of the
// privilege lists (their keys, ids, modes and edits) against the description's lists. And the
// bounds the description states once: the page holds none of them as a literal (it reads them
// from the served document), and the docs state the plan's bound in its unit and number, and
// each range of a key as the description bounds it. Plain Node (no browser, no packages),
// so that it runs in the default test run on Debian 12's Node 18.
//
//   node tests/page/settings_lists.mjs SOURCE_DIR
//
// Prints one line for each fault, each naming the file to edit, and exits 1 when there is one.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

export const FILES = {
  description: 'module/QIRO.Vostrel.Settings.json',
  module: 'module',
  markup: 'page/index.html',
  german: 'page/messages-de.js',
  labels: 'page/changes.js',
  lists: 'page/stored_lists.js',
  readme: 'README.md',
  docs: 'docs',
};

// Text of the markup that the page does not translate: key names, text in a language of its
// own, scripts and styles.
const UNTRANSLATED = /<(script|style)\b[^>]*>[\s\S]*?<\/\1>|<span class="key">[^<]*<\/span>|<(\w+)\b[^>]*\blang="[^"]*"[^>]*>[^<]*<\/\2>/g;
const TRANSLATED_ATTRIBUTES = ['aria-label', 'placeholder', 'title'];
const ENTITIES = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'", '&nbsp;': '\u00a0' };

const decode = (text) => text.replace(/&[#\w]+;/g, (e) => ENTITIES[e] ?? e);
const attribute = (tag, name) => {
  const found = tag.match(new RegExp(`\\s${name}="([^"]*)"`));
  return found ? decode(found[1]) : null;
};

// Every number the description states as a bound, anywhere in it.
function boundsOf(schema, found = new Set()) {
  if (Array.isArray(schema)) for (const item of schema) boundsOf(item, found);
  else if (schema && typeof schema === 'object')
    for (const [key, value] of Object.entries(schema)) {
      if (['minimum', 'maximum', 'maxLength', 'x-max-bytes'].includes(key) && typeof value === 'number') found.add(value);
      else boundsOf(value, found);
    }
  return found;
}

// The record's privilege lists: key to the id member of their items ("uid" or "gid"), as the
// host reads them too.
function describedLists(properties) {
  const lists = new Map();
  for (const [key, schema] of Object.entries(properties)) {
    const item = schema.type === 'object' ? schema.properties?.items?.items?.properties : null;
    const idKey = item && ['uid', 'gid'].find((id) => id in item);
    if (idKey) lists.set(key, idKey);
  }
  return lists;
}

// Each range the description states, by the name a reader finds it under: a parameter's or a
// property's (those of one word are too common in prose to tell apart) or a definition's; a
// reference takes its definition's range.
function rangesOf(api) {
  const ranges = new Map();
  const definitions = api.$defs || {};
  const visit = (name, schema) => {
    if (schema?.$ref) schema = definitions[schema.$ref.split('/').pop()];
    if (!schema || typeof schema !== 'object') return;
    if (typeof schema.minimum === 'number' && typeof schema.maximum === 'number' &&
        (name.includes('_') || name in definitions))
      ranges.set(name, [schema.minimum, schema.maximum]);
    for (const [child, property] of Object.entries(schema.properties || {})) visit(child, property);
    if (schema.items) visit(name, schema.items);
  };
  for (const [name, definition] of Object.entries(definitions)) visit(name, definition);
  for (const method of Object.values(api.methods)) {
    for (const [name, parameter] of Object.entries(method.parameters || {})) visit(name, parameter);
    visit('', method.answer);
  }
  return ranges;
}

// The record's keys, its privilege lists and the "set" parameters, as the description names
// them, its bounds and ranges.
function readDescription(root) {
  const document = JSON.parse(readFileSync(join(root, FILES.description), 'utf8'));
  const api = document.apis[0];
  const properties = api.methods.get.answer.properties;
  return {
    keys: Object.keys(properties),
    parameters: Object.keys(api.methods.set.parameters),
    lists: describedLists(properties),
    bounds: boundsOf(api),
    ranges: rangesOf(api),
    planBytes: api.methods.get.answer.properties.schedule_plan?.['x-max-bytes'],
  };
}

// A bound the page writes as a number literal, instead of reading the served document's. Small
// numbers (0, 1, …) are too common in code to tell apart.
function pageLiterals(root, bounds) {
  const faults = [];
  const names = readdirSync(join(root, 'page')).filter((n) => /\.(js|html)$/.test(n)).sort();
  for (const name of names) {
    const source = readFileSync(join(root, 'page', name), 'utf8');
    for (const bound of bounds) {
      if (Math.abs(bound) < 10) continue;
      const literal = new RegExp(`(?<![\\w.])${String(bound).replace('-', '-?')}(?![\\w.])`);
      if (literal.test(source))
        faults.push(`page/${name}: holds the bound ${bound} as a literal; read it from the served document`);
    }
  }
  return faults;
}

// The README and the docs, each cut into its paragraphs, list items and table rows. The
// evidence records runs, not promises.
function docsPieces(root) {
  const files = [FILES.readme, ...readdirSync(join(root, FILES.docs)).filter((n) => n.endsWith('.md') && n !== 'evidence.md')
    .sort().map((n) => `${FILES.docs}/${n}`)];
  return files.map((file) => ({ file, pieces: readFileSync(join(root, file), 'utf8').split(/\n\s*\n|\n(?=\s*[-|] )/) }));
}

// Each paragraph or list item of the README and docs that speaks of the schedule plan and gives
// it a size: in bytes, the description's number.
function docsPlanBounds(root, planBytes) {
  const faults = [];
  for (const { file, pieces } of docsPieces(root)) {
    for (const piece of pieces) {
      if (!/schedule[ _]plan|\ba plan\b/i.test(piece)) continue;
      for (const m of piece.matchAll(/\b(\d+) (?:UTF-8 )?(bytes|characters)\b/g))
        if (m[2] !== 'bytes' || Number(m[1]) !== planBytes)
          faults.push(`${file}: "${m[0]}" for the schedule plan, where the description bounds it to ${planBytes} bytes`);
    }
  }
  return faults;
}

// Each range "A to B" of the README and docs that follows a name the description bounds, in the
// same paragraph or item (the nearest such name before it): the description's range.
function docsRanges(root, ranges) {
  const faults = [];
  if (!ranges.size) return faults;
  const names = new RegExp(`(?<![\\w])(${[...ranges.keys()].join('|')})(?![\\w])`, 'g');
  for (const { file, pieces } of docsPieces(root)) {
    for (const piece of pieces) {
      const mentions = [...piece.matchAll(names)];
      for (const m of piece.matchAll(/(?<![\w.,-])(-?\d[\d,]*)\s+to\s+(-?\d[\d,]*)(?![\w,]*\d)/g)) {
        const named = mentions.filter((mention) => mention.index < m.index).pop();
        if (!named) continue;
        const [minimum, maximum] = ranges.get(named[1]);
        const stated = [m[1], m[2]].map((n) => Number(n.replace(/,/g, '')));
        if (stated[0] !== minimum || stated[1] !== maximum)
          faults.push(`${file}: "${m[0].replace(/\s+/g, ' ')}" for ${named[1]}, where the description bounds it to ${minimum} to ${maximum}`);
      }
    }
  }
  return faults;
}

// The settings form of the markup: its controls, the keys bound by data-key and data-kind,
// the labels by the id they are for, and the legends of the fieldsets by their data-key.
function readMarkup(root) {
  const html = readFileSync(join(root, FILES.markup), 'utf8');
  const start = html.indexOf('<form id="settings-form"');
  const form = start < 0 ? '' : html.slice(start, html.indexOf('</form>', start));
  const controls = [...form.matchAll(/<(input|select|textarea)\b[^>]*>/g)].map((m) => ({
    id: attribute(m[0], 'id'),
    name: attribute(m[0], 'name'),
  }));
  const dataKeys = [...form.matchAll(/\sdata-key="([^"]*)"/g)].flatMap((m) => m[1].split(/\s+/));
  const kinds = [...form.matchAll(/\sdata-kind="([^"]*)"/g)].map((m) => m[1]);
  const keyNames = [...form.matchAll(/<span class="key">([^<]*)<\/span>/g)].map((m) => m[1]);
  const labels = new Map([...form.matchAll(/<label\b[^>]*\sfor="([^"]*)"[^>]*>([^<]*)<\/label>/g)]
    .map((m) => [m[1], decode(m[2]).trim()]));
  const legends = new Map([...form.matchAll(/\sdata-key="([^"]*)"[^>]*>\s*<legend>([^<]*)<\/legend>/g)]
    .map((m) => [m[1], decode(m[2]).trim()]));
  return { html, controls, dataKeys, kinds, keyNames, labels, legends };
}

// The English texts the markup shows and that the page puts into the chosen language.
function markupTexts(html) {
  const visible = html.replace(/<!--[\s\S]*?-->/g, '').replace(UNTRANSLATED, '');
  const texts = visible.split(/<[^>]*>/).map((t) => decode(t).trim()).filter(Boolean);
  for (const tag of visible.match(/<[^>]*>/g) || [])
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = attribute(tag, name);
      if (value) texts.push(value);
    }
  return texts;
}

// The English texts the scripts ask for by a literal: t('…') and t("…").
function scriptTexts(root) {
  const asked = [];
  for (const name of readdirSync(join(root, 'page')).filter((n) => n.endsWith('.js')).sort()) {
    const source = readFileSync(join(root, 'page', name), 'utf8');
    for (const m of source.matchAll(/\bt\(\s*(['"])((?:\\.|(?!\1).)*)\1/g))
      asked.push({ text: m[2].replace(/\\(.)/g, '$1'), file: `page/${name}` });
  }
  return asked;
}

// A page module imported from its bytes: an import by path is kept for the process, so a second
// check of one folder after an edit would read the module as it first was. The module imports
// nothing.
function importBytes(root, file) {
  const source = readFileSync(join(root, file), 'utf8');
  return import(`data:text/javascript;base64,${Buffer.from(source).toString('base64')}`);
}

const readGerman = async (root) => (await importBytes(root, FILES.german)).GERMAN;
const readPrivilegeKinds = async (root) => (await importBytes(root, FILES.lists)).PRIVILEGE_KINDS;

// The page's own files but the catalogue, with the escapes of scripts and markup undone: an
// English text the page can ask for stands in one of them.
function pageSourceText(root) {
  const entities = { '&amp;': '&', '&quot;': '"', '&#39;': '\'', '&apos;': '\'', '&lt;': '<', '&gt;': '>' };
  return readdirSync(join(root, 'page'))
    .filter((name) => /\.(js|html)$/.test(name) && `page/${name}` !== FILES.german)
    .map((name) => readFileSync(join(root, 'page', name), 'utf8'))
    .join('\n')
    .replace(/\\(.)/g, '$1')
    .replace(/&(amp|quot|#39|apos|lt|gt);/g, (entity) => entities[entity]);
}

// Labels of the keys that have no field of their own: the literal ones of "OWN_LABELS" of the
// changes' words, and the privilege lists' and their modes' (which it takes from their module).
function ownLabels(root, kinds) {
  const source = readFileSync(join(root, FILES.labels), 'utf8');
  const block = source.match(/const OWN_LABELS = \{([\s\S]*?)\};/);
  const literal = block ? [...block[1].matchAll(/(\w+):\s*'((?:\\.|[^'])*)'/g)].map((m) => [m[1], m[2].replace(/\\(.)/g, '$1')]) : [];
  return new Map([...literal, ...kinds.flatMap((kind) => [[kind.modeKey, kind.title], ...listsOf(kind).map((l) => [l.key, l.label])])]);
}

const listsOf = (kind) => [kind.users, kind.groups];

// What the page's privilege lists and the description's disagree on, each naming the file to
// edit: a list the description has and the page's module lacks, or the page's module names
// otherwise than the description (its key, its items' id, its mode, its edits in "set").
function privilegeListFaults(kinds, { keys, parameters, lists }) {
  const faults = [];
  const named = new Map(kinds.flatMap((kind) => listsOf(kind).map((list) => [list.key, { kind, list }])));
  for (const [key, idKey] of lists)
    if (!named.has(key))
      faults.push(`${FILES.lists}: the description's privilege list "${key}" (items by "${idKey}") is in no kind of PRIVILEGE_KINDS`);
  for (const [key, { kind, list }] of named) {
    if (!lists.has(key))
      faults.push(`${FILES.lists}: "${key}" of the kind "${kind.kind}" is no privilege list of the description's record`);
    else if (lists.get(key) !== list.idKey)
      faults.push(`${FILES.lists}: "${key}" holds its ids in "${list.idKey}", the description in "${lists.get(key)}"`);
    for (const parameter of [list.enable, list.disable])
      if (!parameters.includes(parameter))
        faults.push(`${FILES.lists}: "set" takes no "${parameter}", the edits of "${key}"`);
  }
  for (const kind of kinds)
    if (!keys.includes(kind.modeKey) || !parameters.includes(kind.modeKey))
      faults.push(`${FILES.lists}: the mode "${kind.modeKey}" of the kind "${kind.kind}" is no key that "get" answers and "set" takes`);
  return faults;
}

function readmeKeys(root) {
  const text = readFileSync(join(root, FILES.readme), 'utf8');
  const start = text.indexOf('## The settings in plain words');
  if (start < 0) return new Set();
  const end = text.indexOf('\n## ', start + 1);
  const section = text.slice(start, end < 0 ? undefined : end);
  return new Set([...section.matchAll(/`(\w+)`/g)].map((m) => m[1]));
}

function moduleSources(root) {
  const sources = [];
  const walk = (folder) => {
    for (const entry of readdirSync(join(root, folder), { withFileTypes: true })) {
      const path = `${folder}/${entry.name}`;
      if (entry.isDirectory()) walk(path);
      else if (/\.(cpp|h)$/.test(entry.name)) sources.push(readFileSync(join(root, path), 'utf8'));
    }
  };
  walk(FILES.module);
  return sources.join('\n');
}

// The keys a data-kind="K" of the markup binds: the mode and the two lists of the page's kind K.
function kindKeys(kinds, name) {
  const kind = kinds.find((k) => k.kind === name);
  return kind ? [kind.modeKey, ...listsOf(kind).map((list) => list.key)] : [];
}

export async function faultsOf(root) {
  const faults = [];
  const described = readDescription(root);
  const { keys, parameters, bounds, ranges, planBytes } = described;
  const markup = readMarkup(root);
  const german = await readGerman(root);
  const kinds = await readPrivilegeKinds(root);
  const own = ownLabels(root, kinds);
  const readme = readmeKeys(root);
  const sources = moduleSources(root);
  const named = new Set([...keys, ...parameters]);
  const missing = new Set();  // English texts without German, each told once
  const bound = new Set([
    ...markup.controls.flatMap((c) => [c.id, c.name]).filter(Boolean),
    ...markup.dataKeys,
    ...markup.kinds.flatMap((name) => kindKeys(kinds, name)),
  ]);

  faults.push(...privilegeListFaults(kinds, described));
  for (const name of markup.kinds)
    if (!kindKeys(kinds, name).length)
      faults.push(`${FILES.markup}: data-kind="${name}" names no kind of PRIVILEGE_KINDS in ${FILES.lists}`);

  for (const key of keys) {
    // A key that "set" does not take and no field binds is a state the page reports (runpgsql).
    const reported = !parameters.includes(key) && !bound.has(key);
    if (!bound.has(key) && !(reported && own.has(key)))
      faults.push(`${FILES.markup}: no field of the settings form is bound to "${key}" (id="${key}", name or data-key)`);
    const label = markup.labels.get(key) ?? markup.legends.get(key) ?? own.get(key);
    if ((bound.has(key) || reported) && label === undefined)
      faults.push(`${FILES.markup}: "${key}" has no <label for="${key}">, legend, or own label in ${FILES.labels}`);
    if (label !== undefined && !(label in german) && !missing.has(label) && missing.add(label))
      faults.push(`${FILES.german}: no German text for "${label}", the label of "${key}"`);
    if (!sources.includes(`"${key}"`))
      faults.push(`${FILES.module}/: no source of the module names "${key}" (its policy reads and writes it)`);
  }
  // The README words what "set" takes; the privilege lists' edits are words of their modes.
  for (const key of parameters.filter((p) => !/^(enabled|disabled)_/.test(p)))
    if (!readme.has(key))
      faults.push(`${FILES.readme}: "The settings in plain words" has no line with \`${key}\``);
  const controlIds = markup.controls.map((c) => (c.name ?? c.id)).filter(Boolean);
  for (const key of new Set([...controlIds, ...markup.dataKeys, ...markup.keyNames]))
    if (!named.has(key))
      faults.push(`${FILES.description}: the settings form binds "${key}", which the description does not name`);

  const asked = [
    ...markupTexts(markup.html).map((text) => ({ text, file: FILES.markup })),
    ...scriptTexts(root),
    ...kinds.flatMap((kind) => [kind.title, kind.only, kind.widened, ...listsOf(kind).map((list) => list.label)])
      .map((text) => ({ text, file: FILES.lists })),
  ];
  for (const { text, file } of asked) {
    if (text in german || missing.has(text)) continue;
    missing.add(text);
    faults.push(`${FILES.german}: no German text for "${text}" (asked for by ${file})`);
  }
  // A German text whose English words no page file holds is left over from a text since changed.
  const sourceText = pageSourceText(root);
  for (const english of Object.keys(german))
    if (!sourceText.includes(english))
      faults.push(`${FILES.german}: "${english}" is asked for by no page file`);
  if (!Number.isInteger(planBytes))
    faults.push(`${FILES.description}: the record's "schedule_plan" has no "x-max-bytes"`);
  faults.push(...pageLiterals(root, bounds), ...docsPlanBounds(root, planBytes), ...docsRanges(root, ranges));
  return faults;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const faults = await faultsOf(process.argv[2] || '.');
  for (const fault of faults) console.log(fault);
  if (faults.length) process.exit(1);
  console.log('every key of the description is on the page, in German, in the README and in the module; its bounds are the page\'s and the docs\'');
}
