/*
 * Lays out the composer row (attachment, text field, anonymous, emoji, and a slot for send or
 * voice) and reports what the user does as signals; it sends nothing itself. State comes back
 * through setOptions, and applyOptions spreads it over the child widgets. The text lives in a
 * QTextDocument handed in by the owner, whose contentsChanged drives the trailing button and the
 * field's height. ComposerEdit turns Enter into submit() and pasted pictures into signals. The
 * emoji panel is held here while its open flag is an option, so opening or closing it must go with
 * one emojiPickerToggled.
 */
#include "app/features/chat/widgets/chat_input_bar.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/chat_input_bar_parts.h"
#include "app/shared/utils/panel_text_edit.h"
#include "app/shared/views/haptics.h"

#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace chat_input_bar_detail {

// Declared ahead because ComposerEdit calls both, while their definitions need the extension table
// further down.
std::optional<QByteArray> pastedImageBytes(const QMimeData& source);
QStringList pastedImageFiles(const QMimeData& source);

// The composer's editor: Enter submits; a paste hands a copied image to the bar and types
// the copied text as usual; everything else is the editor's own behaviour.
class ComposerEdit : public QPlainTextEdit {
public:
    explicit ComposerEdit(ChatInputBar& bar, QWidget* parent) : QPlainTextEdit(parent), m_bar(bar) {}
    // Set by the bar after construction; while it is empty, Enter is swallowed without effect.
    std::function<void()> onSubmit;

protected:
    // Image data can be pasted; dropped files are left to the page, which takes drops.
    bool canInsertFromMimeData(const QMimeData* source) const override {
        // QPlainTextEdit accepts text only, so pictures have to be admitted here or a paste of one
        // would count as impossible. The formats are looked at as well as hasImage(), since data
        // may carry an encoded picture under its own image/ type.
        const QStringList formats = source->formats();
        const bool encodedImage = std::any_of(formats.begin(), formats.end(), [](const QString& format) {
            return format.startsWith(u"image/");
        });
        return source->hasImage() || encodedImage || QPlainTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override {
        // The editor's pastes arrive here, from the key or from the context menu. handOnImage has
        // already emitted the signal when it returns; what is left to decide is whether text gets
        // typed too.
        switch (handOnImage(*source)) {
            case HandedOn::image:
                // The text copied with a picture is typed as any text.
                if (source->hasText())
                    QPlainTextEdit::insertFromMimeData(source);
                return;
            case HandedOn::files:  // their addresses are no text of the user's
                return;
            case HandedOn::nothing:
                QPlainTextEdit::insertFromMimeData(source);
                return;
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Shift+Enter falls through to the editor, which starts a new line. Key_Enter is the one
        // on the keypad.
        if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
            event->accept();
            if (onSubmit)
                onSubmit();
            return;
        }
        // The paste key goes on to the editor, which pastes. The page hears of every press, with
        // the clipboard's image or without one, for the media right is checked on each.
        const bool pasteKey =
            event->key() == Qt::Key_V && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        // Cleared before the editor sees the key, because the paste runs inside that call and sets
        // the flag through insertFromMimeData.
        m_handedOn = false;
        QPlainTextEdit::keyPressEvent(event);
        if (!pasteKey || m_handedOn)
            return;
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        // Reached when the paste key handed no picture on. With plain text on the clipboard the
        // text has been typed by now, handOnImage finds nothing, and an empty array tells the page
        // of the press. If the editor did not treat the keys as a paste, a copied picture is
        // handed on by this very check.
        if (!clipboard || handOnImage(*clipboard) == HandedOn::nothing)
            Q_EMIT m_bar.imagePasted(QByteArray());
    }

private:
    enum class HandedOn { nothing, image, files };
    // Hands the copied image, else the copied image files, to the bar.
    HandedOn handOnImage(const QMimeData& source) {
        // Image data goes before files, so a clipboard that holds both yields one picture and not
        // the same one twice.
        if (std::optional<QByteArray> bytes = pastedImageBytes(source)) {
            m_handedOn = true;
            Q_EMIT m_bar.imagePasted(*bytes);
            return HandedOn::image;
        }
        const QStringList files = pastedImageFiles(source);
        if (files.isEmpty())
            return HandedOn::nothing;
        m_handedOn = true;
        Q_EMIT m_bar.imageFilesPasted(files);
        return HandedOn::files;
    }

    ChatInputBar& m_bar;
    bool m_handedOn = false;  // the key press under way handed an image on
};

}  // namespace chat_input_bar_detail

using namespace chat_input_bar_detail;

namespace {

constexpr int kMinFieldHeight = 44;
constexpr int kMaxFieldHeight = 120;
// Five lines are the cap for counting, but the pixel cap above may cut in earlier with a large
// font.
constexpr int kMaxLines = 5;
constexpr int kFieldVerticalPadding = 7;  // inside the box, above and below the editor
constexpr int kDocumentMargin = 4;

bool darkTheme(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

// Lower case, as they are compared with a lowered path; the dot keeps a name that merely ends in
// "png" from matching.
constexpr QStringView kPastedImageExtensions[] = {u".jpg",  u".jpeg", u".png",  u".gif",
                                                  u".webp", u".bmp",  u".heic", u".heif"};

}  // namespace

namespace chat_input_bar_detail {

// The bytes of the copied image: as they were copied when the data carries an encoded form,
// else the image encoded as PNG; none when the data holds no image.
std::optional<QByteArray> pastedImageBytes(const QMimeData& source) {
    for (const QString& format : source.formats()) {
        if (!format.startsWith(u"image/"))
            continue;
        QByteArray bytes = source.data(format);
        // The bytes are decoded once as a check: a format Qt has no reader for is passed over, and
        // the next one, or in the end the PNG route below, is tried.
        if (!bytes.isEmpty() && !QImage::fromData(bytes).isNull())
            return bytes;
    }
    if (!source.hasImage())
        return std::nullopt;
    // A value that cannot be turned into a QImage comes out as a null image, which the next check
    // catches.
    const QImage image = qvariant_cast<QImage>(source.imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// The copied local files with an image extension (any case), in their order.
QStringList pastedImageFiles(const QMimeData& source) {
    QStringList files;
    if (!source.hasUrls())
        return files;
    for (const QUrl& url : source.urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Only the comparison uses the lowered copy: "/a/Photo.JPG" matches ".jpg" and is returned
        // as written. The name alone decides; the file is not opened.
        const QString lower = path.toLower();
        for (QStringView extension : kPastedImageExtensions) {
            if (lower.endsWith(extension)) {
                files.append(path);
                break;
            }
        }
    }
    return files;
}

}  // namespace chat_input_bar_detail

ChatInputBar::ChatInputBar(ProviderContainer& container, QTextDocument* controller, Options options,
                           QWidget* parent)
    : QWidget(parent), m_container(container), m_controller(controller), m_options(std::move(options)) {
    setObjectName(u"chat_input_bar"_s);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);

    m_attachmentButton = new CircleIconButton(this);
    m_attachmentButton->setObjectName(u"chat_attachment_button"_s);
    m_attachmentButton->setGlyph(Glyph::addCircle);
    m_attachmentButton->setIconSize(32);
    m_attachmentButton->setOnTap([this] { Q_EMIT attachRequested(); });
    row->addWidget(m_attachmentButton, 0, Qt::AlignBottom);
    row->addSpacing(12);

    m_fieldBox = new QFrame(this);
    m_fieldBox->setObjectName(u"chat_input_field_box"_s);
    auto* fieldLayout = new QVBoxLayout(m_fieldBox);
    fieldLayout->setContentsMargins(14, kFieldVerticalPadding, 14, kFieldVerticalPadding);
    m_editor = new ComposerEdit(*this, m_fieldBox);
    m_editor->setObjectName(u"chat_message_input"_s);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Five lines show; more scroll with the caret and the wheel, without a bar in the field.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus on and types no tab character.
    m_editor->setTabChangesFocus(true);
    if (m_controller) {
        // QPlainTextEdit refuses a document whose layout is of another class, so the right one
        // must be in place before setDocument.
        if (!qobject_cast<QPlainTextDocumentLayout*>(m_controller->documentLayout()))
            m_controller->setDocumentLayout(new QPlainTextDocumentLayout(m_controller));
        m_editor->setDocument(m_controller);
        // adjustEditorHeight counts on this same margin when it works out the wrap width and the
        // height.
        m_controller->setDocumentMargin(kDocumentMargin);
        // The composer text may go before the bar: the editor then keeps a text of its own.
        connect(m_controller, &QObject::destroyed, m_editor, [editor = m_editor] {
            // Parented to the editor, which is also the connection's context: if the editor goes
            // first, the handler is no longer called.
            auto* own = new QTextDocument(editor);
            own->setDocumentLayout(new QPlainTextDocumentLayout(own));
            editor->setDocument(own);
        });
        connect(m_controller, &QTextDocument::contentsChanged, this, &ChatInputBar::_onTextChanged);
    }
    m_editor->onSubmit = [this] { submit(); };
    // A scroll area gets its mouse presses and size changes on the viewport, so the filter sits
    // there and not on the editor.
    m_editor->viewport()->installEventFilter(this);
    fieldLayout->addWidget(m_editor);
    row->addWidget(m_fieldBox, 1, Qt::AlignBottom);
    row->addSpacing(12);

    m_anonymousButton = new CircleIconButton(this);
    m_anonymousButton->setObjectName(u"chat_anonymous_button"_s);
    m_anonymousButton->setGlyph(Glyph::badge);
    m_anonymousButton->setIconSize(23);
    row->addWidget(m_anonymousButton, 0, Qt::AlignBottom);
    // A widget and not a layout spacing, so that it can be hidden together with the button.
    m_anonymousGap = new QWidget(this);
    m_anonymousGap->setFixedSize(8, 1);
    row->addWidget(m_anonymousGap, 0, Qt::AlignBottom);

    _emojiButtonKey = new CircleIconButton(this);
    _emojiButtonKey->setObjectName(u"chat_emoji_button"_s);
    _emojiButtonKey->setBordered(true);
    _emojiButtonKey->setOnTap([this] { _showDesktopEmojiPicker(); });
    row->addWidget(_emojiButtonKey, 0, Qt::AlignBottom);
    row->addSpacing(8);

    m_trailing = new TrailingSlot(this);
    m_sendButton = new SendButton(
        [this] {
            // No check for blank text as in submit(): this button is the slot's form only while
            // there is text or a pending image.
            Haptics::lightImpact();
            Q_EMIT sendRequested(m_editor->toPlainText(), true);
        },
        m_trailing);
    m_sendButton->setObjectName(u"chat_send_button"_s);
    m_voiceButton = new CircleIconButton(m_trailing);
    m_voiceButton->setObjectName(u"chat_voice_button"_s);
    m_voiceButton->setGlyph(Glyph::microphone);
    m_voiceButton->setBordered(true);
    m_voiceButton->setOnTap([this] { Q_EMIT voiceRecordRequested(); });
    m_voiceSpacer = new QWidget(m_trailing);
    m_voiceSpacer->setObjectName(u"chat_voice_hidden_spacer"_s);
    m_trailing->addForm(m_sendButton);
    m_trailing->addForm(m_voiceButton);
    m_trailing->addForm(m_voiceSpacer);
    row->addWidget(m_trailing, 0, Qt::AlignBottom);

    // Must come before applyOptions, which picks the trailing button from it; text already in the
    // document sends no change signal.
    _hasText = m_controller && !m_controller->toPlainText().trimmed().isEmpty();
    applyOptions();
    adjustEditorHeight();
}

ChatInputBar::~ChatInputBar() {
    // The end of the bar takes its panel along, without flipping the page's flag.
    _removeEmojiOverlay();
}

QPlainTextEdit* ChatInputBar::editor() const {
    return m_editor;
}

QWidget* ChatInputBar::emojiOverlay() const {
    return _emojiOverlay.data();
}

void ChatInputBar::setOptions(Options options) {
    // Options are not compared with the old ones; applyOptions runs in full and guards its costly
    // steps itself.
    m_options = std::move(options);
    applyOptions();
}

void ChatInputBar::applyOptions() {
    QFont font = m_editor->font();
    // Rounded just as in the style sheet below, so the font measured for the height has the size
    // that is drawn: 15.6 becomes 16 in both.
    font.setPixelSize(qRound(m_options.fontSize));
    m_editor->setFont(font);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, AppColors::textPrimaryFor(this));
    palette.setColor(QPalette::PlaceholderText, AppColors::textTertiaryFor(this));
    // Lets the rounded box behind the editor show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(palette);
    // The theme's field style (its padding and text size) is not this editor's: the box is.
    // One sheet on the box styles the box and the editor inside it, as each sheet set polishes
    // the widget and its children again; it is set only when its text changes, as the options
    // are applied on every change of the composer.
    const QString sheet =
        u"QFrame#chat_input_field_box { background: %1; border: 1px solid %2; border-radius: 22px; } "
        u"QPlainTextEdit#chat_message_input { background: transparent; border: none; "
        u"padding: 0px; margin: 0px; font-size: %3px; }"_s
            .arg(AppColors::inputBackgroundFor(this).name(QColor::HexArgb),
                 AppColors::controlBorderFor(this).name(QColor::HexArgb))
            .arg(qRound(m_options.fontSize));
    if (m_fieldBox->styleSheet() != sheet)
        m_fieldBox->setStyleSheet(sheet);
    m_editor->setPlaceholderText(AppLocalizations::current().get(u"type_message"));
    // Named by what it asks for; set only on a change, as the options apply on every keystroke.
    if (m_editor->accessibleName() != m_editor->placeholderText())
        m_editor->setAccessibleName(m_editor->placeholderText());

    applyAnonymousControl();
    // Follows the option and not _emojiOverlay, so the glyph changes once the page has passed its
    // flag back.
    _emojiButtonKey->setGlyph(m_options.isEmojiPickerOpen ? Glyph::keyboard : Glyph::smile);
    _buildTrailingActionButton();
    // Comes after the font and the sheet, as both change the line height it measures.
    adjustEditorHeight();
    update();
}

// Setting out the states: `allowed` alone decides whether a tap does anything, `active` comes
// first for the colours, and `allowed` comes first for the tooltip. Hidden, the button keeps its
// former look, because the function returns early and the next showing sets it all again.
void ChatInputBar::applyAnonymousControl() {
    const bool shown = m_options.showsAnonymousControl;
    m_anonymousButton->setVisible(shown);
    m_anonymousGap->setVisible(shown);
    if (!shown)
        return;
    const bool dark = darkTheme(this);
    const bool allowed = m_options.anonymousAllowed;
    const bool active = m_options.isAnonymousActive;
    // An empty function stands for "no tap"; the button stays visible so that its tooltip can give
    // the reason.
    m_anonymousButton->setOnTap(allowed ? std::function<void()>([this] { Q_EMIT anonymousToggled(); })
                                        : std::function<void()>());
    m_anonymousButton->setBackground(active ? AppColors::primaryFor(this) : QColor(Qt::transparent));
    QColor icon;
    if (active)
        icon = Qt::white;
    else if (allowed)
        icon = dark ? QColor(0xA5, 0xB4, 0xCB) : AppColors::textSecondaryFor(this);
    else
        icon = AppColors::textTertiaryFor(this);
    m_anonymousButton->setIconColor(icon);
    if (!allowed) {
        m_anonymousButton->setToolTip(
            pickText(u"Anonymous messages are disabled"_s, u"本群未开放匿名发言"_s, u"本群未開放匿名發言"_s));
    } else if (active) {
        m_anonymousButton->setToolTip(
            pickText(u"Turn off anonymous messages"_s, u"关闭匿名发言"_s, u"關閉匿名發言"_s));
    } else {
        m_anonymousButton->setToolTip(pickText(u"Anonymous messages"_s, u"匿名发言"_s, u"匿名發言"_s));
    }
}

void ChatInputBar::_onTextChanged() {
    const bool hasText = m_controller && !m_controller->toPlainText().trimmed().isEmpty();
    // The slot is switched only when the text turns from blank to not blank or back; "  " counts
    // as blank. The height is checked on all changes, since any of them may move the wrapping.
    if (hasText != _hasText) {
        _hasText = hasText;
        _buildTrailingActionButton();
    }
    adjustEditorHeight();
}

void ChatInputBar::_buildTrailingActionButton() {
    // The order matters: text or a pending image brings the send button even where media is not
    // allowed, and the spacer is left for when neither button applies.
    if (_hasText || m_options.hasPendingImages)
        m_trailing->showForm(m_sendButton);
    else if (m_options.canSendMedia)
        m_trailing->showForm(m_voiceButton);
    else
        m_trailing->showForm(m_voiceSpacer);
}

// Works out the lines by measuring the wrapped text, then the height. With a line spacing of 20,
// one line gives 20 + 8 + 14 + 2 = 44, three give 84, and five give 124, which is cut to 120. The
// final 2 is the box's border, one pixel above and one below.
void ChatInputBar::adjustEditorHeight() {
    const QFontMetricsF metrics(m_editor->font());
    // The document's margin takes room on both sides; at least 1 remains before the first layout.
    const int width = qMax(1, m_editor->viewport()->width() - 2 * kDocumentMargin);
    const QString text = m_editor->toPlainText();
    int lines = 1;
    if (!text.isEmpty()) {
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
        lines = qMax(1, qRound(bounds.height() / metrics.lineSpacing()));
        // After a final line break the caret stands on an empty line, which gets room of its own.
        if (text.endsWith(u'\n'))
            ++lines;
    }
    lines = qBound(1, lines, kMaxLines);
    const int wanted =
        qRound(lines * metrics.lineSpacing()) + 2 * kDocumentMargin + 2 * kFieldVerticalPadding + 2;
    const int height = qBound(kMinFieldHeight, wanted, kMaxFieldHeight);
    // A new height lays the field out again and can resize the viewport, which leads back here
    // through eventFilter; stopping at an equal height ends that round.
    if (m_fieldBox->height() != height || m_fieldBox->minimumHeight() != height)
        m_fieldBox->setFixedHeight(height);
}

void ChatInputBar::submit() {
    const QString text = m_editor->toPlainText();
    // Blank text still goes out when images are pending. The text is sent untrimmed, and the field
    // is not cleared here.
    if (text.trimmed().isEmpty() && !m_options.hasPendingImages)
        return;
    Haptics::lightImpact();
    Q_EMIT sendRequested(text, true);
}

void ChatInputBar::insertAtCaret(const QString& text) {
    // textCursor() returns a copy, so the moved cursor has to be set again. insertText replaces a
    // selection if there is one.
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(text);
    m_editor->setTextCursor(cursor);
}

void ChatInputBar::_showDesktopEmojiPicker() {
    if (!_emojiOverlay) {
        QWidget* top = window();
        if (!_emojiButtonKey->isVisible() || top == nullptr || top == _emojiButtonKey)
            return;  // not laid out yet: nothing, and the page's flag stays
        const QPoint topLeft = _emojiButtonKey->mapToGlobal(QPoint(0, 0));
        // The overlay is deleted later and may outlive the bar, so its close callback checks a
        // QPointer and does not rely on `this`.
        QPointer<ChatInputBar> self(this);
        _emojiOverlay = new DesktopEmojiOverlay(
            m_container, this, topLeft, _emojiButtonKey->size(),
            [this](const PickerChoice& choice) { _handleEmojiSelected(choice); },
            [self] {
                if (!self)
                    return;
                self->_removeEmojiOverlay();
                Q_EMIT self->emojiPickerToggled();
            });
        _emojiOverlay->show();
        _emojiOverlay->raise();
    } else {
        _removeEmojiOverlay();
    }
    // Serves both opening and closing, one signal for one change. The overlay's own close callback
    // sends its signal itself and does not come through here.
    Q_EMIT emojiPickerToggled();
}

void ChatInputBar::_removeEmojiOverlay() {
    if (!_emojiOverlay)
        return;
    DesktopEmojiOverlay* overlay = _emojiOverlay.data();
    // Cleared before hide(), so that a call coming back here meanwhile finds nothing left to
    // remove.
    _emojiOverlay = nullptr;
    overlay->hide();
    overlay->deleteLater();  // may be inside one of its own events
}

void ChatInputBar::_handleEmojiSelected(const PickerChoice& choice) {
    // The delete key is carried out on the text right here; other choices go to the page as a
    // signal.
    if (choice.kind == PickerChoice::Kind::deleteKey) {
        deleteBeforeCaret();
        return;
    }
    Haptics::lightImpact();
    Q_EMIT pickerChoiceMade(choice);
}

void ChatInputBar::deleteBeforeCaret() {
    QTextCursor cursor = m_editor->textCursor();
    const int caret = cursor.anchor();
    if (cursor.position() < 0)
        return;
    // One user-perceived character: a flag or a joined family goes at once.
    const std::optional<PanelTextEdit> edit =
        applyPanelChoice(m_editor->toPlainText(), caret, cursor.position(), kPanelBackspaceCode.toString());
    if (!edit)
        return;
    // The edit tells where the caret ends up, and the text from there to the old caret is what
    // goes. With nothing selected, the caret at 4 and a two-unit emoji before it, edit->caret is 2
    // and units 2 and 3 are removed. Removing through the cursor, not by setting the whole text,
    // keeps the undo history.
    cursor.setPosition(edit->caret);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(edit->caret);
    m_editor->setTextCursor(cursor);
}

bool ChatInputBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor->viewport() && event->type() == QEvent::Resize)
        adjustEditorHeight();  // wrapping depends on the width
    if (watched == m_editor->viewport() && event->type() == QEvent::MouseButtonPress) {
        if (m_options.isEmojiPickerOpen)
            Q_EMIT emojiPickerToggled();
        // Sent on any press in the field, whether a panel is open or not, so the receiver must
        // cope with having nothing to hide.
        Q_EMIT attachmentPanelHideRequested();
    }
    // The filter only watches: the event goes on to the viewport, so a press still places the
    // caret.
    return QWidget::eventFilter(watched, event);
}

void ChatInputBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // paintEvent looks its colours up anew, so a repaint is enough for the bar's own background
    // and divider.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void ChatInputBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = darkTheme(this);
    QColor background;
    // Opaque while the attachment panel is open; otherwise an alpha of 240 out of 255 lets a
    // little of what lies behind show through.
    if (m_options.isAttachmentPanelOpen)
        background = dark ? QColor(0x0B, 0x0B, 0x0F) : QColor(0xF2, 0xF2, 0xF5);
    else
        background = dark ? QColor(0x0B, 0x0B, 0x0F, 240) : QColor(255, 255, 255, 240);
    painter.fillRect(rect(), background);
    painter.setPen(QPen(AppColors::dividerFor(this), 0.5));
    // A 0.5 pen is centred on its line, so at y = 0.25 it covers 0 to 0.5; at y = 0 its upper half
    // would be cut off.
    painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}

}  // namespace zuvaro::app

#include "moc_chat_input_bar.cpp"
