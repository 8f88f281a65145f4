/*
 * Builds the page that shows a group's invite code and draws the code picture itself. The
 * constructor turns the trimmed invite link into a payload first, then lays out a title bar over a
 * scrolling card and passes that payload to renderCode(). renderCode() is static and uses nothing
 * of the page, so it can also draw a payload without one. Texts, label colours and the code
 * picture are worked out once, during construction, while the card's background is looked up at
 * each paint.
 */
#include "app/features/group/pages/group_qr_code_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/qr_payload.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/qr_code_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Whether module (x, y) of an n-module code lies in one of the three 7 × 7 finder patterns.
bool inFinder(int x, int y, int n) {
    // Coordinates count from 0, so for n = 21 the left band is x 0 to 6 and the right band x 14 to
    // 20. The bottom right corner is left out because a QR code has no finder pattern there.
    const bool left = x < 7;
    const bool top = y < 7;
    const bool right = x >= n - 7;
    const bool bottom = y >= n - 7;
    return (left && top) || (right && top) || (left && bottom);
}

// A card in the theme's card colour with rounded corners.
class QrCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

}  // namespace

// Works in logical units throughout: the side is 240 + 2 × 16 = 272, and a ratio of 1.5 gives an
// image of 408 × 408 device pixels. A ratio of zero or less counts as 1.
QImage GroupQrCodePage::renderCode(const QString& payload, qreal ratio) {
    const qreal scale = ratio > 0 ? ratio : 1.0;
    const int side = kCodeSize + 2 * kQuietMargin;
    QImage image(qRound(side * scale), qRound(side * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Has to be set before the painter is opened on the image, so that the painter scales the
    // logical coordinates below to device pixels.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0, 0, side, side), 12, 12);
    // A null result means there is nothing to draw, and the caller gets the empty white panel
    // rather than a null image.
    const QImage modules = encodeQrModules(payload);
    if (modules.isNull())
        return image;
    // Square modules on whole device pixels where they fit, so the edges stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // One image pixel stands for one module, and a non-null image is at least one pixel wide, so n
    // is never zero here. With n = 25 a module is 240 / 25 = 9.6 units wide. Each position is
    // computed from its index instead of being added up, so rounding errors do not build up across
    // the code.
    const int n = modules.width();
    const qreal module = qreal(kCodeSize) / n;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Light modules need no drawing, as the white panel already shows there.
            if (qGray(modules.pixel(x, y)) >= 128)
                continue;
            const QColor color = inFinder(x, y, n) ? QColor::fromRgba(kFinderColor) : QColor(Qt::black);
            const qreal left = kQuietMargin + x * module;
            const qreal top = kQuietMargin + y * module;
            painter.fillRect(QRectF(left, top, module, module), color);
        }
    }
    return image;
}

GroupQrCodePage::GroupQrCodePage(QString name, std::optional<QString> avatar, qint64 memberCount,
                                 QString inviteLink, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_payload(buildGroupQrPayload(inviteLink.trimmed())) {
    setObjectName(u"GroupQrCodePage"_s);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(page);
    const QColor ink = groupProfileInkFor(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto* back = new QToolButton(bar);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    back->setObjectName(u"groupQrBack"_s);
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    back->setIcon(QIcon(profileIconPixmap(ProfileIcon::back, ink, 24, devicePixelRatioF())));
    // The callback defaults to an empty function, and calling an empty std::function throws, hence
    // the check.
    connect(back, &QToolButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    barRow->addWidget(back);
    auto* title = new QLabel(pickText(u"Group QR Code"_s, u"群二维码"_s, u"群二維碼"_s), bar);
    title->setObjectName(u"groupQrTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    setProfileTextColor(title, ink);
    barRow->addStretch(1);
    barRow->addWidget(title);
    barRow->addStretch(1);
    // Balances the back button on the left, so the title sits in the middle of the bar and not of
    // the space beside the button.
    barRow->addSpacing(back->sizeHint().width());
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 24, 16, 24);
    auto* card = new QrCard(content);
    card->setObjectName(u"groupQrCard"_s);
    card->setMaximumWidth(kCardMaxWidth);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 28, 24, 28);
    cardColumn->setSpacing(10);
    auto* avatarView = new AvatarWidget(name, avatar, std::nullopt, 72, std::nullopt, true, card);
    cardColumn->addWidget(avatarView, 0, Qt::AlignHCenter);
    auto* nameLabel = new QLabel(name, card);
    nameLabel->setObjectName(u"groupQrName"_s);
    // A group name is user text: as plain text, any markup in it is shown as typed instead of
    // being interpreted.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setWordWrap(true);
    QFont nameFont = nameLabel->font();
    nameFont.setPixelSize(22);
    nameFont.setWeight(QFont::Bold);
    nameLabel->setFont(nameFont);
    setProfileTextColor(nameLabel, ink);
    cardColumn->addWidget(nameLabel);
    auto* count = new QLabel(groupMemberCountText(memberCount), card);
    count->setObjectName(u"groupQrCount"_s);
    count->setAlignment(Qt::AlignCenter);
    setProfileTextColor(count, groupProfileSubtleInkFor(this));
    cardColumn->addWidget(count);
    cardColumn->addSpacing(8);
    auto* code = new QLabel(card);
    code->setObjectName(u"groupQrImage"_s);
    // The same 272 logical units as renderCode() draws, so the pixmap fills the label without
    // being scaled or cut.
    code->setFixedSize(kCodeSize + 2 * kQuietMargin, kCodeSize + 2 * kQuietMargin);
    code->setPixmap(QPixmap::fromImage(renderCode(m_payload, devicePixelRatioF())));
    cardColumn->addWidget(code, 0, Qt::AlignHCenter);
    cardColumn->addSpacing(8);
    auto* caption = new QLabel(
        pickText(u"Scan to join this group"_s, u"扫一扫即可加入群组"_s, u"掃一掃即可加入群組"_s), card);
    caption->setObjectName(u"groupQrCaption"_s);
    caption->setAlignment(Qt::AlignCenter);
    setProfileTextColor(caption, groupProfileSubtleInkFor(this));
    cardColumn->addWidget(caption);
    centre->addStretch(1);
    // The large stretch factor gives the card nearly all the width until it reaches its maximum.
    // In an 800 wide content area 768 remain inside the margins: the card takes 420 and the two
    // stretches 174 each.
    centre->addWidget(card, 100, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

}  // namespace zuvaro::app

#include "moc_group_qr_code_page.cpp"
