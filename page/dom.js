// Small helpers to build elements: text is always set as text, never parsed as HTML.

export function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === false || value === undefined || value === null) continue;
    if (name === 'text') node.textContent = value;
    else if (name === 'class') node.className = value;
    else node.setAttribute(name, value === true ? '' : String(value));
  }
  for (const child of children) node.append(child);
  return node;
}

let counter = 0;
// An id unique in the page, for tying labels to fields that are made at run time.
export function uniqueId(prefix) {
  counter += 1;
  return `${prefix}-${counter}`;
}

// The number of bytes `text` takes in UTF-8, as the appliance stores it.
export function utf8Length(text) {
  return new TextEncoder().encode(text).length;
}
