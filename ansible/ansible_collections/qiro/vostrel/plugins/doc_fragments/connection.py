"""The connection options that every module of qiro.vostrel takes."""


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  url:
    description:
      - The appliance's HTTP API, C(http://HOST:PORT) or C(https://HOST:PORT).
    type: str
    required: true
  user:
    description:
      - The administrator who logs in; one login per task, logged out after.
    type: str
    required: true
  password:
    description:
      - The administrator's password (keep it in a vault). Never logged.
    type: str
    required: true
  ca_path:
    description:
      - A PEM file of the certificate authority to trust for C(https).
    type: path
  validate_certs:
    description:
      - Whether the appliance's TLS certificate is checked.
    type: bool
    default: true
  timeout:
    description:
      - Seconds to wait for each answer of the appliance.
    type: int
    default: 30
notes:
  - A login the appliance's throttle answers with 429 is tried again after the time its
    C(Retry-After) gives (5 seconds where it gives none), at most 3 times in all; a wait over
    60 seconds fails the task at once, naming the wait.
'''
