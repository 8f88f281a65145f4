// The media tests' provider: the adapter surface of both forms (the channel form's operations
// and the room form's) over plain getUserMedia and RTCPeerConnection, with test hooks. Pages of
// one channel or room name meet through the service double's loopback signalling socket
// (test.setSignalUrl); without it a page runs alone. Capture is 320 x 240 at 15 frames per
// second, so two cores carry two sessions.
(function () {
  'use strict';

  window.zuvaroCreateAdapter = async function (sink) {
    const form = sink.form;
    const emit = sink.emit;
    const received = [];
    const rejections = {};
    const peers = new Map();   // remote peer id -> { pc, video, audio, identity }
    let signalUrl = '';
    let socket = null;
    let selfId = '';
    let room = '';
    let camera = null;
    let microphone = null;
    let selectedCamera = null;
    let audioMuted = false;
    let videoMuted = false;
    let joined = false;

    const holds = {};

    function record(op, args) {
      received.push({ op: op, args: Array.prototype.slice.call(args) });

      const rejection = rejections[op];
      if (rejection) {
        delete rejections[op];
        const error = new Error(rejection.message);
        if (typeof rejection.code === 'number') error.code = rejection.code;
        throw error;
      }
    }

    async function openCamera() {
      if (camera) return camera;
      try {
        const constraints = { width: 320, height: 240, frameRate: 15 };
        if (selectedCamera) constraints.deviceId = { exact: selectedCamera };
        const stream = await navigator.mediaDevices.getUserMedia({ video: constraints });
        camera = stream.getVideoTracks()[0];
        if (!selectedCamera) selectedCamera = camera.getSettings().deviceId || null;
        camera.enabled = !videoMuted;
        addTrackToPeers(camera);
      } catch (e) {
        console.warn('no camera: ' + e.name);
      }
      return camera;
    }

    async function openMicrophone() {
      if (microphone) return microphone;
      try {
        const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
        microphone = stream.getAudioTracks()[0];
        microphone.enabled = !audioMuted;
        addTrackToPeers(microphone);
      } catch (e) {
        console.warn('no microphone: ' + e.name);
      }
      return microphone;
    }

    function closeTrack(track) {
      if (!track) return;
      track.stop();
      peers.forEach(function (peer) {
        peer.pc.getSenders().forEach(function (sender) {
          if (sender.track === track) sender.replaceTrack(null);
        });
      });
    }

    function addTrackToPeers(track) {
      peers.forEach(function (peer) {
        const sender = peer.pc.getSenders().find(function (s) { return s.track === null || s.track.kind === track.kind; });
        if (sender) sender.replaceTrack(track);
        else peer.pc.addTrack(track);
        renegotiate(peer);
      });
    }

    // ---- loopback signalling -----------------------------------------------------------

    function send(message) {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    }

    function peerFor(id) {
      let peer = peers.get(id);
      if (peer) return peer;
      const pc = new RTCPeerConnection({ iceServers: [] });
      peer = { id: id, pc: pc, video: null, audio: null, audioElement: null };
      peers.set(id, peer);
      pc.onicecandidate = function (event) {
        if (event.candidate) send({ type: 'signal', to: id, data: { candidate: event.candidate.toJSON() } });
      };
      pc.ontrack = function (event) { onRemoteTrack(peer, event.track); };
      [microphone, camera].forEach(function (track) { if (track) pc.addTrack(track); });
      return peer;
    }

    // One offer at a time: tracks added while an offer waits for its answer go in the next one,
    // so an answer never meets a later offer.
    async function renegotiate(peer) {
      if (!peer.initiator) return;
      if (peer.negotiating) { peer.again = true; return; }
      peer.negotiating = true;
      const offer = await peer.pc.createOffer();
      await peer.pc.setLocalDescription(offer);
      send({ type: 'signal', to: peer.id, data: { sdp: peer.pc.localDescription.toJSON() } });
    }

    async function onSignal(from, data) {
      const peer = peerFor(from);
      if (data.sdp) {
        await peer.pc.setRemoteDescription(data.sdp);
        if (data.sdp.type === 'offer') {
          const answer = await peer.pc.createAnswer();
          await peer.pc.setLocalDescription(answer);
          send({ type: 'signal', to: from, data: { sdp: peer.pc.localDescription.toJSON() } });
        } else {
          peer.negotiating = false;
          if (peer.again) {
            peer.again = false;
            renegotiate(peer);
          }
        }
      } else if (data.candidate) {
        try { await peer.pc.addIceCandidate(data.candidate); } catch (e) { /* a dropped pair */ }
      }
    }

    function remoteUidOf(id) { return Number(id) || 0; }

    function onRemoteTrack(peer, track) {
      if (track.kind === 'video') {
        peer.video = track;
        if (form === 'agora') emit('onRemoteVideoStateChanged', { channelId: room, remoteUid: remoteUidOf(peer.id), state: 'decoding' });
      } else {
        peer.audio = track;
        const element = new Audio();
        element.srcObject = new MediaStream([track]);
        element.play().catch(function () {});
        peer.audioElement = element;
      }
      if (form === 'livekit') {
        emit('trackSubscribed', {
          participant: peer.id,
          publication: publicationOf(track, peer.id, false),
        });
      }
      sink.refreshViews();
    }

    function onPeerJoined(id, initiator) {
      const peer = peerFor(id);
      peer.initiator = initiator;
      if (form === 'agora') emit('onUserJoined', { channelId: room, remoteUid: remoteUidOf(id) });
      else emit('participantConnected', { identity: id });
      if (initiator) renegotiate(peer);
    }

    function onPeerLeft(id) {
      const peer = peers.get(id);
      if (!peer) return;
      peer.pc.close();
      peers.delete(id);
      if (form === 'agora') emit('onUserOffline', { channelId: room, remoteUid: remoteUidOf(id), reason: 'quit' });
      else emit('participantDisconnected', { identity: id });
    }

    function openSignalling(name, id) {
      room = name;
      selfId = String(id);
      if (!signalUrl) return Promise.resolve();
      return new Promise(function (resolve, reject) {
        socket = new WebSocket(signalUrl);
        socket.onopen = function () { send({ type: 'join', room: name, peer: selfId }); };
        socket.onerror = function () { reject(new Error('network error: signalling unreachable')); };
        socket.onmessage = function (event) {
          const message = JSON.parse(event.data);
          if (message.type === 'peers') {
            message.peers.forEach(function (peer) { onPeerJoined(peer, true); });
            resolve();
          } else if (message.type === 'joined') {
            onPeerJoined(message.peer, false);
          } else if (message.type === 'left') {
            onPeerLeft(message.peer);
          } else if (message.type === 'signal') {
            onSignal(message.from, message.data);
          }
        };
      });
    }

    function closeSignalling() {
      if (socket) socket.close();
      socket = null;
      peers.forEach(function (peer) { peer.pc.close(); });
      peers.clear();
    }

    // ---- snapshots ---------------------------------------------------------------------

    function publicationOf(track, owner, local) {
      return {
        sid: 'PUB_' + track.id,
        kind: track.kind,
        source: track.kind === 'video' ? 'camera' : 'microphone',
        muted: !track.enabled,
        track: { id: track.id, participant: owner, source: track.kind === 'video' ? 'camera' : 'microphone' },
        local: local,
      };
    }

    const adapter = {
      info: function () { return { provider: 'fake', form: form }; },
      snapshot: function () {
        if (form !== 'livekit') return undefined;
        const remote = [];
        peers.forEach(function (peer) {
          remote.push({
            identity: peer.id,
            sid: 'PA_' + peer.id,
            video: peer.video ? [publicationOf(peer.video, peer.id, false)] : [],
            audio: peer.audio ? [publicationOf(peer.audio, peer.id, false)] : [],
          });
        });
        return {
          identity: selfId,
          local: camera ? [publicationOf(camera, selfId, true)] : [],
          remote: remote,
          selectedVideoInput: selectedCamera,
        };
      },
      videoTrackFor: function (target) {
        if (target.kind === 'local') return camera;
        for (const peer of peers.values()) {
          if (target.trackId && peer.video && peer.video.id === target.trackId) return peer.video;
          if (target.uid !== undefined && remoteUidOf(peer.id) === target.uid) return peer.video;
        }
        return null;
      },

      // ---- the channel form ----
      initialize: async function () { record('initialize', arguments); },
      enableAudio: async function () { record('enableAudio', arguments); await openMicrophone(); },
      enableLocalAudio: async function (enabled) {
        record('enableLocalAudio', arguments);
        if (enabled) await openMicrophone();
        else { closeTrack(microphone); microphone = null; }
      },
      setAudioProfile: async function () { record('setAudioProfile', arguments); },
      setClientRole: async function () { record('setClientRole', arguments); },
      enableVideo: async function () { record('enableVideo', arguments); await openCamera(); },
      disableVideo: async function () { record('disableVideo', arguments); closeTrack(camera); camera = null; },
      startPreview: async function () { record('startPreview', arguments); await openCamera(); },
      stopPreview: async function () { record('stopPreview', arguments); },
      joinChannel: async function (token, channelId, uid) {
        record('joinChannel', arguments);
        await openSignalling(channelId, uid);
        joined = true;
        emit('onJoinChannelSuccess', { channelId: channelId, localUid: uid, elapsed: 1 });
        emit('onConnectionStateChanged', { channelId: channelId, localUid: uid, state: 'connected', reason: 'JOIN_SUCCESS' });
      },
      leaveChannel: async function () {
        record('leaveChannel', arguments);
        closeSignalling();
        if (joined) emit('onLeaveChannel', { channelId: room });
        joined = false;
      },
      renewToken: async function () { record('renewToken', arguments); },
      muteLocalAudioStream: async function (muted) {
        record('muteLocalAudioStream', arguments);
        audioMuted = muted;
        if (microphone) microphone.enabled = !muted;
      },
      muteLocalVideoStream: async function (muted) {
        record('muteLocalVideoStream', arguments);
        videoMuted = muted;
        if (camera) camera.enabled = !muted;
      },
      switchCamera: async function () { record('switchCamera', arguments); },
      release: async function () {
        record('release', arguments);
        closeSignalling();
        closeTrack(camera); camera = null;
        closeTrack(microphone); microphone = null;
      },

      // ---- the room form ----
      connect: async function (url, token) {
        record('connect', arguments);
        // The room's server address may be the loopback socket itself; the token names the room.
        if (!signalUrl && /\/rtc-loopback$/.test(url)) signalUrl = url;
        const identity = 'p' + Math.floor(Math.random() * 1e9);
        await openSignalling(token, identity);
        emit('roomConnected', {});
      },
      setMicrophoneEnabled: async function (enabled) {
        record('setMicrophoneEnabled', arguments);
        if (enabled) {
          audioMuted = false;
          await openMicrophone();
          if (microphone) microphone.enabled = true;
        } else if (microphone) {
          audioMuted = true;
          microphone.enabled = false;
        }
      },
      setCameraEnabled: async function (enabled) {
        record('setCameraEnabled', arguments);
        if (!enabled) {
          closeTrack(camera); camera = null;
          return null;
        }
        await openCamera();
        return camera ? publicationOf(camera, selfId, true) : null;
      },
      videoInputs: async function () {
        record('videoInputs', arguments);
        const devices = await navigator.mediaDevices.enumerateDevices();
        return devices.filter(function (d) { return d.kind === 'videoinput'; })
          .map(function (d) { return { deviceId: d.deviceId, label: d.label, kind: d.kind }; });
      },
      selectVideoInput: async function (deviceId) {
        record('selectVideoInput', arguments);
        selectedCamera = deviceId;
      },
      disconnect: async function () {
        record('disconnect', arguments);
        closeSignalling();
        emit('disconnected', { reason: 'clientInitiated' });
      },
      dispose: async function () {
        record('dispose', arguments);
        closeTrack(camera); camera = null;
        closeTrack(microphone); microphone = null;
      },

      // ---- test hooks ----
      'test.received': function () { return received; },
      'test.emit': function (events) {
        events.forEach(function (event) { emit(event.name, event.data); });
      },
      'test.holdNext': function (op) { holds[op] = true; },
      // What a request from the page to `url` gives: its HTTP status, or "refused".
      'test.fetch': function (url) {
        return fetch(url, { mode: 'no-cors' }).then(function (response) { return String(response.status); },
                                                     function () { return 'refused'; });
      },
      // Whether a script from `url` loads and runs in the page.
      'test.loadScript': function (url) {
        return new Promise(function (resolve) {
          const script = document.createElement('script');
          script.src = url;
          script.onload = function () { resolve(true); };
          script.onerror = function () { resolve(false); };
          document.head.appendChild(script);
        });
      },
      'test.rejectNext': function (op, code, message) {
        rejections[op] = { code: code, message: message };
      },
      'test.console': function (level, text) {
        if (level === 'error') console.error(text);
        else console.log(text);
      },
      'test.setSignalUrl': function (url) { signalUrl = url; },
      'test.devices': function () { return { camera: !!camera, microphone: !!microphone }; },
      // Sends the view page named `viewName` (the bridge names them "view<id>") to `url` and
      // gives what the page there posts back to its opener.
      'test.probe': function (url, viewName) {
        return new Promise(function (resolve, reject) {
          window.addEventListener('message', function onMessage(event) {
            if (event.origin === location.origin) return;
            window.removeEventListener('message', onMessage);
            resolve({ origin: event.origin, data: event.data });
          });
          const opened = window.open(url, viewName);
          if (!opened) reject(new Error('no window for the probe'));
        });
      },
      // Never answers: the application's side gives up on its own.
      'test.hang': function () { return new Promise(function () {}); },
      'test.inboundStats': async function () {
        const result = { audioEnergy: 0, framesDecoded: 0, peers: peers.size };
        for (const peer of peers.values()) {
          const report = await peer.pc.getStats();
          report.forEach(function (stat) {
            if (stat.type !== 'inbound-rtp') return;
            if (stat.kind === 'audio' && stat.totalAudioEnergy) result.audioEnergy += stat.totalAudioEnergy;
            if (stat.kind === 'video' && stat.framesDecoded) result.framesDecoded += stat.framesDecoded;
          });
        }
        return result;
      },
    };
    // A held operation is recorded and never answers.
    Object.keys(adapter).forEach(function (name) {
      const operation = adapter[name];
      if (typeof operation !== 'function' || name.indexOf('test.') === 0) return;
      adapter[name] = function () {
        if (!holds[name]) return operation.apply(adapter, arguments);
        delete holds[name];
        received.push({ op: name, args: Array.prototype.slice.call(arguments) });
        return new Promise(function () {});
      };
    });
    return adapter;
  };
})();
