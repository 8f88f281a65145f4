// The channel form over Agora's Web SDK (AgoraRTC_N-production.js): one function per operation
// of the application's engine, named as there, and its events through the bridge's sink. Where
// the Web SDK has no call of that name, the adapter keeps the value and applies it to the
// tracks it makes.
(function () {
  'use strict';

  // The library's error names and the application's codes.
  const codeOfName = {
    INVALID_PARAMS: -2,
    INVALID_OPERATION: -17,
    UID_CONFLICT: -17,
    INVALID_TOKEN: 110,
    TOKEN_EXPIRED: 110,
    DYNAMIC_KEY_EXPIRED: 110,
    INVALID_DYNAMIC_KEY: 110,
    NO_AUTHORITY: 403,
    PERMISSION_DENIED: 403,
  };
  const networkNames = new Set([
    'NETWORK_ERROR', 'NETWORK_TIMEOUT', 'NETWORK_RESPONSE_ERROR', 'CAN_NOT_GET_GATEWAY_SERVER',
    'WS_ABORT', 'WS_DISCONNECT', 'WS_ERR', 'OPERATION_ABORTED',
  ]);

  // A join that has neither succeeded nor failed by then is ended, as the room form's connect.
  const kJoinTimeoutMs = 10000;

  function failure(code, message) {
    const error = new Error(message);
    error.zuvaroCode = code;
    return error;
  }

  function mapError(e) {
    if (e && typeof e.zuvaroCode === 'number') return { code: e.zuvaroCode, message: e.message };
    const name = e && typeof e.code === 'string' ? e.code : '';
    const text = e && e.message ? String(e.message) : String(e);
    if (Object.prototype.hasOwnProperty.call(codeOfName, name)) return { code: codeOfName[name], message: text };
    if (/invalid token|token expired|dynamic key expired/i.test(text)) return { code: 110, message: text };
    if (networkNames.has(name)) return { code: null, message: 'network error: ' + text };
    return { code: null, message: text };
  }

  function stateName(state) {
    switch (state) {
      case 'CONNECTING': return 'connecting';
      case 'CONNECTED': return 'connected';
      case 'RECONNECTING': return 'reconnecting';
      case 'DISCONNECTED': return 'disconnected';
      default: return null;
    }
  }

  window.zuvaroCreateAdapter = async function (sink) {
    const AgoraRTC = window.AgoraRTC;
    if (!AgoraRTC) throw new Error('the Agora library did not load');
    const emit = sink.emit;
    AgoraRTC.setLogLevel(2);  // warnings
    AgoraRTC.disableLogUpload();

    let client = null;
    let appId = '';
    let channel = '';
    let localUid = 0;
    let joining = false;
    let joined = false;
    let options = {};
    let audioEnabled = false;
    let videoEnabled = false;
    let previewing = false;
    let audioProfile = null;
    let audioMuted = false;
    let videoMuted = false;
    let microphone = null;
    let camera = null;
    // What goes to the channel: a track is sent once it is published, and the library never
    // publishes one by itself. Set at the join from its options, and by switching a device on.
    let sendAudio = false;
    let sendVideo = false;
    const published = new Set();
    const remoteVideo = new Map();  // uid -> remote video track

    function connection() { return { channelId: channel, localUid: localUid }; }

    function requireClient() {
      if (!client) throw failure(-7, 'engine not initialized');
    }

    async function openMicrophone() {
      if (microphone) return microphone;
      try {
        const config = { AEC: true, ANS: true, AGC: true };
        if (audioProfile) config.encoderConfig = audioProfile;
        microphone = await AgoraRTC.createMicrophoneAudioTrack(config);
        if (audioMuted) await microphone.setMuted(true);
        if (sendAudio) await publish(microphone);
      } catch (e) {
        console.warn('no microphone: ' + (e && e.message ? e.message : e));
        microphone = null;
      }
      return microphone;
    }

    async function openCamera() {
      if (camera) return camera;
      try {
        camera = await AgoraRTC.createCameraVideoTrack();
        if (videoMuted) await camera.setMuted(true);
        if (sendVideo) await publish(camera);
      } catch (e) {
        console.warn('no camera: ' + (e && e.message ? e.message : e));
        camera = null;
      }
      sink.refreshViews();
      return camera;
    }

    // Publishes `track` unless it is already, while in the channel.
    async function publish(track) {
      if (!track || !joined || !client || published.has(track)) return;
      await client.publish(track);
      published.add(track);
    }

    async function closeTrack(track) {
      if (!track) return;
      if (published.delete(track) && joined && client) {
        try { await client.unpublish(track); } catch (e) { /* gone with the channel */ }
      }
      track.close();
    }

    // Switching a device on sends it: a track that was off at the join (or never made) is
    // opened and published, not only unmuted. Fails when nothing can be sent, so that the
    // application's switch shows what really goes out.
    async function switchOn(kind) {
      const isAudio = kind === 'audio';
      if (isAudio) sendAudio = true;
      else sendVideo = true;
      if (!joined) return;
      if (isAudio ? !audioEnabled : !videoEnabled) return;
      const track = isAudio ? (microphone || (await openMicrophone())) : (camera || (await openCamera()));
      if (!track) throw failure(null, isAudio ? 'no microphone to send' : 'no camera to send');
      await publish(track);
    }

    function forgetChannel() {
      joining = false;
      joined = false;
      sendAudio = false;
      sendVideo = false;
      published.clear();
      remoteVideo.clear();
    }

    function listen() {
      client.on('connection-state-change', function (current, previous, reason) {
        const state = stateName(current);
        if (!state) return;
        // A join that fails is reported as its error followed by the state failed.
        if (joining && state === 'disconnected') return;
        emit('onConnectionStateChanged', Object.assign(connection(), { state: state, reason: reason || '' }));
      });
      client.on('user-joined', function (user) {
        emit('onUserJoined', Object.assign(connection(), { remoteUid: Number(user.uid) }));
      });
      client.on('user-left', function (user, reason) {
        remoteVideo.delete(Number(user.uid));
        const why = reason === 'ServerTimeOut' ? 'dropped' : reason === 'BecomeAudience' ? 'becameAudience' : 'quit';
        emit('onUserOffline', Object.assign(connection(), { remoteUid: Number(user.uid), reason: why }));
      });
      client.on('user-published', async function (user, mediaType) {
        const uid = Number(user.uid);
        const wanted = mediaType === 'audio' ? options.autoSubscribeAudio : options.autoSubscribeVideo;
        if (!wanted) return;
        try {
          if (mediaType === 'video') {
            emit('onRemoteVideoStateChanged', Object.assign(connection(), { remoteUid: uid, state: 'starting' }));
          }
          await client.subscribe(user, mediaType);
          if (mediaType === 'audio') {
            user.audioTrack.play();
          } else {
            remoteVideo.set(uid, user.videoTrack);
            user.videoTrack.once('first-frame-decoded', function () {
              emit('onRemoteVideoStateChanged', Object.assign(connection(), { remoteUid: uid, state: 'decoding' }));
            });
            sink.refreshViews();
          }
        } catch (e) {
          const mapped = mapError(e);
          emit('onError', { code: mapped.code === null ? 0 : mapped.code, message: mapped.message });
          if (mediaType === 'video') {
            emit('onRemoteVideoStateChanged', Object.assign(connection(), { remoteUid: uid, state: 'failed' }));
          }
        }
      });
      client.on('user-unpublished', function (user, mediaType) {
        if (mediaType !== 'video') return;
        const uid = Number(user.uid);
        remoteVideo.delete(uid);
        emit('onRemoteVideoStateChanged', Object.assign(connection(), { remoteUid: uid, state: 'stopped' }));
        sink.refreshViews();
      });
      client.on('token-privilege-will-expire', function () { emit('onTokenPrivilegeWillExpire', connection()); });
      client.on('token-privilege-did-expire', function () { emit('onRequestToken', connection()); });
    }

    async function publishJoined() {
      const tracks = [];
      if (sendAudio && audioEnabled && (await openMicrophone()) && !published.has(microphone)) tracks.push(microphone);
      if (sendVideo && videoEnabled && (await openCamera()) && !published.has(camera)) tracks.push(camera);
      if (!tracks.length) return;
      await client.publish(tracks);
      tracks.forEach(function (track) { published.add(track); });
    }

    const adapter = {
      info: function () { return { library: 'agora-rtc-sdk-ng', version: AgoraRTC.VERSION }; },
      mapError: mapError,
      // The library's error of that name, as its own calls raise them.
      sampleError: function (name, message) {
        const error = new Error(message);
        error.code = name;
        error.name = 'AgoraRTCException';
        return error;
      },
      videoTrackFor: function (target) {
        if (target.kind === 'local') return previewing && camera ? camera.getMediaStreamTrack() : null;
        const track = remoteVideo.get(Number(target.uid));
        return track ? track.getMediaStreamTrack() : null;
      },

      initialize: async function (context) {
        if (!context || !String(context.appId || '').trim()) throw failure(-2, 'invalid app id');
        appId = context.appId;
        // The communication profile: the "rtc" mode, where everyone may publish.
        client = AgoraRTC.createClient({ mode: 'rtc', codec: 'vp8' });
        listen();
      },
      enableAudio: async function () {
        requireClient();
        audioEnabled = true;
        await openMicrophone();
      },
      enableLocalAudio: async function (enabled) {
        requireClient();
        audioEnabled = enabled;
        if (enabled) await openMicrophone();
        else { await closeTrack(microphone); microphone = null; }
      },
      setAudioProfile: async function (profile) {
        requireClient();
        audioProfile = profile === 'speech_standard' ? 'speech_standard' : null;
      },
      setClientRole: async function () {
        // The "rtc" mode makes everyone a broadcaster.
        requireClient();
      },
      enableVideo: async function () {
        requireClient();
        videoEnabled = true;
        await openCamera();
      },
      disableVideo: async function () {
        requireClient();
        videoEnabled = false;
        previewing = false;
        await closeTrack(camera);
        camera = null;
        sink.refreshViews();
      },
      startPreview: async function () {
        requireClient();
        previewing = true;
        if (videoEnabled) await openCamera();
        sink.refreshViews();
      },
      stopPreview: async function () {
        requireClient();
        previewing = false;
        sink.refreshViews();
      },
      joinChannel: async function (token, channelId, uid, mediaOptions) {
        requireClient();
        if (!String(token || '').trim() || !String(channelId || '').trim()) throw failure(-2, 'invalid token or channel name');
        if (joining || joined) throw failure(-17, 'already in a channel');
        options = mediaOptions || {};
        sendAudio = !!options.publishMicrophoneTrack;
        sendVideo = !!options.publishCameraTrack;
        published.clear();
        channel = channelId;
        localUid = Number(uid) || 0;
        joining = true;
        const joiningClient = client;
        const limit = setTimeout(function () {
          // The library retries an unreachable service without end; leaving ends its join, which
          // then fails with the library's own error.
          if (joining && client === joiningClient) joiningClient.leave().catch(function () {});
        }, kJoinTimeoutMs);
        // The join's outcome comes as events: success, or its error and the state failed.
        client.join(appId, channelId, token, localUid || null).then(async function (assigned) {
          clearTimeout(limit);
          joining = false;
          joined = true;
          localUid = Number(assigned) || localUid;
          emit('onJoinChannelSuccess', Object.assign(connection(), { elapsed: 0 }));
          try {
            await publishJoined();
          } catch (e) {
            const mapped = mapError(e);
            emit('onError', { code: mapped.code === null ? 0 : mapped.code, message: mapped.message });
          }
        }, function (e) {
          clearTimeout(limit);
          joining = false;
          const mapped = mapError(e);
          emit('onError', { code: mapped.code === null ? 0 : mapped.code, message: mapped.message });
          emit('onConnectionStateChanged', Object.assign(connection(), { state: 'failed', reason: e && e.code ? String(e.code) : '' }));
        });
      },
      leaveChannel: async function () {
        requireClient();
        const wasIn = joined || joining;
        forgetChannel();
        await client.leave();
        if (wasIn) emit('onLeaveChannel', connection());
        sink.refreshViews();
      },
      renewToken: async function (token) {
        requireClient();
        await client.renewToken(token);
      },
      muteLocalAudioStream: async function (muted) {
        requireClient();
        audioMuted = muted;
        if (microphone) await microphone.setMuted(muted);
        if (!muted) await switchOn('audio');
      },
      muteLocalVideoStream: async function (muted) {
        requireClient();
        videoMuted = muted;
        if (camera) await camera.setMuted(muted);
        if (!muted) await switchOn('video');
      },
      switchCamera: async function () {
        requireClient();
        if (!camera) return;
        const cameras = await AgoraRTC.getCameras();
        if (cameras.length < 2) return;
        const current = camera.getTrackLabel();
        const index = cameras.findIndex(function (device) { return device.label === current; });
        await camera.setDevice(cameras[(index + 1) % cameras.length].deviceId);
      },
      release: async function () {
        if (!client) return;
        try {
          if (joined || joining) await client.leave();
        } finally {
          await closeTrack(camera);
          await closeTrack(microphone);
          camera = null;
          microphone = null;
          client.removeAllListeners();
          client = null;
          forgetChannel();
        }
      },
    };
    return adapter;
  };
})();
