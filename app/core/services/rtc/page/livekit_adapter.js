// The room form over LiveKit's JavaScript SDK (livekit-client.umd.js): one function per
// operation of the application's room, named as there, and the room's events through the
// bridge's sink. Every subscribed remote audio track plays through an audio element of the page.
(function () {
  'use strict';

  const kConnectTimeoutMs = 10000;

  function failure(code, message) {
    const error = new Error(message);
    error.zuvaroCode = code;
    return error;
  }

  window.zuvaroCreateAdapter = async function (sink) {
    const LK = window.LivekitClient;
    if (!LK) throw new Error('the LiveKit library did not load');
    const emit = sink.emit;
    LK.setLogLevel('warn');

    const reasonName = function (table, value) {
      if (table && typeof value === 'number' && typeof table[value] === 'string') return table[value];
      return value === undefined || value === null ? 'unknown' : String(value);
    };

    function mapError(e) {
      if (e && typeof e.zuvaroCode === 'number') return { code: e.zuvaroCode, message: e.message };
      const text = e && e.message ? String(e.message) : String(e);
      if (e instanceof LK.ConnectionError) {
        const reason = reasonName(LK.ConnectionErrorReason, e.reason);
        if (reason === 'NotAllowed') {
          // The server refused the token (401) or what it allows (403).
          if (e.status === 403) return { code: 403, message: text };
          return { code: 110, message: text };
        }
        if (reason === 'ServerUnreachable' || reason === 'Timeout' || reason === 'InternalError' || reason === 'WebSocket') {
          return { code: null, message: 'network error: ' + text };
        }
        return { code: null, message: text };
      }
      if (LK.PublishTrackError && e instanceof LK.PublishTrackError) return { code: 403, message: text };
      if (e && e.name === 'TypeError' && /argument|invalid/i.test(text)) return { code: -2, message: text };
      return { code: null, message: text };
    }

    let room = new LK.Room();
    const audioElements = new Map();  // track sid -> element

    function idOf(publication) {
      return publication.trackSid || (publication.track && publication.track.sid) || '';
    }

    function publicationOf(publication, owner) {
      const track = publication.track;
      return {
        sid: publication.trackSid || '',
        kind: publication.kind === LK.Track.Kind.Audio ? 'audio' : 'video',
        source: publication.source || 'unknown',
        muted: !!publication.isMuted,
        track: track ? { id: idOf(publication), participant: owner, source: publication.source || 'unknown' } : null,
      };
    }

    function values(map) { return map ? Array.from(map.values()) : []; }

    function snapshot() {
      if (!room) return { identity: '', local: [], remote: [], selectedVideoInput: null };
      const local = room.localParticipant;
      const identity = local ? local.identity : '';
      const remote = values(room.remoteParticipants).map(function (participant) {
        return {
          identity: participant.identity,
          sid: participant.sid,
          video: values(participant.videoTrackPublications).map(function (p) { return publicationOf(p, participant.identity); }),
          audio: values(participant.audioTrackPublications).map(function (p) { return publicationOf(p, participant.identity); }),
        };
      });
      const selected = room.getActiveDevice ? room.getActiveDevice('videoinput') : undefined;
      return {
        identity: identity,
        local: local ? values(local.videoTrackPublications).map(function (p) { return publicationOf(p, identity); }) : [],
        remote: remote,
        selectedVideoInput: selected === undefined ? null : selected,
      };
    }

    function playAudio(track, publication) {
      const element = track.attach();
      element.autoplay = true;
      document.body.appendChild(element);
      audioElements.set(idOf(publication), element);
    }

    function stopAudio(track, publication) {
      const element = audioElements.get(idOf(publication));
      if (!element) return;
      track.detach(element);
      element.remove();
      audioElements.delete(idOf(publication));
    }

    const E = LK.RoomEvent;
    room.on(E.TrackSubscribed, function (track, publication, participant) {
      if (track.kind === LK.Track.Kind.Audio) playAudio(track, publication);
      emit('trackSubscribed', { participant: participant.identity, publication: publicationOf(publication, participant.identity) });
    });
    room.on(E.TrackUnsubscribed, function (track, publication, participant) {
      if (track.kind === LK.Track.Kind.Audio) stopAudio(track, publication);
      const described = publicationOf(publication, participant.identity);
      described.track = { id: idOf(publication), participant: participant.identity, source: publication.source || 'unknown' };
      emit('trackUnsubscribed', { participant: participant.identity, publication: described });
    });
    room.on(E.ParticipantConnected, function (participant) { emit('participantConnected', { identity: participant.identity }); });
    room.on(E.ParticipantDisconnected, function (participant) { emit('participantDisconnected', { identity: participant.identity }); });
    room.on(E.Connected, function () { emit('roomConnected', {}); });
    room.on(E.Reconnecting, function () { emit('reconnecting', {}); });
    room.on(E.Reconnected, function () { emit('reconnected', {}); });
    room.on(E.Disconnected, function (reason) { emit('disconnected', { reason: reasonName(LK.DisconnectReason, reason) }); });

    function requireRoom() {
      if (!room) throw failure(-7, 'room disposed');
    }

    function requireParticipant() {
      requireRoom();
      if (room.state !== LK.ConnectionState.Connected) throw failure(-7, 'not connected');
    }

    function findLocalVideo(trackId) {
      if (!room || !room.localParticipant) return null;
      const publications = values(room.localParticipant.videoTrackPublications);
      const publication = publications.find(function (p) { return idOf(p) === trackId; }) || publications.find(function (p) { return !!p.track; });
      return publication && publication.track ? publication.track.mediaStreamTrack : null;
    }

    function findRemoteVideo(trackId) {
      if (!room) return null;
      for (const participant of values(room.remoteParticipants)) {
        for (const publication of values(participant.videoTrackPublications)) {
          if (idOf(publication) === trackId && publication.track) return publication.track.mediaStreamTrack;
        }
      }
      return null;
    }

    return {
      info: function () { return { library: 'livekit-client', version: LK.version }; },
      mapError: mapError,
      snapshot: snapshot,
      // The library's error of that name, as its own calls raise them.
      sampleError: function (name, message, status) {
        if (LK.ConnectionErrorReason && Object.prototype.hasOwnProperty.call(LK.ConnectionErrorReason, name)) {
          return new LK.ConnectionError(message, LK.ConnectionErrorReason[name], status);
        }
        if (name === 'PublishTrackError' && LK.PublishTrackError) return new LK.PublishTrackError(message, status);
        const error = new Error(message);
        error.name = name;
        return error;
      },
      videoTrackFor: function (target) {
        return target.kind === 'local' ? findLocalVideo(target.trackId) : findRemoteVideo(target.trackId);
      },

      connect: async function (url, token) {
        requireRoom();
        await room.connect(url, token, {
          autoSubscribe: true,
          peerConnectionTimeout: kConnectTimeoutMs,
          websocketTimeout: kConnectTimeoutMs,
        });
      },
      setMicrophoneEnabled: async function (enabled) {
        requireParticipant();
        try {
          await room.localParticipant.setMicrophoneEnabled(enabled);
        } catch (e) {
          if (!enabled || !(e && /NotFound|NotReadable|Overconstrained|device/i.test(e.name + ' ' + e.message))) throw e;
          console.warn('no microphone: ' + e.message);
        }
      },
      setCameraEnabled: async function (enabled) {
        requireParticipant();
        let publication;
        try {
          publication = await room.localParticipant.setCameraEnabled(enabled);
        } catch (e) {
          if (!enabled || !(e && /NotFound|NotReadable|Overconstrained|device/i.test(e.name + ' ' + e.message))) throw e;
          console.warn('no camera: ' + e.message);
          return null;
        }
        sink.refreshViews();
        return enabled && publication ? publicationOf(publication, room.localParticipant.identity) : null;
      },
      videoInputs: async function () {
        const devices = await LK.Room.getLocalDevices('videoinput');
        return devices.map(function (d) { return { deviceId: d.deviceId, label: d.label, kind: d.kind }; });
      },
      selectVideoInput: async function (deviceId) {
        requireRoom();
        await room.switchActiveDevice('videoinput', deviceId);
      },
      disconnect: async function () {
        requireRoom();
        await room.disconnect();
      },
      dispose: async function () {
        if (!room) return;
        const closing = room;
        room = null;
        closing.removeAllListeners();
        audioElements.forEach(function (element) { element.remove(); });
        audioElements.clear();
        await closing.disconnect();
      },
    };
  };
})();
