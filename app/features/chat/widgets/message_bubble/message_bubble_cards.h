#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include <QColor>
#include <QPointer>
#include <QStringList>

namespace zuvaro::app {

class CachedNetworkImage;

// What the location, contact card, call record and sticker views show, for their tests.
struct LocationFacts {
    bool isLocation = false;
    bool hasMapPreview = false;
    QString title;
    QStringList detailLines;  // the address, or the coordinates
    QPointer<CachedNetworkImage> map;
};
LocationFacts locationFacts(const BubbleContent& content);

struct ContactCardFacts {
    bool isContact = false;
    QString name;
    QString usernameLine;  // "@name", or empty
    QPointer<QWidget> avatar;
    QPointer<QWidget> coloredName;
    QPointer<QWidget> emojiStatus;
};
ContactCardFacts contactCardFacts(const BubbleContent& content);

struct CallRecordFacts {
    bool isCall = false;
    enum class Icon { phone, missedPhone, camera, crossedCamera };
    Icon icon = Icon::phone;
    QColor markColor;
    QColor circleColor;
    QString title;
    QString detail;
    QColor detailColor;
};
CallRecordFacts callRecordFacts(const BubbleContent& content);

}  // namespace zuvaro::app
