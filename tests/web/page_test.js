// The web build in real headless Chromium: the page loads, the first click or tap takes the start
// overlay away and starts the audio, the menu (by mouse) and the set chooser (opened by a tap on
// a touch screen) look like the desktop's headless pictures of the same screens, a window of
// another shape letterboxes the picture, a Russian browser gets the Russian texts, and the page
// reports no errors. Run by `scripts/web --check`, which gives:
//   MUSICTOY_PAGE_DIR     the page folder (index.html, app.js, app.wasm, app.data)
//   MUSICTOY_DESKTOP_APP  the desktop build's musictoy (for the reference picture)
//   MUSICTOY_WEB_OUT      where the pictures are written
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const {
  pageDir, outDir, width, height, check, failures, serve, desktopPicture, writeConsole, openPage, audioRuns,
  checkLike, noErrors, fitted,
} = require('./harness');
const player = require('./player_test');
const microphone = require('./microphone_test');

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
  noErrors(errors, 'mouse');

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
  noErrors(errors, 'touch');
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
  const f = await fitted(page, w, h, path.join(outDir, 'web-tall.png'));
  check(f.outside < 16 && f.inside > 128, `the picture is letterboxed in ${f.rect.join(',')} (brightest channel: ` +
    `${f.inside} inside, ${f.outside} outside)`);
  noErrors(errors, 'tall');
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
  noErrors(errors, 'ru');
  await context.close();
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  makeDesktopPictures();
  player.makeDesktopPictures();
  const { server, url } = await serve(pageDir);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader'],
    downloadsPath: outDir,
  });
  try {
    // MUSICTOY_WEB_ONLY=name,name runs only those (while working on one).
    const only = (process.env.MUSICTOY_WEB_ONLY || '').split(',').filter((n) => n);
    for (const run of [menuWithMouse, setsWithTouch, letterboxed, russian, player.launchpad, player.turntable,
      player.purchase, player.channel, player.rotation, player.screens, microphone.blowWithMicrophone,
      microphone.blowRefused]) {
      if (only.length && !only.includes(run.name)) continue;
      await run(browser, url).catch((e) => check(false, `${run.name}: ${e.message.split('\n')[0]}`));
    }
  } finally {
    writeConsole();
    await browser.close();
    server.kill();
  }
  console.log(failures() ? `${failures()} check(s) failed` : 'the page works');
  process.exit(failures() ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
