#!/usr/bin/python
"""qiro.vostrel.settings_restore: the settings back to the record after or before a history entry."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: settings_restore
short_description: Makes an appliance's settings what they were after or before a history entry
description:
  - Brings back every key, list and limit of the record after history entry O(id), or of the
    record before entry O(before) as that entry holds it (so an entry can be undone even when
    the history no longer keeps the one older than it). The restore is recorded as a change of
    its own.
  - Writes only when something differs; conditional on the record read (If-Match, read again
    after a refusal), so a key someone else changed meanwhile fails the task and nothing is
    written, while a concurrent change of other keys is read and the restore tried again.
  - Check mode reads and reports, and writes nothing. Diff mode shows the keys that would change.
version_added: 1.0.0
author:
  - QIRO.Vostrel.Settings developers
extends_documentation_fragment:
  - qiro.vostrel.connection
options:
  id:
    description:
      - The history entry whose record to bring back.
    type: int
  before:
    description:
      - Brings back the record as it was before this entry (undoes entry O(before)).
    type: int
'''

EXAMPLES = r'''
- name: Undo change 42
  qiro.vostrel.settings_restore:
    before: 42
'''

RETURN = r'''
restored:
  description: The id of the history entry whose record was (or, in check mode, would be) brought back.
  returned: success
  type: int
restored_record:
  description: Which record of that entry, C(after) (O(id)) or C(before) (O(before)).
  returned: success
  type: str
record:
  description: The settings record after the task (before, in check mode).
  returned: success
  type: dict
etag:
  description: The record's ETag.
  returned: success
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qiro.vostrel.plugins.module_utils.precondition import write_if_unchanged
from ansible_collections.qiro.vostrel.plugins.module_utils.settings_change import record_change
from ansible_collections.qiro.vostrel.plugins.module_utils.task_outcome import Once, end_with
from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import (
    Appliance, ApplianceError, with_connection_options, host_of)


def module_options():
    return with_connection_options(dict(id=dict(type='int'), before=dict(type='int')))


def target_of(params):
    """The entry and which of its records the task brings back."""
    if params['id'] is not None:
        return params['id'], 'after'
    return params['before'], 'before'


def main():
    module = AnsibleModule(argument_spec=module_options(), supports_check_mode=True,
                           mutually_exclusive=[('id', 'before')], required_one_of=[('id', 'before')])
    host = host_of(module.params['url'])
    for name in ('id', 'before'):
        if module.params[name] is not None and module.params[name] < 1:
            module.fail_json(msg='appliance %s, option %s: takes an entry id from 1; nothing was sent' % (host, name))
    try:
        with Appliance(module) as appliance:
            entry_id, side = target_of(module.params)
            target = appliance.history_entry(entry_id).get(side)
            if not isinstance(target, dict):
                raise ApplianceError('appliance %s: history entry %d holds no record %s it' % (host, entry_id, side))
            accounts = Once(appliance.accounts)

            def plan(record):
                return record_change(record, target, accounts())

            if module.check_mode:
                record, tag = appliance.read_record()
                change = plan(record)
            else:
                record, tag, change = write_if_unchanged(
                    appliance, plan, lambda change, tag: appliance.restore(entry_id, tag, side))
    except ApplianceError as error:
        end_with(module, error, host)
    result = dict(changed=change is not None, restored=entry_id, restored_record=side, record=record, etag=tag)
    if change is not None and module._diff:
        result['diff'] = dict(before=change.before, after=change.after, before_header=host, after_header=host)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
