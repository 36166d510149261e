// A boolean setting added the way docs/adding-a-setting.md says, in a scratch copy of the
// files that hold the lists: with every file edited the lists agree; with any one left out,
// the check of the lists fails and names that file; the browser test's "save everything" edits
// take the setting in, with no edit of theirs. And a privilege list that the description and the
// page's one module of them name apart: the check names that module.
//
//   node tests/page/added_setting.mjs SOURCE_DIR
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { savedKeys } from '../browser/save_all.mjs';
import { FILES, faultsOf } from './settings_lists.mjs';

const KEY = 'sharing_dummy_flag';
const CONFIGURATION_KEY = 'FB_SHARING_DUMMY_SETTING';
const LABEL = 'Show the dummy flag of sharing links';
const HINT = 'A setting that only this test adds.';
const POLICY = 'module/policies/permission_modes.cpp';

function replaceOnce(text, anchor, replacement, file) {
  if (!text.includes(anchor)) throw new Error(`${file}: the anchor of the scripted edit is gone: ${anchor}`);
  return text.replace(anchor, replacement);
}

// Each product file's edit, as a function of its text.
export const EDITS = {
  [FILES.description]: (text) => {
    const document = JSON.parse(text);
    const { get, set } = document.apis[0].methods;
    get.answer.properties[KEY] = { type: 'string', enum: ['true', 'false'], description: 'The dummy flag (the words).' };
    set.parameters[KEY] = {
      type: ['null', 'boolean', 'number', 'string'],
      default: false,
      'x-configuration-key': CONFIGURATION_KEY,
      description: 'The dummy flag, stored as its text.',
    };
    return `${JSON.stringify(document, null, 2)}\n`;
  },
  [POLICY]: (text) => replaceOnce(text,
    '    if (!LoadPermissionMode(QIRO::PROFILE_SHARING_USER, record)) return false;\n',
    '    KeyedValue dummy;\n' +
    `    if (!LoadInfoKey("${CONFIGURATION_KEY}", 0, dummy)) return false;\n` +
    `    record["${KEY}"] = dummy.text == "true" ? "true" : "false";\n\n` +
    '    if (!LoadPermissionMode(QIRO::PROFILE_SHARING_USER, record)) return false;\n', POLICY),
  [FILES.markup]: (text) => replaceOnce(text, '          </section>\n\n          <section class="card" aria-labelledby="limits-title">',
    '            <div class="check">\n' +
    `              <input type="checkbox" id="${KEY}" aria-describedby="${KEY}-hint">\n` +
    `              <label for="${KEY}">${LABEL}</label>\n` +
    '            </div>\n' +
    `            <p class="hint" id="${KEY}-hint">${HINT} <span class="key">${KEY}</span></p>\n` +
    '          </section>\n\n          <section class="card" aria-labelledby="limits-title">', FILES.markup),
  [FILES.german]: (text) => replaceOnce(text, 'export const GERMAN = {\n',
    `export const GERMAN = {\n  '${LABEL}': 'Den Testschalter der Freigabelinks zeigen',\n  '${HINT}': 'Eine Einstellung, die nur dieser Test hinzufügt.',\n`, FILES.german),
  [FILES.readme]: (text) => replaceOnce(text, '- **Make sharing links with https**',
    `- **${LABEL}** (\`${KEY}\`).\n- **Make sharing links with https**`, FILES.readme),
};

// A privilege list of one side only, each a fault of the page's module of them.
const LIST_CASES = [
  {
    name: 'a list renamed in the page alone',
    file: FILES.lists,
    edit: (text) => replaceOnce(text, "key: 'file_request_group_privilege'", "key: 'file_request_team_privilege'", FILES.lists),
    key: 'file_request_group_privilege',
  },
  {
    name: 'a list added to the description alone',
    file: FILES.description,
    edit: (text) => {
      const document = JSON.parse(text);
      const { get, set } = document.apis[0].methods;
      get.answer.properties.sharing_team_privilege = get.answer.properties.sharing_group_privilege;
      for (const edit of ['enabled', 'disabled'])
        set.parameters[`${edit}_sharing_team_privilege`] = set.parameters[`${edit}_sharing_group_privilege`];
      return `${JSON.stringify(document, null, 2)}\n`;
    },
    key: 'sharing_team_privilege',
  },
];

function scratchCopy(source) {
  const scratch = mkdtempSync(join(tmpdir(), 'added-setting-'));
  for (const part of ['module', 'page', FILES.readme, FILES.docs]) cpSync(join(source, part), join(scratch, part), { recursive: true });
  return scratch;
}

// The scratch copy with every edit but `leftOut`'s.
function edited(source, scratch, leftOut) {
  for (const [file, edit] of Object.entries(EDITS)) {
    const original = readFileSync(join(source, file), 'utf8');
    writeFileSync(join(scratch, file), file === leftOut ? original : edit(original));
  }
}

// The browser test's edits of "save everything", as the scratch description gives them: the
// setting is among them, a switch of words stored in its configuration key.
function savedKeyProblems(scratch) {
  const { get, set } = JSON.parse(readFileSync(join(scratch, FILES.description), 'utf8')).apis[0].methods;
  const saved = savedKeys(get.answer.properties, set.parameters).find((edit) => edit.key === KEY);
  const expected = { key: KEY, kind: 'text-boolean', configurationKey: CONFIGURATION_KEY };
  if (JSON.stringify(saved) === JSON.stringify(expected)) return [];
  return [`the save-all edits of tests/browser/save_all.mjs have ${JSON.stringify(saved)} for the setting, not ${JSON.stringify(expected)}`];
}

async function listCaseProblems(source, { name, file, edit, key }) {
  const scratch = scratchCopy(source);
  try {
    writeFileSync(join(scratch, file), edit(readFileSync(join(source, file), 'utf8')));
    const faults = await faultsOf(scratch);
    if (faults.some((f) => f.startsWith(`${FILES.lists}:`) && f.includes(`"${key}"`))) return [];
    return [`${name}: no fault names ${FILES.lists} and "${key}"; the faults were:\n  ${faults.join('\n  ') || '(none)'}`];
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

async function main(source) {
  const scratch = scratchCopy(source);
  const problems = [];
  try {
    edited(source, scratch, null);
    const whole = await faultsOf(scratch);
    if (whole.length) problems.push(`with every file edited, the check still fails:\n  ${whole.join('\n  ')}`);
    problems.push(...savedKeyProblems(scratch));
    for (const file of Object.keys(EDITS)) {
      edited(source, scratch, file);
      const faults = await faultsOf(scratch);
      // The policy is named by its folder: the check does not know which policy holds a key.
      const named = file === POLICY ? `${FILES.module}/` : file;
      if (!faults.some((f) => f.startsWith(`${named}:`) && (f.includes(KEY) || f.includes(LABEL))))
        problems.push(`without the edit of ${file}, no fault names it; the faults were:\n  ${faults.join('\n  ') || '(none)'}`);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  for (const listCase of LIST_CASES) problems.push(...await listCaseProblems(source, listCase));
  for (const problem of problems) console.log(problem);
  if (problems.length) process.exit(1);
  console.log(`${KEY}: every product file's edit is needed, and the check names the file left out, the save-all edits take it in; a privilege list of one side is named`);
}

if (import.meta.url === `file://${process.argv[1]}`) await main(process.argv[2] || '.');
