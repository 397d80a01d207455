// SPDX-License-Identifier: MIT
// node wasi_run.mjs FOLDER PROGRAM [ARGUMENT...]: runs PROGRAM under WASI
// preview 1 with FOLDER preopened as /tmp, and exits with its status.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [folder, program, ...args] = process.argv.slice(2);
const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: {},
  preopens: { '/tmp': folder },
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
