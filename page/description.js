// What the server says about itself in GET /api/openapi.json: the kinds and bounds of the
// settings' fields (from the module's description of "set" and "get") and the host's codes
// with their meanings. The page keeps working without them: the server still judges every value.
const API = 'QIRO.Vostrel.Settings';
const VERSION = 1;

// A named part of the components, as the server names them: API.vN.METHOD.Request/Answer.
function component(document, method, part) {
  const schemas = (document && document.components && document.components.schemas) || {};
  return schemas[`${API}.v${VERSION}.${method}.${part}`] || null;
}

function propertiesOf(schema) {
  return (schema && schema.properties) || {};
}

// Two words "true" and "false" are a boolean that the record carries as text.
function isTextBoolean(words) {
  return words.length === 2 && words.includes('true') && words.includes('false');
}

function kindOf(schema) {
  if (Array.isArray(schema.enum)) return isTextBoolean(schema.enum) ? 'text-boolean' : 'choice';
  if (schema.type === 'boolean') return 'boolean';
  if (schema.type === 'integer' || schema.type === 'number') return 'number';
  return schema.type === 'string' ? 'text' : null;
}

function bounds(schema) {
  if (!schema) return null;
  const min = typeof schema.minimum === 'number' ? schema.minimum : null;
  const max = typeof schema.maximum === 'number' ? schema.maximum : null;
  return min === null && max === null ? null : { min, max };
}

export class Description {
  constructor(document) {
    this.document = document;
    this.setParameters = propertiesOf(propertiesOf(component(document, 'set', 'Request')).params);
    this.recordProperties = propertiesOf(propertiesOf(component(document, 'get', 'Answer')).data);
    this.hostCodes = new Map();
    const codes = document && Array.isArray(document['x-host-codes']) ? document['x-host-codes'] : [];
    for (const entry of codes)
      if (entry && typeof entry.code === 'number' && typeof entry.meaning === 'string')
        this.hostCodes.set(entry.code, entry);
  }

  // The names of the parameters that "set" reads.
  parameterNames() {
    return Object.keys(this.setParameters);
  }

  // {min, max} of a "set" parameter, or null when the description gives none.
  parameterBounds(name) {
    return bounds(this.setParameters[name]);
  }

  // The kind of a key of the record that "get" answers ('boolean', 'text-boolean', 'choice',
  // 'number', 'text', or null for a list or an object); undefined when the record has no such key.
  recordKind(name) {
    const schema = this.recordProperties[name];
    return schema && typeof schema === 'object' ? kindOf(schema) : undefined;
  }

  // The most bytes (of UTF-8) that a text key of the record holds, or null when the
  // description gives no bound.
  recordMaxBytes(name) {
    const schema = this.recordProperties[name];
    const max = schema && schema['x-max-bytes'];
    return Number.isInteger(max) && max >= 0 ? max : null;
  }

  // {min, max} of the limit of one per-user limit, from the record that "get" answers.
  perUserLimitBounds() {
    const list = this.recordProperties.link_limit;
    const item = list && list.items && list.items.properties;
    return bounds(item && item.limit);
  }

  // The host's meaning of `code`, or null when the server does not say.
  hostMeaning(code) {
    const entry = this.hostCodes.get(code);
    return entry ? entry.meaning : null;
  }
}

// The server's description; an empty one when it cannot be read.
export async function loadDescription() {
  try {
    const response = await fetch('/api/openapi.json', { headers: { Accept: 'application/json' }, cache: 'no-store' });
    if (!response.ok) return new Description(null);
    return new Description(await response.json());
  } catch {
    return new Description(null);
  }
}
