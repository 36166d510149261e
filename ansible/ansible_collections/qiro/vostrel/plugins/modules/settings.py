#!/usr/bin/python
"""qiro.vostrel.settings: the settings a task names, nothing else touched."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: settings
short_description: Makes the named file manager settings of an appliance what the task says
description:
  - Reads the appliance's settings record, lays the settings the task names over it and writes
    only the keys that differ, in one change recorded in the appliance's history. Settings the
    task does not name keep their values.
  - The write is conditional, key by key, on the values read of the keys it writes (the
    server's per-key precondition). When someone else changed a key this task writes since it
    read the record, the task fails naming the key and who changed it, and writes nothing; a
    concurrent change of any other key never fails the task and is kept.
  - Every value is checked against the appliance's description before anything is sent.
  - Check mode reads and reports, and writes nothing (no history entry either). Diff mode shows
    the changed keys only, before and after, lists and limits by user and group name.
version_added: 1.0.0
author:
  - QIRO.Vostrel.Settings developers
extends_documentation_fragment:
  - qiro.vostrel.connection
  - qiro.vostrel.settings_keys
'''

EXAMPLES = r'''
- name: One baseline on every appliance
  qiro.vostrel.settings:
    url: "{{ appliance_url }}"
    user: admin
    password: "{{ vault_appliance_password }}"
    sharing_default_limit: 20
    sharing_allow: per_user
    sharing_users: [alice, bob]
    sharing_groups:
      add: [staff]
    link_limit:
      bob: 5
      carol: null
'''

RETURN = r'''
changed:
  description: Whether the task wrote anything.
  returned: always
  type: bool
record:
  description: The settings record after the task, as the appliance answers it (before, in check mode).
  returned: success
  type: dict
etag:
  description: The ETag of that record, as If-Match takes it.
  returned: success
  type: str
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qiro.vostrel.plugins.module_utils.precondition import write_with_precondition
from ansible_collections.qiro.vostrel.plugins.module_utils.settings_change import Plan, problems, settings_options
from ansible_collections.qiro.vostrel.plugins.module_utils.settings_keys import KEYS
from ansible_collections.qiro.vostrel.plugins.module_utils.task_outcome import Once, end_with
from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import (
    Appliance, ApplianceError, with_connection_options, host_of)


def module_options():
    return with_connection_options(settings_options())


def warn_stored_otherwise(module, host, change, record):
    """A value the appliance kept otherwise than it was sent (a text cut short) is said, since
    the next run will find it different again."""
    for name in sorted(change.payload):
        if name in KEYS['scalars'] and name in record and record[name] != change.payload[name]:
            module.warn('appliance %s, setting %s: stored as %s, not as sent; the next run will send it again'
                        % (host, name, json.dumps(record[name])))


def main():
    module = AnsibleModule(argument_spec=module_options(), supports_check_mode=True)
    host = host_of(module.params['url'])
    for name, problem in problems(module.params):
        module.fail_json(msg='appliance %s, setting %s: %s; nothing was sent' % (host, name, problem))
    try:
        with Appliance(module) as appliance:
            plan = Plan(module.params, Once(appliance.accounts))
            if module.check_mode:
                record, tag = appliance.read_record()
                change = plan.change(record)
            else:
                record, tag, change = write_with_precondition(
                    appliance, plan.change,
                    lambda change: appliance.patch({'expect': change.expect, 'set': change.payload}))
    except ApplianceError as error:
        end_with(module, error, host)
    if change is not None and not module.check_mode:
        warn_stored_otherwise(module, host, change, record)
    result = dict(changed=change is not None, record=record, etag=tag)
    if change is not None and module._diff:
        result['diff'] = dict(before=change.before, after=change.after, before_header=host, after_header=host)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
