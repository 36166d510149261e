// The served document as a client's types: openapi-typescript generates them, `tsc --strict`
// compiles the typed client and the README's examples against them, and the compiled client
// then runs those examples on a served appliance.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import openapiTS, { astToString } from 'openapi-typescript';
import { ADMIN, Served } from './served.mjs';

const TSC = fileURLToPath(new URL('./node_modules/typescript/bin/tsc', import.meta.url));
const CLIENT = fileURLToPath(new URL('./typed/settings_client.ts', import.meta.url));

let served;
const scratch = mkdtempSync(join(tmpdir(), 'qiro-typed-'));
after(async () => {
  await served?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

test('the typed client and the README examples compile under tsc --strict and run as typed', async () => {
  served = await Served.start();
  const document = await (await fetch(`${served.url}/api/openapi.json`)).json();
  writeFileSync(join(scratch, 'api.ts'), astToString(await openapiTS(document)));
  copyFileSync(CLIENT, join(scratch, 'settings_client.ts'));
  writeFileSync(join(scratch, 'package.json'), JSON.stringify({ type: 'module' }));
  let compiled = '';
  try {
    compiled = execFileSync(process.execPath, [TSC, '--strict', '--target', 'es2022',
      '--module', 'es2022', '--moduleResolution', 'bundler', '--lib', 'es2022,dom,dom.iterable', '--outDir', join(scratch, 'out'),
      join(scratch, 'api.ts'), join(scratch, 'settings_client.ts')], { encoding: 'utf8' });
  } catch (error) {
    assert.fail(`tsc --strict refused the typed client:\n${error.stdout}${error.stderr}`);
  }
  assert.equal(compiled, '');

  const { SettingsClient, readmeExamples } = await import(pathToFileURL(join(scratch, 'out', 'settings_client.js')).href);
  const client = new SettingsClient(served.url);
  assert.equal(await client.logIn(ADMIN.user, ADMIN.password), true);
  const seen = await readmeExamples(client);
  assert.deepEqual(seen, {
    limit: 21, bobsLimit: 5, staleRefusal: 9010, newestChanges: ['sharing_default_limit'], sentBackChanged: 0,
  });
  await client.logOut();
});
