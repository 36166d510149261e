// The privilege lists, named for the whole page in this one place: each kind of link whose
// creation a mode restricts, with its mode's key in the record, the name the host's view gives
// the right, its texts, and its two lists, of users (items by "uid") and of groups (by "gid").
// "set" takes a list's edits as enabled_KEY and disabled_KEY. The texts are the page's English;
// the page asks for them in its language. tests/page/settings_lists.mjs holds this against the
// description. No browser globals and no imports: Node loads it too, from its bytes.
export const PRIVILEGE_KINDS = [
  {
    kind: 'sharing',  // the markup's data-kind
    modeKey: 'sharing_allow',
    right: 'sharing_links',
    title: 'Who may create sharing links',
    only: 'Only these users, and the members of these groups, may create sharing links.',
    widened: 'Every user will be able to create sharing links, which give people outside the appliance access to files.',
    users: { key: 'sharing_privilege', label: 'Users chosen for sharing links' },
    groups: { key: 'sharing_group_privilege', label: 'Groups chosen for sharing links' },
  },
  {
    kind: 'file_request',
    modeKey: 'file_request_allow',
    right: 'file_requests',
    title: 'Who may create file requests',
    only: 'Only these users, and the members of these groups, may create file requests.',
    widened: 'Every user will be able to create file requests, which let people outside the appliance upload files.',
    users: { key: 'file_request_privilege', label: 'Users chosen for file requests' },
    groups: { key: 'file_request_group_privilege', label: 'Groups chosen for file requests' },
  },
];

// The id member of the items of a list of each kind of member.
export const ID_KEYS = { users: 'uid', groups: 'gid' };

// Each list, also as its kind's `users` or `groups`: {key, label, members ('users' or
// 'groups'), idKey, modeKey, enable, disable}.
export const PRIVILEGE_LISTS = PRIVILEGE_KINDS.flatMap((kind) => ['users', 'groups'].map((members) => Object.assign(kind[members], {
  members,
  idKey: ID_KEYS[members],
  modeKey: kind.modeKey,
  enable: `enabled_${kind[members].key}`,
  disable: `disabled_${kind[members].key}`,
})));

// The list whose record key is `key`, or undefined.
export function privilegeList(key) {
  return PRIVILEGE_LISTS.find((list) => list.key === key);
}

// A privilege list as a record holds it ({"items": [{uid|gid, enabled}]}): the ids it chooses.
export function storedIds(list, idKey) {
  const items = list && Array.isArray(list.items) ? list.items : [];
  return items.filter((item) => item && item.enabled !== false).map((item) => Number(item[idKey]));
}
