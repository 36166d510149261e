"""The conflict rules of qiro.vostrel on their own, against a scripted appliance. A settings
change is written once with the values read of its keys, and fails only when the appliance
reports one of them moved; a restore (If-Match only) is read again after a refusal and fails only
when a key it writes moved since the first read, else it is made again, a bounded number of times."""

import os
import sys
import unittest

sys.path.insert(0, os.environ.get('QIRO_COLLECTIONS', ''))

from ansible_collections.qiro.vostrel.plugins.module_utils.precondition import (  # noqa: E402
    CONFLICT_TRIES, Change, write_if_unchanged, write_with_precondition)
from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import ApplianceError, Reply  # noqa: E402

ALICE = {'id': 7, 'user': 'alice', 'channel': 'page', 'time': 'T', 'changes': {'limit': {}}}
BOB = {'id': 6, 'user': 'bob', 'channel': 'api', 'time': 'T', 'changes': {'plan': {}}}


class ScriptedAppliance(object):
    """Answers reads from `records` in turn (each with its tag); the last record is the one
    stored when a write arrives (someone else's change in between). Records the writes."""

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

    def stored(self):
        return self.records[-1]

    def store(self, payload):
        record = dict(self.records[-1], **payload)
        self.records.append(record)
        return Reply(200, {'success': True, 'data': record}, 'tag-new')

    def write_expecting(self, change):
        """As the server's per-key check: 412 naming each expected key that holds another value."""
        self.writes.append(change)
        moved = [{'name': name, 'message': 'stored now: %s' % self.stored()['limit']}
                 for name, value in sorted(change.expect.items()) if self.stored()['limit'] != value]
        if moved:
            return Reply(412, {'success': False, 'error': {'code': 9010, 'errors': moved}}, self.newest_tag())
        return self.store({'limit': change.payload['sharing_default_limit']})

    def write_if_match(self, change, tag):
        self.writes.append(change)
        if tag != self.newest_tag():
            return Reply(412, {'success': False, 'error': {'code': 9010}}, self.newest_tag())
        return self.store({'limit': change.payload['sharing_default_limit']})

    def history(self, count):
        return self.entries[:count]

    def refused(self, what, reply, names=None):
        return ApplianceError('refused %s' % what)


def plan_limit(wanted):
    """The change of the record key 'limit', which people (and the write) call sharing_default_limit."""
    def plan(record):
        if record['limit'] == wanted:
            return None
        return Change(['limit'], {'sharing_default_limit': wanted}, {'limit': record['limit']}, {'limit': wanted},
                      {'limit': 'sharing_default_limit'}, {'sharing_default_limit': record['limit']})
    return plan


def run(rule, appliance):
    if rule == 'expect':
        return write_with_precondition(appliance, plan_limit(20), appliance.write_expecting)
    return write_if_unchanged(appliance, plan_limit(20), appliance.write_if_match)


class ConflictRules(unittest.TestCase):
    def test_cases(self):
        same_key = 'setting sharing_default_limit: changed by alice (page, T, history entry 7)'
        # (rule, records read in turn, history, writes expected, the record stored after, failure words)
        cases = [
            ('expect', 'already as wanted', [{'limit': 20, 'plan': ''}], [], 0, {'limit': 20, 'plan': ''}, None),
            ('expect', 'written at once', [{'limit': 5, 'plan': ''}], [], 1, {'limit': 20, 'plan': ''}, None),
            ('expect', 'another key moved: written once, that key kept',
             [{'limit': 5, 'plan': ''}, {'limit': 5, 'plan': 'x'}], [BOB], 1, {'limit': 20, 'plan': 'x'}, None),
            ('expect', 'the same key moved: fails naming it', [{'limit': 5, 'plan': ''}, {'limit': 9, 'plan': ''}],
             [ALICE, BOB], 1, {'limit': 9, 'plan': ''}, same_key),
            ('expect', 'moved to the wanted value: fails all the same',
             [{'limit': 5, 'plan': ''}, {'limit': 20, 'plan': ''}], [ALICE], 1, {'limit': 20, 'plan': ''},
             'changed by alice'),
            ('if-match', 'written at once', [{'limit': 5, 'plan': ''}], [], 1, {'limit': 20, 'plan': ''}, None),
            ('if-match', 'another key moved: done again', [{'limit': 5, 'plan': ''}, {'limit': 5, 'plan': 'x'}],
             [BOB], 2, {'limit': 20, 'plan': 'x'}, None),
            ('if-match', 'the same key moved: fails naming it', [{'limit': 5, 'plan': ''}, {'limit': 9, 'plan': ''}],
             [ALICE, BOB], 1, {'limit': 9, 'plan': ''}, same_key),
        ]
        for rule, name, records, history, writes, stored, failure in cases:
            with self.subTest(rule=rule, case=name):
                appliance = ScriptedAppliance(records, history)
                if failure:
                    with self.assertRaises(ApplianceError) as raised:
                        run(rule, appliance)
                    self.assertIn(failure, str(raised.exception))
                    self.assertIn('nothing was written', str(raised.exception))
                else:
                    record, _, change = run(rule, appliance)
                    self.assertEqual(record, stored)
                    self.assertEqual(change is None, writes == 0)
                self.assertEqual(appliance.stored(), stored)
                self.assertEqual(len(appliance.writes), writes)

    def test_other_keys_that_never_settle_stop_a_restore_after_the_bound(self):
        class Restless(ScriptedAppliance):
            def write_if_match(self, change, tag):
                self.writes.append(change)
                return Reply(412, {'success': False, 'error': {'code': 9010}}, 'tag-x')

        appliance = Restless([{'limit': 5, 'plan': str(index)} for index in range(10)])
        with self.assertRaises(ApplianceError) as raised:
            run('if-match', appliance)
        self.assertIn('kept changing', str(raised.exception))
        self.assertEqual(len(appliance.writes), CONFLICT_TRIES)


if __name__ == '__main__':
    unittest.main()
