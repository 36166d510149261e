// The record's keys that the markup shows, each with its kind: the field is the markup's (the
// control whose id is the key, or the element whose data-key names it), the kind the
// description's, so that a key added to the markup and the description needs no list here.
//
// Kinds: 'boolean' (JSON true and false), 'text-boolean' (the strings "true" and "false"),
// 'choice' (one of the words of an enum), 'number', 'text'; null for a list or an object,
// which the page shows with parts of its own.
const CONTROLS = '#all-settings input[id], #all-settings select[id], #all-settings textarea[id], #all-settings [data-key]';

function namedKeys(node) {
  return node.dataset.key !== undefined ? node.dataset.key.split(/\s+/).filter(Boolean) : [node.id];
}

// The kind of a field that the description does not give, from the value the record holds.
function guessedKind(node, value) {
  if (node.matches('input[type="checkbox"]')) return typeof value === 'boolean' ? 'boolean' : 'text-boolean';
  if (node.matches('select, fieldset')) return 'choice';
  if (typeof value === 'number') return 'number';
  return typeof value === 'string' ? 'text' : null;
}

// [{key, node, kind}] in the order of the markup, one for each key of the record (as the
// description gives it, or else as `record` holds it) that a field shows.
export function keyedFields(description, record) {
  const fields = [];
  const seen = new Set();
  for (const node of document.querySelectorAll(CONTROLS)) {
    for (const key of namedKeys(node)) {
      const described = description.recordKind(key);
      if (seen.has(key) || (described === undefined && !(key in record))) continue;
      seen.add(key);
      fields.push({ key, node, kind: described === undefined ? guessedKind(node, record[key]) : described });
    }
  }
  return fields;
}

// The field's label as the markup (in the chosen language) words it.
export function labelOfField(field) {
  const label = field.node.id ? document.querySelector(`label[for="${CSS.escape(field.node.id)}"]`) : null;
  const legend = label ? null : field.node.querySelector('legend');
  return (label || legend || { textContent: field.key }).textContent.trim();
}

// The words the field offers for one of its choices (an option, or a radio's label); null when
// it offers none for `value`.
export function choiceWords(field, value) {
  for (const choice of field.node.querySelectorAll('option, input[type="radio"]')) {
    if (choice.value !== value) continue;
    if (choice.matches('option')) return choice.textContent.trim();
    const label = document.querySelector(`label[for="${CSS.escape(choice.id)}"]`);
    return label ? label.textContent.trim() : null;
  }
  return null;
}
