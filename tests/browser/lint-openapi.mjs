// Lints an OpenAPI document with Redocly's rules as CONFIG sets them: prints each problem
// with its place, or "No problems", and exits 1 on any problem, whatever its severity.
//
//   node lint-openapi.mjs CONFIG DOCUMENT
import { lint, loadConfig } from '@redocly/openapi-core';

const [configPath, document] = process.argv.slice(2);
if (!configPath || !document) {
  console.error('usage: node lint-openapi.mjs CONFIG DOCUMENT');
  process.exit(2);
}
const config = await loadConfig({ configPath });
const problems = await lint({ ref: document, config });
for (const problem of problems) {
  const where = problem.location.map((place) => place.pointer).join(', ');
  console.log(`${problem.severity} ${problem.ruleId}: ${problem.message} (${where})`);
}
console.log(problems.length === 0 ? 'No problems' : `${problems.length} problems`);
process.exit(problems.length === 0 ? 0 : 1);
