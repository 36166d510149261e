"""The conflict rule of qiro.vostrel on its own, against a scripted appliance: a refused write
(412) fails the task only when a key it writes moved since the first read, else the change is
made again on the new record, a bounded number of times."""

import os
import sys
import unittest

sys.path.insert(0, os.environ.get('QIRO_COLLECTIONS', ''))

from ansible_collections.qiro.vostrel.plugins.module_utils.precondition import (  # noqa: E402
    CONFLICT_TRIES, Change, write_with_precondition)
from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import ApplianceError, Reply  # noqa: E402


class ScriptedAppliance(object):
    """Answers reads from `records` in turn (each with its tag) and a write with 412 while the
    tag it carries is not the newest; records the writes."""

    host = '127.0.0.1:1'

    def __init__(self, records, history=()):
        self.records = list(records)
        self.reads = 0
        self.writes = []
        self.entries = list(history)

    def read_record(self):
        record = self.records[min(self.reads, len(self.records) - 1)]
        self.reads += 1
        return record, 'tag-%d' % self.reads

    def newest_tag(self):
        return 'tag-%d' % len(self.records)

    def write(self, change, tag):
        self.writes.append((change.payload, tag))
        if tag != self.newest_tag():
            return Reply(412, {'success': False, 'error': {'code': 9010}}, self.newest_tag())
        return Reply(200, {'success': True, 'data': dict(self.records[-1], **change.payload)}, 'tag-new')

    def history(self, count):
        return self.entries[:count]

    def refused(self, what, reply, names=None):
        return ApplianceError('refused %s' % what)


def plan_limit(wanted):
    def plan(record):
        if record['limit'] == wanted:
            return None
        return Change(['limit'], {'limit': wanted}, {'limit': record['limit']}, {'limit': wanted},
                      {'limit': 'sharing_default_limit'})
    return plan


class ConflictRule(unittest.TestCase):
    def test_cases(self):
        alice = {'id': 7, 'user': 'alice', 'channel': 'page', 'time': 'T', 'changes': {'limit': {}}}
        other = {'id': 6, 'user': 'bob', 'channel': 'api', 'time': 'T', 'changes': {'plan': {}}}
        # (records read in turn, history, writes expected, what the last write stored, failure words)
        cases = [
            ('already as wanted', [{'limit': 20, 'plan': ''}], [], 0, None, None),
            ('written at once', [{'limit': 5, 'plan': ''}], [], 1, 20, None),
            ('another key moved: done again', [{'limit': 5, 'plan': ''}, {'limit': 5, 'plan': 'x'}], [other], 2, 20,
             None),
            ('the same key moved: fails naming it', [{'limit': 5, 'plan': ''}, {'limit': 9, 'plan': ''}],
             [alice, other], 1, None, 'setting sharing_default_limit: changed by alice (page, T, history entry 7)'),
            ('moved to the wanted value: fails all the same', [{'limit': 5, 'plan': ''}, {'limit': 20, 'plan': ''}],
             [alice], 1, None, 'changed by alice'),
        ]
        for name, records, history, writes, stored, failure in cases:
            with self.subTest(name):
                appliance = ScriptedAppliance(records, history)
                if failure:
                    with self.assertRaises(ApplianceError) as raised:
                        write_with_precondition(appliance, plan_limit(20), appliance.write)
                    self.assertIn(failure, str(raised.exception))
                    self.assertIn('nothing was written', str(raised.exception))
                else:
                    record, _, change = write_with_precondition(appliance, plan_limit(20), appliance.write)
                    self.assertEqual(record['limit'], stored if writes else 20)
                    self.assertEqual(change is None, writes == 0)
                self.assertEqual(len(appliance.writes), writes)

    def test_other_keys_that_never_settle_stop_after_the_bound(self):
        class Restless(ScriptedAppliance):
            def write(self, change, tag):
                self.writes.append((change.payload, tag))
                return Reply(412, {'success': False, 'error': {'code': 9010}}, 'tag-x')

        appliance = Restless([{'limit': 5, 'plan': str(index)} for index in range(10)])
        with self.assertRaises(ApplianceError) as raised:
            write_with_precondition(appliance, plan_limit(20), appliance.write)
        self.assertIn('kept changing', str(raised.exception))
        self.assertEqual(len(appliance.writes), CONFLICT_TRIES)


if __name__ == '__main__':
    unittest.main()
