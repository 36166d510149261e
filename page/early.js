// Run before the first paint (a classic script in the head): with a session in this tab the
// header keeps the place of the user row from the start, so nothing moves when it fills; the
// login screen has no such row.
try {
  if (sessionStorage.getItem('qiro-token')) document.documentElement.classList.add('has-session');
} catch {
  // No storage: the page starts at its login.
}
