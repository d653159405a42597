// What the web build's checks share: the page folder and its server, a fresh page on the app, the
// desktop's headless pictures and the comparison with them, and the app's probe (the scene as its
// objects, the output as heard) read through the page (engine/backend/sdl/page_probe.cpp).
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const pageDir = process.env.MUSICTOY_PAGE_DIR;
const desktopApp = process.env.MUSICTOY_DESKTOP_APP;
const outDir = process.env.MUSICTOY_WEB_OUT;
const width = 1280, height = 720;
// The pictures are compared channel by channel: a pixel differs when one of its channels is more
// than kChannelTolerance apart, and at most kDifferingBound of the pixels may differ. The two
// come from different renderers (SDL's WebGL one against the software rasteriser) and from a
// moving menu, so small differences of edges, glyphs and animation are expected (under 1% when
// this was written); the advert banner alone, arriving in one picture and not the other, makes
// 7%, a black canvas or the launchpad against the menu far more. Screens that share most of their
// picture (the menu and its set chooser differ in under 2%) are told apart by which desktop
// picture the web one is nearer.
const kChannelTolerance = 48;
const kDifferingBound = 0.03;

// Both runs: one seed, and an advert network that never fills (no banner arriving at a moment
// that depends on the machine's speed).
const kAppArguments = ['--seed', '1', '--ads-fill', '0'];

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(__dirname, '../../web/serve.py'), folder, '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    // The server goes with this script however it ends.
    process.on('exit', () => server.kill());
    server.stdout.once('data', (d) => resolve({ server, url: d.toString().trim() }));
    server.once('error', reject);
  });
}

// The desktop's headless picture: of the menu after one second, or at the end of a script.
function desktopPicture(file, script, lang = 'en') {
  const data = fs.mkdtempSync(path.join(outDir, 'data-'));
  const how = script ? ['--script', script] : ['--frames', '60', '--screenshot', file];
  execFileSync(desktopApp, ['--headless', ...how, '--data-dir', data, '--music-dir', data, '--lang', lang,
    ...kAppArguments], { stdio: 'inherit' });
  return fs.readFileSync(file);
}

// What the page printed, written to console.txt in the end.
const consoleLines = [];
function writeConsole() {
  fs.writeFileSync(path.join(outDir, 'console.txt'), consoleLines.join('\n') + '\n');
}

// A fresh page on the app, after its first frame; `errors` gathers what the page reports.
// `options`: `query`, more of the page's own address options (such as '&output=sdl'), and
// `initScript`, run in the page before its own scripts (a fixture such as a fake Web MIDI).
async function openPage(browser, url, contextOptions, label, appArguments = [], env = [], options = {}) {
  const context = await browser.newContext({ deviceScaleFactor: 1, locale: 'en-US', ...contextOptions });
  return { context, ...(await openTab(context, url, label, appArguments, env, options)) };
}

// A new tab of `context` on the app (with more arguments and MUSICTOY_ settings), after its first frame.
async function openTab(context, url, label, appArguments = [], env = [], { query = '', initScript } = {}) {
  const page = await context.newPage();
  if (initScript) await page.addInitScript(initScript);
  const errors = [];
  // Every response's bytes (headers and body) and when it finished.
  const network = [];
  page.on('requestfinished', async (request) => {
    const sizes = await request.sizes().catch(() => null);
    if (sizes) network.push({ at: Date.now(), bytes: sizes.responseBodySize + sizes.responseHeadersSize });
  });
  page.on('pageerror', (e) => {
    errors.push(e.message);
    consoleLines.push(`${label} pageerror: ${e.message}`);
  });
  page.on('console', (m) => {
    consoleLines.push(`${label} ${m.type()}: ${m.text()}`);
    if (m.type() === 'error') errors.push(m.text());
  });
  const loadStart = Date.now();
  await page.goto(pageAddress(url, appArguments, env) + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
  const firstFrame = await page.evaluate(() => window.musictoyFirstFrame);
  console.log(`${label}: first frame ${Math.round(firstFrame)} ms after the page's start ` +
    `(${Date.now() - loadStart} ms from the request)`);
  return { page, errors, firstFrame, network };
}

// The page's address with the app's arguments (kAppArguments first) and settings of its environment.
function pageAddress(url, appArguments = [], env = []) {
  const query = new URLSearchParams();
  query.set('args', [...kAppArguments, ...appArguments].join(' '));
  for (const e of env) query.append('env', e);
  return url + '?' + query.toString();
}

// The page's audio context, the AudioWorklet output's or SDL's, runs.
async function audioRuns(page) {
  const running = () => {
    const ctx = (Module.musictoyOutput && Module.musictoyOutput.context) || (Module.SDL2 && Module.SDL2.audioContext);
    return !!ctx && ctx.state === 'running';
  };
  await page.waitForFunction(running, null, { timeout: 10000 }).catch(() => {});
  return page.evaluate(running);
}

// The share of pixels of two PNG pictures of one size that differ by more than kChannelTolerance
// in a channel, the box they lie in (count, x0, y0, x1, y1), and how many colours the first has
// (sampled), decoded by the browser.
function compare(page, a, b, mask = []) {
  return page.evaluate(async ({ a, b, tolerance, mask }) => {
    async function pixels(b64) {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    }
    const pa = await pixels(a), pb = await pixels(b);
    if (pa.w !== pb.w || pa.h !== pb.h) return { sizes: [pa.w, pa.h, pb.w, pb.h] };
    let differing = 0, counted = 0;
    const colours = new Set();
    const box = { count: 0, x0: pa.w, y0: pa.h, x1: -1, y1: -1 };
    const masked = (i) => {
      const x = (i / 4) % pa.w, y = Math.floor(i / 4 / pa.w);
      return mask.some(([mx, my, mw, mh]) => x >= mx && x < mx + mw && y >= my && y < my + mh);
    };
    for (let i = 0; i < pa.d.length; i += 4) {
      if (mask.length && masked(i)) continue;
      counted++;
      const d = Math.max(Math.abs(pa.d[i] - pb.d[i]), Math.abs(pa.d[i + 1] - pb.d[i + 1]),
        Math.abs(pa.d[i + 2] - pb.d[i + 2]));
      if (d > tolerance) {
        differing++;
        const x = (i / 4) % pa.w, y = Math.floor(i / 4 / pa.w);
        box.x0 = Math.min(box.x0, x); box.x1 = Math.max(box.x1, x);
        box.y0 = Math.min(box.y0, y); box.y1 = Math.max(box.y1, y);
      }
      if (i % 64 === 0) colours.add((pa.d[i] << 16) | (pa.d[i + 1] << 8) | pa.d[i + 2]);
    }
    box.count = differing;
    return { sizes: [pa.w, pa.h, pb.w, pb.h], differing: differing / counted, colours: colours.size, box };
  }, { a: a.toString('base64'), b: b.toString('base64'), tolerance: kChannelTolerance, mask });
}

// `web` looks like `desktop`, the desktop's picture of the same screen, and more like it than like
// `other`, the desktop's picture of another screen (the two screens share much, so the bound alone
// would not tell them apart). Pixels inside the `mask` rectangles (x, y, w, h from the top left)
// are left out: a part whose look depends on the moment the picture is taken.
async function checkLike(page, web, desktop, other, what, mask = []) {
  const stats = await compare(page, web, desktop, mask);
  const others = await compare(page, web, other, mask);
  check(stats.sizes[0] === stats.sizes[2] && stats.sizes[1] === stats.sizes[3],
    `${what}: the pictures have one size (web ${stats.sizes[0]}x${stats.sizes[1]}, ` +
    `desktop ${stats.sizes[2]}x${stats.sizes[3]})`);
  if (stats.differing === undefined) return;
  check(stats.colours > 16, `${what}: the web picture is not blank (${stats.colours} colours sampled)`);
  check(stats.differing <= kDifferingBound, `${what}: ${(stats.differing * 100).toFixed(2)}% of the pixels differ ` +
    `from the desktop picture by more than ${kChannelTolerance} (bound ${kDifferingBound * 100}%)`);
  if (others.differing === undefined) return;
  check(stats.differing < others.differing, `${what}: it is nearer the desktop picture of its screen than of the ` +
    `other (${(stats.differing * 100).toFixed(2)}% against ${(others.differing * 100).toFixed(2)}%)`);
}


// The brightest channel outside and inside the rectangle the 16:9 picture fits in a w x h canvas.
async function fitted(page, w, h, file) {
  const shot = await page.locator('#canvas').screenshot(file ? { path: file } : {});
  return page.evaluate(async ({ b64, w, h }) => {
    const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const scale = Math.min(w / 1280, h / 720), pw = 1280 * scale, ph = 720 * scale;
    const left = (w - pw) / 2, top = (h - ph) / 2;
    let outside = 0, inside = 0;
    for (let y = 0; y < img.height; ++y) {
      for (let x = 0; x < img.width; ++x) {
        const i = (y * img.width + x) * 4, v = Math.max(d[i], d[i + 1], d[i + 2]);
        const margin = 2;
        if (x < left - margin || x > left + pw + margin || y < top - margin || y > top + ph + margin) outside = Math.max(outside, v);
        else if (x > left + margin && x < left + pw - margin && y > top + margin && y < top + ph - margin) inside = Math.max(inside, v);
      }
    }
    return { size: [img.width, img.height], outside, inside, rect: [left, top, pw, ph].map(Math.round) };
  }, { b64: shot.toString('base64'), w, h });
}

// ---- the app's probe ----

// The scene as the app sees it: path -> { active, rect: [x, y, w, h] (canvas pixels from the
// bottom left), line }.
async function scene(page) {
  const text = await page.evaluate(() => UTF8ToString(Module._musictoy_probe_dump()));
  const objects = new Map();
  for (const line of text.split('\n')) {
    const m = /^(\S+) (active|inactive) /.exec(line);
    if (!m) continue;
    const r = / rect=(-?\d+),(-?\d+),(\d+),(\d+)/.exec(line);
    objects.set(m[1], { active: m[2] === 'active', rect: r ? r.slice(1).map(Number) : null, line });
  }
  return objects;
}

// The page point at the middle of an object of a 1280x720 picture shown in a `w`x`h` window
// (letterboxed as the app does).
function pointOf(object, w = 1280, h = 720) {
  const [x, y, rw, rh] = object.rect;
  const scale = Math.min(w / 1280, h / 720);
  const left = (w - 1280 * scale) / 2, top = (h - 720 * scale) / 2;
  return { x: left + (x + rw / 2) * scale, y: top + (720 - (y + rh / 2)) * scale };
}

// The object at `path` once it is there (and active); throws after `timeout` ms.
async function waitObject(page, path, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    const o = (await scene(page)).get(path);
    if (o && o.active && o.rect) return o;
    if (Date.now() > until) throw new Error(`${path} did not appear`);
    await page.waitForTimeout(100);
  }
}

// The last `ms` of the app's output: { frames, peak, rms, end } (end: the output frame after the last).
function output(page, ms) {
  return page.evaluate((ms) => ({
    frames: Module._musictoy_probe_output(ms),
    peak: Module._musictoy_probe_output_peak(),
    rms: Module._musictoy_probe_output_rms(),
    end: Module._musictoy_probe_output_end(),
  }), ms);
}

function dB(v) {
  return v > 0 ? `${(20 * Math.log10(v)).toFixed(1)} dBFS` : '-inf dBFS';
}

// Fails the check `what` with the page's errors when there are any.
function noErrors(errors, label) {
  check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
}

module.exports = {
  pageDir, desktopApp, outDir, width, height, kAppArguments, check, failures: () => failures, serve, desktopPicture,
  consoleLines, writeConsole, openPage, openTab, pageAddress, audioRuns, compare, checkLike, scene, pointOf,
  waitObject, output, dB, noErrors, fitted,
};
