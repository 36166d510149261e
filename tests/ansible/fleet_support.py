"""Served appliances on loopback, an inventory of them, and ansible-playbook runs against them
with only this tree's collection, for the fleet tests and the fleet figure.

Every server listens on 127.0.0.1 port 0 and is ended by its `timeout` bound at the latest."""

import http.client
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

WEBAPI = os.environ.get('QIRO_WEBAPI', '')
COLLECTIONS = os.environ.get('QIRO_COLLECTIONS', '')
PLAYBOOK = os.environ.get('QIRO_ANSIBLE_PLAYBOOK', 'ansible-playbook')
ADMIN = 'admin'
# A test appliance's password only; it reaches the servers through a vars file, never a log.
ADMIN_PASSWORD = 'fleet-admin-pw'
SERVER_LIFETIME = '600'
START_TRIES = 300
START_PAUSE = 0.1
RECAP = re.compile(r'^(\S+)\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)', re.M)


def webapi(*args, stdin=None):
    """Runs `qiro-webapi ARGS`: its standard output as bytes; a failure raises."""
    done = subprocess.run([WEBAPI] + list(args), input=stdin, capture_output=True, timeout=120, check=False)
    if done.returncode != 0:
        raise AssertionError('qiro-webapi %s: exit %d: %s' % (' '.join(args), done.returncode, done.stderr.decode()))
    return done.stdout


def login_answer(url, user, password):
    """(status, Retry-After) of one login at `url`, as a client without cookies makes it."""
    connection = http.client.HTTPConnection(url.split('//', 1)[1], timeout=60)
    try:
        connection.request('POST', '/api/session', body=json.dumps({'user': user, 'password': password}),
                           headers={'Content-Type': 'application/json'})
        answer = connection.getresponse()
        answer.read()
        return answer.status, answer.getheader('Retry-After')
    finally:
        connection.close()


class Appliance(object):
    """One appliance laid out by `init`, its admin's password set by `passwd`, served on loopback."""

    def __init__(self, folder, name, state=None):
        self.name = name
        self.folder = os.path.join(folder, name)
        self.root = os.path.join(self.folder, 'root')
        self.process = None
        self.url = None
        os.makedirs(self.folder)
        if state is None:
            webapi('init', '--root', self.root)
        else:
            state_path = os.path.join(self.folder, 'state.json')
            with open(state_path, 'w', encoding='utf-8') as out:
                json.dump(state, out)
            webapi('init', '--root', self.root, '--state', state_path)
        webapi('passwd', '--root', self.root, '--user', ADMIN, stdin=(ADMIN_PASSWORD + '\n').encode())

    def start(self, options=()):
        log_path = os.path.join(self.folder, 'serve.log')
        with open(log_path, 'wb') as log:
            self.process = subprocess.Popen(['timeout', SERVER_LIFETIME, WEBAPI, 'serve', '--root', self.root,
                                             '--listen', '127.0.0.1:0', '--workers', '1'] + list(options),
                                            stdout=subprocess.DEVNULL, stderr=log)
        for _ in range(START_TRIES):
            with open(log_path, encoding='utf-8', errors='replace') as log:
                found = re.search(r'^listening on (https?://127\.0\.0\.1:\d+)$', log.read(), re.M)
            if found:
                self.url = found.group(1)
                return
            if self.process.poll() is not None:
                break
            time.sleep(START_PAUSE)
        self.stop()
        raise AssertionError('%s did not start' % self.name)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def dump(self):
        return webapi('dump', '--root', self.root)

    def history(self):
        return webapi('settings', '--root', self.root, '--user', ADMIN, '--json', 'history', '-n', '200')

    def show(self, key):
        return webapi('settings', '--root', self.root, '--user', ADMIN, 'show', key).decode().strip()

    def admin_sets(self, *edits):
        """A change by the appliance's own admin, on its command line (recorded in its history)."""
        webapi('settings', '--root', self.root, '--user', ADMIN, 'set', *edits)


class Fleet(object):
    """A scratch folder with appliances, an inventory of them and the runs of playbooks."""

    def __init__(self, count):
        self.folder = tempfile.mkdtemp(prefix='qiro-fleet-')
        self.appliances = []
        try:
            for index in range(count):
                appliance = Appliance(self.folder, 'app%02d' % (index + 1))
                self.appliances.append(appliance)
                appliance.start()
        except BaseException:
            self.close()
            raise

    def add(self, state=None, options=()):
        """One more appliance, laid out from `state` (in the form `dump` prints) and served with
        the `serve` options given."""
        appliance = Appliance(self.folder, 'app%02d' % (len(self.appliances) + 1), state)
        self.appliances.append(appliance)
        appliance.start(options)
        return appliance

    def certificate(self):
        """A self-signed certificate for 127.0.0.1 and its key, made here."""
        cert, key = os.path.join(self.folder, 'cert.pem'), os.path.join(self.folder, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
                        '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert],
                       capture_output=True, timeout=120, check=True)
        return cert, key

    def close(self):
        for appliance in self.appliances:
            appliance.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def inventory(self, urls=None):
        """An inventory of the appliances (or of `urls` by name), run from this machine."""
        path = os.path.join(self.folder, 'inventory.json')
        hosts = dict((appliance.name, {'appliance_url': (urls or {}).get(appliance.name, appliance.url)})
                     for appliance in self.appliances)
        document = {'appliances': {'hosts': hosts, 'vars': {
            'ansible_connection': 'local', 'ansible_python_interpreter': '{{ ansible_playbook_python }}'}}}
        with open(path, 'w', encoding='utf-8') as out:
            json.dump(document, out)
        return path

    def playbook(self, tasks):
        """A play over every appliance with the connection options set once for the group."""
        path = os.path.join(self.folder, 'play.json')
        play = [{'name': 'Appliance settings', 'hosts': 'appliances', 'gather_facts': False,
                 'vars_files': [self.password_file()],
                 'module_defaults': {'group/qiro.vostrel.appliance': {
                     'url': '{{ appliance_url }}', 'user': ADMIN, 'password': '{{ appliance_password }}'}},
                 'tasks': tasks}]
        with open(path, 'w', encoding='utf-8') as out:
            json.dump(play, out)
        return path

    def password_file(self):
        path = os.path.join(self.folder, 'password.json')
        with open(path, 'w', encoding='utf-8') as out:
            json.dump({'appliance_password': ADMIN_PASSWORD}, out)
        os.chmod(path, 0o600)
        return path

    def run(self, tasks, options=(), urls=None, forks=5):
        """ansible-playbook of `tasks`: a Run with the recap and each host's last result."""
        tree = tempfile.mkdtemp(prefix='tree-', dir=self.folder)
        local = os.path.join(self.folder, 'ansible-tmp')
        env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_COLLECTIONS_SCAN_SYS_PATH='false',
                   ANSIBLE_LOCAL_TEMP=local, ANSIBLE_REMOTE_TEMP=local,
                   ANSIBLE_HOME=os.path.join(self.folder, 'ansible-home'), ANSIBLE_FORKS=str(forks),
                   ANSIBLE_CALLBACKS_ENABLED='ansible.builtin.tree', ANSIBLE_CALLBACK_TREE_DIR=tree,
                   ANSIBLE_LOAD_CALLBACK_PLUGINS='true', ANSIBLE_NOCOLOR='true', ANSIBLE_RETRY_FILES_ENABLED='false',
                   ANSIBLE_PYTHON_INTERPRETER='auto_silent', ANSIBLE_DIFF_CONTEXT='10000', NO_PROXY='127.0.0.1', no_proxy='127.0.0.1')
        for proxy in ('http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY'):
            env.pop(proxy, None)
        config = os.path.join(self.folder, 'ansible.cfg')
        with open(config, 'w', encoding='utf-8') as out:
            out.write('[defaults]\n')
        env['ANSIBLE_CONFIG'] = config
        command = [PLAYBOOK, '-i', self.inventory(urls), self.playbook(tasks)] + list(options)
        started = time.monotonic()
        done = subprocess.run(command, env=env, capture_output=True, timeout=900, check=False)
        return Run(done, tree, time.monotonic() - started)

    def states(self):
        return [(appliance.dump(), appliance.history()) for appliance in self.appliances]


class Run(object):
    def __init__(self, done, tree, seconds):
        self.status = done.returncode
        self.output = done.stdout.decode(errors='replace') + done.stderr.decode(errors='replace')
        self.seconds = seconds
        self.recap = dict((m.group(1), {'ok': int(m.group(2)), 'changed': int(m.group(3)),
                                        'unreachable': int(m.group(4)), 'failed': int(m.group(5))})
                          for m in RECAP.finditer(self.output))
        self.diffs = parse_diffs(self.output)
        self.results = {}
        for name in os.listdir(tree):
            with open(os.path.join(tree, name), encoding='utf-8') as result:
                self.results[name] = json.load(result)


def parse_diffs(output):
    """{HOST: (before, after)} of each diff the run printed, its JSON sides parsed back (the whole
    document is context, so each side is complete)."""
    diffs = {}
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if not line.startswith('--- before: '):
            continue
        host, sides = line[len('--- before: '):], ([], [])
        for body in lines[index + 3:]:
            if not body or body[0] not in ' -+':
                break
            if body[0] in ' -':
                sides[0].append(body[1:])
            if body[0] in ' +':
                sides[1].append(body[1:])
        diffs[host] = (json.loads('\n'.join(sides[0])), json.loads('\n'.join(sides[1])))
    return diffs


class Proxy(object):
    """A loopback HTTP proxy in front of one appliance, counting requests; `before_patch` runs
    once, between the first PATCH's arrival and its forwarding (a change made between a task's
    read and its write, at a fixed point); the first `throttled_logins` logins are answered 429
    with `Retry-After: retry_after`, as the login throttle would."""

    def __init__(self, target, before_patch=None, throttled_logins=0, retry_after=0):
        self.target = target.split('//', 1)[1]
        self.before_patch = before_patch
        self.throttled_logins = throttled_logins
        self.retry_after = retry_after
        self.requests = []
        self.lock = threading.Lock()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *unused):
                pass

            def forward(self):
                length = int(self.headers.get('Content-Length', 0) or 0)
                body = self.rfile.read(length) if length else None
                with proxy.lock:
                    proxy.requests.append((self.command, self.path))
                    hook, first_patch = proxy.before_patch, self.command == 'PATCH'
                    if first_patch:
                        proxy.before_patch = None
                    throttled = (self.command, self.path) == ('POST', '/api/session') and proxy.throttled_logins > 0
                    if throttled:
                        proxy.throttled_logins -= 1
                if throttled:
                    return self.throttle()
                if first_patch and hook:
                    hook()
                headers = dict((k, v) for k, v in self.headers.items() if k.lower() not in ('host', 'connection'))
                upstream = http.client.HTTPConnection(proxy.target, timeout=60)
                upstream.request(self.command, self.path, body=body, headers=headers)
                answer = upstream.getresponse()
                data = answer.read()
                self.send_response(answer.status)
                for name, value in answer.getheaders():
                    if name.lower() not in ('connection', 'transfer-encoding', 'content-length', 'date', 'server'):
                        self.send_header(name, value)
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                upstream.close()

            def throttle(self):
                data = b'{"error":{"code":9108},"success":false}'
                self.send_response(429)
                self.send_header('Retry-After', str(proxy.retry_after))
                self.send_header('Content-Type', 'application/json')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_PATCH = do_DELETE = forward

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.url = 'http://127.0.0.1:%d' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=30)
