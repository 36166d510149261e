// A long list shown 50 rows at a time, with a filter by name or id above it: the page stays
// short however many users, groups and limits the appliance has.
import { element, uniqueId } from './dom.js';
import { matching } from './combobox.js';
import { t } from './i18n.js';

export const PAGE_ROWS = 50;

export class PagedList {
  // `label` is the filter's label; `onChange` redraws the rows.
  constructor(label, onChange) {
    this.limit = PAGE_ROWS;
    this.onChange = onChange;
    const filterId = uniqueId('filter');
    this.filter = element('input', { id: filterId, type: 'search', class: 'filter', autocomplete: 'off' });
    this.filter.addEventListener('input', () => {
      this.limit = PAGE_ROWS;
      this.onChange();
    });
    this.count = element('p', { class: 'hint count', 'aria-live': 'polite' });
    this.moreButton = element('button', { type: 'button', class: 'secondary', text: t('Show {count} more', { count: PAGE_ROWS }) });
    this.moreButton.addEventListener('click', () => {
      this.limit += PAGE_ROWS;
      this.onChange();
    });
    this.filterRow = element('div', { class: 'filter-row' },
      element('label', { for: filterId, text: label }), this.filter);
  }

  // A box that scrolls `list` within a bounded height, so that 50 rows do not make the page long.
  scroller(list, label) {
    this.box = element('div', { class: 'scroller', role: 'region', tabindex: '0', 'aria-label': label }, list);
    return this.box;
  }

  // The rows of `items` ({id, name, ...}) to draw now; updates the count and the More button.
  visible(items) {
    const found = matching(items, this.filter.value);
    const shown = found.slice(0, this.limit);
    this.filterRow.hidden = items.length <= PAGE_ROWS && this.filter.value === '';
    this.count.hidden = this.filterRow.hidden;
    this.count.textContent = found.length === items.length
      ? t('Showing {shown} of {total}.', { shown: shown.length, total: items.length })
      : t('Showing {shown} of {found} that match, {total} in all.', { shown: shown.length, found: found.length, total: items.length });
    this.moreButton.hidden = shown.length >= found.length;
    return shown;
  }

  // Makes sure the row `item` is drawn: clears the filter, or shows enough rows.
  reveal(items, item) {
    if (!matching([item], this.filter.value).length) this.filter.value = '';
    const index = matching(items, this.filter.value).indexOf(item);
    while (index >= this.limit) this.limit += PAGE_ROWS;
  }
}
