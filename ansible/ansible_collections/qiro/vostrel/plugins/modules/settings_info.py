#!/usr/bin/python
"""qiro.vostrel.settings_info: an appliance's settings record, its ETag and its newest history."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: settings_info
short_description: Reads an appliance's file manager settings and their newest history entries
description:
  - Answers the settings record as the appliance holds it (and the same with lists and limits
    by name), its ETag and the newest entries of its history, also as the fact C(vostrel_settings).
  - Writes nothing; runs the same in check mode.
version_added: 1.0.0
author:
  - QIRO.Vostrel.Settings developers
extends_documentation_fragment:
  - qiro.vostrel.connection
options:
  count:
    description:
      - How many of the newest history entries to read, 0 to 200 (0 reads none).
    type: int
    default: 10
'''

EXAMPLES = r'''
- name: What the appliance holds
  qiro.vostrel.settings_info:
    count: 3
  register: held
'''

RETURN = r'''
record:
  description: The settings record, as the appliance answers it.
  returned: always
  type: dict
settings:
  description: The same settings with lists and limits by user and group name.
  returned: always
  type: dict
etag:
  description: The record's ETag.
  returned: always
  type: str
history:
  description: The newest history entries, newest first (id, time, user, address, channel, code, changes).
  returned: always
  type: list
  elements: dict
ansible_facts:
  description: C(vostrel_settings) holding record, settings, etag and history.
  returned: always
  type: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qiro.vostrel.plugins.module_utils.settings_change import readable
from ansible_collections.qiro.vostrel.plugins.module_utils.task_outcome import end_with
from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import (
    Appliance, ApplianceError, with_connection_options, host_of)

HISTORY_MOST = 200


def module_options():
    return with_connection_options(dict(count=dict(type='int', default=10)))


def main():
    module = AnsibleModule(argument_spec=module_options(), supports_check_mode=True)
    host = host_of(module.params['url'])
    count = module.params['count']
    if count < 0 or count > HISTORY_MOST:
        module.fail_json(msg='appliance %s, option count: takes 0 to %d, not %d; nothing was sent'
                         % (host, HISTORY_MOST, count))
    try:
        with Appliance(module) as appliance:
            record, tag = appliance.read_record()
            settings = readable(record, appliance.accounts())
            history = appliance.history(count) if count else []
    except ApplianceError as error:
        end_with(module, error, host)
    facts = dict(record=record, settings=settings, etag=tag, history=history)
    module.exit_json(changed=False, ansible_facts=dict(vostrel_settings=facts), **facts)


if __name__ == '__main__':
    main()
