"""How a module ends: a failure that names the appliance, or an appliance it could not reach
reported as unreachable (so a play goes on with the others), and a cache of the accounts."""


def end_with(module, error, host):
    message = str(error)
    if not message.startswith('appliance '):
        message = 'appliance %s, %s' % (host, message)
    if error.unreachable:
        # Not failed: Ansible counts the host unreachable and leaves it out of the rest of the play.
        module.exit_json(changed=False, unreachable=True, msg=message)
    module.fail_json(msg=message)


class Once(object):
    """A read made at most once per task."""

    def __init__(self, read):
        self.read = read
        self.value = None

    def __call__(self, *unused):
        if self.value is None:
            self.value = self.read()
        return self.value
