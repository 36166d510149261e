// Errors at their field and in a summary at the top of the form that links to each field:
// the field is marked aria-invalid and described by its message.
import { element } from './dom.js';
import { t } from './i18n.js';

function describedBy(field) {
  return (field.getAttribute('aria-describedby') || '').split(' ').filter(Boolean);
}

// Where a field's message goes: above a text field, below a checkbox's row.
function place(field, node) {
  if (field.type === 'checkbox' || field.type === 'radio') (field.closest('.check') || field).after(node);
  else field.before(node);
}

export function showFieldError(field, message) {
  let node = field.errorNode;
  if (!node) {
    node = element('p', { class: 'field-error', id: `${field.id}-error` });
    field.errorNode = node;
  }
  node.replaceChildren(element('span', { class: 'visually-hidden', text: t('Error: ') }), message);
  if (!node.isConnected) place(field, node);
  field.setAttribute('aria-invalid', 'true');
  const ids = describedBy(field);
  if (!ids.includes(node.id)) field.setAttribute('aria-describedby', [node.id, ...ids].join(' '));
}

export function clearFieldError(field) {
  const node = field.errorNode;
  if (!node) return;
  node.remove();
  field.errorNode = null;
  field.removeAttribute('aria-invalid');
  const ids = describedBy(field).filter((id) => id !== node.id);
  if (ids.length) field.setAttribute('aria-describedby', ids.join(' '));
  else field.removeAttribute('aria-describedby');
}

// The summary box: a heading, and a link to each field in `problems` ([{field, message}]).
export class ErrorSummary {
  constructor(box) {
    this.box = box;
    this.marked = [];
  }

  show(problems, reveal) {
    this.clear();
    const links = problems.map(({ field, message }) => {
      showFieldError(field, message);
      this.marked.push(field);
      const link = element('a', { href: `#${field.id}`, text: message });
      link.addEventListener('click', (event) => {
        event.preventDefault();
        if (reveal) reveal(field);
        field.scrollIntoView({ block: 'center' });
        field.focus();
      });
      return element('li', {}, link);
    });
    this.box.replaceChildren(
      element('h2', { id: 'error-summary-title', text: t('There is a problem') }),
      element('ul', {}, ...links));
    this.box.hidden = false;
    this.box.focus();
  }

  clear() {
    for (const field of this.marked) clearFieldError(field);
    this.marked = [];
    this.box.hidden = true;
    this.box.replaceChildren();
  }

  // A field that was edited loses its mark; the summary goes once no field is marked.
  fieldEdited(field) {
    if (!this.marked.includes(field)) return;
    clearFieldError(field);
    this.marked = this.marked.filter((f) => f !== field);
    const link = this.box.querySelector(`a[href="#${CSS.escape(field.id)}"]`);
    if (link) link.closest('li').remove();
    if (!this.marked.length) this.clear();
  }
}
