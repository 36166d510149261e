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
  'One of the appliance\'s two mount rights. Giving it to everyone needs the user-home service to be running.':
    'Eines der beiden Einhängerechte des Geräts. Für alle setzt voraus, dass der Dienst für Benutzerordner läuft.',
  'Who has the mount right vd_allow': 'Wer das Einhängerecht vd_allow hat',
  'The other mount right: everyone, or only the members of the administrators group.':
    'Das andere Einhängerecht: alle oder nur die Mitglieder der Gruppe der Administratoren.',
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
  'Used when the limits follow the schedule: when they apply, as text, for instance “mon-fri 08-18”. At most 255 bytes.':
    'Gilt, wenn die Grenzen dem Zeitplan folgen: wann sie gelten, als Text, zum Beispiel „mon-fri 08-18“. Höchstens 255 Bytes.',
  'Save': 'Speichern',
  'Cancel': 'Abbrechen',
  'Type part of a name or an id, then choose with the arrow keys and Enter.':
    'Einen Teil eines Namens oder einer ID eingeben, dann mit den Pfeiltasten und der Eingabetaste wählen.',
  '{count} match; the first {shown} are listed: type more to narrow them.':
    '{count} Treffer; die ersten {shown} sind aufgeführt: weitere Zeichen grenzen sie ein.',
  'Error: ': 'Fehler: ',
  'There is a problem': 'Es gibt ein Problem',
  'The appliance refused the request.': 'Das Gerät hat die Anfrage abgelehnt.',
  'Code {code}: {meaning}': 'Code {code}: {meaning}',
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
  'a whole number from {min} to {max}': 'eine ganze Zahl von {min} bis {max}',
  'a whole number': 'eine ganze Zahl',
  'The default limit must be {rule}.': 'Die allgemeine Höchstzahl muss {rule} sein.',
  'The limit of {name} must be {rule}.': 'Die Höchstzahl von {name} muss {rule} sein.',
  'The schedule plan must be at most {max} bytes.': 'Der Zeitplan darf höchstens {max} Bytes lang sein.',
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
  'Users chosen for sharing links (ids)': 'Für Freigabelinks gewählte Benutzer (IDs)',
  'Groups chosen for sharing links (ids)': 'Für Freigabelinks gewählte Gruppen (IDs)',
  'Users chosen for file requests (ids)': 'Für Dateianfragen gewählte Benutzer (IDs)',
  'Groups chosen for file requests (ids)': 'Für Dateianfragen gewählte Gruppen (IDs)',
  'Users with a limit of their own': 'Benutzer mit eigener Höchstzahl',
  '(empty)': '(leer)',
  'The settings': 'Die Einstellungen',
  'Yes': 'Ja',
  'No': 'Nein',
};
