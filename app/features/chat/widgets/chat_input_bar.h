#pragma once

#include "app/features/chat/widgets/panel_emoji_picker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QTextDocument;
class QFrame;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

namespace chat_input_bar_detail {
class CircleIconButton;
class DesktopEmojiOverlay;
class SendButton;
class TrailingSlot;
class ComposerEdit;
}  // namespace chat_input_bar_detail

// The row at the bottom of the composer: attachment button, text field, the anonymous control
// of group chats, the emoji button with its floating panel, and one trailing button (send while
// there is something to send, else the microphone when media may be sent, else an empty place).
// It knows nothing about chats: every action is one of its signals. Its own state is only
// whether the trimmed text is empty, and the floating panel; the rest is what the composer
// gives it.
class ChatInputBar : public QWidget {
    Q_OBJECT

public:
    // What the composer gives the bar at each of its rebuilds.
    struct Options {
        // The anonymous control of group chats; left out otherwise.
        bool showsAnonymousControl = false;
        bool isEmojiPickerOpen = false;
        bool isAttachmentPanelOpen = false;
        bool isAnonymousActive = false;
        bool anonymousAllowed = false;
        bool canSendMedia = true;
        qreal fontSize = 16;
        bool hasPendingImages = false;
    };

    // `controller` is the composer text, owned by the caller; the bar's editor shows it.
    ChatInputBar(ProviderContainer& container, QTextDocument* controller, Options options,
                 QWidget* parent = nullptr);
    ~ChatInputBar() override;

    void setOptions(Options options);
    const Options& options() const { return m_options; }

    QPlainTextEdit* editor() const;
    bool hasText() const { return _hasText; }
    // The floating panel while it is shown.
    QWidget* emojiOverlay() const;
    // Puts `text` at the caret (replacing a selection) and keeps the caret after it.
    void insertAtCaret(const QString& text);

    // The emoji button's action: opens the panel, or closes it, then asks for the flag's flip.
    void _showDesktopEmojiPicker();
    void _removeEmojiOverlay();
    // The panel's choice: the delete key removes the character before the caret; anything else
    // is handed on with a light tick. The panel stays open.
    void _handleEmojiSelected(const PickerChoice& choice);

Q_SIGNALS:
    // Enter or the send button, with the text as typed (untrimmed).
    void sendRequested(const QString& text, bool refocusInput);
    void attachRequested();
    void voiceRecordRequested();
    // A tap on the anonymous control while anonymous messages are allowed.
    void anonymousToggled();
    // The emoji panel opened or closed (from its button, or a tap in the field while it is open).
    void emojiPickerToggled();
    // A tap in the field: the inline attachment panel goes away.
    void attachmentPanelHideRequested();
    // A choice of the floating panel other than its delete key, which the bar handles.
    void pickerChoiceMade(const zuvaro::app::PickerChoice& choice);
    // An image pasted into the field, as the encoded bytes it was copied with; it is not text
    // (text copied with it is typed). The paste key (Control or Meta with V) reports every press:
    // with empty bytes when the clipboard holds no image, so that the media right is checked on
    // each one.
    void imagePasted(const QByteArray& bytes);
    // Copied image files pasted into the field (their paths, in order); they are not text.
    void imageFilesPasted(const QStringList& paths);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _onTextChanged();
    void _buildTrailingActionButton();
    void applyOptions();
    void applyAnonymousControl();
    void adjustEditorHeight();
    void submit();
    void deleteBeforeCaret();

    ProviderContainer& m_container;
    QPointer<QTextDocument> m_controller;
    Options m_options;
    bool _hasText = false;

    chat_input_bar_detail::CircleIconButton* m_attachmentButton = nullptr;
    QFrame* m_fieldBox = nullptr;
    chat_input_bar_detail::ComposerEdit* m_editor = nullptr;
    chat_input_bar_detail::CircleIconButton* m_anonymousButton = nullptr;
    QWidget* m_anonymousGap = nullptr;
    chat_input_bar_detail::CircleIconButton* _emojiButtonKey = nullptr;
    chat_input_bar_detail::TrailingSlot* m_trailing = nullptr;
    chat_input_bar_detail::SendButton* m_sendButton = nullptr;
    chat_input_bar_detail::CircleIconButton* m_voiceButton = nullptr;
    QWidget* m_voiceSpacer = nullptr;
    QPointer<chat_input_bar_detail::DesktopEmojiOverlay> _emojiOverlay;
};

}  // namespace zuvaro::app
