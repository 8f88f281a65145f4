/*
 * Paints a translucent tint over its whole area and shows a centred card with an icon, a title and
 * a line of text. The constructor builds the widgets once without texts or colours and then calls
 * refresh(), which fills them in. The owner has to call refresh() again after a change of language
 * or theme, because the icon, texts and card colour are stored at that moment; the tint alone is
 * looked up at each paint.
 */
#include "app/features/chat/pages/chat_drop_hint.h"

#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_texts.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The upload arrow over its tray, drawn at twice the size for sharp edges.
QIcon uploadIcon(const QColor& color, int size) {
    // With a size of 48 the pixmap has 96 by 96 pixels, and the ratio of 2 lets the painter keep
    // working in coordinates from 0 to 48.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, size / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // All points are fractions of the size: at 48 the shaft runs from (24, 9.6) down to (24,
    // 31.2).
    const qreal s = size;
    painter.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.65));
    painter.drawLine(QPointF(s * 0.32, s * 0.38), QPointF(s * 0.5, s * 0.2));
    painter.drawLine(QPointF(s * 0.68, s * 0.38), QPointF(s * 0.5, s * 0.2));
    QPainterPath tray;
    tray.moveTo(s * 0.2, s * 0.6);
    tray.lineTo(s * 0.2, s * 0.8);
    tray.lineTo(s * 0.8, s * 0.8);
    tray.lineTo(s * 0.8, s * 0.6);
    painter.drawPath(tray);
    return QIcon(pixmap);
}

}  // namespace

ChatDropHint::ChatDropHint(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat_drop_hint"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    m_card = new QWidget(this);
    m_card->setObjectName(u"chat_drop_hint_card"_s);
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(32, 24, 32, 24);
    cardLayout->setSpacing(8);
    m_icon = new QLabel(m_card);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_card);
    m_title->setObjectName(u"chat_drop_hint_title"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_line = new QLabel(m_card);
    m_line->setObjectName(u"chat_drop_hint_line"_s);
    m_line->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(m_icon);
    cardLayout->addWidget(m_title);
    cardLayout->addWidget(m_line);
    layout->addWidget(m_card);
    refresh();
}

void ChatDropHint::refresh() {
    const QColor primary = AppColors::primaryFor(this);
    m_icon->setPixmap(uploadIcon(primary, 48).pixmap(48, 48));
    m_title->setText(chat_texts::localized(u"Release to send files"_s, u"松开发送文件"_s, u"鬆開傳送檔案"_s));
    // Starts from this widget's own font, not the label's, so repeated refreshes give the same
    // result.
    QFont title = font();
    title.setPixelSize(18);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_line->setText(chat_texts::localized(u"Supports images, videos, documents, and more"_s,
                                          u"支持图片、视频、文档等"_s, u"支援圖片、影片、文件等"_s));
    QFont line = font();
    line.setPixelSize(14);
    m_line->setFont(line);
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(this));
    m_line->setPalette(palette);
    // The id selector keeps the fill and the rounding off the labels inside the card, and HexArgb
    // keeps the colour's alpha, which the plain name() would drop.
    m_card->setStyleSheet(u"#chat_drop_hint_card { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::cardFor(this).name(QColor::HexArgb)));
}

void ChatDropHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::primaryWithOpacity(this, 0.15));
}

}  // namespace zuvaro::app

#include "moc_chat_drop_hint.cpp"
