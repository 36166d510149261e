"""What ansible-test sanity checks, with Debian's tools: every module's documentation parses and
equals the options it takes, the code passes pycodestyle and compileall, the YAML (files and the
modules' documentation blocks) passes yamllint; and the options follow the settings API's keys."""

import ast
import copy
import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, '..', '..'))
COLLECTIONS = os.environ.get('QIRO_COLLECTIONS', '')
PYTHON = sys.executable
BUILT = os.path.join(COLLECTIONS, 'ansible_collections', 'qiro', 'vostrel')
SOURCE_COLLECTION = os.path.join(SOURCE, 'ansible', 'ansible_collections', 'qiro', 'vostrel')
DESCRIPTION = os.path.join(SOURCE, 'module', 'QIRO.Vostrel.Settings.json')
# ansible-test's own pycodestyle settings: a module's imports follow its documentation (E402).
PYCODESTYLE = ['--max-line-length=160', '--ignore=E402,W503,W504,E741']
YAMLLINT = '{extends: default, rules: {line-length: {max: 160}}}'
# What an option's documentation leaves out when the option takes its default.
OPTION_DEFAULTS = {'type': 'str', 'required': False, 'default': None, 'choices': None, 'elements': None}


def run(command, **extra):
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_COLLECTIONS_SCAN_SYS_PATH='false',
               ANSIBLE_HOME=tempfile.gettempdir() + '/qiro-sanity-ansible', PYTHONPYCACHEPREFIX=tempfile.mkdtemp())
    env.update(extra)
    return subprocess.run(command, capture_output=True, text=True, timeout=300, env=env, check=False)


def module_options(folder):
    done = run([PYTHON, os.path.join(HERE, 'module_options.py'), folder])
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)


def comparable(option):
    return dict((field, option.get(field, default)) for field, default in OPTION_DEFAULTS.items())


def python_files(*folders):
    found = []
    for folder in folders:
        for top, _, names in os.walk(folder):
            found += [os.path.join(top, name) for name in names if name.endswith('.py')]
    return sorted(found)


class Documentation(unittest.TestCase):
    def test_every_module_documents_exactly_its_options(self):
        tables = module_options(COLLECTIONS)
        self.assertEqual(sorted(tables), ['qiro.vostrel.settings', 'qiro.vostrel.settings_info',
                                          'qiro.vostrel.settings_restore'])
        for name, table in tables.items():
            with self.subTest(module=name):
                done = run(['ansible-doc', '--json', '-t', 'module', name])
                self.assertEqual(done.returncode, 0, done.stderr)
                documented = json.loads(done.stdout)[name]['doc']['options']
                self.assertEqual(sorted(documented), sorted(table))
                for option in table:
                    self.assertEqual(comparable(documented[option]), comparable(table[option]), option)
                self.assertTrue(table['password'].get('no_log'), 'the password must be no_log')

    def test_documentation_blocks_are_clean_yaml(self):
        folder = tempfile.mkdtemp()
        files = []
        for path in python_files(os.path.join(BUILT, 'plugins', 'modules'), os.path.join(BUILT, 'plugins', 'doc_fragments')):
            with open(path, encoding='utf-8') as source:
                tree = ast.parse(source.read())
            for node in ast.walk(tree):
                if isinstance(node, ast.Assign) and isinstance(node.value, ast.Constant) and \
                        getattr(node.targets[0], 'id', '') in ('DOCUMENTATION', 'EXAMPLES', 'RETURN'):
                    block = os.path.join(folder, '%s.%s.yml' % (os.path.basename(path), node.targets[0].id))
                    with open(block, 'w', encoding='utf-8') as out:
                        out.write('---\n' + node.value.value.lstrip('\n'))
                    files.append(block)
        self.assertGreaterEqual(len(files), 11)  # three blocks of each module, one of each fragment
        done = run(['yamllint', '-s', '-d', YAMLLINT] + files)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


class Tarball(unittest.TestCase):
    def test_the_built_tarball_installs_with_every_module_and_setting(self):
        tarballs = glob.glob(os.path.join(COLLECTIONS, 'qiro-vostrel-*.tar.gz'))
        self.assertEqual(len(tarballs), 1, tarballs)
        installed = tempfile.mkdtemp()
        done = run(['ansible-galaxy', 'collection', 'install', '-p', installed, tarballs[0]])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(module_options(installed), module_options(COLLECTIONS))
        listed = run(['ansible-doc', '--json', '-l', 'qiro.vostrel'], ANSIBLE_COLLECTIONS_PATH=installed)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(sorted(json.loads(listed.stdout)), ['qiro.vostrel.settings', 'qiro.vostrel.settings_info',
                                                             'qiro.vostrel.settings_restore'])


class Lint(unittest.TestCase):
    CODE = [os.path.join(SOURCE, 'ansible'), HERE]

    def test_pycodestyle(self):
        done = run(['pycodestyle'] + PYCODESTYLE + python_files(*(self.CODE + [BUILT])))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_compileall(self):
        done = run([PYTHON, '-m', 'compileall', '-q'] + self.CODE + [BUILT])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_yamllint(self):
        files = [os.path.join(SOURCE_COLLECTION, 'galaxy.yml'), os.path.join(SOURCE_COLLECTION, 'meta', 'runtime.yml')]
        done = run(['yamllint', '-s', '-d', YAMLLINT] + files)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


def with_new_key(description, name, answered, parameter):
    changed = copy.deepcopy(description)
    methods = changed['apis'][0]['methods']
    methods['get']['answer']['properties'][name] = answered
    methods['set']['parameters'][name] = parameter
    return changed


def without_key(description, name):
    changed = copy.deepcopy(description)
    methods = changed['apis'][0]['methods']
    del methods['get']['answer']['properties'][name]
    del methods['set']['parameters'][name]
    return changed


class FromTheDescription(unittest.TestCase):
    """A key added to (or taken from) the description reaches the modules with no edit of the collection."""

    def generate(self, description):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, 'description.json')
        with open(path, 'w', encoding='utf-8') as out:
            json.dump(description, out)
        output = os.path.join(folder, 'collections', 'ansible_collections', 'qiro', 'vostrel')
        done = run([PYTHON, os.path.join(SOURCE, 'ansible', 'generate_collection.py'), SOURCE_COLLECTION, path,
                    output, '0.0.1'])
        self.assertEqual(done.returncode, 0, done.stderr)
        return module_options(os.path.join(folder, 'collections'))['qiro.vostrel.settings']

    def test_keys_follow_the_description(self):
        with open(DESCRIPTION, encoding='utf-8') as source:
            description = json.load(source)
        number = {'type': ['null', 'number'], 'minimum': 1, 'maximum': 9}
        cases = [
            (with_new_key(description, 'audit_switch', {'type': 'boolean'}, {'type': ['boolean']}),
             'audit_switch', {'type': 'bool'}),
            (with_new_key(description, 'audit_mode', {'type': 'string', 'enum': ['off', 'light', 'full']},
                          {'type': ['string']}), 'audit_mode', {'type': 'str', 'choices': ['off', 'light', 'full']}),
            (with_new_key(description, 'audit_days', {'type': 'integer'}, number), 'audit_days', {'type': 'int'}),
            (without_key(description, 'schedule_plan'), 'schedule_plan', None),
        ]
        for changed, name, expected in cases:
            with self.subTest(key=name):
                table = self.generate(changed)
                self.assertEqual(table.get(name), expected)

    def test_a_key_of_a_form_it_cannot_set_stops_the_build(self):
        with open(DESCRIPTION, encoding='utf-8') as source:
            description = json.load(source)
        changed = with_new_key(description, 'audit_blob', {'type': 'object'}, {'type': ['object']})
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, 'description.json')
        with open(path, 'w', encoding='utf-8') as out:
            json.dump(changed, out)
        done = run([PYTHON, os.path.join(SOURCE, 'ansible', 'generate_collection.py'), SOURCE_COLLECTION, path,
                    os.path.join(folder, 'out'), '0.0.1'])
        self.assertEqual(done.returncode, 2)
        self.assertIn('audit_blob', done.stderr)


if __name__ == '__main__':
    unittest.main()
