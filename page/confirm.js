// A modal question before something that cannot be taken back; resolves true for yes.
import { element } from './dom.js';

const byId = (id) => document.getElementById(id);

export function confirmStep({ title, lines, yes }) {
  const dialog = byId('confirm');
  byId('confirm-title').textContent = title;
  byId('confirm-text').replaceChildren(...lines.map((line) => element('p', { text: line })));
  byId('confirm-yes').textContent = yes;
  return new Promise((resolve) => {
    const done = (answer) => {
      byId('confirm-yes').onclick = null;
      byId('confirm-no').onclick = null;
      dialog.onclose = null;
      if (dialog.open) dialog.close();
      resolve(answer);
    };
    byId('confirm-yes').onclick = () => done(true);
    byId('confirm-no').onclick = () => done(false);
    dialog.onclose = () => done(false);  // Escape
    dialog.showModal();
    byId('confirm-no').focus();
  });
}
