// What a screen reader reads of a message row: the content view's first line as the name, the
// rest of what the row shows (the content's other lines, the sender, the time, the delivery
// state, the reactions) as the description, and a press that does what a tap on the content
// does. Read when asked, in the language of the moment, from the message and its views.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_burn.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_cards.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_file.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_video.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_voice.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Takes a key of the string table, while localizedUiText in the functions below is handed its
// wordings in place.
QString keyedText(QStringView key) {
    return AppLocalizations::current().get(key);
}

// Sent and delivered share one wording, so the listener hears whether the message was read and not
// how far it has travelled.
QString statusSpoken(MessageStatus status) {
    switch (status) {
        case MessageStatus::sending:
            return bubble_rules::localizedUiText(u"Sending"_s, u"发送中"_s, u"傳送中"_s);
        case MessageStatus::sent:
        case MessageStatus::delivered:
            return bubble_rules::localizedUiText(u"Unread"_s, u"未读"_s, u"未讀"_s);
        case MessageStatus::read:
            return bubble_rules::localizedUiText(u"Read"_s, u"已读"_s, u"已讀"_s);
        case MessageStatus::failed:
            return bubble_rules::localizedUiText(u"Failed to send"_s, u"发送失败"_s, u"傳送失敗"_s);
    }
    // Reached only by a value that no case names. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point here when a status is added.
    return {};
}

// The content view's lines in reading order; never a burn-after-reading message's content
// while it is locked.
QStringList contentSpoken(const BubbleContent& content) {
    // The order matters to both callers: the first line that is not blank becomes the row's name,
    // and what follows it goes to the description. They pass the view inside a countdown wrapper,
    // not the wrapper itself.
    const MessageItem& item = content.item();
    switch (content.view()) {
        case MessageContentView::text:
        case MessageContentView::largeEmoji: {
            QStringList lines{item.content};
            // The quote comes after the text, so it becomes the row's name only when the text is
            // blank.
            if (item.replyTo)
                lines.append(joinAccessibleParts({item.replyTo->senderName, item.replyTo->content}));
            return lines;
        }
        case MessageContentView::builtInSticker:
        case MessageContentView::sticker:
            return {keyedText(u"sticker")};
        case MessageContentView::burnLocked: {
            // The unchecked cast relies on view() returning burnLocked for BurnLockedContent
            // alone; another class returning it would make this undefined behaviour.
            const auto& locked = static_cast<const BurnLockedContent&>(content);
            return {locked.title(), locked.hint()};
        }
        case MessageContentView::image:
            // With the caption "Hi" the name is "Hi" and the word for a photo moves to the
            // description; with a blank caption that word is the name.
            return item.content.trimmed().isEmpty() ? QStringList{keyedText(u"photo")}
                                                    : QStringList{item.content, keyedText(u"photo")};
        case MessageContentView::album:
            return {keyedText(u"photo")};
        case MessageContentView::video: {
            const VideoBubbleFacts facts = videoBubbleFacts(content);
            return {keyedText(u"video"), facts.durationChip, facts.sizeChip, facts.percentText};
        }
        case MessageContentView::voice: {
            const VoiceBubbleFacts facts = voiceBubbleFacts(content);
            return {keyedText(u"voice"), facts.lengthText, facts.panelText};
        }
        case MessageContentView::file: {
            const FileBubbleFacts facts = fileBubbleFacts(content);
            return {facts.name, facts.sizeText, facts.percentText};
        }
        case MessageContentView::location: {
            const LocationFacts facts = locationFacts(content);
            // An empty title is replaced, not skipped, so that the first detail line does not move
            // up and become the name.
            QStringList lines{facts.title.isEmpty() ? keyedText(u"location") : facts.title};
            lines.append(facts.detailLines);
            return lines;
        }
        case MessageContentView::contact: {
            const ContactCardFacts facts = contactCardFacts(content);
            // Here the kind of message comes last, so the row is named after the contact and not
            // after the card.
            return {facts.name, facts.usernameLine, keyedText(u"contact_card")};
        }
        case MessageContentView::call: {
            const CallRecordFacts facts = callRecordFacts(content);
            return {facts.title, facts.detail};
        }
        case MessageContentView::redPacket:
        case MessageContentView::transfer: {
            const WalletCardFacts facts = walletCardFacts(content);
            if (!facts.card)
                return {
                    // Without card facts only the generic word for the kind is read, with no
                    // amount or state.
                    keyedText(content.view() == MessageContentView::redPacket ? u"red_packet" : u"transfer")};
            QStringList lines{facts.card->accessibleName(), facts.card->accessibleDescription()};
            // The card shows a transfer's remark beside its label.
            if (facts.shown) {
                // get_if gives null when the variant holds something other than a transfer, so no
                // remark is added then. A transfer without a remark adds an empty line.
                if (const auto* transfer = std::get_if<TransferInfo>(&*facts.shown))
                    lines.append(transfer->remark.value_or(QString()));
            }
            return lines;
        }
    }
    // Serves a view that no case handles, since each case above returns.
    return {item.content};
}

}  // namespace

// Who sent the message, first: "You" for one's own, else the sender's name.
QString MessageBubble::accessibleSender() const {
    if (isMine())
        return bubble_rules::localizedUiText(u"You"_s, u"我"_s, u"我"_s);
    return senderDisplayName();
}

QString MessageBubble::accessibleTextName() const {
    // The raw text stands only while there is no content view. With one it is cleared, so a view
    // whose lines are all blank leaves just the sender.
    QString first = item().content;
    if (m_content) {
        first.clear();
        const BubbleContent* content = m_content.get();
        // The countdown only wraps another view; the lines have to come from the wrapped one,
        // whose concrete type contentSpoken relies on.
        if (const auto* countdown = dynamic_cast<const BurnCountdownContent*>(content))
            content = countdown->inner();
        const QStringList lines = contentSpoken(*content);
        for (const QString& line : lines) {
            if (!line.trimmed().isEmpty()) {
                // simplified() turns line breaks and runs of spaces into single spaces: "Hello\n
                // there" is read as "Hello there". The whole text goes into the name, so the
                // description does not repeat it.
                first = line.simplified();
                break;
            }
        }
    }
    return joinAccessibleParts({accessibleSender(), first});
}

QString MessageBubble::accessibleTextDescription() const {
    QStringList parts;
    if (m_content) {
        const BubbleContent* content = m_content.get();
        const auto* countdown = dynamic_cast<const BurnCountdownContent*>(content);
        if (countdown)
            content = countdown->inner();
        // This has to drop the same line that accessibleTextName picked, or a line would be read
        // twice or lost. For the lines {" ", "A", "B"} the name takes "A"; the loop removes " ",
        // the next step removes "A", and "B" remains.
        QStringList lines = contentSpoken(*content);
        // The first line is the name.
        while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
            lines.removeFirst();
        if (!lines.isEmpty())
            lines.removeFirst();
        parts.append(lines);
        // The remaining time belongs to the wrapper, which is why its pointer is kept after
        // content has moved on to the inner view.
        if (countdown)
            parts.append(countdown->pillText());
    }
    if (item().isEdited)
        parts.append(bubble_rules::localizedUiText(u"Edited"_s, u"已编辑"_s, u"已編輯"_s));
    parts.append(bubble_rules::timeText(item().createdAt));
    if (isMine())
        parts.append(statusSpoken(item().status));
    // One part for each distinct emoji: three reactions with the same one are read as that emoji
    // and "3".
    for (const ReactionChip& chip : reactionChips())
        parts.append(chip.emoji + u' ' + QString::number(chip.count));
    return joinAccessibleParts(parts);
}

// Worked out on each call by the test that governs the press, so the role follows the content when
// it gains or loses its action.
AccessibleText::Role MessageBubble::accessibleTextRole() const {
    return accessibleTextPressable() ? Role::button : Role::text;
}

// Finds the action by probing hitTest as a tap would. The points count from the content's own
// corner, so only the size of contentRect is used: a content of 200 x 100 is probed at (100, 50).
// Hits of another kind, such as a link under that point, are passed over.
std::optional<BubbleHit> MessageBubble::accessibleActionHit() const {
    if (!m_content)
        return std::nullopt;
    const QRectF content = contentRect();
    QList<QPointF> points{QPointF(content.width() / 2, content.height() / 2)};
    const VoiceBubbleFacts voice = voiceBubbleFacts(*m_content);
    // A voice message is probed at its button first; the middle of the content stays as the second
    // try.
    if (voice.isVoice)
        points.prepend(voice.buttonRect.center());
    for (const QPointF& point : points) {
        const std::optional<BubbleHit> hit = m_content->hitTest(point);
        if (hit && hit->kind == BubbleHit::Kind::action)
            return hit;
    }
    return std::nullopt;
}

bool MessageBubble::accessibleTextPressable() const {
    return m_options.tappable || accessibleActionHit().has_value();
}

void MessageBubble::accessibleTextPress() {
    // The hit is looked up again at the moment of the press, because what lies under the point may
    // have changed since the role was read. When it exists, tapped() is not emitted as well.
    if (const std::optional<BubbleHit> hit = accessibleActionHit()) {
        m_content->runAction(*hit, *this);
        return;
    }
    // A reader's press is one tap: it waits for no second click.
    if (m_options.tappable)
        Q_EMIT tapped();
}

QRect MessageBubble::accessibleTextRect() const {
    // A null rectangle until the row has been placed, as its geometry means nothing before that.
    // toAlignedRect rounds outwards, so fractional edges stay inside the result.
    return placed() ? contentRect().toAlignedRect() : QRect();
}

bool MessageBubble::accessibleTextHasMenu() const {
    return m_options.optionsOnPress;
}

void MessageBubble::accessibleTextShowMenu() {
    // There is no cursor position to report, so the middle of the content stands in for it, mapped
    // because the signal carries global coordinates.
    if (m_options.optionsOnPress)
        Q_EMIT optionsRequested(mapToGlobal(contentRect().center().toPoint()));
}

}  // namespace zuvaro::app
