"""Prints {MODULE: options} of every module of qiro.vostrel in the collections folder
given, as JSON; run in a process of its own so that each folder is imported alone."""

import importlib
import json
import os
import sys


def main(folder):
    sys.path.insert(0, folder)
    modules = os.path.join(folder, 'ansible_collections', 'qiro', 'vostrel', 'plugins', 'modules')
    options = {}
    for name in sorted(os.listdir(modules)):
        if name.endswith('.py') and not name.startswith('_'):
            module = importlib.import_module('ansible_collections.qiro.vostrel.plugins.modules.' + name[:-3])
            options['qiro.vostrel.' + name[:-3]] = module.module_options()
    json.dump(options, sys.stdout, sort_keys=True)


if __name__ == '__main__':
    main(sys.argv[1])
