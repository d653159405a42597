// The web build in real headless Chromium: the page loads, the first click or tap takes the start
// overlay away and starts the audio, the menu (by mouse) and the set chooser (opened by a tap on
// a touch screen) look like the desktop's headless pictures of the same screens, a window of
// another shape letterboxes the picture, a Russian browser gets the Russian texts, the sound pack
// comes screen by screen (the menu and the launchpad within a byte budget, the drum kit's and the
// DJ console's clips when those open, and their pads sound), and the page reports no errors.
// Run by `scripts/web --check`, which gives:
//   MUSICTOY_PAGE_DIR     the page folder (index.html, app.js, app.wasm, app.data, Sounds/)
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

// A fresh page on the app, after its first frame; `errors` gathers what the page reports.
async function openPage(browser, url, contextOptions, label) {
  const context = await browser.newContext({ deviceScaleFactor: 1, locale: 'en-US', ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => {
    errors.push(e.message);
    consoleLines.push(`${label} pageerror: ${e.message}`);
  });
  page.on('console', (m) => {
    consoleLines.push(`${label} ${m.type()}: ${m.text()}`);
    if (m.type() === 'error') errors.push(m.text());
  });
  const loadStart = Date.now();
  await page.goto(url + '?args=' + encodeURIComponent(kAppArguments.join(' ')), { waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
  const firstFrame = await page.evaluate(() => window.musictoyFirstFrame);
  console.log(`${label}: first frame ${Math.round(firstFrame)} ms after the page's start ` +
    `(${Date.now() - loadStart} ms from the request)`);
  return { context, page, errors };
}

async function audioRuns(page) {
  await page.waitForFunction(() => Module.SDL2 && Module.SDL2.audioContext &&
    Module.SDL2.audioContext.state === 'running', null, { timeout: 10000 }).catch(() => {});
  return page.evaluate(() => !!(Module.SDL2 && Module.SDL2.audioContext &&
    Module.SDL2.audioContext.state === 'running'));
}

// The share of pixels of two PNG pictures of one size that differ by more than kChannelTolerance
// in a channel, and how many colours the first has (sampled), decoded by the browser.
function compare(page, a, b) {
  return page.evaluate(async ({ a, b, tolerance }) => {
    async function pixels(b64) {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    }
    const pa = await pixels(a), pb = await pixels(b);
    if (pa.w !== pb.w || pa.h !== pb.h) return { sizes: [pa.w, pa.h, pb.w, pb.h] };
    let differing = 0;
    const colours = new Set();
    for (let i = 0; i < pa.d.length; i += 4) {
      const d = Math.max(Math.abs(pa.d[i] - pb.d[i]), Math.abs(pa.d[i + 1] - pb.d[i + 1]),
        Math.abs(pa.d[i + 2] - pb.d[i + 2]));
      if (d > tolerance) differing++;
      if (i % 64 === 0) colours.add((pa.d[i] << 16) | (pa.d[i + 1] << 8) | pa.d[i + 2]);
    }
    return { sizes: [pa.w, pa.h, pb.w, pb.h], differing: differing / (pa.w * pa.h), colours: colours.size };
  }, { a: a.toString('base64'), b: b.toString('base64'), tolerance: kChannelTolerance });
}

// `web` looks like `desktop`, the desktop's picture of the same screen, and more like it than like
// `other`, the desktop's picture of another screen (the two screens share much, so the bound alone
// would not tell them apart).
async function checkLike(page, web, desktop, other, what) {
  const stats = await compare(page, web, desktop);
  const others = await compare(page, web, other);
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

// The desktop's pictures of the two screens the page is shown on.
const desktopPictures = {};
function makeDesktopPictures() {
  desktopPictures.menu = desktopPicture(path.join(outDir, 'desktop-menu.png'));
  const sets = path.join(outDir, 'desktop-sets.png');
  const script = path.join(outDir, 'sets.script');
  // The script's canvas pixels count from the bottom: "Choose a set" is at 640, 240 there.
  fs.writeFileSync(script, `wait 1\ntap 640 240\nwait 2\nscreenshot ${sets}\nquit\n`);
  desktopPictures.sets = desktopPicture(sets, script);
  desktopPictures.menuRu = desktopPicture(path.join(outDir, 'desktop-menu-ru.png'), null, 'ru');
}

// The menu with a mouse: the overlay, the first click, the audio, the picture.
async function menuWithMouse(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, 'mouse');
  check(await page.isVisible('#start'), 'the start overlay is shown before the first touch');
  await page.mouse.click(width / 2, height / 2);
  check(await audioRuns(page), 'the audio context runs after the first click');
  check(!(await page.isVisible('#start')), 'the first click takes the overlay away');
  // The menu has had its first second (as the desktop picture), then some.
  await page.waitForTimeout(1500);
  const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-menu.png') });
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(size[0] === width && size[1] === height, `the canvas fills the window (${size[0]}x${size[1]})`);
  await checkLike(page, web, desktopPictures.menu, desktopPictures.sets, 'menu');
  check(errors.length === 0, `mouse: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);

  // The home folder outlives a reload: a file put there, and the app's preference store.
  const home = '/home/web_user';
  await page.evaluate((home) => FS.writeFile(home + '/kept.txt', 'kept'), home);
  const saved = await page.evaluate(() => Module.saveHome());
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
  const kept = await page.evaluate((home) => {
    const exists = (p) => FS.analyzePath(p).exists;
    return { marker: exists(home + '/kept.txt') ? FS.readFile(home + '/kept.txt', { encoding: 'utf8' }) : null,
      prefs: exists(home + '/.local/share/musictoy/prefs.sqlite') };
  }, home);
  check(saved && kept.marker === 'kept' && kept.prefs,
    `the home folder is kept across a reload (saved: ${saved}, file: ${kept.marker}, preferences: ${kept.prefs})`);
  await context.close();
}

// A touch screen: the first tap starts the audio, a tap on "Choose a set" opens the set chooser,
// as the same taps do on the desktop.
async function setsWithTouch(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height }, hasTouch: true },
    'touch');
  await page.touchscreen.tap(width / 2, height / 2);
  check(await audioRuns(page), 'the audio context runs after the first tap');
  await page.waitForTimeout(1000);
  await page.touchscreen.tap(640, 480);  // "Choose a set" (the window is the canvas, y down)
  await page.waitForTimeout(2000);
  const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-sets.png') });
  await checkLike(page, web, desktopPictures.sets, desktopPictures.menu, 'set chooser after a tap');
  check(errors.length === 0, `touch: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await context.close();
}

// A window of another shape: the canvas takes all of it, the app's picture keeps its proportions
// in the middle and the bands above and below stay dark.
async function letterboxed(browser, url) {
  const w = 1000, h = 800;
  const { context, page, errors } = await openPage(browser, url, { viewport: { width: w, height: h } }, 'tall');
  await page.mouse.click(w / 2, h / 2);
  await page.waitForTimeout(1000);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(size[0] === w && size[1] === h, `a ${w}x${h} window: the canvas fills it (${size[0]}x${size[1]})`);
  const shot = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-tall.png') });
  const bands = await page.evaluate(async ({ b64, w, h }) => {
    const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const brightest = (y0, y1) => {
      const d = g.getImageData(0, y0, w, y1 - y0).data;
      let m = 0;
      for (let i = 0; i < d.length; i += 4) m = Math.max(m, d[i], d[i + 1], d[i + 2]);
      return m;
    };
    const picture = Math.round(w * 720 / 1280), top = Math.floor((h - picture) / 2);
    return { top: brightest(0, top - 2), bottom: brightest(top + picture + 2, h), middle: brightest(top + 2, top + picture - 2) };
  }, { b64: shot.toString('base64'), w, h });
  check(bands.top < 16 && bands.bottom < 16 && bands.middle > 128,
    `the picture is letterboxed (brightest channel: ${bands.top} above, ${bands.middle} inside, ${bands.bottom} below)`);
  check(errors.length === 0, `tall: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await context.close();
}

// A Russian browser: the overlay and the app's texts are Russian, the menu as the desktop's in
// Russian.
async function russian(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height }, locale: 'ru-RU' },
    'ru');
  const overlay = await page.textContent('#start');
  check(overlay === 'Нажмите, чтобы начать', `ru: the overlay is in Russian (${overlay})`);
  await page.mouse.click(width / 2, height / 2);
  await page.waitForTimeout(1500);
  const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-menu-ru.png') });
  await checkLike(page, web, desktopPictures.menuRu, desktopPictures.menu, 'ru menu');
  check(errors.length === 0, `ru: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await context.close();
}

// What the page has fetched, counted by the browser's own network log: every response's bytes as
// they came over the wire (headers and compressed bodies), and each clip of the sound pack asked
// for, with when its request went out.
async function watchTraffic(context, page, throttleMbit) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  if (throttleMbit) {
    const bytesPerSecond = throttleMbit * 1e6 / 8;
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 20, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
  }
  const traffic = { bytes: 0, clips: [] };
  cdp.on('Network.requestWillBeSent', (e) => {
    const m = /\/Sounds\/([^/?]+)\.flac$/.exec(e.request.url);
    if (m) traffic.clips.push({ name: m[1], at: Date.now() });
  });
  cdp.on('Network.loadingFinished', (e) => { traffic.bytes += e.encodedDataLength; });
  return traffic;
}

// The largest sample the app's audio output has given since the last call, over `ms`: SDL's
// ScriptProcessorNode fills each block, and the page's handler is wrapped to look at what it wrote.
async function outputPeak(page, ms) {
  await page.evaluate(() => {
    const node = Module.SDL2.audio.scriptProcessorNode;
    if (!node.musictoyWatched) {
      const fill = node.onaudioprocess;
      node.onaudioprocess = (e) => {
        fill(e);
        for (let c = 0; c < e.outputBuffer.numberOfChannels; c++) {
          const d = e.outputBuffer.getChannelData(c);
          let m = window.musictoyPeak || 0;
          for (let i = 0; i < d.length; i++) m = Math.max(m, Math.abs(d[i]));
          window.musictoyPeak = m;
        }
      };
      node.musictoyWatched = true;
    }
    window.musictoyPeak = 0;
  });
  await page.waitForTimeout(ms);
  return page.evaluate(() => window.musictoyPeak);
}

const kByteBudget = 15e6;
const MB = (b) => (b / 1e6).toFixed(2) + ' MB';

// Waits until no clip is on its way and every one asked for has been decoded (the app logs each).
async function clipsSettled(page, traffic, decoded, what) {
  await page.waitForFunction(() => Module.musictoyClips.inFlight === 0, null, { timeout: 60000 }).catch(() => {});
  const pending = traffic.clips.filter((c) => !decoded.has(c.name)).map((c) => c.name);
  check(pending.length === 0, `${what}: every clip fetched has been decoded${pending.length ? ' (not: ' + pending.join(', ') + ')' : ''}`);
}

// The sound pack screen by screen: the menu's first frame and the launchpad's first pad sound
// within the byte budget, no clip of a screen before it opens, and the drum kit's and the DJ
// console's clips fetched when they open, their pads sounding. Under a throttled network (when
// `throttleMbit` is given) a drum pressed before its clip has come is silent with a log line.
async function packPerScreen(browser, url, throttleMbit) {
  const label = throttleMbit ? `pack at ${throttleMbit} Mbit/s` : 'pack';
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, locale: 'en-US' });
  const page = await context.newPage();
  const traffic = await watchTraffic(context, page, throttleMbit);
  const errors = [], decoded = new Map(), silent = [];
  let start = 0;
  page.on('pageerror', (e) => {
    errors.push(e.message);
    consoleLines.push(`${label} pageerror: ${e.message}`);
  });
  page.on('console', (m) => {
    const text = m.text();
    consoleLines.push(`${label} ${m.type()}: ${text}`);
    if (m.type() === 'error') errors.push(text);
    let d = /^Sound '([^']+)' arrived and was decoded in ([0-9.]+) ms/.exec(text);
    if (d) decoded.set(d[1], { ms: Number(d[2]), at: Date.now() - start });
    d = /^Sound '([^']+)' is still downloading; it plays as silence/.exec(text);
    if (d) silent.push(d[1]);
  });
  start = Date.now();
  await page.goto(url + '?args=' + encodeURIComponent(kAppArguments.join(' ')), { waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 120000 });
  const firstFrameAt = Date.now() - start, firstFrameBytes = traffic.bytes;
  check(firstFrameBytes <= kByteBudget, `${label}: the menu's first frame after ${MB(firstFrameBytes)} (budget ${MB(kByteBudget)})`);
  await page.mouse.click(width / 2, height / 2);
  check(await audioRuns(page), `${label}: the audio context runs after the first click`);
  await clipsSettled(page, traffic, decoded, `${label}: menu`);
  // The menu's quiet backing loop starts on its first frame, before its clip may have come; it
  // sounds once the clip is there.
  const backing = await outputPeak(page, 1000);
  check(backing > 0.005, `${label}: the menu's backing loop sounds once its clip has come (output peak ${backing.toFixed(3)})`);
  const menuClips = traffic.clips.map((c) => c.name);
  check(menuClips.every((n) => !/^(dub|kit|dj)_/.test(n)),
    `${label}: the menu fetches no clip of the launchpad, drum kit or DJ console (${menuClips.join(', ')})`);

  // The launchpad: its card's button opens the set chooser, whose button opens the screen.
  const before = traffic.clips.length;
  const launchpadAsked = Date.now() - start;
  await page.keyboard.press('Enter');
  await page.waitForTimeout(500);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module.musictoyClips.inFlight > 0, null, { timeout: 10000 })
    .catch(() => {});
  await clipsSettled(page, traffic, decoded, `${label}: launchpad`);
  const pads = traffic.clips.slice(before).map((c) => c.name);
  const playableAt = Date.now() - start;
  const quiet = await outputPeak(page, 300);
  await page.keyboard.press('1');  // the first pad
  const loud = await outputPeak(page, 700);
  const padBytes = traffic.bytes;
  check(pads.length > 0 && pads.every((n) => n.startsWith('dub_') || n.startsWith('ui_')),
    `${label}: opening the launchpad fetches its clips (${pads.length}: ${pads.slice(0, 3).join(', ')}, ...)`);
  check(loud > 0.05 && loud > 4 * quiet,
    `${label}: the launchpad's first pad sounds (output peak ${loud.toFixed(3)}, ${quiet.toFixed(3)} before the press)`);
  check(padBytes <= kByteBudget, `${label}: the first pad's sound after ${MB(padBytes)} (budget ${MB(kByteBudget)})`);
  const padDecodes = pads.map((n) => decoded.get(n)).filter((d) => d);
  console.log(`${label}: first frame at ${firstFrameAt} ms (${MB(firstFrameBytes)}); launchpad asked for at ` +
    `${launchpadAsked} ms, playable at ${playableAt} ms (${MB(padBytes)} in all); its ${padDecodes.length} clips ` +
    `decoded in ${padDecodes.reduce((a, d) => a + d.ms, 0).toFixed(1)} ms`);

  // Another screen from the menu (Escape goes back to it): its clips come when it opens, and a
  // pad of it sounds. `steps` moves the menu's carousel to its card.
  async function screen(name, prefix, steps, key, during) {
    await page.keyboard.press('Escape');
    await page.waitForTimeout(1500);
    const n = traffic.clips.length;
    check(!traffic.clips.some((c) => c.name.startsWith(prefix)), `${label}: no ${prefix} clip is fetched before the ${name} opens`);
    for (let i = 0; i < steps; i++) {
      await page.keyboard.press('ArrowRight');
      await page.waitForTimeout(400);
    }
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Module.musictoyClips.inFlight > 0, null, { timeout: 10000 })
      .catch(() => {});
    if (during) await during();
    await clipsSettled(page, traffic, decoded, `${label}: ${name}`);
    const fetched = traffic.clips.slice(n).map((c) => c.name);
    check(fetched.length > 0 && fetched.every((c) => c.startsWith(prefix) || c.startsWith('ui_')),
      `${label}: opening the ${name} fetches its clips then (${fetched.length}: ${fetched.slice(0, 3).join(', ')}, ...)`);
    const quiet = await outputPeak(page, 300);
    await page.keyboard.press(key);
    const loud = await outputPeak(page, 1000);
    check(loud > 0.05 && loud > 4 * quiet,
      `${label}: a pad of the ${name} sounds (output peak ${loud.toFixed(3)}, ${quiet.toFixed(3)} before the press)`);
  }
  await screen('drum kit', 'kit_', 1, '1');
  // While the DJ console's songs come (seconds at this speed), the screen waits under the loading
  // overlay, whose figure follows the bytes: its pads give no sound yet, and the frames go on.
  const overlay = async () => {
    await page.waitForTimeout(800);
    const early = await page.locator('#canvas').screenshot();
    const peak = await (async () => {
      const p = outputPeak(page, 1200);
      await page.keyboard.press('q');
      return p;
    })();
    const late = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-dj-loading.png') });
    const coming = await page.evaluate(() => Module.musictoyClips.inFlight);
    const moved = await compare(page, early, late);
    check(coming > 0 && moved.differing > 0 && peak < 0.005,
      `${label}: while the DJ console's clips come (${coming} on the way) the overlay's progress moves ` +
      `(${(moved.differing * 100).toFixed(2)}% of the pixels) and a pressed pad is silent (peak ${peak.toFixed(3)})`);
  };
  await screen('DJ console', 'dj_', 2, 'q', throttleMbit ? overlay : null);
  if (throttleMbit)
    check(silent.some((s) => s.startsWith('hero_backing')),
      `${label}: the menu's backing loop, started before its clip came, was silent with a log line ` +
      `(${silent.join(', ') || 'none'})`);
  check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  console.log(`${label}: ${MB(traffic.bytes)} fetched in all`);
  await context.close();
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  makeDesktopPictures();
  const { server, url } = await serve(pageDir);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader'],
  });
  try {
    await menuWithMouse(browser, url);
    await setsWithTouch(browser, url);
    await letterboxed(browser, url);
    await russian(browser, url);
    await packPerScreen(browser, url);
    await packPerScreen(browser, url, 20);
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
