// What a settings record says for one user, with the rule that says it: the same rules as the
// host's view (GET /api/users/{name}/settings-view), so that the page can answer for the form's
// unsaved edits without a request per keystroke. The page asks about users only: the host's
// view of a group is for the API and the command line. It states the
// record, not what the file manager will do. No browser globals: Node loads it too.
import { ID_KEYS, PRIVILEGE_KINDS, storedIds } from './stored_lists.js';

const holds = (list, idKey, id) => storedIds(list, idKey).includes(id);

const text = (value) => (typeof value === 'string' ? value : '');

// One of the two "who may create" rights: the mode, then the lists of that kind.
function createRight(mode, users, groups, subject) {
  const stored = text(mode);
  const chosenGroups = subject.groups.filter((g) => holds(groups, ID_KEYS.groups, Number(g.gid))).map((g) => g.name);
  const right = { allowed: false, mode: stored, rule: 'not_listed', groups: chosenGroups };
  if (stored === 'everyone') return { ...right, allowed: true, rule: 'everyone' };
  if (stored === 'admin')
    return { ...right, allowed: subject.administrator, rule: subject.administrator ? 'administrator' : 'not_administrator' };
  if (holds(users, ID_KEYS.users, subject.uid)) return { ...right, allowed: true, rule: 'listed_by_name' };
  if (chosenGroups.length) return { ...right, allowed: true, rule: 'listed_through_group' };
  return right;
}

function linkLimit(record, subject) {
  const own = Array.isArray(record.link_limit)
    ? record.link_limit.filter((entry) => Number(entry.uid) === subject.uid).pop()
    : undefined;
  return own ? { limit: own.limit, rule: 'own' } : { limit: record.sharing_default_limit, rule: 'default' };
}

function mountRight(stored, subject) {
  if (typeof stored !== 'string') return { held: false, rule: 'not_reported' };
  if (stored === 'everyone') return { held: true, rule: 'everyone' };
  return { held: subject.administrator, rule: subject.administrator ? 'administrator' : 'not_administrator' };
}

// Three switches are the words "true" and "false", one a boolean.
const switchOn = (value) => value === true || value === 'true';

// `who`: the "subject" of the host's view of a user ({kind: "user", name, uid, administrator,
// groups}); `userHomeRunning` as the view's rf_allow says it.
export function viewOf(record, who, userHomeRunning) {
  const subject = { uid: Number(who.uid), administrator: who.administrator === true, groups: who.groups || [] };
  return {
    subject: who,
    ...Object.fromEntries(PRIVILEGE_KINDS.map((kind) =>
      [kind.right, createRight(record[kind.modeKey], record[kind.users.key], record[kind.groups.key], subject)])),
    link_limit: linkLimit(record, subject),
    rf_allow: { ...mountRight(record.rf_allow, subject), user_home_running: userHomeRunning },
    vd_allow: mountRight(record.vd_allow, subject),
    list_users_and_groups: { allowed: switchOn(record.enable_list_usergrp) },
    change_link_settings: { allowed: switchOn(record.enable_sharing_custom_setting) },
    bandwidth: { mode: text(record.bandwidth_enable), schedule_plan: text(record.schedule_plan) },
  };
}

// The words of each right's sentences, in English (the catalogue's keys); the rights to create
// by the names PRIVILEGE_KINDS gives them.
const CREATE = {
  sharing_links: {
    everyone: '{who} may create sharing links: everyone may.',
    listed_by_name: '{who} may create sharing links: chosen by name.',
    listed_through_group: '{who} may create sharing links: through the chosen groups {groups}.',
    administrator: '{who} may create sharing links: only administrators may, and this is one.',
    not_administrator: '{who} may not create sharing links: only administrators may.',
    not_listed: '{who} may not create sharing links: neither the user nor any of the user\'s groups is chosen.',
    lost: 'After you save, {who} may no longer create sharing links.',
    gained: 'After you save, {who} may create sharing links.',
  },
  file_requests: {
    everyone: '{who} may create file requests: everyone may.',
    listed_by_name: '{who} may create file requests: chosen by name.',
    listed_through_group: '{who} may create file requests: through the chosen groups {groups}.',
    administrator: '{who} may create file requests: only administrators may, and this is one.',
    not_administrator: '{who} may not create file requests: only administrators may.',
    not_listed: '{who} may not create file requests: neither the user nor any of the user\'s groups is chosen.',
    lost: 'After you save, {who} may no longer create file requests.',
    gained: 'After you save, {who} may create file requests.',
  },
};

const MOUNT = {
  everyone: '{who} holds the mount right {right}: it is given to everyone.',
  everyone_without_service: '{who} holds the mount right {right}: it is given to everyone, but that needs the user-home service, which is not running.',
  administrator: '{who} holds the mount right {right}: it is for administrators only, and this is one.',
  not_administrator: '{who} does not hold the mount right {right}: it is for administrators only.',
  lost: 'After you save, {who} will no longer hold the mount right {right}.',
  gained: 'After you save, {who} will hold the mount right {right}.',
};

const SWITCHES = {
  list_users_and_groups: {
    on: '{who} may list the users and groups: the switch is on for everyone.',
    off: '{who} may not list the users and groups: the switch is off for everyone.',
    lost: 'After you save, {who} may no longer list the users and groups.',
    gained: 'After you save, {who} may list the users and groups.',
  },
  change_link_settings: {
    on: '{who} may change the settings of their links: the switch is on for everyone.',
    off: '{who} may not change the settings of their links: the switch is off for everyone.',
    lost: 'After you save, {who} may no longer change the settings of their links.',
    gained: 'After you save, {who} may change the settings of their links.',
  },
};

const BANDWIDTH = {
  bandwidth_disable: 'The bandwidth limits never apply (the mode is “{mode}”).',
  bandwidth_enable: 'The bandwidth limits apply all the time (the mode is “{mode}”).',
  bandwidth_schedule: 'The bandwidth limits follow the schedule “{plan}”, as stored (the mode is “{mode}”).',
  other: 'The bandwidth mode is “{mode}”.',
};

const LIMIT = {
  own: '{who} may make {limit} sharing links: a limit of their own.',
  default: '{who} may make {limit} sharing links: the default, as there is no limit of their own.',
  changed: 'After you save, {who} may make {limit} sharing links instead of {before}.',
};

const MOUNTING_NOT_REPORTED = 'The mount rights are not reported: this appliance does not support mounting.';
const AFTER_SAVE = 'After you save: {sentence}';

function createSentence(key, right, who, t) {
  return t(CREATE[key][right.rule], { who, groups: right.groups.join(', ') });
}

function mountSentence(name, right, who, t) {
  if (right.rule === 'everyone' && right.user_home_running === false)
    return t(MOUNT.everyone_without_service, { who, right: name });
  return t(MOUNT[right.rule], { who, right: name });
}

function limitSentence(view, who, t) {
  const { limit, rule } = view.link_limit;
  return t(LIMIT[rule], { who, limit: String(limit) });
}

function bandwidthSentence(bandwidth, t) {
  const words = BANDWIDTH[bandwidth.mode] || BANDWIDTH.other;
  return t(words, { mode: bandwidth.mode, plan: bandwidth.schedule_plan });
}

// The view in sentences, one per right, each with its rule; `t` translates an English text.
export function sentencesOf(view, t) {
  const who = view.subject.name;
  const sentences = [
    ...PRIVILEGE_KINDS.map(({ right }) => createSentence(right, view[right], who, t)),
    limitSentence(view, who, t),
  ];
  if (view.rf_allow.rule === 'not_reported') sentences.push(t(MOUNTING_NOT_REPORTED));
  else sentences.push(mountSentence('rf_allow', view.rf_allow, who, t), mountSentence('vd_allow', view.vd_allow, who, t));
  for (const key of Object.keys(SWITCHES))
    sentences.push(t(SWITCHES[key][view[key].allowed ? 'on' : 'off'], { who }));
  sentences.push(bandwidthSentence(view.bandwidth, t));
  return sentences;
}

// What a save of `edited` changes from `stored` for the same subject, in sentences: a right
// gained or lost says so; a rule that changed alone gives the new sentence.
export function changesOf(stored, edited, t) {
  const who = edited.subject.name;
  const changes = [];
  const gainedOrLost = (words, before, now, values) => {
    if (before !== now) changes.push(t(now ? words.gained : words.lost, values));
  };
  for (const { right: key } of PRIVILEGE_KINDS) {
    const [before, now] = [stored[key], edited[key]];
    if (before.allowed !== now.allowed) gainedOrLost(CREATE[key], before.allowed, now.allowed, { who });
    else if (before.rule !== now.rule || before.groups.join('\n') !== now.groups.join('\n'))
      changes.push(t(AFTER_SAVE, { sentence: createSentence(key, now, who, t) }));
  }
  if (String(stored.link_limit.limit) !== String(edited.link_limit.limit))
    changes.push(t(LIMIT.changed, { who, limit: String(edited.link_limit.limit), before: String(stored.link_limit.limit) }));
  for (const name of ['rf_allow', 'vd_allow']) {
    const [before, now] = [stored[name], edited[name]];
    if (now.rule === 'not_reported') continue;
    if (before.held !== now.held) gainedOrLost(MOUNT, before.held, now.held, { who, right: name });
    else if (before.rule !== now.rule) changes.push(t(AFTER_SAVE, { sentence: mountSentence(name, now, who, t) }));
  }
  for (const key of Object.keys(SWITCHES)) gainedOrLost(SWITCHES[key], stored[key].allowed, edited[key].allowed, { who });
  if (stored.bandwidth.mode !== edited.bandwidth.mode || stored.bandwidth.schedule_plan !== edited.bandwidth.schedule_plan)
    changes.push(t(AFTER_SAVE, { sentence: bandwidthSentence(edited.bandwidth, t) }));
  return changes;
}

// Every English text these sentences are made of, for the catalogue's check.
export function viewTexts() {
  const texts = [MOUNTING_NOT_REPORTED, AFTER_SAVE];
  for (const words of [...Object.values(CREATE), MOUNT, ...Object.values(SWITCHES), BANDWIDTH, LIMIT])
    texts.push(...Object.values(words));
  return texts;
}
