// A small HTTPS update server for the updater's tests, on 127.0.0.1 with a
// certificate of the test's own. It reads its routes file afresh for every
// request, so a test changes the answers between cases by rewriting it.
//
//   node update_server.mjs CERT_PEM KEY_PEM ROUTES_JSON [REQUEST_LOG]
//
// Prints "listening PORT" once it accepts connections, and appends the path
// of every request to REQUEST_LOG (one a line) when that is given. The routes file maps a
// path to its answer:
//   {"status": 204}
//   {"status": 200, "json": {...}}
//   {"status": 200, "file": "/abs/path", "chunk": 65536, "delay_ms": 5, "length": false}
//   {"status": 302, "location": "https://..."}
// A file is sent in chunks of `chunk` octets with `delay_ms` between them,
// with a Content-Length header unless `length` is false. Unknown paths get 404.
import { appendFileSync, readFileSync } from 'node:fs';
import https from 'node:https';

const [certFile, keyFile, routesFile, requestLog] = process.argv.slice(2);
if (!routesFile) {
  console.error('usage: node update_server.mjs CERT_PEM KEY_PEM ROUTES_JSON [REQUEST_LOG]');
  process.exit(2);
}

function routeFor(path) {
  try {
    return JSON.parse(readFileSync(routesFile, 'utf8'))[path];
  } catch {
    return undefined;
  }
}

async function sendFile(res, route) {
  const bytes = readFileSync(route.file);
  const headers = { 'content-type': 'application/octet-stream' };
  if (route.length !== false) headers['content-length'] = String(bytes.length);
  res.writeHead(200, headers);
  const chunk = Math.max(1, route.chunk ?? 65536);
  for (let at = 0; at < bytes.length; at += chunk) {
    if (res.destroyed) return;
    if (!res.write(bytes.subarray(at, at + chunk))) await new Promise((r) => res.once('drain', r));
    if (route.delay_ms) await new Promise((r) => setTimeout(r, route.delay_ms));
  }
  res.end();
}

const server = https.createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, (req, res) => {
  const path = new URL(req.url, 'https://127.0.0.1').pathname;
  if (requestLog) appendFileSync(requestLog, `${path}\n`);
  const route = routeFor(path);
  if (!route || req.method !== 'GET') {
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not found');
    return;
  }
  if (route.file) {
    sendFile(res, route).catch(() => res.destroy());
  } else if (route.json !== undefined) {
    const body = JSON.stringify(route.json);
    res.writeHead(route.status ?? 200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
    res.end(body);
  } else if (route.location) {
    // With a page of its own, as servers send: it must not end up in a download.
    const page = '<html><body>moved</body></html>';
    res.writeHead(route.status ?? 302, { location: route.location, 'content-type': 'text/html',
      'content-length': page.length });
    res.end(page);
  } else {
    res.writeHead(route.status ?? 204);
    res.end();
  }
});
// A client that refuses the certificate ends the handshake; that is expected.
server.on('tlsClientError', () => {});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));
