"""The collection qiro.vostrel against served appliances on loopback, through ansible-playbook
with only this tree's collection on its path."""

import json
import os
import subprocess
import unittest

from fleet_support import ADMIN, ADMIN_PASSWORD, WEBAPI, Fleet, Proxy, login_answer, webapi

BASELINE = {'sharing_default_limit': 20, 'sharing_allow': 'per_user', 'sharing_users': ['alice', 'bob'],
            'link_limit': {'bob': 5}, 'sharing_disable_html': False}
# What the baseline leaves, as `settings show KEY` prints it.
BASELINE_SHOWN = {'sharing_default_limit': '20', 'sharing_users': 'alice, bob', 'link_limit': 'alice = 20\nbob = 5',
                  'sharing_disable_html': 'false'}


def task(values, module='qiro.vostrel.settings'):
    return [{'name': 'Settings', module: values}]


def address(appliance):
    return appliance.url.split('//')[1]


def shown(appliance):
    return dict((key, appliance.show(key)) for key in BASELINE_SHOWN)


class ThreeAppliances(unittest.TestCase):
    def setUp(self):
        self.fleet = Fleet(3)
        self.addCleanup(self.fleet.close)

    def assertRecap(self, run, expected):
        for name, counts in expected.items():
            self.assertIn(name, run.recap, run.output)
            for count, value in counts.items():
                self.assertEqual(run.recap[name][count], value, '%s %s\n%s' % (name, count, run.output))

    def test_baseline_then_unchanged_then_check_diff_of_one_manual_change(self):
        first = self.fleet.run(task(BASELINE))
        self.assertRecap(first, dict((a.name, {'changed': 1, 'failed': 0}) for a in self.fleet.appliances))
        for appliance in self.fleet.appliances:
            self.assertEqual(shown(appliance), BASELINE_SHOWN)

        second = self.fleet.run(task(BASELINE))
        self.assertRecap(second, dict((a.name, {'ok': 1, 'changed': 0, 'failed': 0}) for a in self.fleet.appliances))

        touched = self.fleet.appliances[1]
        touched.admin_sets('sharing_default_limit=33')
        before = self.fleet.states()
        check = self.fleet.run(task(BASELINE), ['--check', '--diff', '-vvv'])
        self.assertEqual(self.fleet.states(), before, 'check mode wrote something')
        self.assertNotIn(ADMIN_PASSWORD, check.output)
        for appliance in self.fleet.appliances:
            self.assertRecap(check, {appliance.name: {'changed': int(appliance is touched), 'failed': 0}})
        expected = {address(touched): ({'sharing_default_limit': 33}, {'sharing_default_limit': 20})}
        self.assertEqual(check.diffs, expected, check.output)

    def test_diff_names_users_and_groups_not_ids(self):
        values = {'sharing_users': {'add': ['bob'], 'remove': ['alice']}, 'sharing_groups': ['administrators'],
                  'link_limit': {'alice': None, 'bob': 7}}
        appliance = self.fleet.appliances[0]
        run = self.fleet.run(task(values), ['--diff', '--limit', appliance.name])
        before, after = run.diffs[address(appliance)]
        self.assertEqual(before, {'sharing_users': ['alice'], 'sharing_groups': ['everyone'],
                                  'link_limit': {'alice': 20, 'bob': None}}, run.output)
        self.assertEqual(after, {'sharing_users': ['bob'], 'sharing_groups': ['administrators'],
                                 'link_limit': {'alice': None, 'bob': 7}})
        self.assertEqual([appliance.show(key) for key in ('sharing_users', 'sharing_groups', 'link_limit')],
                         ['bob', 'administrators', 'bob = 7'])

    def test_a_list_in_the_record_form_is_read_alike_by_the_task_and_settings_diff(self):
        appliance = self.fleet.appliances[0]
        record = json.loads(webapi('settings', '--root', appliance.root, '--user', ADMIN, 'export'))
        alice = record['sharing_privilege']['items'][0]
        desired = os.path.join(self.fleet.folder, 'desired.json')
        # (the list's items, what `settings diff` exits with, the task's list after, or None: unchanged)
        cases = [
            ([alice], 0, None),
            ([dict(alice, enabled=False), {'name': 'bob'}], 1, ['bob']),
            ([{'uid': alice['uid']}, {'name': 'bob', 'enabled': True}], 1, ['alice', 'bob']),
        ]
        before = appliance.dump(), appliance.history()
        for items, exit_code, after in cases:
            with self.subTest(items=items):
                with open(desired, 'w', encoding='utf-8') as out:
                    json.dump({'sharing_privilege': {'items': items}}, out)
                diff = subprocess.run([WEBAPI, 'settings', '--root', appliance.root, '--user', ADMIN, 'diff', desired],
                                      capture_output=True, timeout=120, check=False)
                self.assertEqual(diff.returncode, exit_code, diff.stderr)
                run = self.fleet.run(task({'sharing_users': {'items': items}}), ['--check', '--diff', '--limit', appliance.name])
                self.assertRecap(run, {appliance.name: {'changed': int(after is not None), 'failed': 0}})
                if after is not None:
                    self.assertEqual(run.diffs[address(appliance)], ({'sharing_users': ['alice']}, {'sharing_users': after}))
        self.assertEqual((appliance.dump(), appliance.history()), before)

    def test_a_value_stored_otherwise_than_sent_is_said(self):
        appliance = self.fleet.appliances[0]
        plan = 'mon 08-18 ' * 30
        run = self.fleet.run(task({'schedule_plan': plan}), ['--limit', appliance.name])
        self.assertRecap(run, {appliance.name: {'changed': 1, 'failed': 0}})
        kept = appliance.show('schedule_plan')
        self.assertEqual(kept, plan[:255].strip())
        self.assertIn('setting schedule_plan: stored as "%s' % plan[:20], ' '.join(run.output.split()))

    def test_a_stopped_appliance_is_unreachable_and_the_others_are_applied(self):
        stopped = self.fleet.appliances[2]
        stopped.stop()
        run = self.fleet.run(task(BASELINE))
        self.assertRecap(run, {stopped.name: {'unreachable': 1, 'failed': 0}})
        self.assertIn(stopped.url.split('//')[1], run.results[stopped.name]['msg'])
        for appliance in self.fleet.appliances[:2]:
            self.assertRecap(run, {appliance.name: {'changed': 1, 'failed': 0, 'unreachable': 0}})
            self.assertEqual(shown(appliance), BASELINE_SHOWN)

    def test_an_admin_change_between_read_and_write(self):
        # The task writes sharing_default_limit and bob's link limit.
        # (what the admin changes, the setting the task's failure names or None, what is stored after)
        cases = [
            ('sharing_default_limit=77', 'sharing_default_limit', {'sharing_default_limit': '77', 'link_limit': 'alice = 20'}),
            ('link_limit.bob=9', 'link_limit', {'sharing_default_limit': '1000', 'link_limit': 'alice = 20\nbob = 9'}),
            ('schedule_plan=mon 08-18', None, {'sharing_default_limit': '20', 'link_limit': 'alice = 20\nbob = 5',
                                               'schedule_plan': 'mon 08-18'}),
            ('link_limit.alice=7', None, {'sharing_default_limit': '20', 'link_limit': 'alice = 7\nbob = 5'}),
        ]
        appliances = self.fleet.appliances + [self.fleet.add() for _ in cases[len(self.fleet.appliances):]]
        for appliance, (edit, failure, stored) in zip(appliances, cases):
            with self.subTest(edit=edit):
                proxy = Proxy(appliance.url, before_patch=lambda a=appliance, e=edit: a.admin_sets(e))
                self.addCleanup(proxy.close)
                values = {'sharing_default_limit': 20, 'link_limit': {'bob': 5}}
                run = self.fleet.run(task(values), urls={appliance.name: proxy.url}, options=['--limit', appliance.name])
                result = run.results[appliance.name]
                self.assertRecap(run, {appliance.name: {'failed': int(failure is not None)}})
                if failure:
                    self.assertIn('setting %s: changed by admin (command line' % failure, result['msg'])
                    self.assertIn(proxy.url.split('//')[1], result['msg'])
                else:
                    self.assertTrue(result['changed'], run.output)
                self.assertEqual([method for method, _ in proxy.requests].count('PATCH'), 1)
                self.assertEqual(dict((key, appliance.show(key)) for key in stored), stored)

    def test_a_bad_value_fails_before_any_request(self):
        # (the task's values, the key the failure names, whether the appliance may be read first)
        cases = [
            ({'sharing_default_limit': -1}, 'sharing_default_limit', False),
            ({'link_limit': {'bob': 2147483648}}, 'link_limit.bob', False),
            ({'sharing_users': {'add': ['alice'], 'drop': ['bob']}}, 'sharing_users', False),
            ({'sharing_users': ['alice', 'nobody']}, 'sharing_users', True),
            ({'link_limit': {'nobody': 3}}, 'link_limit.nobody', True),
        ]
        appliance = self.fleet.appliances[0]
        before = appliance.dump(), appliance.history()
        for values, key, reads in cases:
            with self.subTest(values=values):
                proxy = Proxy(appliance.url)
                self.addCleanup(proxy.close)
                run = self.fleet.run(task(values), urls={appliance.name: proxy.url}, options=['--limit', appliance.name])
                result = run.results[appliance.name]
                self.assertRecap(run, {appliance.name: {'failed': 1}})
                self.assertIn('appliance %s, setting %s:' % (proxy.url.split('//')[1], key), result['msg'])
                methods = [method for method, _ in proxy.requests]
                if reads:
                    self.assertNotIn('PATCH', methods)
                else:
                    self.assertEqual(proxy.requests, [])
        self.assertEqual((appliance.dump(), appliance.history()), before)

    def test_a_refusal_of_the_server_names_the_appliance_the_setting_and_its_words(self):
        state = json.loads(self.fleet.appliances[0].dump())
        state['services']['userhome'] = False
        refusing = self.fleet.add(state)
        run = self.fleet.run(task({'rf_allow': 'everyone', 'sharing_default_limit': 21}), ['--limit', refusing.name])
        self.assertRecap(run, {refusing.name: {'failed': 1}})
        self.assertEqual(run.results[refusing.name]['msg'],
                         'appliance %s, setting rf_allow, sharing_default_limit: the appliance refused the change: '
                         '"rf_allow" for everyone while the user-home service is off (code 450)' % address(refusing))
        self.assertEqual(refusing.show('sharing_default_limit'), '1000')

        locked = self.fleet.appliances[0]
        webapi('passwd', '--root', locked.root, '--user', 'admin', stdin=b'another-admin-pw\n')
        run = self.fleet.run(task({'sharing_default_limit': 21}), ['--limit', locked.name])
        self.assertRecap(run, {locked.name: {'failed': 1}})
        self.assertEqual(run.results[locked.name]['msg'],
                         'appliance %s: the appliance refused the login as admin (HTTP 401): The login was refused: '
                         'wrong user or password. (code 9103)' % address(locked))
        self.assertEqual(refusing.show('rf_allow'), 'admin')

    def test_one_login_per_task_retried_after_a_throttle_and_logged_out(self):
        login, logout = ('POST', '/api/session'), ('DELETE', '/api/session')
        # (logins answered 429 first, their Retry-After, whether the task then applies, logins the
        # proxy sees, the failure's words); a wait over the task's bound is not spent at all.
        cases = [(0, 0, True, 1, None), (2, 0, True, 3, None), (3, 0, False, 3, 'still throttled'),
                 (1, 3600, False, 1, 'throttled (HTTP 429) for 3600 s more')]
        appliances = self.fleet.appliances + [self.fleet.add() for _ in cases[len(self.fleet.appliances):]]
        for appliance, (throttled, wait, applies, logins, failure) in zip(appliances, cases):
            with self.subTest(throttled=throttled, wait=wait):
                proxy = Proxy(appliance.url, throttled_logins=throttled, retry_after=wait)
                self.addCleanup(proxy.close)
                run = self.fleet.run(task(BASELINE), urls={appliance.name: proxy.url}, options=['--limit', appliance.name])
                self.assertRecap(run, {appliance.name: {'changed': int(applies), 'failed': int(not applies)}})
                self.assertEqual(proxy.requests.count(login), logins)
                if applies:
                    self.assertEqual(proxy.requests[-1], logout)
                    self.assertEqual(proxy.requests.count(logout), 1)
                    self.assertEqual([method for method, _ in proxy.requests].count('PATCH'), 1)
                else:
                    self.assertIn(failure, run.results[appliance.name]['msg'])

    def test_the_real_throttle_is_waited_out_within_the_bound(self):
        appliance = self.fleet.appliances[0]
        answers = []
        while len(answers) < 10 and (not answers or answers[-1][0] != 429):
            answers.append(login_answer(appliance.url, ADMIN, 'not-the-password'))
        status, wait = answers[-1]
        self.assertEqual(status, 429, answers)
        self.assertTrue(0 < int(wait) <= 60, wait)
        proxy = Proxy(appliance.url)
        self.addCleanup(proxy.close)
        run = self.fleet.run(task(BASELINE), urls={appliance.name: proxy.url}, options=['--limit', appliance.name])
        self.assertRecap(run, {appliance.name: {'changed': 1, 'failed': 0}})
        # The first login is refused while the wait lasts and the one after Retry-After is let in
        # (one login only where the playbook started after the wait, on a very slow machine); a
        # retry sooner than the server said would be refused again until the tries ran out.
        self.assertIn(proxy.requests.count(('POST', '/api/session')), (1, 2))
        self.assertEqual(shown(appliance), BASELINE_SHOWN)

    def test_over_tls_the_certificate_is_checked_unless_told_otherwise(self):
        cert, key = self.fleet.certificate()
        secure = self.fleet.add(options=['--tls-cert', cert, '--tls-key', key])
        self.assertTrue(secure.url.startswith('https://'), secure.url)
        # (the task's TLS options, the outcome, what stays stored)
        cases = [
            ({}, 'unreachable', '1000'),
            ({'ca_path': cert}, 'changed', '20'),
            ({'validate_certs': False, 'sharing_default_limit': 30}, 'changed', '30'),
        ]
        for options, outcome, stored in cases:
            with self.subTest(options=options):
                values = dict({'sharing_default_limit': 20}, **options)
                run = self.fleet.run(task(values), ['--limit', secure.name])
                self.assertRecap(run, {secure.name: {'unreachable': int(outcome == 'unreachable'),
                                                     'changed': int(outcome == 'changed'), 'failed': 0}})
                if outcome == 'unreachable':
                    self.assertIn('CERTIFICATE_VERIFY_FAILED', run.results[secure.name]['msg'])
                self.assertEqual(secure.show('sharing_default_limit'), stored)

    def test_info_and_restore_of_the_entry_before_a_change(self):
        appliance = self.fleet.appliances[0]
        appliance.admin_sets('schedule_plan=tue 09-17')
        original = shown(appliance)
        self.fleet.run(task(BASELINE), options=['--limit', appliance.name])
        info = self.fleet.run([{'name': 'Info', 'qiro.vostrel.settings_info': {'count': 1}}],
                              ['--check', '--limit', appliance.name]).results[appliance.name]
        newest = info['history'][0]
        self.assertEqual(info['ansible_facts']['vostrel_settings']['etag'], info['etag'])
        self.assertEqual(info['settings']['sharing_users'], ['alice', 'bob'])
        self.assertIn('sharing_default_limit', newest['changes'])

        restore = [{'name': 'Undo', 'qiro.vostrel.settings_restore': {'before': newest['id']}}]
        before = appliance.dump(), appliance.history()
        check = self.fleet.run(restore, ['--check', '--diff', '--limit', appliance.name])
        self.assertRecap(check, {appliance.name: {'changed': 1, 'failed': 0}})
        self.assertEqual(check.diffs[address(appliance)][1]['sharing_default_limit'], 1000)
        self.assertEqual((check.results[appliance.name]['restored'], check.results[appliance.name]['restored_record']),
                         (newest['id'], 'before'))
        self.assertEqual((appliance.dump(), appliance.history()), before, 'check mode wrote something')
        done = self.fleet.run(restore, ['--limit', appliance.name])
        self.assertRecap(done, {appliance.name: {'changed': 1, 'failed': 0}})
        self.assertEqual(shown(appliance), original)
        again = self.fleet.run(restore, ['--limit', appliance.name]).results[appliance.name]
        self.assertFalse(again['changed'])
        self.assertEqual(appliance.show('schedule_plan'), 'tue 09-17')


class ThirtyAppliances(unittest.TestCase):
    def test_baseline_with_ten_forks_then_unchanged(self):
        fleet = Fleet(30)
        self.addCleanup(fleet.close)
        first = fleet.run(task(BASELINE), forks=10)
        second = fleet.run(task(BASELINE), forks=10)
        for appliance in fleet.appliances:
            self.assertEqual(first.recap.get(appliance.name, {}).get('changed'), 1, first.output)
            self.assertEqual(second.recap.get(appliance.name, {}).get('changed'), 0, second.output)
            self.assertEqual(second.recap[appliance.name]['failed'], 0, second.output)
        self.assertEqual(shown(fleet.appliances[-1]), BASELINE_SHOWN)


if __name__ == '__main__':
    unittest.main()
