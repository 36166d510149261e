// A long list shown 50 rows at a time, with a filter by name or id above it: the page stays
// short however many users, groups and limits the appliance has.
import { element, uniqueId } from './dom.js';
import { matching } from './combobox.js';

export const PAGE_ROWS = 50;

export class PagedList {
  // `what` names the rows in the filter's label ("chosen users"); `onChange` redraws them.
  constructor(what, onChange) {
    this.limit = PAGE_ROWS;
    this.onChange = onChange;
    const filterId = uniqueId('filter');
    this.filter = element('input', { id: filterId, type: 'search', class: 'filter', autocomplete: 'off' });
    this.filter.addEventListener('input', () => {
      this.limit = PAGE_ROWS;
      this.onChange();
    });
    this.count = element('p', { class: 'hint count', 'aria-live': 'polite' });
    this.moreButton = element('button', { type: 'button', class: 'secondary', text: `Show ${PAGE_ROWS} more` });
    this.moreButton.addEventListener('click', () => {
      this.limit += PAGE_ROWS;
      this.onChange();
    });
    this.filterRow = element('div', { class: 'filter-row' },
      element('label', { for: filterId, text: `Filter the ${what}` }), this.filter);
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
      ? `Showing ${shown.length} of ${items.length}.`
      : `Showing ${shown.length} of ${found.length} that match, ${items.length} in all.`;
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
