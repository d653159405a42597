// The sound pack's clips, fetched into the app's file system the first time the app asks for each
// one (engine/audio/resources.cpp lists them from the pack's manifest). The bytes are counted as
// they come, for the loading overlay's progress and for whoever measures the page.
Module.musictoyClips = { wanted: 0, arrived: 0, inFlight: 0 };
Module.musictoyFetchClip = function (id, path, bytes) {
  const clips = Module.musictoyClips;
  clips.wanted += bytes;
  clips.inFlight++;
  const url = path.replace(/^\/+/, '');
  const slash = path.lastIndexOf('/');
  // Written under a dot name (which the app's listing skips) and renamed: never seen half-written.
  const part = path.slice(0, slash + 1) + '.' + path.slice(slash + 1) + '.part';
  let got = 0;
  const finish = (ok) => {
    clips.inFlight--;
    // A failed fetch counts as come, so the progress still reaches its end.
    if (!ok) clips.arrived += Math.max(0, bytes - got);
    Module._mt_web_clip_arrived(id, ok ? 1 : 0);
  };
  fetch(url).then(async (response) => {
    if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
    const reader = response.body.getReader();
    const chunks = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      got += value.length;
      clips.arrived += value.length;
    }
    const data = new Uint8Array(got);
    let at = 0;
    for (const c of chunks) {
      data.set(c, at);
      at += c.length;
    }
    FS.writeFile(part, data);
    FS.rename(part, path);
    finish(true);
  }).catch((e) => {
    console.warn('The sound ' + url + ' could not be downloaded: ' + e);
    finish(false);
  });
};
