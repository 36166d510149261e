// The served OpenAPI document as the contract of every answer the page receives: its status
// listed for the operation, the API headers it carries listed, and its JSON body valid against
// the listed schema (ajv, JSON Schema 2020-12 as OpenAPI 3.1 has it); and of a request meant to
// be right: its query and conditional headers declared and valid, its body the one described.
import Ajv2020 from 'ajv/dist/2020.js';

// The headers that say something of the API; the transport's and the security headers every
// answer carries are the server's, not an operation's.
const API_HEADERS = ['etag', 'set-cookie', 'allow', 'content-encoding', 'vary'];
// The request headers an operation declares when it takes them.
const REQUEST_HEADERS = ['if-match', 'if-none-match'];

function pathMatches(pattern, path) {
  const want = pattern.split('/');
  const got = path.split('/');
  return want.length === got.length &&
    want.every((segment, i) => (segment.startsWith('{') ? got[i] !== '' : segment === got[i]));
}

// The path pattern of the document's operation that answers `method` (lower case) on `path`.
export function patternOf(document, method, path) {
  for (const [pattern, operations] of Object.entries(document.paths || {}))
    if (pathMatches(pattern, path) && operations[method]) return pattern;
  return null;
}

function findOperation(document, method, path) {
  const pattern = patternOf(document, method, path);
  return pattern === null ? null : document.paths[pattern][method];
}

// The parameters of `operation` at path item `item`, `where` ('query', 'header'), by lower-case
// name for headers.
function parametersOf(item, operation, where) {
  const found = new Map();
  for (const parameter of [...(item.parameters || []), ...(operation.parameters || [])])
    if (parameter.in === where) found.set(where === 'header' ? parameter.name.toLowerCase() : parameter.name, parameter);
  return found;
}

export class AnswerContract {
  constructor() {
    this.contracts = new Map();  // origin -> {document, validators}
    this.pending = new Set();
    this.faults = [];
  }

  // Checks every answer that a page of `context` receives.
  watch(context) {
    context.on('response', (response) => {
      const check = this.check(response).catch((error) => this.faults.push(`${response.url()}: ${error.message}`));
      this.pending.add(check);
      check.finally(() => this.pending.delete(check));
    });
  }

  // Waits for every check begun: before the server they read from stops.
  async settle() {
    while (this.pending.size) await Promise.all([...this.pending]);
  }

  // The faults found so far, once every check begun has ended; the documents are forgotten
  // (the next test serves anew, perhaps on the same port).
  async takeFaults() {
    await this.settle();
    const faults = this.faults;
    this.faults = [];
    this.contracts.clear();
    return faults;
  }

  // The server's document, read once (at its first answer) however many checks wait for it;
  // null when the server can no longer be asked (it stopped before an answer's check began).
  contractOf(origin) {
    if (!this.contracts.has(origin)) {
      this.contracts.set(origin, (async () => {
        let document;
        try {
          document = await (await fetch(`${origin}/api/openapi.json`)).json();
        } catch {
          return null;
        }
        return this.contractFrom(document);
      })());
    }
    return this.contracts.get(origin);
  }

  contractFrom(document) {
    const options = { strict: false, validateFormats: false, allErrors: true };
    // Query and header values are text: a parameter's schema takes them as the type it names.
    return { document, ajv: new Ajv2020(options), texts: new Ajv2020({ ...options, coerceTypes: true }),
      validators: new Map() };
  }

  // Judges the server at `origin` by `document` instead of the one it serves.
  adopt(origin, document) {
    this.contracts.set(origin, Promise.resolve(this.contractFrom(document)));
  }

  validator(contract, key, schema) {
    if (!contract.validators.has(key)) {
      // The schema at the root of a copy of the components, so that its references resolve.
      contract.validators.set(key, contract.ajv.compile({ components: contract.document.components, allOf: [schema] }));
    }
    return contract.validators.get(key);
  }

  async check(response) {
    const url = new URL(response.url());
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
    const headers = await response.allHeaders();
    // Only the server's own answers: a test's stand-in answer (page.route) carries none of its headers.
    if (headers['x-content-type-options'] !== 'nosniff') return;
    const faults = await this.faultsOf(url, response.request().method(), response.status(), headers, async () => {
      try {
        return (await response.body()).toString('utf8');
      } catch {
        return null;  // the page went on before its body was kept: nothing to check
      }
    });
    this.faults.push(...faults);
  }

  // What is wrong with one answer of the server at `url`'s origin: `headers` by lower-case name,
  // `readBody` gives its text (null: not kept).
  async faultsOf(url, method, status, headers, readBody) {
    const faults = [];
    method = method.toLowerCase();
    const contract = await this.contractOf(url.origin);
    if (!contract) return faults;
    const operation = findOperation(contract.document, method, url.pathname);
    if (!operation) return faults;  // the router's 404 and 405: no operation's answer
    status = String(status);
    const where = `${method.toUpperCase()} ${url.pathname} ${status}`;
    const described = operation.responses[status];
    if (!described) {
      faults.push(`${where}: the status is not listed`);
      return faults;
    }
    const listed = Object.keys(described.headers || {}).map((name) => name.toLowerCase());
    for (const name of API_HEADERS)
      if (name in headers && !listed.includes(name)) faults.push(`${where}: header ${name} is not listed`);
    if (method === 'head' || status === '304' || !(described.content || {})['application/json']) return faults;
    if (!(headers['content-type'] || '').startsWith('application/json'))
      faults.push(`${where}: content type ${headers['content-type']}, not application/json`);
    const text = await readBody();
    if (text === null) return faults;
    let body;
    try {
      body = JSON.parse(text);
    } catch {
      faults.push(`${where}: the body is not JSON: ${text.slice(0, 200)}`);
      return faults;
    }
    const validate = this.validator(contract, `${method} ${patternOf(contract.document, method, url.pathname)} ${status}`,
      described.content['application/json'].schema);
    if (!validate(body))
      faults.push(`${where}: the body is not valid: ${JSON.stringify(validate.errors.slice(0, 3))} in ${text.slice(0, 300)}`);
    return faults;
  }
  // What is wrong with a request to the server at `url`'s origin that is meant to be right:
  // `headers` by lower-case name, `text` its body (undefined: none).
  async requestFaultsOf(url, method, headers, text) {
    const contract = await this.contractOf(url.origin);
    if (!contract) return [];
    method = method.toLowerCase();
    const where = `${method.toUpperCase()} ${url.pathname}${url.search}`;
    const pattern = patternOf(contract.document, method, url.pathname);
    if (pattern === null) return [`${where}: no operation of the document takes it`];
    const item = contract.document.paths[pattern];
    const operation = item[method];
    const faults = [];
    const check = (kind, parameters, name, value) => {
      const parameter = parameters.get(name);
      if (!parameter) {
        faults.push(`${where}: ${kind} ${name} is not declared`);
        return;
      }
      const key = `${kind} ${pattern} ${method} ${name}`;
      if (!contract.validators.has(key))
        contract.validators.set(key, contract.texts.compile({ type: 'object', properties: { value: parameter.schema || {} } }));
      const validate = contract.validators.get(key);
      if (!validate({ value })) faults.push(`${where}: ${kind} ${name}=${value}: ${JSON.stringify(validate.errors)}`);
    };
    const query = parametersOf(item, operation, 'query');
    for (const [name, value] of url.searchParams) check('query parameter', query, name, value);
    const declaredHeaders = parametersOf(item, operation, 'header');
    for (const name of REQUEST_HEADERS)
      if (name in headers) check('header', declaredHeaders, name, headers[name]);
    for (const [name, parameter] of [...query, ...declaredHeaders])
      if (parameter.required && !url.searchParams.has(name) && !(name in headers))
        faults.push(`${where}: the required ${name} is missing`);
    faults.push(...this.bodyFaultsOf(contract, where, `${method} ${pattern}`, operation, headers['content-type'], text));
    return faults;
  }

  bodyFaultsOf(contract, where, operationKey, operation, type, text) {
    const described = operation.requestBody;
    if (text === undefined)
      return described?.required ? [`${where}: the body it requires is missing`] : [];
    if (!described) return [`${where}: it takes no body`];
    const mediaType = (type || '').split(';')[0].trim();
    const content = (described.content || {})[mediaType];
    if (!content) return [`${where}: a body of ${mediaType || 'no type'} is not described`];
    if (mediaType !== 'application/json') return [];
    const validate = this.validator(contract, `request ${operationKey} ${mediaType}`, content.schema);
    return validate(JSON.parse(text)) ? [] : [`${where}: the body is not valid: ${JSON.stringify(validate.errors.slice(0, 3))}`];
  }
}
