"""The one place where a change meets a concurrent one.

A settings change is written with the server's per-key precondition: the write carries, beside
the keys it sets, the values it read of exactly those keys, and the server refuses it (412) only
when one of them holds another value now. A concurrent change of any other key is kept and never
fails the task. A restore has no per-key form on the server, so it rests on If-Match with the
whole record's ETag, made to act per key by reading again after a refusal.
"""

from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import ApplianceError

CONFLICT_TRIES = 3
HISTORY_LOOKBACK = 20


class Change(object):
    """What a task writes: the record keys it touches, the payload of the write, and for the
    report the names people read. `expect` holds the values read of the keys it writes, in the
    form the per-key precondition takes (None where the write has no such form)."""

    def __init__(self, keys, payload, before, after, names=None, expect=None):
        self.keys = keys
        self.payload = payload
        self.before = before
        self.after = after
        self.names = names or dict((key, key) for key in keys)
        self.expect = expect


def who_changed(appliance, key):
    """'by USER (channel, time, history entry ID)' of the newest entry that changed `key`."""
    try:
        entries = appliance.history(HISTORY_LOOKBACK)
    except ApplianceError:
        return 'by someone (the history cannot be read)'
    for entry in entries:
        if key in entry.get('changes', {}):
            return 'by %s (%s, %s, history entry %s)' % (
                entry.get('user'), entry.get('channel'), entry.get('time'), entry.get('id'))
    return 'by someone (no recent history entry names it)'


def conflict(appliance, change, key):
    return ApplianceError('appliance %s, setting %s: changed %s since this task read it; nothing was written'
                          % (appliance.host, change.names.get(key, key), who_changed(appliance, key)))


def record_key_of(change, name):
    """The record key of a name the server reports (a record key, or the name people read)."""
    if name in change.keys:
        return name
    for key, shown in change.names.items():
        if shown == name:
            return key
    return None


def moved_keys(change, reply):
    """The record keys of the change that the server's 412 names; all of them when it names none."""
    error = reply.answer.get('error', {}) if isinstance(reply.answer, dict) else {}
    named = [record_key_of(change, problem.get('name')) for problem in error.get('errors') or []
             if isinstance(problem, dict)]
    return sorted(key for key in named if key is not None) or sorted(change.keys)


def write_with_precondition(appliance, plan, write):
    """Reads the record, makes `plan(record)` (a Change with `expect`, or None when nothing
    differs) and writes it once with `write(change)` (a Reply), the server checking each key it
    writes against the value read. Answers (record, tag, change written or None). A key of the
    change that someone else changed meanwhile fails the task, naming the key and who changed
    it, and nothing is written."""
    record, tag = appliance.read_record()
    change = plan(record)
    if change is None:
        return record, tag, None
    reply = write(change)
    if reply.status == 200 and reply.answer.get('success') is True:
        return reply.data(), reply.tag, change
    if reply.status == 412:
        raise conflict(appliance, change, moved_keys(change, reply)[0])
    raise appliance.refused('the change', reply, names=change.names)


def write_if_unchanged(appliance, plan, write):
    """As write_with_precondition, for a write that takes If-Match only: `write(change, tag)`. A
    refused write (412) is read again; only a key of the change that moved since the first read
    fails the task, otherwise the change is made anew, a bounded number of times."""
    first, tag = appliance.read_record()
    record = first
    for _ in range(CONFLICT_TRIES):
        change = plan(record)
        if change is None:
            return record, tag, None
        reply = write(change, tag)
        if reply.status == 200 and reply.answer.get('success') is True:
            return reply.data(), reply.tag, change
        if reply.status != 412:
            raise appliance.refused('the change', reply, names=change.names)
        record, tag = appliance.read_record()
        moved = [key for key in change.keys if first.get(key) != record.get(key)]
        if moved:
            raise conflict(appliance, change, sorted(moved)[0])
    raise ApplianceError('appliance %s: other keys kept changing during %d tries; nothing was written'
                         % (appliance.host, CONFLICT_TRIES))
