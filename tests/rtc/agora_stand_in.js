// A stand-in for the Agora Web SDK's bundle, served under its name to the real channel adapter
// where no Agora service can be reached. It keeps the library's rule that matters to the
// adapter: a track reaches the channel only once it is published, and publishing needs the
// channel joined. What the channel receives is written to the console, one line each, for the
// test to read: "agora stand-in: published audio", "... unpublished video", "... joined 5".
(function () {
  'use strict';

  function say(text) { console.warn('agora stand-in: ' + text); }

  function exception(code, message) {
    const error = new Error(message);
    error.code = code;
    error.name = 'AgoraRTCException';
    return error;
  }

  function makeTrack(kind) {
    let muted = false;
    return {
      kind: kind,
      getTrackLabel: function () { return 'stand-in ' + kind; },
      getMediaStreamTrack: function () { return null; },
      setMuted: async function (value) {
        if (value !== muted) say((value ? 'muted ' : 'unmuted ') + kind);
        muted = !!value;
      },
      setDevice: async function () {},
      close: function () { say('closed ' + kind); },
      play: function () {},
      once: function () {},
    };
  }

  function makeClient() {
    const listeners = {};
    const published = new Set();
    let joined = false;
    return {
      on: function (name, fn) { (listeners[name] = listeners[name] || []).push(fn); },
      removeAllListeners: function () { Object.keys(listeners).forEach(function (k) { delete listeners[k]; }); },
      join: async function (appId, channel, token, uid) {
        joined = true;
        const assigned = uid || 1001;
        say('joined ' + assigned);
        return assigned;
      },
      leave: async function () {
        joined = false;
        published.clear();
      },
      publish: async function (tracks) {
        const list = Array.isArray(tracks) ? tracks : [tracks];
        if (!joined) throw exception('INVALID_OPERATION', 'publish before the join');
        list.forEach(function (track) {
          if (published.has(track)) throw exception('INVALID_OPERATION', 'already published');
        });
        list.forEach(function (track) {
          published.add(track);
          say('published ' + track.kind);
        });
      },
      unpublish: async function (track) {
        if (published.delete(track)) say('unpublished ' + track.kind);
      },
      subscribe: async function () {},
      renewToken: async function () {},
    };
  }

  window.AgoraRTC = {
    VERSION: 'stand-in',
    setLogLevel: function () {},
    disableLogUpload: function () {},
    createClient: function () { return makeClient(); },
    createMicrophoneAudioTrack: async function () { return makeTrack('audio'); },
    createCameraVideoTrack: async function () { return makeTrack('video'); },
    getCameras: async function () { return [{ deviceId: 'stand-in', label: 'stand-in video' }]; },
  };
})();
