// The edits of a "save everything" test, made from the description: for each key of the record
// that "set" takes and that is one value (a switch, a choice, a number, a text), a value other
// than the stored one, and the configuration key that "set" names for it. A setting added to
// the description joins the edits with no edit here. Plain Node, no packages:
// tests/page/added_setting.mjs reads the edits of its scratch description too.

const isTextBoolean = (words) => words.length === 2 && words.includes('true') && words.includes('false');

// The kind of a key of the record, read from its schema here rather than taken from the page,
// so that a page that reads it wrongly fails the test; null for a list or an object.
export function kindOf(schema) {
  if (Array.isArray(schema.enum)) return isTextBoolean(schema.enum) ? 'text-boolean' : 'choice';
  if (schema.type === 'boolean') return 'boolean';
  if (schema.type === 'integer' || schema.type === 'number') return 'number';
  return schema.type === 'string' ? 'text' : null;
}

// A value of `kind` that is not `before` and that the schemas allow.
function otherValue(kind, schema, parameter, before) {
  switch (kind) {
    case 'boolean': return !before;
    case 'text-boolean': return before === 'true' ? 'false' : 'true';
    case 'choice': return schema.enum.find((word) => word !== before);
    case 'number': {
      const max = parameter.maximum ?? schema.maximum;
      return typeof max === 'number' && before + 1 > max ? before - 1 : before + 1;
    }
    default: {
      const text = before === 'saved by the test' ? 'saved again' : 'saved by the test';
      return Number.isInteger(schema['x-max-bytes']) ? text.slice(0, schema['x-max-bytes']) : text;
    }
  }
}

// [{key, kind, configurationKey}] in the record's order: the keys of the record (`record`, their
// schemas) that "set" (`parameters`, theirs) takes as one value, and where "set" stores each.
export function savedKeys(record, parameters) {
  return Object.entries(record).filter(([key, schema]) => kindOf(schema) !== null && key in parameters)
    .map(([key, schema]) => ({ key, kind: kindOf(schema), configurationKey: parameters[key]['x-configuration-key'] ?? null }));
}

// [{key, kind, configurationKey, before, after}]: each saved key's edit of `stored`, the record
// before (a key it lacks, such as the mount rights where mounting is not supported, has none).
// `chosen`: the values a test picks for keys whose own behaviour it checks (one equal to the
// stored value is an edit all the same, one that changes nothing).
export function saveAllEdits(record, parameters, stored, chosen = {}) {
  const edits = savedKeys(record, parameters).filter(({ key }) => key in stored).map((saved) => ({
    ...saved,
    before: stored[saved.key],
    after: saved.key in chosen ? chosen[saved.key]
      : otherValue(saved.kind, record[saved.key], parameters[saved.key], stored[saved.key]),
  }));
  for (const key of Object.keys(chosen))
    if (!edits.some((edit) => edit.key === key)) throw new Error(`"${key}" is chosen, but no saved key of the record`);
  return edits;
}
