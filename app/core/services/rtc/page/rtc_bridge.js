// The page side of a media session: it registers on the application's channel, loads the
// library bundle and the adapter the page was opened with, runs each operation the application
// sends and answers it, numbers the adapter's events, and puts tracks on the view pages the
// application asked for.
(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const form = params.get('form') || 'agora';
  const adapterFile = params.get('adapter') || '';
  // The library each adapter runs on; a test's provider brings none.
  const bundles = {
    'agora_adapter.js': ['AgoraRTC_N-production.js'],
    'livekit_adapter.js': ['livekit-client.umd.js'],
  };

  let host = null;
  let adapter = null;
  let eventSeq = 0;
  const views = new Map();

  function post(message) {
    if (host) host.post(JSON.stringify(message));
  }

  function snapshot() {
    try {
      return adapter && typeof adapter.snapshot === 'function' ? adapter.snapshot() : undefined;
    } catch (e) {
      return undefined;
    }
  }

  function emit(name, data) {
    const message = { t: 'event', seq: ++eventSeq, name: name, data: data || {} };
    const state = snapshot();
    if (state !== undefined) message.state = state;
    post(message);
    refreshViews();
  }

  function errorOf(e) {
    if (adapter && typeof adapter.mapError === 'function') {
      try {
        return adapter.mapError(e);
      } catch (ignored) {
        // the plain form below
      }
    }
    const code = e && typeof e.code === 'number' ? e.code : null;
    const message = e && e.message ? String(e.message) : String(e);
    return { code: code, message: message };
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = function () { reject(new Error('could not load ' + src)); };
      document.head.appendChild(script);
    });
  }

  // ---- views -------------------------------------------------------------------------------

  function viewVideo(view) {
    try {
      if (!view.window || view.window.closed) return null;
      const doc = view.window.document;
      if (!doc || doc.readyState !== 'complete') return null;
      return doc.querySelector('video');
    } catch (e) {
      return null;
    }
  }

  function attach(view) {
    const video = viewVideo(view);
    if (!video) return false;
    if (view.target.mirror) video.classList.add('mirrored');
    const track = adapter && typeof adapter.videoTrackFor === 'function' ? adapter.videoTrackFor(view.target) : null;
    const current = video.srcObject ? video.srcObject.getVideoTracks()[0] : null;
    if (track === current) return true;
    video.srcObject = track ? new MediaStream([track]) : null;
    if (track) video.play().catch(function () {});
    return true;
  }

  function refreshViews() {
    views.forEach(function (view) { attach(view); });
  }

  function openView(target) {
    const win = window.open('view.html', 'view' + target.viewId);
    if (!win) return;
    const view = { target: target, window: win };
    views.set(target.viewId, view);
    const settle = function () {
      if (!views.has(target.viewId)) return;
      if (!attach(view)) setTimeout(settle, 50);
    };
    settle();
  }

  function closeViews() {
    views.forEach(function (view) {
      try { view.window.close(); } catch (e) { /* already gone */ }
    });
    views.clear();
  }

  function viewStats() {
    const stats = [];
    views.forEach(function (view, id) {
      const video = viewVideo(view);
      const quality = video && video.getVideoPlaybackQuality ? video.getVideoPlaybackQuality() : null;
      stats.push({
        viewId: id,
        attached: !!(video && video.srcObject),
        width: video ? video.videoWidth : 0,
        height: video ? video.videoHeight : 0,
        framesDecoded: quality ? quality.totalVideoFrames : 0,
        mirrored: !!(video && video.classList.contains('mirrored')),
      });
    });
    return stats;
  }

  // A small sample of what a view's video element shows: its mean brightness and a checksum of
  // its pixels, so a test sees that the picture is there and moves.
  function viewSample(viewId) {
    const view = views.get(viewId);
    const video = view ? viewVideo(view) : null;
    if (!video || !video.videoWidth) return null;
    const canvas = view.window.document.createElement('canvas');
    canvas.width = 32;
    canvas.height = 24;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let brightness = 0;
    let checksum = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      brightness += pixels[i] + pixels[i + 1] + pixels[i + 2];
      checksum = (checksum * 31 + pixels[i] + 7 * pixels[i + 1] + 13 * pixels[i + 2]) >>> 0;
    }
    return { brightness: brightness / (pixels.length / 4) / 3, checksum: checksum };
  }

  // The picture a view shows, as a PNG data address, mirrored as shown.
  function viewPicture(viewId) {
    const view = views.get(viewId);
    const video = view ? viewVideo(view) : null;
    if (!video || !video.videoWidth) return null;
    const canvas = view.window.document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    if (view.target.mirror) {
      context.translate(canvas.width, 0);
      context.scale(-1, 1);
    }
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/png');
  }

  // ---- operations --------------------------------------------------------------------------

  // The bridge's own operations, beside the adapter's.
  const bridgeOperations = {
    'bridge.viewStats': viewStats,
    'bridge.viewSample': viewSample,
    'bridge.viewPicture': viewPicture,
    'bridge.ping': function () { return null; },
    // What the adapter makes of the library's error of that name.
    'bridge.mapError': function (name, message, status) {
      if (!adapter || typeof adapter.sampleError !== 'function') throw new Error('the adapter names no errors');
      return errorOf(adapter.sampleError(name, message, status));
    },
  };

  async function run(message) {
    const answer = { t: 'answer', id: message.id };
    try {
      let fn = bridgeOperations[message.op];
      let self = null;
      if (!fn && adapter && Object.prototype.hasOwnProperty.call(adapter, message.op) && typeof adapter[message.op] === 'function') {
        fn = adapter[message.op];
        self = adapter;
      }
      if (!fn) throw new Error('unknown operation: ' + message.op);
      const result = await fn.apply(self, message.args || []);
      answer.ok = true;
      answer.result = result === undefined ? null : result;
      if (message.op === 'release' || message.op === 'dispose') closeViews();
    } catch (e) {
      answer.ok = false;
      answer.error = errorOf(e);
    }
    const state = snapshot();
    if (state !== undefined) answer.state = state;
    post(answer);
    refreshViews();
  }

  function receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (message.t === 'call') run(message);
    else if (message.t === 'view') openView(message.target);
  }

  async function start() {
    const libraries = bundles[adapterFile] || [];
    for (const library of libraries) await loadScript(library);
    await loadScript(adapterFile);
    if (typeof window.zuvaroCreateAdapter !== 'function') throw new Error('adapter did not load: ' + adapterFile);
    adapter = await window.zuvaroCreateAdapter({ form: form, emit: emit, refreshViews: refreshViews });
    const info = typeof adapter.info === 'function' ? adapter.info() : {};
    info.adapter = adapterFile;
    info.form = form;
    const chromium = /Chrome\/([\d.]+)/.exec(navigator.userAgent);
    info.chromium = chromium ? chromium[1] : '';
    post({ t: 'ready', info: info });
  }

  // eslint-disable-next-line no-undef
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.rtcHost;
    host.command.connect(receive);
    start().catch(function (e) {
      post({ t: 'failed', message: e && e.message ? String(e.message) : String(e) });
    });
  });
})();
