// The page's German words, by their English text.
export const GERMAN = {
  'File manager settings': 'Einstellungen des Dateimanagers',
  'Language': 'Sprache',
  'Logged in as': 'Angemeldet als',
  'Log out': 'Abmelden',
  'Loading…': 'Wird geladen …',
  'Log in': 'Anmelden',
  'User name': 'Benutzername',
  'Password': 'Passwort',
  'Settings': 'Einstellungen',
  'File-transfer log': 'Protokoll der Dateiübertragungen',
  'Keep a log of file transfers': 'Dateiübertragungen protokollieren',
  'The log lives in the database service pgsql on a volume, so it works only while that service runs.':
    'Das Protokoll liegt im Datenbankdienst pgsql auf einem Volume und funktioniert daher nur, solange dieser Dienst läuft.',
  'File permissions and listing': 'Dateirechte und Auflistung',
  'Give files the Unix default permissions': 'Dateien die Unix-Standardrechte geben',
  'Instead of the file manager\'s own permissions.': 'Statt der eigenen Rechte des Dateimanagers.',
  'Let users list the users and groups': 'Benutzer dürfen Benutzer und Gruppen auflisten',
  'Users then see the names of the appliance\'s other users and groups.':
    'Benutzer sehen dann die Namen der anderen Benutzer und Gruppen des Geräts.',
  'Mounting': 'Einhängen',
  'Who has the mount right rf_allow': 'Wer das Einhängerecht rf_allow hat',
  'Everyone': 'Alle',
  'Administrators only': 'Nur Administratoren',
  'Who has the mount right vd_allow': 'Wer das Einhängerecht vd_allow hat',
  'Sharing links and file requests': 'Freigabelinks und Dateianfragen',
  'Link settings': 'Einstellungen der Links',
  'Turn off the HTML form of sharing links': 'HTML-Form der Freigabelinks abschalten',
  'Ticked is what a new appliance has; untick it to offer the links in their HTML form as well.':
    'Ein neues Gerät hat das Häkchen gesetzt; ohne Häkchen werden die Links auch in ihrer HTML-Form angeboten.',
  'Make sharing links with https': 'Freigabelinks mit https erzeugen',
  'Links then start with https:// (encrypted) instead of http://.':
    'Links beginnen dann mit https:// (verschlüsselt) statt mit http://.',
  'Let users change the settings of their links': 'Benutzer dürfen die Einstellungen ihrer Links ändern',
  'Each user may then give the links they make settings of their own.':
    'Jeder Benutzer darf seinen Links dann eigene Einstellungen geben.',
  'Link limits': 'Höchstzahl der Links',
  'Sharing links a user may make': 'Freigabelinks, die ein Benutzer erstellen darf',
  'For every user without a limit of their own below.': 'Für jeden Benutzer ohne eigene Höchstzahl unten.',
  'Bandwidth': 'Bandbreite',
  'When the file manager\'s bandwidth limits apply': 'Wann die Bandbreitengrenzen des Dateimanagers gelten',
  'Never (off)': 'Nie (aus)',
  'All the time': 'Immer',
  'Following the schedule': 'Nach dem Zeitplan',
  'Schedule of the bandwidth limits': 'Zeitplan der Bandbreitengrenzen',
  'Used when the limits follow the schedule: when they apply, as text, for instance “mon-fri 08-18”.':
    'Gilt, wenn die Grenzen dem Zeitplan folgen: wann sie gelten, als Text, zum Beispiel „mon-fri 08-18“.',
  'Save': 'Speichern',
  'Cancel': 'Abbrechen',
  'Type part of a name or an id, then choose with the arrow keys and Enter.':
    'Einen Teil eines Namens oder einer ID eingeben, dann mit den Pfeiltasten und der Eingabetaste wählen.',
  '{count} match; the first {shown} are listed: type more to narrow them.':
    '{count} Treffer; die ersten {shown} sind aufgeführt: weitere Zeichen grenzen sie ein.',
  'Error: ': 'Fehler: ',
  'There is a problem': 'Es gibt ein Problem',
  'The appliance refused the request.': 'Das Gerät hat die Anfrage abgelehnt.',
  'Code {code}': 'Code {code}',
  'The settings service does not know this request.': 'Der Einstellungsdienst kennt diese Anfrage nicht.',
  'A store, service or library of the appliance failed, or the file manager is not supported here. Settings saved before the failure stay saved.':
    'Ein Speicher, Dienst oder eine Bibliothek des Geräts ist ausgefallen, oder der Dateimanager wird hier nicht unterstützt. Was vor dem Fehler gespeichert wurde, bleibt gespeichert.',
  'Only administrators may change these settings.': 'Nur Administratoren dürfen diese Einstellungen ändern.',
  'The file-transfer log needs a volume for its database, and there is none.':
    'Das Protokoll der Dateiübertragungen braucht ein Volume für seine Datenbank, und es gibt keines.',
  'Giving the “rf_allow” mount right to everyone needs the user-home service, which is off.':
    'Das Einhängerecht „rf_allow“ für alle setzt den Dienst für Benutzerordner voraus, und der ist aus.',
  'The appliance cannot be reached. Check the connection, then try again.':
    'Das Gerät ist nicht erreichbar. Die Verbindung prüfen und es dann noch einmal versuchen.',
  'The appliance gave an answer that cannot be read. Try again.':
    'Das Gerät hat eine unlesbare Antwort gegeben. Bitte noch einmal versuchen.',
  'The user name or the password is wrong. Check both, then log in again.':
    'Benutzername oder Passwort ist falsch. Beides prüfen und dann erneut anmelden.',
  'Too many failed logins. Wait a minute, then try again.':
    'Zu viele fehlgeschlagene Anmeldungen. Eine Minute warten und es dann noch einmal versuchen.',
  'The user name or the password could not be read. Check what you typed, then try again.':
    'Benutzername oder Passwort waren nicht lesbar. Die Eingabe prüfen und es dann noch einmal versuchen.',
  'The user name or the password is too long.': 'Benutzername oder Passwort ist zu lang.',
  'The appliance could not start a session. Try again; if it keeps failing, restart the appliance\'s web service.':
    'Das Gerät konnte keine Sitzung beginnen. Noch einmal versuchen; scheitert es weiter, den Webdienst des Geräts neu starten.',
  'From {min} to {max}.': 'Von {min} bis {max}.',
  'The database service that the log needs (pgsql) is running.':
    'Der Datenbankdienst, den das Protokoll braucht (pgsql), läuft.',
  'The database service that the log needs (pgsql) is not running: switching the log on starts nothing, and the log stays off.':
    'Der Datenbankdienst, den das Protokoll braucht (pgsql), läuft nicht: Einschalten startet nichts, und das Protokoll bleibt aus.',
  '{bytes} of {max} bytes': '{bytes} von {max} Bytes',
  '{bytes} bytes': '{bytes} Bytes',
  'a whole number from {min} to {max}': 'eine ganze Zahl von {min} bis {max}',
  'a whole number': 'eine ganze Zahl',
  'Every user will be able to create sharing links, which give people outside the appliance access to files.':
    'Jeder Benutzer kann dann Freigabelinks erstellen, die Menschen außerhalb des Geräts Zugriff auf Dateien geben.',
  'Every user will be able to create file requests, which let people outside the appliance upload files.':
    'Jeder Benutzer kann dann Dateianfragen erstellen, über die Menschen außerhalb des Geräts Dateien hochladen.',
  'Every user, not only administrators, will have the mount right “{key}”.':
    'Jeder Benutzer, nicht nur Administratoren, hat dann das Einhängerecht „{key}“.',
  'Filter the limits': 'Höchstzahlen filtern',
  'Limits of chosen users': 'Höchstzahlen einzelner Benutzer',
  'User': 'Benutzer',
  'Limit': 'Höchstzahl',
  'Remove': 'Entfernen',
  'No user has a limit of their own.': 'Kein Benutzer hat eine eigene Höchstzahl.',
  'No user to add': 'Kein Benutzer mehr hinzuzufügen',
  'Add limit': 'Höchstzahl hinzufügen',
  'Give a user a limit of their own': 'Einem Benutzer eine eigene Höchstzahl geben',
  'Choose a user from the list first.': 'Zuerst einen Benutzer aus der Liste wählen.',
  'The limit must be {rule}.': 'Die Höchstzahl muss {rule} sein.',
  'the limit of {name}': 'die Höchstzahl von {name}',
  'Limit of {name}': 'Höchstzahl von {name}',
  'Unsaved changes': 'Ungespeicherte Änderungen',
  'Your session has ended. Log in again: the changes you have not saved are kept.':
    'Ihre Sitzung ist abgelaufen. Bitte erneut anmelden: die ungespeicherten Änderungen bleiben erhalten.',
  'You are logged in as {user}, who is not an administrator: you can see these settings but not change them.':
    'Sie sind als {user} angemeldet, ohne Administratorrechte: Sie sehen diese Einstellungen, können sie aber nicht ändern.',
  'Logged in again. Your changes are still here: press Save to store them.':
    'Wieder angemeldet. Ihre Änderungen sind noch da: Speichern drücken, um sie zu sichern.',
  'Loading the settings…': 'Die Einstellungen werden geladen …',
  'Enter your user name and your password.': 'Bitte Benutzername und Passwort eingeben.',
  'Give these rights to everyone?': 'Diese Rechte allen geben?',
  'Press Save anyway to store it, or Cancel to go back to the form.':
    '„Trotzdem speichern“ sichert es, „Abbrechen“ führt zurück zum Formular.',
  'Save anyway': 'Trotzdem speichern',
  'Saving…': 'Wird gespeichert …',
  'Saved. The form shows what is stored now.': 'Gespeichert. Das Formular zeigt, was jetzt gespeichert ist.',
  'Log out and lose your changes?': 'Abmelden und die Änderungen verwerfen?',
  'The changes you have made since the last Save are not stored yet.':
    'Die Änderungen seit dem letzten Speichern sind noch nicht gesichert.',
  'Log out and discard them': 'Abmelden und verwerfen',
  'You are logged out.': 'Sie sind abgemeldet.',
  'Show {count} more': '{count} weitere zeigen',
  'Showing {shown} of {total}.': '{shown} von {total} angezeigt.',
  'Showing {shown} of {found} that match, {total} in all.': '{shown} von {found} Treffern angezeigt, {total} insgesamt.',
  'id {id}': 'ID {id}',
  'Chosen users': 'Gewählte Benutzer',
  'No users chosen.': 'Keine Benutzer gewählt.',
  'Filter the chosen users': 'Gewählte Benutzer filtern',
  'Add a user': 'Benutzer hinzufügen',
  'No user matches “{text}”.': 'Kein Benutzer passt zu „{text}“.',
  '{name} added.': '{name} hinzugefügt.',
  'user {id}': 'Benutzer {id}',
  'user {id} (no longer exists)': 'Benutzer {id} (existiert nicht mehr)',
  'Chosen groups': 'Gewählte Gruppen',
  'No groups chosen.': 'Keine Gruppen gewählt.',
  'Filter the chosen groups': 'Gewählte Gruppen filtern',
  'Add a group': 'Gruppe hinzufügen',
  'No group to add': 'Keine Gruppe mehr hinzuzufügen',
  'No group matches “{text}”.': 'Keine Gruppe passt zu „{text}“.',
  'group {id}': 'Gruppe {id}',
  'group {id} (no longer exists)': 'Gruppe {id} (existiert nicht mehr)',
  'Who may create sharing links': 'Wer Freigabelinks erstellen darf',
  'Only these users, and the members of these groups, may create sharing links.':
    'Nur diese Benutzer und die Mitglieder dieser Gruppen dürfen Freigabelinks erstellen.',
  'Who may create file requests': 'Wer Dateianfragen erstellen darf',
  'Only these users, and the members of these groups, may create file requests.':
    'Nur diese Benutzer und die Mitglieder dieser Gruppen dürfen Dateianfragen erstellen.',
  'Chosen users and groups': 'Gewählte Benutzer und Gruppen',
  'none': 'keine',
  'Users with a limit of their own': 'Benutzer mit eigener Höchstzahl',
  '(empty)': '(leer)',
  'The settings': 'Die Einstellungen',
  'Yes': 'Ja',
  'No': 'Nein',
  // The history, conflicts and what a failed save stored.
  'History': 'Verlauf',
  'History of changes': 'Verlauf der Änderungen',
  'Newest first: who changed the settings, when, from where, and what changed.':
    'Neueste zuerst: wer die Einstellungen wann und von wo geändert hat, und was sich geändert hat.',
  'Show older changes': 'Ältere Änderungen zeigen',
  'Close the history': 'Verlauf schließen',
  'The settings changed since you loaded them': 'Die Einstellungen wurden geändert, seit Sie sie geladen haben',
  'Apply my changes on top': 'Meine Änderungen darüber anwenden',
  'Reload and discard my changes': 'Neu laden und meine Änderungen verwerfen',
  'Users chosen for sharing links': 'Für Freigabelinks gewählte Benutzer',
  'Groups chosen for sharing links': 'Für Freigabelinks gewählte Gruppen',
  'Users chosen for file requests': 'Für Dateianfragen gewählte Benutzer',
  'Groups chosen for file requests': 'Für Dateianfragen gewählte Gruppen',
  'The database service pgsql is running': 'Der Datenbankdienst pgsql läuft',
  'user {id}': 'Benutzer {id}',
  'group {id}': 'Gruppe {id}',
  '{name}: {limit}': '{name}: {limit}',
  '(not set)': '(nicht gesetzt)',
  'added {names}': '{names} hinzugefügt',
  'removed {names}': '{names} entfernt',
  '{label}: {before} → {after}': '{label}: {before} → {after}',
  'on the settings page': 'auf der Einstellungsseite',
  'through the API': 'über die API',
  'on the command line': 'auf der Befehlszeile',
  'on the appliance itself': 'auf dem Gerät selbst',
  'from {address}': 'von {address}',
  '{user}, {time}, {where}, {channel}': '{user}, {time}, {where}, {channel}',
  'Nothing has been changed yet.': 'Bisher wurde nichts geändert.',
  'Nothing changed.': 'Nichts wurde geändert.',
  'This change failed: {why}': 'Diese Änderung ist fehlgeschlagen: {why}',
  'What it stored anyway:': 'Was sie trotzdem gespeichert hat:',
  'Go back to the settings before this change': 'Zu den Einstellungen vor dieser Änderung zurückkehren',
  'Go back to the settings after this change': 'Zu den Einstellungen nach dieser Änderung zurückkehren',
  'Restore of entry {id}': 'Wiederherstellung von Eintrag {id}',
  'Restore of the settings before entry {id}': 'Wiederherstellung der Einstellungen vor Eintrag {id}',
  'This change stopped before it was answered and was rolled back: the settings were put back as they were before it.':
    'Diese Änderung brach ab, bevor sie beantwortet wurde, und wurde zurückgenommen: Die Einstellungen sind wieder wie vor ihr.',
  'This change stopped before it was answered; it was found stored and completed.':
    'Diese Änderung brach ab, bevor sie beantwortet wurde; sie war gespeichert und wurde abgeschlossen.',
  'Restore these settings': 'Diese Einstellungen wiederherstellen',
  'Restore these settings?': 'Diese Einstellungen wiederherstellen?',
  'Stored all the same: {labels}.': 'Trotzdem gespeichert: {labels}.',
  'Nothing was stored.': 'Nichts wurde gespeichert.',
  'Reloaded. The form shows what is stored now; your changes are discarded.':
    'Neu geladen. Das Formular zeigt, was jetzt gespeichert ist; Ihre Änderungen sind verworfen.',
  'Someone else saved the settings after you loaded them. What changed since:':
    'Jemand anderes hat die Einstellungen gespeichert, nachdem Sie sie geladen hatten. Was sich seitdem geändert hat:',
  'The history does not say what changed.': 'Der Verlauf sagt nicht, was sich geändert hat.',
  'Another session of yours saved the settings after you loaded them. What changed since:':
    'Eine andere Sitzung von Ihnen hat die Einstellungen gespeichert, nachdem Sie sie geladen hatten. Was sich seitdem geändert hat:',
  'You and the other change both changed these fields: choose for each which value to save.':
    'Sie und die andere Änderung haben beide diese Felder geändert: Wählen Sie für jedes, welcher Wert gespeichert wird.',
  'Their other changes are kept and your other changes are applied on top.':
    'Die übrigen Änderungen der anderen bleiben erhalten, und Ihre übrigen Änderungen werden darüber angewendet.',
  'stored now: {value} ({who})': 'jetzt gespeichert: {value} ({who})',
  'yours: {value}': 'Ihrer: {value}',
  '{who}, {time}': '{who}, {time}',
  'another session': 'eine andere Sitzung',
  'unknown': 'unbekannt',
  'Apply your changes on top of theirs, or reload the settings and discard your changes.':
    'Wenden Sie Ihre Änderungen über die anderen an, oder laden Sie die Einstellungen neu und verwerfen Sie Ihre Änderungen.',
  'Discard your changes?': 'Ihre Änderungen verwerfen?',
  'The form then shows the settings as they are stored now, and your changes are lost.':
    'Das Formular zeigt dann die Einstellungen, wie sie jetzt gespeichert sind, und Ihre Änderungen gehen verloren.',
  'Not saved: the settings changed since you loaded them. Your changes are still here.':
    'Nicht gespeichert: Die Einstellungen wurden geändert, seit Sie sie geladen haben. Ihre Änderungen sind noch da.',
  'The change of {who} left these settings. Restoring them changes:':
    'Diese Einstellungen hat die Änderung von {who} hinterlassen. Die Wiederherstellung ändert:',
  'These were the settings before the change of {who}. Restoring them changes:':
    'So waren die Einstellungen vor der Änderung von {who}. Die Wiederherstellung ändert:',
  'Nothing: the settings are already as they were then.': 'Nichts: Die Einstellungen sind schon so wie damals.',
  'Your changes that are not saved yet are discarded.': 'Ihre noch nicht gespeicherten Änderungen werden verworfen.',
  'Restored. The form shows what is stored now.': 'Wiederhergestellt. Das Formular zeigt, was jetzt gespeichert ist.',
  'Not restored: the settings changed meanwhile. Look at the history again, then restore.':
    'Nicht wiederhergestellt: Die Einstellungen wurden inzwischen geändert. Sehen Sie den Verlauf noch einmal an und stellen Sie dann wieder her.',
  // The "Check a user" panel, its sentences, and the page's newer texts.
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
  'After you save: {sentence}': 'Nach dem Speichern: {sentence}',
  'The mount rights are not reported: this appliance does not support mounting.':
    'Die Einhängerechte werden nicht gemeldet: Dieses Gerät unterstützt kein Einhängen.',
  '{who} may create sharing links: everyone may.': '{who} darf Freigabelinks erstellen: Alle dürfen es.',
  '{who} may create sharing links: chosen by name.': '{who} darf Freigabelinks erstellen: namentlich ausgewählt.',
  '{who} may create sharing links: through the chosen groups {groups}.':
    '{who} darf Freigabelinks erstellen: über die ausgewählten Gruppen {groups}.',
  '{who} may create sharing links: only administrators may, and this is one.':
    '{who} darf Freigabelinks erstellen: Nur Administratoren dürfen es, und dies ist einer.',
  '{who} may not create sharing links: only administrators may.':
    '{who} darf keine Freigabelinks erstellen: Nur Administratoren dürfen es.',
  '{who} may not create sharing links: neither the user nor any of the user\'s groups is chosen.':
    '{who} darf keine Freigabelinks erstellen: Weder der Benutzer noch eine seiner Gruppen ist ausgewählt.',
  'After you save, {who} may no longer create sharing links.': 'Nach dem Speichern darf {who} keine Freigabelinks mehr erstellen.',
  'After you save, {who} may create sharing links.': 'Nach dem Speichern darf {who} Freigabelinks erstellen.',
  '{who} may create file requests: everyone may.': '{who} darf Dateianfragen erstellen: Alle dürfen es.',
  '{who} may create file requests: chosen by name.': '{who} darf Dateianfragen erstellen: namentlich ausgewählt.',
  '{who} may create file requests: through the chosen groups {groups}.':
    '{who} darf Dateianfragen erstellen: über die ausgewählten Gruppen {groups}.',
  '{who} may create file requests: only administrators may, and this is one.':
    '{who} darf Dateianfragen erstellen: Nur Administratoren dürfen es, und dies ist einer.',
  '{who} may not create file requests: only administrators may.':
    '{who} darf keine Dateianfragen erstellen: Nur Administratoren dürfen es.',
  '{who} may not create file requests: neither the user nor any of the user\'s groups is chosen.':
    '{who} darf keine Dateianfragen erstellen: Weder der Benutzer noch eine seiner Gruppen ist ausgewählt.',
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
  'After you save, {who} may make {limit} sharing links instead of {before}.':
    'Nach dem Speichern darf {who} {limit} statt {before} Freigabelinks erstellen.',
};
