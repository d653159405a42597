// The web build in real headless Chromium: the page loads, the first tap takes the start overlay
// away and starts the audio, the menu is drawn and looks like the desktop's headless picture of
// the same screen, and the page reports no errors. Run by `scripts/web --check`, which gives:
//   MUSICTOY_PAGE_DIR     the page folder (index.html, app.js, app.wasm, app.data)
//   MUSICTOY_DESKTOP_APP  the desktop build's musictoy (for the reference picture)
//   MUSICTOY_WEB_OUT      where the pictures are written
'use strict';
const { chromium } = require('playwright-core');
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
// 7%, and a black canvas, another layout or another screen far more.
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
    server.stdout.once('data', (d) => resolve({ server, url: d.toString().trim() }));
    server.once('error', reject);
  });
}

// The desktop's headless picture of the menu after one second.
function desktopPicture(file) {
  const data = fs.mkdtempSync(path.join(outDir, 'data-'));
  execFileSync(desktopApp, ['--headless', '--frames', '60', '--screenshot', file, '--data-dir', data,
    '--music-dir', data, '--lang', 'en', ...kAppArguments], { stdio: 'inherit' });
  return fs.readFileSync(file);
}

// What the page printed, written to console.txt in the end.
const consoleLines = [];

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const { server, url } = await serve(pageDir);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader'],
  });
  try {
    const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1, locale: 'en-US' });
    const errors = [];
    page.on('pageerror', (e) => {
      errors.push(e.message);
      consoleLines.push(`pageerror: ${e.message}`);
    });
    page.on('console', (m) => {
      consoleLines.push(`${m.type()}: ${m.text()}`);
      if (m.type() === 'error') errors.push(m.text());
    });
    const loadStart = Date.now();
    await page.goto(url + '?args=' + encodeURIComponent(kAppArguments.join(' ')), { waitUntil: 'load' });
    await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
    const firstFrame = await page.evaluate(() => window.musictoyFirstFrame);
    console.log(`first frame ${Math.round(firstFrame)} ms after the page's start (${Date.now() - loadStart} ms in all)`);
    check(await page.isVisible('#start'), 'the start overlay is shown before the first touch');

    // The first touch: the overlay goes and the audio context runs.
    await page.mouse.click(width / 2, height / 2);
    await page.waitForFunction(() => Module.SDL2 && Module.SDL2.audioContext &&
      Module.SDL2.audioContext.state === 'running', null, { timeout: 10000 }).catch(() => {});
    check(!(await page.isVisible('#start')), 'the first touch takes the overlay away');
    check(await page.evaluate(() => !!(Module.SDL2 && Module.SDL2.audioContext &&
      Module.SDL2.audioContext.state === 'running')), 'the audio context runs after the first touch');

    // The menu has had its first second (as the desktop picture), then some.
    await page.waitForTimeout(1500);
    const webFile = path.join(outDir, 'web-menu.png');
    const web = await page.locator('#canvas').screenshot({ path: webFile });
    const desktop = desktopPicture(path.join(outDir, 'desktop-menu.png'));
    const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    check(size[0] === width && size[1] === height, `the canvas fills the window (${size[0]}x${size[1]})`);

    // Both pictures decoded by the browser.
    const stats = await page.evaluate(async ({ a, b, tolerance }) => {
      async function pixels(b64) {
        const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
        const c = new OffscreenCanvas(img.width, img.height);
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
      }
      const pa = await pixels(a), pb = await pixels(b);
      if (pa.w !== pb.w || pa.h !== pb.h) return { sizes: [pa.w, pa.h, pb.w, pb.h] };
      let differing = 0, colours = new Set();
      for (let i = 0; i < pa.d.length; i += 4) {
        const d = Math.max(Math.abs(pa.d[i] - pb.d[i]), Math.abs(pa.d[i + 1] - pb.d[i + 1]),
          Math.abs(pa.d[i + 2] - pb.d[i + 2]));
        if (d > tolerance) differing++;
        if (i % 64 === 0) colours.add((pa.d[i] << 16) | (pa.d[i + 1] << 8) | pa.d[i + 2]);
      }
      return { sizes: [pa.w, pa.h, pb.w, pb.h], differing: differing / (pa.w * pa.h), colours: colours.size };
    }, { a: web.toString('base64'), b: desktop.toString('base64'), tolerance: kChannelTolerance });
    check(stats.sizes[0] === stats.sizes[2] && stats.sizes[1] === stats.sizes[3],
      `the pictures have one size (web ${stats.sizes[0]}x${stats.sizes[1]}, desktop ${stats.sizes[2]}x${stats.sizes[3]})`);
    if (stats.differing !== undefined) {
      check(stats.colours > 16, `the web picture is not blank (${stats.colours} colours sampled)`);
      check(stats.differing <= kDifferingBound, `${(stats.differing * 100).toFixed(2)}% of the pixels differ from ` +
        `the desktop picture by more than ${kChannelTolerance} (bound ${kDifferingBound * 100}%)`);
    }
    check(errors.length === 0, `no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  } finally {
    fs.writeFileSync(path.join(outDir, 'console.txt'), consoleLines.join('\n') + '\n');
    await browser.close();
    server.kill();
  }
  console.log(failures ? `${failures} check(s) failed` : 'the page works');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
