// The built site (build-web/, from `make web`) and a static server for it on
// 127.0.0.1.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { withPreload } from './webkit.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, '..', '..');
export const SITE = process.env.FROSTWHIM_SITE || path.join(ROOT, 'build-web');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.ttf': 'font/ttf', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
};

// A static server for the site on a free port of 127.0.0.1, as a plain static
// host would serve it. Only files inside the site folder are served.
// `prefix`: the folder the site is served from ('/greet/'; then '/greet'
// itself gives index.html, as a host that does not redirect it does);
// `headers`: sent with every file; `replace(name)`: a file's bytes as served
// instead (a Buffer), null for a 404, undefined for the file as it is, or a
// promise of one of those (the file held back until it settles);
// `preload()`: scripts (as source) written into every HTML page before its
// own, for a browser that cannot run them before the page by itself.
export async function serve(root = SITE, { prefix = '/', headers = {}, replace = () => undefined, preload } = {}) {
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    throw new Error(`no site in ${root}: build it with "make web"`);
  }
  const base = fs.realpathSync(root);
  const server = http.createServer(async (req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name + '/' === prefix) name = prefix;
    if (!name.startsWith(prefix)) {
      res.writeHead(404).end();
      return;
    }
    name = '/' + name.slice(prefix.length);
    if (name.endsWith('/')) name += 'index.html';
    const type = { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream', ...headers };
    const replaced = await replace(name.slice(1));
    if (replaced !== undefined) {
      if (replaced === null) res.writeHead(404).end();
      else res.writeHead(200, type).end(replaced);
      return;
    }
    const file = path.resolve(base, '.' + name);
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, type);
    if (preload && name.endsWith('.html')) res.end(withPreload(fs.readFileSync(file, 'utf8'), preload()));
    else fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}${prefix}`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
