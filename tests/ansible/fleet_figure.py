#!/usr/bin/python3
"""The fleet figure of docs/evidence.md: wall time of ansible-playbook applying the baseline to
one appliance, to thirty with ten forks, and the second (unchanged) run on the thirty; the
median of --runs fresh fleets. Run by hand with QIRO_WEBAPI and QIRO_COLLECTIONS set, as the
fleet tests are; not a test (no time is a pass or a failure)."""

import argparse
import statistics

from fleet_support import Fleet
from fleet_test import BASELINE, task


def measure(count, forks):
    fleet = Fleet(count)
    try:
        first = fleet.run(task(BASELINE), forks=forks)
        second = fleet.run(task(BASELINE), forks=forks)
        changed = [first.recap.get(a.name, {}).get('changed') for a in fleet.appliances]
        unchanged = [second.recap.get(a.name, {}).get('changed') for a in fleet.appliances]
        if changed != [1] * count or unchanged != [0] * count:
            raise SystemExit('a run did not do what it should:\n' + first.output + second.output)
        return first.seconds, second.seconds
    finally:
        fleet.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--count', type=int, default=30)
    parser.add_argument('--forks', type=int, default=10)
    arguments = parser.parse_args()
    one = [measure(1, 1) for _ in range(arguments.runs)]
    many = [measure(arguments.count, arguments.forks) for _ in range(arguments.runs)]
    rows = [('baseline, 1 appliance', [run[0] for run in one]),
            ('second run, 1 appliance', [run[1] for run in one]),
            ('baseline, %d appliances, forks %d' % (arguments.count, arguments.forks), [run[0] for run in many]),
            ('second run, %d appliances, forks %d' % (arguments.count, arguments.forks), [run[1] for run in many])]
    for name, seconds in rows:
        print('%-40s median %.2f s  (runs: %s)' % (name, statistics.median(seconds),
                                                   ', '.join('%.2f' % value for value in seconds)))


if __name__ == '__main__':
    main()
