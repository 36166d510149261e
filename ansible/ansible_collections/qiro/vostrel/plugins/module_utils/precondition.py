"""The one place where a change meets a concurrent one.

Today it rests on If-Match with the whole record's ETag, made to act per key: a refused write
(412) is read again, and only when a key this change writes has moved since the first read does
the task fail; otherwise the change is computed anew and tried again. A per-key precondition
of the server can take this function's place without a change to its callers.
"""

from ansible_collections.qiro.vostrel.plugins.module_utils.vostrel_api import ApplianceError

CONFLICT_TRIES = 3
HISTORY_LOOKBACK = 20


class Change(object):
    """What a task writes: the record keys it touches, the payload of the write, and for the
    report the names people read."""

    def __init__(self, keys, payload, before, after, names=None):
        self.keys = keys
        self.payload = payload
        self.before = before
        self.after = after
        self.names = names or dict((key, key) for key in keys)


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


def write_with_precondition(appliance, plan, write):
    """Reads the record, makes `plan(record)` (a Change, or None when nothing differs) and
    writes it with `write(change, tag)` (a Reply). Answers (record, tag, change written or None).
    A key of the change that someone else changed meanwhile fails the task, naming the key and
    who changed it, and nothing is written."""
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
            key = sorted(moved)[0]
            raise ApplianceError('appliance %s, setting %s: changed %s since this task read it; nothing was written'
                                 % (appliance.host, change.names.get(key, key), who_changed(appliance, key)))
    raise ApplianceError('appliance %s: other keys kept changing during %d tries; nothing was written'
                         % (appliance.host, CONFLICT_TRIES))
