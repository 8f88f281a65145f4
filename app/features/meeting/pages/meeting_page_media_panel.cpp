// The meeting screen's media panel: connection, microphone, speaker and network status, the
// hints and notices, the paged video grid of a video meeting and the user's own controls.
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/pages/meeting_page_style.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "app/features/meeting/widgets/meeting_video_grid.h"
#include "app/shared/widgets/glyph_text_label.h"
#include "framework/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace zuvaro::app::meeting_style;

namespace zuvaro::app {

namespace {

// The notice and the restriction box share this look and differ by `objectName`. QColor::name()
// writes #RRGGBB without the alpha, so a translucent background passed here would come out solid.
QLabel* mediaNoticeBox(const QString& objectName, const QString& text, const QColor& foreground,
                       const QColor& background, QWidget* parent) {
    auto* box = new QLabel(text, parent);
    box->setObjectName(objectName);
    box->setWordWrap(true);
    box->setStyleSheet(
        u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 8px 10px; "
        u"font-size: 12px; border: none; }"_s.arg(foreground.name(), background.name()));
    return box;
}

}  // namespace

// `iconName` picks the picture and also ends the object name: "mic" gives `meeting_status_mic` and
// "micOff" another name, so a lookup by name has to try both. A name other than "mic", "micOff"
// and "speaker" falls through to the signal glyph, which is how "network" gets its picture.
QWidget* MeetingPage::_buildAudioStatusItem(const QColor& color, const QString& iconName,
                                            const QString& label, const QString& state, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(u"meeting_status_"_s + iconName);
    tile->setAttribute(Qt::WA_StyledBackground);
    const bool dark = isDark(parent);
    // Tied to the tile's own name: a rule without a selector would put the background and the
    // rounded corners on the labels inside as well.
    tile->setStyleSheet(u"QWidget#%1 { background: %2; border-radius: 12px; border: none; }"_s.arg(
        tile->objectName(), statusTileBackground(dark).name()));
    tile->setProperty("stateText", state);
    tile->setProperty("stateColor", color);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    auto* icon = new QLabel(tile);
    icon->setObjectName(u"status_icon"_s);
    if (iconName == u"mic"_s)
        icon->setPixmap(callIconPixmap(CallIcon::mic, color, 18, devicePixelRatioF()));
    else if (iconName == u"micOff"_s)
        icon->setPixmap(callIconPixmap(CallIcon::micOff, color, 18, devicePixelRatioF()));
    else
        icon->setPixmap(glyphPixmap(iconName == u"speaker"_s ? AppGlyph::speaker : AppGlyph::signal, color,
                                    18, devicePixelRatioF()));
    column->addWidget(icon);
    auto* name = new QLabel(label, tile);
    name->setObjectName(u"status_label"_s);
    name->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(secondaryTextColor(dark).name()));
    column->addWidget(name);
    auto* line = new QHBoxLayout();
    line->setSpacing(5);
    auto* dot = new QLabel(tile);
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(color.name()));
    line->addWidget(dot);
    auto* text = new QLabel(state, tile);
    text->setObjectName(u"status_state"_s);
    text->setStyleSheet(u"font-size: 13px; font-weight: 600; color: %1;"_s.arg(color.name()));
    line->addWidget(text, 1);
    column->addLayout(line);
    return tile;
}

// Built from the controller's state at this moment; nothing in the panel updates itself
// afterwards. A change shows because `_mediaPanelSignature` hashes the same inputs, so whatever is
// newly read here has to be hashed there too. `joined` is the user's membership of the meeting,
// `connected` the state of the media connection, and the two can differ.
QWidget* MeetingPage::_buildRtcPanel(bool active, bool host, bool joined) {
    if (!active) {
        auto* empty = new QWidget();
        empty->setObjectName(u"meeting_media_panel_empty"_s);
        empty->setFixedSize(0, 0);
        // Hidden, so that the layout gives it no spacing either: the participants card then lines
        // up with the cards above it.
        empty->hide();
        return empty;
    }
    // The detail is dereferenced unchecked, so `active` may be true only when one is loaded.
    const MeetingDetail& detail = *m_controller->detail();
    const MeetingPageController& c = *m_controller;
    // The type given by the detail decides the title, the grid and the camera buttons; the
    // restriction box below goes by the type of the running connection.
    const bool video = detail.meetingType == u"video"_s;
    const bool connected = c.isRtcJoined();
    const bool connecting = c.isRtcJoining();
    // Measured on the window, not the panel: at 719 the padding is 12 and the hint 11px, at 720
    // they are 16 and 13px.
    const bool narrow = window()->width() < kNarrowPanelBreakpoint;

    QWidget* card = buildCard(u"meeting_media_panel"_s, this);
    auto* column = new QVBoxLayout(card);
    const int pad = narrow ? 12 : 16;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(10);

    // Header.
    auto* heading = new QHBoxLayout();
    auto* title = new GlyphTextLabel(AppGlyph::waveform,
                                     video ? _meetingText(u"Group Video"_s, u"群视频"_s, u"群視訊"_s)
                                           : _meetingText(u"Group Audio"_s, u"群音频"_s, u"群語音"_s),
                                     card);
    title->setObjectName(u"media_title"_s);
    title->setStyleSheet(u"font-size: 15px; font-weight: 700; border: none;"_s);
    heading->addWidget(title, 1);
    QLabel* state = nullptr;
    const bool dark = isDark(card);
    const QColor greyText = dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x64, 0x74, 0x8B);
    const QColor greyPill = dark ? QColor(0x33, 0x41, 0x55) : QColor(0xF1, 0xF5, 0xF9);
    if (connected)
        state = buildPill(AppGlyph::link, _meetingText(u"Connected"_s, u"已连接"_s, u"已連線"_s), kGreen,
                          QColor(0x21, 0xB2, 0x6F, 28), card);
    else if (connecting)
        state = buildPill(AppGlyph::refresh, _meetingText(u"Connecting"_s, u"连接中"_s, u"連線中"_s),
                          greyText, greyPill, card);
    else
        state = buildPill(AppGlyph::linkBroken, _meetingText(u"Disconnected"_s, u"未连接"_s, u"未連線"_s),
                          greyText, greyPill, card);
    state->setObjectName(u"media_state"_s);
    heading->addWidget(state);
    column->addLayout(heading);

    // The three status tiles.
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8);
    // Either cause turns the tile to Muted, while the button further down follows the local mute
    // alone: muted by the host only, the tile reads Muted and the button still offers Mute.
    const bool micMuted = c.isLocalAudioMuted() || c.isServerAudioMuted();
    tiles->addWidget(
        micMuted ? _buildAudioStatusItem(kGrey, u"micOff"_s, _meetingText(u"Mic"_s, u"麦克风"_s, u"麥克風"_s),
                                         _meetingText(u"Muted"_s, u"已静音"_s, u"已靜音"_s), card)
                 : _buildAudioStatusItem(kGreen, u"mic"_s, _meetingText(u"Mic"_s, u"麦克风"_s, u"麥克風"_s),
                                         _meetingText(u"On"_s, u"开启"_s, u"開啟"_s), card),
        1);
    const QString speakerLabel = _meetingText(u"Speaker"_s, u"扬声器"_s, u"揚聲器"_s);
    tiles->addWidget(joined
                         ? _buildAudioStatusItem(kGreen, u"speaker"_s, speakerLabel,
                                                 _meetingText(u"On"_s, u"开启"_s, u"開啟"_s), card)
                         : _buildAudioStatusItem(kGrey, u"speaker"_s, speakerLabel,
                                                 _meetingText(u"Pending"_s, u"待加入"_s, u"待加入"_s), card),
                     1);
    const QString networkLabel = _meetingText(u"Network"_s, u"网络"_s, u"網路"_s);
    QWidget* network = nullptr;
    if (connected)
        network = _buildAudioStatusItem(kGreen, u"network"_s, networkLabel,
                                        _meetingText(u"Good"_s, u"良好"_s, u"良好"_s), card);
    else if (connecting)
        network = _buildAudioStatusItem(kAmber, u"network"_s, networkLabel,
                                        _meetingText(u"Connecting"_s, u"连接中"_s, u"連線中"_s), card);
    else
        network = _buildAudioStatusItem(kGrey, u"network"_s, networkLabel,
                                        _meetingText(u"Offline"_s, u"离线"_s, u"離線"_s), card);
    tiles->addWidget(network, 1);
    column->addLayout(tiles);

    // The one hint line.
    QString hint;
    // The order matters. Someone who has not joined is told that first, whatever the connection
    // does. For a joined user an attempt under way comes before the missing connection, whose test
    // would also match an attempt not yet connected. Joined and connected leaves the text empty,
    // and no label is added.
    if (!joined)
        hint = _meetingText(
            u"You have not joined the meeting yet. Audio and video will connect automatically after "
            u"joining."_s,
            u"你尚未加入会议，加入后将自动连接音视频。"_s, u"你尚未加入會議，加入後將自動連線音訊與視訊。"_s);
    else if (connecting)
        hint = _meetingText(u"Connecting audio and video..."_s, u"正在连接音视频..."_s,
                            u"正在連線音訊與視訊..."_s);
    else if (!connected)
        hint = _meetingText(u"Audio and video are not connected. The app will retry automatically."_s,
                            u"音视频未连接，将自动重试。"_s, u"音訊與視訊未連線，將自動重試。"_s);
    if (!hint.isEmpty()) {
        auto* line = new QLabel(hint, card);
        line->setObjectName(u"media_hint"_s);
        line->setWordWrap(true);
        line->setStyleSheet(u"color: %1; border: none; font-size: %2px;"_s.arg(
            secondaryTextColor(isDark(card)).name(), QString::number(narrow ? 11 : 13)));
        column->addWidget(line);
    }

    if (c.rtcNotice() && !c.rtcNotice()->isEmpty())
        column->addWidget(mediaNoticeBox(u"media_notice"_s, *c.rtcNotice(), QColor(0x92, 0x40, 0x0E),
                                         QColor(0xFF, 0xF4, 0xE5), card));

    // The host's restriction, for a member.
    const bool videoConnection = c.rtcMeetingType() == u"video"_s;
    // A video mute by the server counts on a video connection; on an audio one it raises no box.
    const bool videoRestricted = videoConnection && c.isServerVideoMuted();
    if (!host && (c.isServerAudioMuted() || videoRestricted)) {
        QString text;
        // Both together must be tested first, or the video branch would match and the audio
        // restriction go unmentioned.
        if (videoRestricted && c.isServerAudioMuted())
            text = _meetingText(u"The host restricted your audio and video"_s, u"主持人已限制你的音视频"_s,
                                u"主持人已限制你的音訊與視訊"_s);
        else if (videoRestricted)
            text = _meetingText(u"The host turned off your video"_s, u"主持人已关闭你的视频"_s,
                                u"主持人已關閉你的視訊"_s);
        else
            text = _meetingText(u"The host muted your audio"_s, u"主持人已将你音频静音"_s,
                                u"主持人已將你的音訊靜音"_s);
        column->addWidget(mediaNoticeBox(u"media_restriction"_s, text, QColor(0xC9, 0x2A, 0x2A),
                                         QColor(0xFF, 0xF0, 0xF0), card));
    }

    // Membership is enough for the grid: until the connection stands, the own tile is there
    // without a picture.
    if (joined && video)
        column->addWidget(_buildVideoGrid(card));

    if (joined) {
        auto* controls = new QHBoxLayout();
        controls->setSpacing(8);
        const QPointer<MeetingPageController> controller(m_controller);
        // The text names what a click will do, the icon what holds now: while muted the button
        // reads Unmute beside the micOff icon.
        auto* mute =
            new QPushButton(c.isLocalAudioMuted() ? _meetingText(u"Unmute"_s, u"取消静音"_s, u"取消靜音"_s)
                                                  : _meetingText(u"Mute"_s, u"静音"_s, u"靜音"_s),
                            card);
        mute->setObjectName(u"media_mute"_s);
        mute->setIcon(QIcon(callIconPixmap(c.isLocalAudioMuted() ? CallIcon::micOff : CallIcon::mic,
                                           Qt::white, 18, devicePixelRatioF())));
        applyButtonStyle(mute, ButtonKind::primary);
        mute->setMinimumHeight(42);
        mute->setEnabled(connected);
        // A click handler cannot wait for the coroutine, so it is started and left to run. The
        // handler does not touch the button; the new text comes when the panel is built again. The
        // page as context ends the connection with the page, and the QPointer covers a controller
        // that goes first.
        connect(mute, &QPushButton::clicked, this, [controller] {
            if (controller)
                fireAndForget(controller->toggleMuteAudio());
        });
        controls->addWidget(mute, 1);
        if (video) {
            auto* camera = new QPushButton(
                c.isLocalVideoMuted() ? _meetingText(u"Turn On Video"_s, u"开启视频"_s, u"開啟視訊"_s)
                                      : _meetingText(u"Turn Off Video"_s, u"关闭视频"_s, u"關閉視訊"_s),
                card);
            camera->setObjectName(u"media_camera"_s);
            applyButtonStyle(camera, ButtonKind::secondary);
            camera->setMinimumHeight(42);
            camera->setEnabled(connected);
            connect(camera, &QPushButton::clicked, this, [controller] {
                if (controller)
                    fireAndForget(controller->toggleMuteVideo());
            });
            controls->addWidget(camera);
            auto* flip =
                new QPushButton(_meetingText(u"Switch Camera"_s, u"切换摄像头"_s, u"切換鏡頭"_s), card);
            flip->setObjectName(u"media_switch_camera"_s);
            applyButtonStyle(flip, ButtonKind::secondary);
            flip->setMinimumHeight(42);
            flip->setEnabled(connected);
            connect(flip, &QPushButton::clicked, this, [controller] {
                if (controller)
                    fireAndForget(controller->switchCamera());
            });
            controls->addWidget(flip);
        }
        column->addLayout(controls);
    }
    return card;
}

// Sums up in one number what `_buildRtcPanel` would show. An equal value means the panel may stay,
// a different one that it is made again, video grid included. An inactive meeting gives 0 whatever
// the theme or language, since its placeholder shows nothing.
size_t MeetingPage::_mediaPanelSignature(bool active, bool host, bool joined) const {
    if (!active)
        return 0;
    const MeetingDetail& detail = *m_controller->detail();
    const MeetingPageController& c = *m_controller;
    const bool video = detail.meetingType == u"video"_s;
    // The fixed start value 0 makes equal inputs hash equally from call to call. The width enters
    // as a yes or no against the breakpoint: dragging the window from 1000 to 950 changes nothing,
    // going from 720 to 719 does. The notice is hashed as text and as presence, because a null and
    // an empty text hash alike.
    size_t seed = qHashMulti(
        0, host, joined, video, c.isRtcJoined(), c.isRtcJoining(), window()->width() < kNarrowPanelBreakpoint,
        c.isLocalAudioMuted(), c.isServerAudioMuted(), c.isLocalVideoMuted(), c.isServerVideoMuted(),
        c.rtcMeetingType(), c.rtcNotice().value_or(QString()), c.rtcNotice().has_value());
    // The three tags are not shown to the user: `_meetingText` returns the one for the language in
    // use, so they stand for the language. Colours and icon pixmaps are fixed when the panel is
    // built, for one theme and one pixel ratio, so both belong in the value.
    seed = qHashMulti(seed, _meetingText(u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s),
                      int(AppColors::brightnessOf(this)), devicePixelRatioF());
    // Counted under the same condition as the grid is built, so that remote people coming and
    // going do not rebuild a panel without tiles.
    if (joined && video) {
        seed = qHashMulti(seed, window()->width() >= kGridThreeColumns, c.videoPageIndex());
        // The `makeView` function cannot be hashed, so `viewKey` stands in for it. When a track
        // arrives, the key goes from empty to one with the track's id and the value changes.
        for (const MeetingVideoTile& tile : _videoTiles())
            seed = qHashMulti(seed, tile.objectName, tile.name, tile.local, tile.viewKey);
    }
    return seed;
}

// Lists the user's own tile first, then the remote people in sorted order. A tile starts with a
// name and gains `viewKey` and `makeView` together, once there is something to draw; without them
// it is a person with no picture. No view is created here, so the signature can call this freely.
QList<MeetingVideoTile> MeetingPage::_videoTiles() const {
    const MeetingPageController& c = *m_controller;
    const bool liveKit = c.rtcProvider() == u"livekit"_s;
    QList<MeetingVideoTile> tiles;

    // The own tile.
    MeetingVideoTile own;
    own.objectName = u"meeting_tile_local"_s;
    own.name = _meetingText(u"You"_s, u"本人"_s, u"本人"_s);
    own.local = true;
    // The own picture needs a standing connection, a camera not turned off locally and a
    // connection of the video type, together.
    if (c.isRtcJoined() && !c.isLocalVideoMuted() && c.rtcMeetingType() == u"video"_s) {
        if (liveKit) {
            // The controller's own track is preferred. If it has none, the room's publications are
            // searched and the first one that holds a track is taken.
            std::shared_ptr<rtc::RtcTrack> track = c.liveKitLocalVideoTrack();
            if (!track && c.liveKitRoom()) {
                const QList<rtc::TrackPublication> published = c.liveKitRoom()->localVideoTrackPublications();
                for (const rtc::TrackPublication& publication : published)
                    if (publication.track) {
                        track = publication.track;
                        break;
                    }
            }
            if (track && c.liveKitRoom()) {
                // The function lives on in the tile, so it holds the room weakly and does not keep
                // it alive; with the room gone it returns nullptr. The track is held strongly and
                // exists as long as the function does.
                std::weak_ptr<rtc::RtcRoom> room = c.liveKitRoom();
                own.viewKey = u"local:"_s + track->id();
                own.makeView = [room, track](QWidget* p) -> rtc::RtcVideoView* {
                    std::shared_ptr<rtc::RtcRoom> kept = room.lock();
                    return kept ? kept->createTrackView(track, p) : nullptr;
                };
            }
        } else if (c.rtcEngine()) {
            std::weak_ptr<rtc::RtcEngine> engine = c.rtcEngine();
            own.viewKey = u"local:agora"_s;
            own.makeView = [engine](QWidget* p) -> rtc::RtcVideoView* {
                std::shared_ptr<rtc::RtcEngine> kept = engine.lock();
                return kept ? kept->createLocalView(p) : nullptr;
            };
        }
    }
    tiles.append(own);

    if (liveKit) {
        QStringList identities(c.liveKitRemoteIdentities().begin(), c.liveKitRemoteIdentities().end());
        // Sorted so that the tiles keep their order between builds and the signature does not hang
        // on the container's order. The comparison is by text: "user10" comes before "user2".
        std::sort(identities.begin(), identities.end());
        for (const QString& identity : std::as_const(identities)) {
            MeetingVideoTile tile;
            tile.objectName = u"meeting_tile_identity_"_s + identity;
            tile.name = c.userNames().value(identity, identity);
            const auto found = c.liveKitRemoteVideoTracks().find(identity);
            if (found != c.liveKitRemoteVideoTracks().end() && found->second && c.liveKitRoom()) {
                std::shared_ptr<rtc::RtcTrack> track = found->second;
                std::weak_ptr<rtc::RtcRoom> room = c.liveKitRoom();
                tile.viewKey = u"track:"_s + track->id();
                tile.makeView = [room, track](QWidget* p) -> rtc::RtcVideoView* {
                    std::shared_ptr<rtc::RtcRoom> kept = room.lock();
                    return kept ? kept->createTrackView(track, p) : nullptr;
                };
            }
            tiles.append(tile);
        }
    } else {
        QList<qint64> uids(c.remoteUids().begin(), c.remoteUids().end());
        std::sort(uids.begin(), uids.end());
        for (qint64 uid : std::as_const(uids)) {
            MeetingVideoTile tile;
            tile.objectName = u"meeting_tile_uid_"_s + QString::number(uid);
            tile.name = c.uidNames().value(uid, u"UID "_s + QString::number(uid));
            if (c.rtcEngine() && !c.rtcChannelName().isEmpty()) {
                std::weak_ptr<rtc::RtcEngine> engine = c.rtcEngine();
                const QString channel = c.rtcChannelName();
                // For user 42 in channel "room" the key is "uid:room:42". With the channel in it,
                // the same number in another channel counts as a different view.
                tile.viewKey = u"uid:"_s + channel + u":"_s + QString::number(uid);
                tile.makeView = [engine, uid, channel](QWidget* p) -> rtc::RtcVideoView* {
                    std::shared_ptr<rtc::RtcEngine> kept = engine.lock();
                    return kept ? kept->createRemoteView(uid, channel, p) : nullptr;
                };
            }
            tiles.append(tile);
        }
    }

    return tiles;
}

QWidget* MeetingPage::_buildVideoGrid(QWidget* parent) {
    const MeetingPageController& c = *m_controller;
    QList<MeetingVideoTile> tiles = _videoTiles();
    const int columns = window()->width() >= kGridThreeColumns ? 3 : 2;
    // A page holds `columns` times `kRows` tiles, so crossing the width of 900 changes the page
    // count too, and an index valid before may now lie past the end.
    const int pages = MeetingVideoGrid::pageCountFor(int(tiles.size()), columns * MeetingVideoGrid::kRows);
    const int lastPage = std::max(0, pages - 1);
    const int index = c.videoPageIndex();
    // The grid gets the clamped index at once, so it opens on an existing page even before the
    // controller's index is put right. `tiles` is moved away here and must not be read afterwards.
    auto* grid =
        new MeetingVideoGrid(std::move(tiles), columns, std::min(index, lastPage), m_videoViews, parent);
    m_grid = grid;
    const QPointer<MeetingPage> self(this);
    connect(grid, &MeetingVideoGrid::pageSettled, this, [self](int page) {
        if (self)
            self->m_controller->setVideoPageIndex(page);
    });
    // Say the stored index is 2 and people left until one page remains: `lastPage` is 0, the grid
    // already shows page 0, and the queued call then stores 0. Doing it directly would change the
    // controller and rebuild the screen from inside the build that is still running.
    if (index > lastPage) {
        // After the frame: the index moves back to the last page and the screen rebuilds.
        QMetaObject::invokeMethod(
            this,
            [self, lastPage] {
                if (!self)
                    return;
                self->m_controller->setVideoPageIndex(lastPage);
                self->_rebuild();
            },
            Qt::QueuedConnection);
    }
    return grid;
}

}  // namespace zuvaro::app
