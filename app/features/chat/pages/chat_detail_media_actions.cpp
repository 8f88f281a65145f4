// Media into the chat from the composer: the burn-after-reading and anonymous toggles, the
// attachment panel against the emoji picker, the attachment sheet's actions, the call type sheet
// and files dropped on the page.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One row of the call type sheet's card.
class CallTypeRow : public QWidget {
public:
    // With centred set, a stretch on each side holds the content in the middle; otherwise only the
    // trailing stretch is added and the content stays at the left margin. An empty glyph leaves
    // the icon label out altogether, so no 14 px gap is kept for it.
    CallTypeRow(const QString& objectName, const QString& glyph, const QString& text, bool centred,
                std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(56);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 0, 20, 0);
        row->setSpacing(14);
        if (centred)
            row->addStretch(1);
        if (!glyph.isEmpty()) {
            auto* icon = new QLabel(glyph, this);
            icon->setObjectName(u"call_type_icon"_s);
            QFont font = icon->font();
            font.setPixelSize(20);
            icon->setFont(font);
            row->addWidget(icon);
        }
        auto* label = new QLabel(text, this);
        label->setObjectName(u"call_type_text"_s);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        row->addWidget(label);
        row->addStretch(1);
    }

    // Calling an empty std::function throws std::bad_function_call, so a row built without a
    // callback must do nothing here.
    void tap() {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Accepted before the callback runs, because the callback may dismiss the sheet that holds
        // this row; the event is not touched afterwards.
        event->accept();
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so this test lets the user cancel by dragging away. On a row 56 px high, a release at y
        // = 60 does nothing.
        if (rect().contains(event->position().toPoint()))
            tap();
    }

private:
    // The callbacks given to these rows hold only QPointers to the sheet and the composer, so a
    // row keeps neither of them alive.
    std::function<void()> m_onTap;
};

// The card of the call type sheet: its own colour with rounded corners on a transparent sheet.
class CallTypeCard : public QFrame {
public:
    explicit CallTypeCard(QWidget* parent) : QFrame(parent) { setObjectName(u"call_type_card"_s); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up at each paint, so a repaint picks up a changed theme. The pixels
        // outside the rounded corners are left unpainted, which is why the widget around the card
        // must be translucent.
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

QFrame* thinDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(u"call_type_divider"_s);
    line->setFixedHeight(1);
    // HexArgb keeps the alpha channel: half-transparent black becomes #80000000, where the default
    // name() would give an opaque #000000. The colour is fixed when the line is made, unlike the
    // card's, which is read while painting.
    line->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(parent).name(QColor::HexArgb)));
    return line;
}

// Entries are lower case and have no dot, because the drop handler lower-cases the extension and
// cuts the dot off before it looks here. A match also means that the file must be readable as an
// image to be sent.
const QStringList& droppedImageExtensions() {
    static const QStringList kExtensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s};
    return kExtensions;
}

// Looked up only after the image list has not matched. An extension in neither list, such as pdf,
// goes out as a plain file.
const QStringList& droppedVideoExtensions() {
    static const QStringList kExtensions{u"mp4"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"webm"_s};
    return kExtensions;
}

}  // namespace

// ---- toggles ----

void ChatComposer::_toggleBurnAfterRead() {
    // The permission is asked at each tap and before the flip, so while it is refused the mode
    // cannot be changed in either direction.
    if (!isBurnAfterReadAllowed()) {
        if (mounted()) {
            AppSnackBar::warning(this,
                                 _localizedText(u"Burn-after-read has been disabled in admin settings"_s,
                                                u"后台已关闭阅后即焚"_s, u"後台已關閉閱後即焚"_s));
        }
        return;
    }
    // The notice below reads the flag after this flip: starting from false, it reports that the
    // mode is enabled.
    _updateState([this] { _burnAfterReadMode = !_burnAfterReadMode; });
    // Only the notice depends on being mounted; the new mode stays set without it.
    if (!mounted())
        return;
    AppSnackBar::info(
        this, _burnAfterReadMode
                  ? _localizedText(u"Burn-after-read enabled"_s, u"已开启阅后即焚"_s, u"已開啟閱後即焚"_s)
                  : _localizedText(u"Burn-after-read disabled"_s, u"已关闭阅后即焚"_s, u"已關閉閱後即焚"_s));
}

void ChatComposer::_toggleAnonymousSend() {
    // Same order as the burn toggle: a refusal warns and returns before the flag is touched.
    if (!anonymousSendAllowed()) {
        if (mounted()) {
            AppSnackBar::warning(this, _localizedText(u"Anonymous messages are disabled in this group"_s,
                                                      u"本群未开放匿名发言"_s, u"本群未開放匿名發言"_s));
        }
        return;
    }
    _updateState([this] { _anonymousSendMode = !_anonymousSendMode; });
    if (!mounted())
        return;
    AppSnackBar::info(this, _anonymousSendMode ? _localizedText(u"Anonymous messages enabled"_s,
                                                                u"匿名发言已开启"_s, u"匿名發言已開啟"_s)
                                               : _localizedText(u"Anonymous messages disabled"_s,
                                                                u"匿名发言已关闭"_s, u"匿名發言已關閉"_s));
}

// ---- the attachment panel against the emoji picker ----

void ChatComposer::_showAttachmentOptions() {
    // The keyboard goes away from whatever holds it; Escape on the panel gives it back.
    if (QWidget* focused = QApplication::focusWidget()) {
        // The flag still has its value from before the toggle, so the focus holder is recorded
        // only when the panel is opening. On closing, the focus may be inside the panel itself,
        // and recording that would lose the widget that Escape should return to.
        if (!_showAttachmentPanel)
            m_keysBeforeAttachments = focused;
        focused->clearFocus();
    }
    _inputFocusNode.unfocus();
    // Both flags change in one update, so the emoji picker and the attachment panel are not shown
    // together in between. A second call closes the attachment panel again.
    _updateState([this] {
        if (_showEmojiPicker)
            _showEmojiPicker = false;
        _showAttachmentPanel = !_showAttachmentPanel;
    });
    // The pending images' panel is polished ahead, on a turn of its own, while the sheet is open:
    // its first polish (style sheets, fonts, palettes) then stays out of the turn in which picked
    // photos first show it.
    if (_showAttachmentPanel && _pendingStrip && !_pendingStrip->testAttribute(Qt::WA_WState_Polished)) {
        // The strip is the context object, so Qt drops the queued call if the strip is destroyed
        // first. The attribute test above leaves out a strip that has already been polished.
        QMetaObject::invokeMethod(
            _pendingStrip.data(),
            [strip = _pendingStrip] {
                if (strip)
                    strip->ensurePolished();
            },
            Qt::QueuedConnection);
    }
}

void ChatComposer::_hideAttachmentPicker() {
    // Asking to hide a closed panel causes no state update, so the sheet's close callback and the
    // Escape handler can both call this without checking first.
    if (_showAttachmentPanel)
        _updateState([this] { _showAttachmentPanel = false; });
}

void ChatComposer::_toggleEmojiPicker() {
    _updateState([this] {
        // Read before the flip below: only opening the emoji picker closes the attachment panel.
        // Closing the picker leaves the panel's flag as it is.
        if (!_showEmojiPicker)
            _showAttachmentPanel = false;
        _showEmojiPicker = !_showEmojiPicker;
    });
}

AttachmentSheet* ChatComposer::attachmentSheet() const {
    return _attachmentSheet.data();
}

QWidget* ChatComposer::_buildInlineAttachmentOptions(QWidget* parent) {
    AttachmentSheet::Inputs inputs;
    // The sheet belongs to the given parent and not to this method, so its callbacks hold a weak
    // pointer and do nothing once the composer is gone.
    const QPointer<ChatComposer> self(this);
    // The callback returns nothing while picking is a coroutine, so the task is detached here; the
    // same holds for the camera and the file items.
    inputs.album = [self] {
        if (self)
            fireAndForget(self->_pickFromGallery());
    };
    inputs.camera = [self] {
        if (self)
            fireAndForget(self->_takePhotoOrVideo());
    };
    // A private chat gets the call item and a group gets the meeting item, never both. For another
    // chat type both callbacks stay empty.
    if (m_chatType == ChatType::private_) {
        inputs.call = [self] {
            if (self)
                self->_showCallTypeOptions();
        };
    } else if (m_chatType == ChatType::group) {
        inputs.meeting = [self] {
            if (self)
                Q_EMIT self->meetingOptionsRequested();
        };
    }
    inputs.favourites = [self] {
        if (self)
            Q_EMIT self->favoritesRequested();
    };
    inputs.file = [self] {
        if (self)
            fireAndForget(self->_pickFile());
    };
    inputs.burnToggle = [self] {
        if (self)
            self->_toggleBurnAfterRead();
    };
    inputs.close = [self] {
        if (self)
            self->_hideAttachmentPicker();
    };
    // These two values are read once, when the sheet is built, while the toggle callback asks for
    // the permission again when it is tapped.
    inputs.burnActive = _burnAfterReadMode;
    inputs.burnAllowed = isBurnAfterReadAllowed();
    auto* sheet = new AttachmentSheet(std::move(inputs), parent);
    // The panel takes the keys (the one built again while it is open, too); Escape closes it.
    closeOnEscape(sheet, [self] {
        if (!self)
            return;
        // Copied to a local before hiding, since hiding runs a state update and the widget is
        // still needed after it.
        const QPointer<QWidget> keys = self->m_keysBeforeAttachments;
        self->_hideAttachmentPicker();
        // The remembered widget may have been deleted, which makes the QPointer null, or hidden in
        // the meantime, for instance with the emoji picker that opening the panel closed. Focus
        // then stays where it is.
        if (keys && keys->isVisible())
            keys->setFocus(Qt::OtherFocusReason);
    });
    // A rebuilt sheet replaces the earlier pointer, so attachmentSheet() refers to the latest one.
    _attachmentSheet = sheet;
    return sheet;
}

// ---- the call type sheet ----

void ChatComposer::_showCallTypeOptions() {
    // The sheet is laid over the window, so without one there is nothing to open it on.
    if (!mounted() || !window())
        return;
    auto* content = new QWidget();
    content->setObjectName(u"call_type_sheet"_s);
    // Lets the area outside the card's rounded corners show what lies behind the sheet.
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 12);
    auto* card = new CallTypeCard(content);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(card);

    auto* sheet = new ModalBottomSheet(window(), content);
    // The tap callbacks run long after this method has returned, when the sheet or the composer
    // may be gone, so they capture these weak pointers by value.
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<ChatComposer> self(this);
    // The outer lambda may capture by reference because it is called only while this method runs.
    // The inner one outlives it and therefore copies what it needs.
    const auto callRow = [&](const QString& name, const QString& glyph, const QString& key,
                             const QString& fallback, CallType type) {
        return new CallTypeRow(
            name, glyph, _translate(key, fallback), false,
            [guard, self, type] {
                // The sheet goes first, then the call starts.
                if (guard)
                    guard->dismiss();
                if (self)
                    Q_EMIT self->callRequested(type);
            },
            card);
    };
    rows->addWidget(
        callRow(u"call_type_video"_s, u"\U0001F4F9"_s, u"video_call"_s, u"Video Call"_s, CallType::video));
    rows->addWidget(thinDivider(card));
    rows->addWidget(
        callRow(u"call_type_voice"_s, u"\U0001F4DE"_s, u"voice_call"_s, u"Voice Call"_s, CallType::voice));
    rows->addWidget(thinDivider(card));
    // Cancel has no glyph and is centred. It only dismisses the sheet, so no call is requested.
    rows->addWidget(new CallTypeRow(
        u"call_type_cancel"_s, QString(), _translate(u"cancel"_s, u"Cancel"_s), true,
        [guard] {
            if (guard)
                guard->dismiss();
        },
        card));
    sheet->open();
}

// ---- dropped files ----

QCoro::Task<> ChatComposer::_handleDroppedFiles(QList<QUrl> files) {
    if (!_ensureCanSendMedia())
        co_return;
    // The wait for the limits suspends this coroutine, and the composer can be destroyed
    // meanwhile. The list of URLs was taken by value, so it lives on in the coroutine's own frame.
    const QPointer<ChatComposer> self(this);
    const std::tuple<qint64, qint64, qint64> limits = co_await mediaLimits();
    // The tuple's order is image, video, file, and the values are in bytes, as they are compared
    // with file sizes below.
    const qint64 imageLimit = std::get<0>(limits);
    const qint64 videoLimit = std::get<1>(limits);
    const qint64 fileLimit = std::get<2>(limits);
    if (!self || !self->mounted())
        co_return;
    const QPointer<MessageListNotifier> list = composerMessageList();
    if (!list)
        co_return;
    // Counts only images that are missing or cannot be read. An oversized file has its own dialog,
    // and a URL that is not local is passed over without being counted.
    int skipped = 0;
    for (const QUrl& url : std::as_const(files)) {
        if (!url.isLocalFile())
            continue;  // only files on this machine
        const QString path = url.toLocalFile();
        const int dot = int(path.lastIndexOf(u'.'));
        // For /tmp/Photo.JPG the last dot is at 10 and the extension becomes jpg; archive.tar.gz
        // gives gz. A path without a dot is taken whole, matches neither list and is sent as a
        // file.
        const QString extension = (dot < 0 ? path : path.mid(dot + 1)).toLower();
        // Both kinds of slash are looked for and the later one wins: in /tmp/Photo.JPG it is at 4,
        // so the name is Photo.JPG. With no slash the result is -1 and the whole path is the name.
        const int separator = int(qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')));
        const QString name = path.mid(separator + 1);
        const QFileInfo info(path);
        // Both modes are read once per file, so the message and its preview in the chat list
        // agree.
        const bool anonymous = activeAnonymousSend();
        const bool burn = activeBurnAfterRead();
        ChatListNotifier& chats = m_container.read(chatListProvider);
        if (droppedImageExtensions().contains(extension)) {
            // Each image stands on its own: one that cannot be read is skipped and counted.
            if (!info.isFile()) {
                debugPrint(u"[Image] Dropped image missing: "_s + path);
                ++skipped;
                continue;
            }
            // Only a size above the limit is refused; one equal to it passes. The dialog does not
            // block, so the loop goes on with the next file.
            if (info.size() > imageLimit) {
                _showFileSizeExceededDialog(info.size(), imageLimit,
                                            _localizedText(u"Image"_s, u"图片"_s, u"圖片"_s));
                continue;
            }
            QImageReader reader(path);
            const QSize size = reader.size();
            // QImageReader::size() gives an invalid size when it cannot tell the dimensions. A
            // text file renamed to photo.png ends up here and is counted as skipped.
            if (!size.isValid() || size.isEmpty() || !reader.canRead()) {
                debugPrint(u"[Image] Dropped image could not be decoded: "_s + path + u": "_s +
                           reader.errorString());
                ++skipped;
                continue;
            }
            ImageSendOptions options;
            options.width = size.width();
            options.height = size.height();
            options.anonymous = anonymous;
            // The send is not awaited, so a slow one does not hold up the files after it.
            fireAndForget(list->media().sendImageMessage(path, burn, options));
            chats.updateLastMessage(m_chatId, _localizedText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s), burn,
                                    path, MessageContentType::photo);
        } else if (droppedVideoExtensions().contains(extension)) {
            if (info.size() > videoLimit) {
                _showFileSizeExceededDialog(info.size(), videoLimit,
                                            _localizedText(u"Video"_s, u"视频"_s, u"影片"_s));
                continue;
            }
            // Video and file sends take anonymous before burn, while the image send takes burn
            // directly and anonymous in its options. Both are bool, so swapped arguments would
            // compile without an error.
            fireAndForget(list->media().sendVideoMessage(path, anonymous, burn));
            chats.updateLastMessage(m_chatId, _localizedText(u"[Video]"_s, u"[视频]"_s, u"[影片]"_s), burn,
                                    std::nullopt, MessageContentType::video);
        } else {
            if (info.size() > fileLimit) {
                _showFileSizeExceededDialog(info.size(), fileLimit,
                                            _localizedText(u"File"_s, u"文件"_s, u"檔案"_s));
                continue;
            }
            fireAndForget(list->media().sendFileMessage(path, name, anonymous, burn));
            // The preview includes the file's name, for example "[File] report.pdf".
            chats.updateLastMessage(m_chatId,
                                    _localizedText(u"[File]"_s, u"[文件]"_s, u"[檔案]"_s) + u' ' + name, burn,
                                    std::nullopt, MessageContentType::file);
        }
    }
    Q_EMIT messageSent();  // the list to its newest end
    // One call for the whole drop: with one image missing and another undecodable, it gets 2.
    _warnSkippedMedia(skipped);
}

}  // namespace zuvaro::app
