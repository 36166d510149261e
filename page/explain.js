// Plain explanations of the codes that a request can end with.

const EXPLANATIONS = {
  101: 'The settings service does not know this request.',
  401: 'A store, service or library of the appliance failed, or the file manager is not supported here. Settings saved before the failure stay saved.',
  407: 'Only administrators may change these settings.',
  423: 'The file-transfer log needs a volume for its database, and there is none.',
  450: 'Mounting for everyone (rf_allow) needs the user-home service, which is off.',
  9001: 'The host could not understand the request.',
  9002: 'The host has no module loaded.',
  9003: 'The host does not serve the settings API.',
  9004: 'The host does not serve this version of the settings API.',
  9005: 'The host does not serve this method of the settings API.',
  9006: 'The settings service failed while it worked. Settings saved before the failure stay saved.',
  9007: 'The settings service gave no answer.',
  9008: 'The appliance\'s fault plan cannot be read.',
  9101: 'The host could not read the request.',
  9102: 'Your session has ended.',
  9103: 'The user name or the password is wrong.',
  9104: 'The page\'s login token was refused; log in again.',
  9105: 'The host has no such address.',
  9106: 'The host does not take this kind of request here.',
  9107: 'The request is too large.',
  9108: 'Too many failed logins: wait a minute, then try again.',
  9109: 'The host\'s session store failed.',
  9110: 'Only administrators may list users and groups.',
  network: 'The appliance cannot be reached.',
  unreadable: 'The appliance gave an answer that cannot be read.',
};

export function explain(code) {
  return EXPLANATIONS[code] || 'The request failed.';
}

// "Error 401: ..." for numeric codes, the explanation alone otherwise.
export function describeError(error) {
  const text = explain(error.code);
  return typeof error.code === 'number' ? `Error ${error.code}: ${text}` : text;
}
