#!/usr/bin/python3
"""Lays the collection qiro.vostrel out in a build folder: the source tree copied, plus the two
files made from the settings API's description, so a setting added there is known to the
collection without an edit of its own.

    generate_collection.py SOURCE_COLLECTION DESCRIPTION OUTPUT_COLLECTION VERSION

Made: plugins/module_utils/settings_keys.py (each key's kind, choices and bounds, for the
modules' options and the checks before anything is sent, and the module's codes with their meanings) and plugins/doc_fragments/settings_keys.py
(the same keys as documented options).
"""

import json
import os
import pprint
import shutil
import sys

API = 'QIRO.Vostrel.Settings'
VERSION = 1


class DescriptionError(Exception):
    pass


def settings_api(description):
    for api in description.get('apis', []):
        if api.get('api') == API and api.get('version') == VERSION:
            return api
    raise DescriptionError('the description does not describe %s version %d' % (API, VERSION))


def inlined(schema, defs, depth=0):
    """The schema with each {"$ref": "#/$defs/NAME"} replaced by that schema of the API's
    "$defs" (its other members kept), as the host reads it."""
    if depth > 32:
        raise DescriptionError('"$ref" nested too deep')
    if isinstance(schema, list):
        return [inlined(item, defs, depth + 1) for item in schema]
    if not isinstance(schema, dict):
        return schema
    if '$ref' in schema:
        ref = schema['$ref']
        name = ref[len('#/$defs/'):] if isinstance(ref, str) and ref.startswith('#/$defs/') else ''
        if not isinstance(defs.get(name), dict):
            raise DescriptionError('"$ref" %r names no schema of "$defs"' % (ref,))
        merged = dict(defs[name])
        merged.update((key, value) for key, value in schema.items() if key != '$ref')
        return inlined(merged, defs, depth + 1)
    return dict((key, inlined(value, defs, depth + 1)) for key, value in schema.items())


def list_words(record_key, id_member):
    """The word people use for a privilege list, and the mode key under which it is written:
    "sharing_privilege" (uids) is "sharing_users" under "sharing_allow",
    "sharing_group_privilege" (gids) is "sharing_groups" under "sharing_allow"."""
    if id_member == 'gid' and record_key.endswith('_group_privilege'):
        stem = record_key[:-len('_group_privilege')]
        return stem + '_groups', stem + '_allow'
    if id_member == 'uid' and record_key.endswith('_privilege'):
        stem = record_key[:-len('_privilege')]
        return stem + '_users', stem + '_allow'
    raise DescriptionError('the list "%s" has a name the collection cannot read' % record_key)


def id_member_of(prop):
    item = prop.get('properties', {}).get('items', {}).get('items', {}).get('properties', {})
    if prop.get('type') != 'object' or not isinstance(item, dict):
        return None
    for member in ('uid', 'gid'):
        if member in item:
            return member
    return None


def limits_item(prop):
    """The properties of a per-user limits array ({uid, limit}), or None."""
    item = prop.get('items', {}).get('properties', {})
    if prop.get('type') == 'array' and 'uid' in item and 'limit' in item:
        return item
    return None


def scalar_of(name, prop, parameter):
    kind = prop.get('type')
    key = {'description': prop.get('description', name)}
    if kind == 'boolean':
        key['kind'] = 'bool'
    elif kind == 'string' and isinstance(prop.get('enum'), list):
        words = [str(word) for word in prop['enum']]
        if sorted(words) == ['false', 'true']:
            key['kind'] = 'truth'
        else:
            key['kind'] = 'word'
            key['choices'] = words
    elif kind == 'string':
        key['kind'] = 'text'
    elif kind == 'integer':
        key['kind'] = 'int'
        for bound in ('minimum', 'maximum'):
            value = parameter.get(bound, prop.get(bound))
            if value is not None:
                key[bound] = value
    else:
        raise DescriptionError('the key "%s" is of a form the collection cannot set' % name)
    return key


def read_keys(description):
    api = settings_api(description)
    methods = inlined(api.get('methods', {}), api.get('$defs', {}))
    if 'get' not in methods or 'set' not in methods:
        raise DescriptionError('the description does not describe "get" and "set"')
    properties = methods['get'].get('answer', {}).get('properties', {})
    parameters = methods['set'].get('parameters', {})
    scalars, lists, limits = {}, {}, {}
    for name in sorted(properties):
        prop = properties[name]
        id_member = id_member_of(prop)
        item = limits_item(prop)
        if id_member:
            alias, mode = list_words(name, id_member)
            wanted = ('enabled_' + name, 'disabled_' + name, mode)
            if not all(param in parameters for param in wanted):
                raise DescriptionError('the list "%s" has no request lists or mode in "set"' % name)
            lists[alias] = {'record_key': name, 'id_member': id_member, 'mode_key': mode,
                            'kind': 'user' if id_member == 'uid' else 'group',
                            'description': prop.get('description', name)}
        elif item is not None and name in parameters:
            limits[name] = {'minimum': item['limit'].get('minimum'), 'maximum': item['limit'].get('maximum'),
                            'description': prop.get('description', name)}
        elif name in parameters:
            scalars[name] = scalar_of(name, prop, parameters[name])
    codes = dict((int(code['code']), str(code['meaning'])) for code in api.get('codes', [])
                 if isinstance(code, dict) and 'code' in code and 'meaning' in code)
    return {'scalars': scalars, 'lists': lists, 'limits': limits, 'codes': codes}


def bounds_text(key):
    low, high = key.get('minimum'), key.get('maximum')
    if low is not None and high is not None:
        return ' A whole number from %d to %d.' % (low, high)
    if low is not None:
        return ' A whole number from %d.' % low
    if high is not None:
        return ' A whole number up to %d.' % high
    return ''


def sentence(text):
    return text if text.endswith('.') else text + '.'


OPTION_TYPES = {'bool': 'bool', 'truth': 'bool', 'word': 'str', 'int': 'int', 'text': 'str'}


def documented_options(keys):
    options = {}
    for name, key in keys['scalars'].items():
        text = sentence(key['description'])
        if key['kind'] == 'truth':
            text = sentence(key['description'].replace(' (the words, not a boolean)', ''))
            text += ' Given as a boolean; the appliance keeps the words "true" and "false".'
        option = {'description': wrapped(text + bounds_text(key)), 'type': OPTION_TYPES[key['kind']]}
        if key.get('choices'):
            option['choices'] = key['choices']
        options[name] = option
    for alias, key in keys['lists'].items():
        options[alias] = {
            'description': wrapped(
                '%s (record key C(%s)), by name or id.' % (key['description'].rstrip('.'), key['record_key']))
            + wrapped('A list replaces it; C({add: [...], remove: [...]}) edits it; the form the record holds it in'
                      ' (C({items: [{uid or gid or name, enabled}...]})) replaces it with its enabled items.')
            + wrapped('The appliance writes it while C(%s) is C(per_user); a change in another mode takes two writes.'
                      % key['mode_key']),
            'type': 'raw'}
    for name, key in keys['limits'].items():
        options[name] = {
            'description': wrapped(key['description'].rstrip('.') + ', by user name or id: C({bob: 5}); C(null) removes a limit.'
                                   + bounds_text(key)) + ['Users the task does not name keep their limits.'],
            'type': 'dict'}
    return options


def wrapped(text, width=100):
    """A description as lines of at most about `width` characters."""
    lines, line = [], ''
    for word in text.split(' '):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + ' ' + word
    return lines + ([line] if line else [])


def yaml_text(value, indent=0):
    """A small YAML writer for the documentation (JSON scalars are YAML scalars)."""
    pad = ' ' * indent
    lines = []
    if isinstance(value, dict):
        for name in sorted(value):
            item = value[name]
            if isinstance(item, (dict, list)) and item:
                lines.append('%s%s:' % (pad, name))
                lines.append(yaml_text(item, indent + 2))
            else:
                lines.append('%s%s: %s' % (pad, name, json.dumps(item)))
    else:
        for item in value:
            lines.append('%s- %s' % (pad, json.dumps(item)))
    return '\n'.join(lines)


HEADER = '# Made by ansible/generate_collection.py from %s: edit the description, not this file.\n'


def keys_module(keys, source):
    text = pprint.pformat(keys, width=120, sort_dicts=True).replace('\n', '\n       ')
    return (HEADER % source + '"""The settings the appliance\'s API describes: kind, choices and bounds of each."""\n\n'
            + 'KEYS = ' + text + '\n')


def doc_fragment(keys, source):
    body = yaml_text({'options': documented_options(keys)})
    return (HEADER % source
            + '"""The settings as options of qiro.vostrel.settings."""\n\n\n'
            + 'class ModuleDocFragment(object):\n'
            + "    DOCUMENTATION = r'''\n" + body + "\n'''\n")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + '.tmp'
    with open(temporary, 'w', encoding='utf-8') as out:
        out.write(text)
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    source, description_path, output, version = argv[1:]
    with open(description_path, encoding='utf-8') as handle:
        description = json.load(handle)
    try:
        keys = read_keys(description)
    except DescriptionError as error:
        sys.stderr.write('generate_collection.py: %s: %s\n' % (description_path, error))
        return 2
    if os.path.isdir(output):
        shutil.rmtree(output)
    shutil.copytree(source, output, ignore=shutil.ignore_patterns('__pycache__', '*.pyc'))
    name = os.path.basename(description_path)
    write(os.path.join(output, 'plugins', 'module_utils', 'settings_keys.py'), keys_module(keys, name))
    write(os.path.join(output, 'plugins', 'doc_fragments', 'settings_keys.py'), doc_fragment(keys, name))
    galaxy = os.path.join(output, 'galaxy.yml')
    with open(galaxy, encoding='utf-8') as handle:
        text = handle.read()
    write(galaxy, text.replace('@VERSION@', version))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
