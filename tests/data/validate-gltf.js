// Validates each glTF or GLB file named on the command line with the glTF validator
// (npm gltf-validator, installed globally by deps.sh) and prints one line per file,
// "FILE: N errors, M warnings", followed by its first messages.
const { execSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const validator = require(path.join(execSync('npm root -g').toString().trim(), 'gltf-validator'));
(async () => {
  for (const file of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)));
    console.log(`${file}: ${report.issues.numErrors} errors, ${report.issues.numWarnings} warnings`);
    for (const m of report.issues.messages.slice(0, 8))
      console.log(`  ${m.code}: ${m.message} ${m.pointer || ''}`);
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
