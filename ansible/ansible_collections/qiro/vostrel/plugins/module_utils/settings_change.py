"""The settings a task names, checked before anything is sent, and laid over the record read:
what differs, as the write sends it and as people read it (names, not ids)."""

from ansible_collections.qiro.vostrel.plugins.module_utils.precondition import Change
from ansible_collections.qiro.vostrel.plugins.module_utils.settings_keys import KEYS
from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import ApplianceError


def scalar_options():
    return dict((name, dict(type={'bool': 'bool', 'truth': 'bool', 'word': 'str', 'int': 'int', 'text': 'str'}[key['kind']],
                            **({'choices': key['choices']} if key.get('choices') else {})))
                for name, key in KEYS['scalars'].items())


def settings_options():
    """The option of every setting, from the settings API's keys."""
    options = scalar_options()
    for alias in KEYS['lists']:
        options[alias] = dict(type='raw')
    for name in KEYS['limits']:
        options[name] = dict(type='dict')
    return options


def is_whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


def bound_problem(value, key):
    low, high = key.get('minimum'), key.get('maximum')
    if (low is not None and value < low) or (high is not None and value > high):
        return 'takes a whole number from %s to %s, not %d' % (low, high, value)
    return None


def token_problem(token):
    if is_whole(token) or (isinstance(token, str) and token != ''):
        return None
    return 'takes names or ids, not %r' % (token,)


def item_tokens(value, key):
    """The names or ids of the enabled items of a list in the form "get" answers it
    ({"items": [{"uid" or "gid" or "name", "enabled"}...]}), or a problem (a str)."""
    if set(value) != set(['items']) or not isinstance(value['items'], list):
        return 'takes {items: [...]} with nothing beside "items"'
    tokens = []
    for item in value['items']:
        if not isinstance(item, dict) or not (isinstance(item.get('name'), str) or is_whole(item.get(key['id_member']))):
            return 'takes items with a "name" or "%s"' % key['id_member']
        if not isinstance(item.get('enabled', True), bool):
            return '"enabled" of an item takes true or false'
        if item.get('enabled', True):
            tokens.append(item['name'] if isinstance(item.get('name'), str) else item[key['id_member']])
    return tokens


def list_problem(value, key):
    if isinstance(value, list):
        tokens = value
    elif isinstance(value, dict) and 'items' in value:
        tokens = item_tokens(value, key)
        if isinstance(tokens, str):
            return tokens
    elif isinstance(value, dict):
        unknown = sorted(set(value) - set(['add', 'remove']))
        if unknown:
            return 'takes a list, {add: [...], remove: [...]} or {items: [...]}; not "%s"' % unknown[0]
        if not all(isinstance(value[part], list) for part in value):
            return '"add" and "remove" take lists of names or ids'
        tokens = [token for part in value for token in value[part]]
    else:
        return 'takes a list, {add: [...], remove: [...]} or {items: [...]}'
    for token in tokens:
        problem = token_problem(token)
        if problem:
            return problem
    return None


def limit_value(value):
    if is_whole(value):
        return value
    if isinstance(value, str) and value.lstrip('-').isdigit():
        return int(value)
    return None


def problems(params):
    """(option, problem) of every value the appliance would refuse, found before anything is sent."""
    found = []
    for name, key in KEYS['scalars'].items():
        if params.get(name) is not None and key['kind'] == 'int':
            problem = bound_problem(params[name], key)
            if problem:
                found.append((name, problem))
    for alias, key in KEYS['lists'].items():
        if params.get(alias) is not None:
            problem = list_problem(params[alias], key)
            if problem:
                found.append((alias, problem))
    for name, key in KEYS['limits'].items():
        for user, value in sorted((params.get(name) or {}).items(), key=lambda item: str(item[0])):
            if value is None:
                continue
            limit = limit_value(value)
            problem = 'takes a whole number or null' if limit is None else bound_problem(limit, key)
            if problem:
                found.append(('%s.%s' % (name, user), problem))
    return found


class Names(object):
    """The appliance's users and groups by id and by name."""

    def __init__(self, accounts, record):
        self.by_id = {'user': {}, 'group': {}}
        for user in accounts.get('users', []):
            self.by_id['user'][user['uid']] = user['name']
        for group in accounts.get('groups', []):
            self.by_id['group'][group['gid']] = group['name']
        for name in KEYS['limits']:
            for element in record.get(name, []):
                self.by_id['user'].setdefault(element['uid'], element.get('name', str(element['uid'])))
        self.by_name = dict((kind, dict((v, k) for k, v in ids.items())) for kind, ids in self.by_id.items())

    def name(self, kind, number):
        return self.by_id[kind].get(number, str(number))

    def resolve(self, kind, token, held=()):
        """The id of a name or id; an id the list holds resolves even when the database lost it."""
        if is_whole(token):
            return token if token in self.by_id[kind] or token in held else None
        if token in self.by_name[kind]:
            return self.by_name[kind][token]
        if token.isdigit() and (int(token) in self.by_id[kind] or int(token) in held):
            return int(token)
        return None


def list_ids(record, key):
    return set(item[key['id_member']] for item in record.get(key['record_key'], {}).get('items', [])
               if item.get('enabled', True))


def limits_of(record, name):
    return dict((element['uid'], element['limit']) for element in record.get(name, []))


def normal(key, value):
    if key['kind'] == 'truth':
        return 'true' if value else 'false'
    return value


class Plan(object):
    """The task's settings, laid over a record by `change(record)`."""

    def __init__(self, params, accounts_of):
        self.params = params
        self.accounts_of = accounts_of  # record -> the appliance's accounts

    def change(self, record):
        names = Names(self.accounts_of(record), record)
        keys, payload, before, after, people = [], {}, {}, {}, {}
        expect = {}  # the values read of the keys written, as the server's per-key check takes them
        for name, key in sorted(KEYS['scalars'].items()):
            wanted = self.params.get(name)
            if wanted is None or normal(key, wanted) == record.get(name):
                continue
            keys.append(name)
            payload[name] = normal(key, wanted)
            if name in record:
                expect[name] = record[name]
            before[name], after[name] = record.get(name), payload[name]
            people[name] = name
        for alias, key in sorted(KEYS['lists'].items()):
            if self.params.get(alias) is None:
                continue
            held = list_ids(record, key)
            wanted = self.wanted_list(alias, key, held, names)
            if wanted == held:
                continue
            keys.append(key['record_key'])
            payload[alias] = sorted(wanted)
            expect[alias] = sorted(held)
            before[alias] = sorted(names.name(key['kind'], number) for number in held)
            after[alias] = sorted(names.name(key['kind'], number) for number in wanted)
            people[key['record_key']] = alias
        for name in sorted(KEYS['limits']):
            edits = self.limit_edits(name, record, names)
            if edits:
                keys.append(name)
                payload[name] = dict((names.name('user', uid), value) for uid, value in edits.items())
                held = limits_of(record, name)
                before[name] = dict((names.name('user', uid), held.get(uid)) for uid in edits)
                expect[name] = before[name]
                after[name] = dict((names.name('user', uid), value) for uid, value in edits.items())
                people[name] = name
        if not keys:
            return None
        return Change(keys, payload, before, after, people, expect)

    def wanted_list(self, alias, key, held, names):
        value = self.params[alias]
        if isinstance(value, dict) and 'items' in value:
            # An id the list holds is kept even when the database lost it, as the server keeps it.
            wanted, parts = set(), [('items', item_tokens(value, key))]
        elif isinstance(value, list):
            wanted, parts = set(), [('add', value)]
        else:
            wanted, parts = set(held), [(part, value.get(part, [])) for part in ('add', 'remove')]
        for part, tokens in parts:
            for token in tokens:
                number = names.resolve(key['kind'], token, held if part in ('remove', 'items') else ())
                if number is None:
                    raise ApplianceError('setting %s: no %s %s on this appliance; nothing was written'
                                         % (alias, key['kind'], token))
                if part in ('add', 'items'):
                    wanted.add(number)
                else:
                    wanted.discard(number)
        return wanted

    def limit_edits(self, name, record, names):
        held = limits_of(record, name)
        edits = {}
        for user, value in sorted((self.params.get(name) or {}).items(), key=lambda item: str(item[0])):
            uid = names.resolve('user', user, held)
            if uid is None:
                raise ApplianceError('setting %s.%s: no user %s on this appliance; nothing was written'
                                     % (name, user, user))
            limit = None if value is None else limit_value(value)
            if held.get(uid) != limit:
                edits[uid] = limit
        return edits


def readable(record, accounts):
    """The record with lists and limits by the names people read."""
    names = Names(accounts, record)
    shown = {}
    for name in KEYS['scalars']:
        if name in record:
            shown[name] = record[name]
    for alias, key in KEYS['lists'].items():
        shown[alias] = sorted(names.name(key['kind'], number) for number in list_ids(record, key))
    for name in KEYS['limits']:
        shown[name] = dict((names.name('user', uid), limit) for uid, limit in limits_of(record, name).items())
    return shown


def record_change(before_record, after_record, accounts):
    """The change from one record to another, key by key, as a Change (or None when equal)."""
    before, after = readable(before_record, accounts), readable(after_record, accounts)
    record_key = dict((alias, key['record_key']) for alias, key in KEYS['lists'].items())
    keys, people, old, new = [], {}, {}, {}
    for name in sorted(after):
        if before.get(name) != after[name]:
            keys.append(record_key.get(name, name))
            people[record_key.get(name, name)] = name
            old[name], new[name] = before.get(name), after[name]
    if not keys:
        return None
    return Change(keys, None, old, new, people)
