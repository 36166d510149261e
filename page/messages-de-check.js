// The German words of the "Check a user" panel and of its sentences, and of the page's newer
// texts, by their English text.
export const GERMAN_CHECK = {
  'Unsaved: {title}': 'Ungespeichert: {title}',
  'A right the appliance\'s mount configuration gives: with Everyone every user holds it, otherwise only the members of the administrators group. Everyone needs the user-home service (the users\' home folders) to be running.':
    'Ein Recht, das die Einhängekonfiguration des Geräts vergibt: Bei „Alle“ hat es jeder Benutzer, sonst nur die Mitglieder der Gruppe der Administratoren. „Alle“ setzt voraus, dass der Dienst für Benutzerordner (die Home-Ordner der Benutzer) läuft.',
  'The mount configuration\'s other right: with Everyone every user holds it, otherwise only the members of the administrators group. It needs no service.':
    'Das andere Recht der Einhängekonfiguration: Bei „Alle“ hat es jeder Benutzer, sonst nur die Mitglieder der Gruppe der Administratoren. Es braucht keinen Dienst.',
  'From {min} to {max}. A limit is stored as given, zero and negative ones too: what they mean is the file manager\'s to decide.':
    'Von {min} bis {max}. Eine Höchstzahl wird gespeichert, wie sie eingegeben ist, auch null und negative: Was sie bedeuten, entscheidet der Dateimanager.',
  'Go to “{label}”': 'Zu „{label}“',
  'Not everything was stored.': 'Nicht alles wurde gespeichert.',
  '{label}: not stored. {reason} What you typed is kept.': '{label}: nicht gespeichert. {reason} Was Sie eingegeben haben, bleibt erhalten.',
  '“{label}” must be {rule}.': '„{label}“ muss {rule} sein.',
  '“{label}” must be at most {max} bytes.': '„{label}“ darf höchstens {max} Bytes lang sein.',
  'What the settings say for you': 'Was die Einstellungen für Sie sagen',
  'Check a user': 'Einen Benutzer prüfen',
  'What the settings say for one user, and what Save would change for them. The file manager applies the settings; this says what they state.':
    'Was die Einstellungen für einen Benutzer sagen und was Speichern für ihn ändern würde. Der Dateimanager wendet die Einstellungen an; dies sagt, was sie festlegen.',
  'User to check': 'Zu prüfender Benutzer',
  'No user to check': 'Kein Benutzer zu prüfen',
  'What the stored settings say for {name}': 'Was die gespeicherten Einstellungen für {name} sagen',
  'Members of {name}': 'Mitglieder von {name}',
  'After you save: {sentence}': 'Nach dem Speichern: {sentence}',
  'The mount rights are not reported: this appliance does not support mounting.':
    'Die Einhängerechte werden nicht gemeldet: Dieses Gerät unterstützt kein Einhängen.',
  '{who} may create sharing links: everyone may.': '{who} darf Freigabelinks erstellen: Alle dürfen es.',
  '{who} may create sharing links: chosen by name.': '{who} darf Freigabelinks erstellen: namentlich ausgewählt.',
  '{who} may create sharing links: through the chosen groups {groups}.':
    '{who} darf Freigabelinks erstellen: über die ausgewählten Gruppen {groups}.',
  '{who} may create sharing links: the group is chosen.': '{who} dürfen Freigabelinks erstellen: Die Gruppe ist ausgewählt.',
  '{who} may create sharing links: only administrators may, and this is one.':
    '{who} darf Freigabelinks erstellen: Nur Administratoren dürfen es, und dies ist einer.',
  '{who} may not create sharing links: only administrators may.':
    '{who} darf keine Freigabelinks erstellen: Nur Administratoren dürfen es.',
  '{who} may not create sharing links: neither the user nor any of the user\'s groups is chosen.':
    '{who} darf keine Freigabelinks erstellen: Weder der Benutzer noch eine seiner Gruppen ist ausgewählt.',
  '{who} may not create sharing links through this group: it is not chosen.':
    '{who} dürfen über diese Gruppe keine Freigabelinks erstellen: Sie ist nicht ausgewählt.',
  'After you save, {who} may no longer create sharing links.': 'Nach dem Speichern darf {who} keine Freigabelinks mehr erstellen.',
  'After you save, {who} may create sharing links.': 'Nach dem Speichern darf {who} Freigabelinks erstellen.',
  '{who} may create file requests: everyone may.': '{who} darf Dateianfragen erstellen: Alle dürfen es.',
  '{who} may create file requests: chosen by name.': '{who} darf Dateianfragen erstellen: namentlich ausgewählt.',
  '{who} may create file requests: through the chosen groups {groups}.':
    '{who} darf Dateianfragen erstellen: über die ausgewählten Gruppen {groups}.',
  '{who} may create file requests: the group is chosen.': '{who} dürfen Dateianfragen erstellen: Die Gruppe ist ausgewählt.',
  '{who} may create file requests: only administrators may, and this is one.':
    '{who} darf Dateianfragen erstellen: Nur Administratoren dürfen es, und dies ist einer.',
  '{who} may not create file requests: only administrators may.':
    '{who} darf keine Dateianfragen erstellen: Nur Administratoren dürfen es.',
  '{who} may not create file requests: neither the user nor any of the user\'s groups is chosen.':
    '{who} darf keine Dateianfragen erstellen: Weder der Benutzer noch eine seiner Gruppen ist ausgewählt.',
  '{who} may not create file requests through this group: it is not chosen.':
    '{who} dürfen über diese Gruppe keine Dateianfragen erstellen: Sie ist nicht ausgewählt.',
  'After you save, {who} may no longer create file requests.': 'Nach dem Speichern darf {who} keine Dateianfragen mehr erstellen.',
  'After you save, {who} may create file requests.': 'Nach dem Speichern darf {who} Dateianfragen erstellen.',
  '{who} holds the mount right {right}: it is given to everyone.': '{who} hat das Einhängerecht {right}: Es gilt für alle.',
  '{who} holds the mount right {right}: it is given to everyone, but that needs the user-home service, which is not running.':
    '{who} hat das Einhängerecht {right}: Es gilt für alle, aber dafür braucht es den Dienst für Benutzerordner, der nicht läuft.',
  '{who} holds the mount right {right}: it is for administrators only, and this is one.':
    '{who} hat das Einhängerecht {right}: Es gilt nur für Administratoren, und dies ist einer.',
  '{who} does not hold the mount right {right}: it is for administrators only.':
    '{who} hat das Einhängerecht {right} nicht: Es gilt nur für Administratoren.',
  'After you save, {who} will no longer hold the mount right {right}.': 'Nach dem Speichern hat {who} das Einhängerecht {right} nicht mehr.',
  'After you save, {who} will hold the mount right {right}.': 'Nach dem Speichern hat {who} das Einhängerecht {right}.',
  '{who} may list the users and groups: the switch is on for everyone.':
    '{who} darf Benutzer und Gruppen auflisten: Der Schalter ist für alle an.',
  '{who} may not list the users and groups: the switch is off for everyone.':
    '{who} darf Benutzer und Gruppen nicht auflisten: Der Schalter ist für alle aus.',
  'After you save, {who} may no longer list the users and groups.': 'Nach dem Speichern darf {who} Benutzer und Gruppen nicht mehr auflisten.',
  'After you save, {who} may list the users and groups.': 'Nach dem Speichern darf {who} Benutzer und Gruppen auflisten.',
  '{who} may change the settings of their links: the switch is on for everyone.':
    '{who} darf die Einstellungen der eigenen Links ändern: Der Schalter ist für alle an.',
  '{who} may not change the settings of their links: the switch is off for everyone.':
    '{who} darf die Einstellungen der eigenen Links nicht ändern: Der Schalter ist für alle aus.',
  'After you save, {who} may no longer change the settings of their links.':
    'Nach dem Speichern darf {who} die Einstellungen der eigenen Links nicht mehr ändern.',
  'After you save, {who} may change the settings of their links.': 'Nach dem Speichern darf {who} die Einstellungen der eigenen Links ändern.',
  'The bandwidth limits never apply (the mode is “{mode}”).': 'Die Bandbreitenbegrenzung gilt nie (der Modus ist „{mode}“).',
  'The bandwidth limits apply all the time (the mode is “{mode}”).': 'Die Bandbreitenbegrenzung gilt immer (der Modus ist „{mode}“).',
  'The bandwidth limits follow the schedule “{plan}”, as stored (the mode is “{mode}”).':
    'Die Bandbreitenbegrenzung folgt dem Zeitplan „{plan}“, wie gespeichert (der Modus ist „{mode}“).',
  'The bandwidth mode is “{mode}”.': 'Der Bandbreitenmodus ist „{mode}“.',
  '{who} may make {limit} sharing links: a limit of their own.': '{who} darf {limit} Freigabelinks erstellen: eine eigene Höchstzahl.',
  '{who} may make {limit} sharing links: the default, as there is no limit of their own.':
    '{who} darf {limit} Freigabelinks erstellen: die Vorgabe, da es keine eigene Höchstzahl gibt.',
  '{who} may make {limit} sharing links, the default, unless a member has a limit of their own.':
    '{who} dürfen {limit} Freigabelinks erstellen, die Vorgabe, sofern ein Mitglied keine eigene Höchstzahl hat.',
  'After you save, {who} may make {limit} sharing links instead of {before}.':
    'Nach dem Speichern darf {who} {limit} statt {before} Freigabelinks erstellen.',
};
