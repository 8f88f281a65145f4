#include "app/features/chat/widgets/message_bubble/message_card_text.h"

#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "app/features/chat/providers/chat_list_previews.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace card_text {

QString fileName(const MessageItem& item) {
    const QString name = item.fileName.value_or(QString());
    return name.isEmpty() ? AppLocalizations::current().get(u"file") : name;
}

// Tries the trimmed title, then the content as it stands, then the label, so the result is empty
// only if the label is.
QString locationTitle(const MessageItem& item) {
    QString title = item.locationTitle.value_or(QString()).trimmed();
    // A stored place keeps its record as the content: that is never its title.
    if (title.isEmpty() && !structuredRecordWireType(item.content))
        title = item.content;
    if (title.isEmpty())
        title = AppLocalizations::current().get(u"location");
    return title;
}

QString contactName(const MessageItem& item) {
    const QString name = item.contactName.value_or(QString());
    return name.isEmpty() ? bubble_rules::localizedUiText(u"User"_s, u"用户"_s, u"用戶"_s) : name;
}

}  // namespace card_text

// Blank words are skipped, so a missing address leaves no double blank, and runs of white space
// shrink: "a \n b" becomes "a b". The label goes in unchanged.
QString MessageCardText::joined() const {
    QStringList parts{label};
    for (const QString& word : words) {
        if (!word.trimmed().isEmpty())
            parts.append(word.simplified());
    }
    return parts.join(u' ');
}

std::optional<MessageCardText> messageCardText(const MessageItem& item) {
    MessageCardText card;
    switch (item.type) {
        case MessageItemType::file:
            card.label = _chatPreviewLabel(u"file"_s);
            // Asks the field and not card_text::fileName(), whose fallback would repeat the kind
            // as if it were the file's name.
            if (item.fileName && !item.fileName->isEmpty())
                card.words = {*item.fileName};
            return card;
        case MessageItemType::location: {
            card.label = _chatPreviewLabel(u"location"_s);
            const QString title = card_text::locationTitle(item);
            // A title equal to the general label is the fallback and says nothing beyond the
            // card's own label, so it is left out.
            if (title != AppLocalizations::current().get(u"location"))
                card.words.append(title);
            card.words.append(item.locationAddress.value_or(QString()).trimmed());
            return card;
        }
        case MessageItemType::contact: {
            card.label = _chatPreviewLabel(u"contact"_s);
            card.words.append(card_text::contactName(item));
            const QString username = item.contactUsername.value_or(QString());
            if (!username.isEmpty())
                card.words.append(u'@' + username);
            return card;
        }
        case MessageItemType::redPacket:
            card.label = _chatPreviewLabel(u"red_packet"_s);
            card.words.append(wallet_bubble_rules::redPacketRecordOf(item).message);
            return card;
        case MessageItemType::transfer:
            card.label = _chatPreviewLabel(u"transfer"_s);
            // A missing remark still adds an empty word: joined() skips it, but the comparison of
            // two cards counts it.
            card.words.append(wallet_bubble_rules::transferRecordOf(item).remark.value_or(QString()));
            return card;
        default:
            return std::nullopt;
    }
}

}  // namespace zuvaro::app
