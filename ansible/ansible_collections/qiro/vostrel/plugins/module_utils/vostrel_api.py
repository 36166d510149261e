"""Talking to one appliance's HTTP API: one login per task, the requests, and its refusals as
errors that name the appliance, the setting and the server's words."""

import json
import time

from ansible.module_utils.six.moves import http_cookiejar
from ansible.module_utils.six.moves.urllib.parse import urlparse
from ansible.module_utils.urls import fetch_url
from ansible_collections.qiro.vostrel.plugins.module_utils.settings_keys import KEYS

SETTINGS_API = {'api': 'QIRO.Vostrel.Settings', 'version': 1}
THROTTLE_TRIES = 3
THROTTLE_WAIT = 5
THROTTLE_WAIT_MOST = 60

CONNECTION_OPTIONS = dict(
    url=dict(type='str', required=True),
    user=dict(type='str', required=True),
    password=dict(type='str', required=True, no_log=True),
    ca_path=dict(type='path'),
    validate_certs=dict(type='bool', default=True),
    timeout=dict(type='int', default=30),
)


def with_connection_options(extra):
    options = dict(CONNECTION_OPTIONS)
    options.update(extra)
    return options


class ApplianceError(Exception):
    """A failure of the task: the message names the appliance and, where there is one, the setting."""

    def __init__(self, message, unreachable=False, code=None):
        super(ApplianceError, self).__init__(message)
        self.unreachable = unreachable
        self.code = code


def host_of(url):
    return urlparse(url).netloc or url


def refusal_words(answer):
    """The server's own words for a refusal: each named problem, else its code."""
    error = answer.get('error', {}) if isinstance(answer, dict) else {}
    problems = error.get('errors')
    if isinstance(problems, list):
        words = []
        for problem in problems:
            if isinstance(problem, dict) and 'message' in problem:
                words.append('%s: %s' % (problem.get('name', '?'), problem['message']))
            elif isinstance(problem, dict) and 'name' in problem:
                words.append('%s: refused (%s)' % (problem['name'], json.dumps(problem, sort_keys=True)))
        if words:
            return '; '.join(words)
    return 'code %s' % error.get('code', '?')


def retry_wait(info):
    """The seconds the throttle's Retry-After asks for (THROTTLE_WAIT when it says none)."""
    try:
        return max(int(info.get('retry-after', THROTTLE_WAIT)), 0)
    except (TypeError, ValueError):
        return THROTTLE_WAIT


class Reply(object):
    def __init__(self, status, answer, tag):
        self.status = status
        self.answer = answer
        self.tag = tag

    def data(self):
        return self.answer.get('data') if isinstance(self.answer, dict) else None


class Appliance(object):
    """One appliance, logged in once for the task (use it in a `with`, which logs out)."""

    def __init__(self, module):
        self.module = module
        self.url = module.params['url'].rstrip('/')
        self.host = host_of(self.url)
        self.cookies = http_cookiejar.CookieJar()
        self.token = None
        self.host_codes = None

    def __enter__(self):
        reply = self.request('POST', '/api/session',
                             {'user': self.module.params['user'], 'password': self.module.params['password']})
        if reply.status != 200 or not isinstance(reply.data(), dict) or 'token' not in reply.data():
            raise self.refused('the login as %s' % self.module.params['user'], reply)
        self.token = reply.data()['token']
        return self

    def __exit__(self, kind, value, trace):
        if self.token is not None:
            try:
                self.request('DELETE', '/api/session')
            except ApplianceError:
                pass  # the task's own outcome stands; an idle session ends by itself
            self.token = None
        return False

    def request(self, method, path, body=None, tag=None):
        headers = {'Accept': 'application/json'}
        data = None
        if body is not None:
            data = json.dumps(body)
            headers['Content-Type'] = 'application/json'
        if self.token is not None:
            headers['X-QIRO-Token'] = self.token
        if tag is not None:
            headers['If-Match'] = tag
        for attempt in range(THROTTLE_TRIES):
            response, info = fetch_url(self.module, self.url + path, data=data, headers=headers, method=method,
                                       timeout=self.module.params['timeout'], ca_path=self.module.params['ca_path'],
                                       cookies=self.cookies)
            status = info.get('status', -1)
            if status == 429:
                wait = retry_wait(info)
                if wait > THROTTLE_WAIT_MOST:
                    # A try before the wait ends is refused again: say the wait, spend none of it.
                    raise ApplianceError('appliance %s: throttled (HTTP 429) for %d s more, over the %d s this task '
                                         'waits; try again later' % (self.host, wait, THROTTLE_WAIT_MOST))
                if attempt + 1 == THROTTLE_TRIES:
                    break
                time.sleep(wait)
                continue
            if status <= 0:
                raise ApplianceError('appliance %s cannot be reached: %s' % (self.host, info.get('msg', 'no answer')),
                                     unreachable=True)
            # An answer of 400 and above comes as the error, its body already read into info.
            text = info['body'] if 'body' in info else (response.read() if response is not None else b'')
            try:
                answer = json.loads(text) if text else {}
            except ValueError:
                answer = {}
            return Reply(status, answer, info.get('etag'))
        raise ApplianceError('appliance %s: still throttled after %d tries (HTTP 429); try again later'
                             % (self.host, THROTTLE_TRIES))

    def meaning(self, code):
        """The host's sentence for one of its codes, from its OpenAPI document."""
        if self.host_codes is None:
            reply = self.request('GET', '/api/openapi.json')
            rows = reply.answer.get('x-host-codes', []) if isinstance(reply.answer, dict) else []
            self.host_codes = dict((row.get('code'), row.get('meaning')) for row in rows if isinstance(row, dict))
        return self.host_codes.get(code)

    def code_sentence(self, code):
        """The module's meaning of its code (from the description), else the host's."""
        if code in KEYS['codes']:
            return KEYS['codes'][code]
        try:
            return self.meaning(code)
        except ApplianceError:
            return None

    def refused(self, what, reply, names=None):
        """The refusal of `what`, naming the settings it touched (`names`: record key -> the name
        people read): those the server reports not stored, else all of them, and those it stored
        anyway (a failed change is no transaction)."""
        answer = reply.answer if isinstance(reply.answer, dict) else {}
        words = refusal_words(answer)
        code = answer.get('error', {}).get('code')
        if words.startswith('code '):
            sentence = self.code_sentence(code)
            if sentence:
                words = '%s (code %s)' % (sentence, code)
        report = answer.get('host') or answer.get('error', {}).get('host') or {}
        names = names or {}
        where = 'appliance %s' % self.host
        not_stored = [names.get(key, key) for key in report.get('not_stored', [])]
        if not_stored or names:
            where += ', setting %s' % ', '.join(sorted(not_stored or set(names.values())))
        status = '' if reply.status == 200 else ' (HTTP %d)' % reply.status
        message = '%s: the appliance refused %s%s: %s' % (where, what, status, words)
        if report.get('stored'):
            message += '; stored anyway: %s' % ', '.join(sorted(names.get(key, key) for key in report['stored']))
        return ApplianceError(message, code=code)

    def read_record(self):
        body = dict(SETTINGS_API, method='get')
        reply = self.request('POST', '/api/entry', body)
        if reply.status != 200 or not isinstance(reply.data(), dict):
            raise self.refused('reading the settings', reply)
        return reply.data(), reply.tag

    def accounts(self):
        reply = self.request('GET', '/api/accounts')
        if reply.status != 200 or not isinstance(reply.data(), dict):
            raise self.refused('reading the users and groups', reply)
        return reply.data()

    def history(self, count, before=None):
        path = '/api/history?count=%d' % count
        if before is not None:
            path += '&before=%d' % before
        reply = self.request('GET', path)
        if reply.status != 200 or not isinstance(reply.data(), dict):
            raise self.refused('reading the history', reply)
        return reply.data().get('entries', [])

    def history_entry(self, entry_id):
        reply = self.request('GET', '/api/history/%d' % entry_id)
        if reply.status != 200 or not isinstance(reply.data(), dict):
            raise self.refused('reading history entry %d' % entry_id, reply)
        return reply.data()

    def patch(self, body, tag=None):
        return self.request('PATCH', '/api/settings', body, tag=tag)

    def restore(self, entry_id, tag, side='after'):
        """Brings back the record after entry `entry_id`, or with side 'before' the one before it."""
        action = 'restore' if side == 'after' else 'restore-before'
        return self.request('POST', '/api/history/%d/%s' % (entry_id, action), tag=tag)
