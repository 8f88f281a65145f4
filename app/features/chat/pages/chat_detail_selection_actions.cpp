// Selection mode: entering it, toggling rows (an album's messages together), leaving it, and
// deleting the selection after asking.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/shared/views/backdrop_blur.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/overlay_layer.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kDeleteDialogTransitionMs = 250;
constexpr int kDeleteCardInset = 40;
constexpr qreal kDeleteCardRadius = 20;
constexpr qreal kDeleteBackdropSigma = 8;
constexpr qreal kDeleteBackdropDarkness = 0.3;
constexpr qreal kDeleteCardBlurSigma = 30;

// The ids an album row stands for: every message of its album.
QStringList selectionIdsOf(const QList<MessageItem>& messages, const MessageItem& message) {
    if (!message.mediaGroupId || message.mediaGroupId->isEmpty())
        return {message.id};
    QStringList ids;
    for (const MessageItem& item : messages) {
        if (item.mediaGroupId == message.mediaGroupId)
            ids.append(item.id);
    }
    if (!ids.contains(message.id))
        ids.prepend(message.id);
    return ids;
}

// Deletes `ids` from the chat's list one at a time, in order. The job keeps its own watch of
// the list, so it finishes also when the page that asked is gone.
QCoro::Task<> deleteMessagesInOrder(ProviderContainer& container, QString chatId, QStringList ids) {
    const QPointer<ProviderContainer> guard(&container);
    ProviderSubscription watch = container.watch(messageListProvider(chatId));
    const QPointer<MessageListNotifier> list(&container.read(messageListProvider(chatId)));
    for (const QString& id : ids) {
        if (!guard || !list)
            co_return;
        co_await list->deleteMessage(id);
    }
}

// The frosted card of the multi-delete question: what lies behind it (the page, blurred and
// dimmed as the finished backdrop shows it) blurred again, under white, with a thin light rim.
class DeleteSelectionCard : public QWidget {
public:
    DeleteSelectionCard(QWidget* parent, bool dark) : QWidget(parent), m_dark(dark) {
        setObjectName(u"chat_delete_selection_card"_s);
    }

    // `frost`: the window's picture as seen through the card; `windowRect`: where the card
    // sits on it.
    void setFrost(QImage frost, QRect windowRect) {
        m_frost = std::move(frost);
        m_frostRect = windowRect;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDeleteCardRadius,
                             kDeleteCardRadius);
        painter.save();
        painter.setClipPath(shape);
        if (!m_frost.isNull()) {
            const qreal ratio = m_frost.devicePixelRatio();
            const QRectF source(m_frostRect.x() * ratio, m_frostRect.y() * ratio, m_frostRect.width() * ratio,
                                m_frostRect.height() * ratio);
            painter.drawImage(QRectF(rect()), m_frost, source);
        }
        painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, m_dark ? 0.12F : 0.85F));
        painter.restore();
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, m_dark ? 0.2F : 0.6F), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();  // a press on the card is not one on the backdrop
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    bool m_dark;
    QImage m_frost;
    QRect m_frostRect;
};

// The question before a multi-delete, over the pages' layer of `context` (beneath the lock
// gate). Over 250 ms (t from 0 to 1) the page behind blurs to sigma 8 and darkens to 30 % black,
// and the card fades in while it grows with a slight overshoot. A click on the backdrop closes it. While it
// moves the card is drawn from a picture; the live card (its buttons take clicks throughout) shows once it
// has settled.
class DeleteSelectionDialog : public QWidget {
public:
    DeleteSelectionDialog(QWidget* context, int count, std::function<void()> onDelete)
        : QWidget(overlayLayerFor(context)), m_onDelete(std::move(onDelete)) {
        QWidget* window = parentWidget();
        setObjectName(u"chat_delete_selection_dialog"_s);
        // Escape is Cancel; the question takes the keys when it shows.
        closeOnEscape(this, [this] { close(); });
        m_page = window->grab().toImage();
        setGeometry(window->rect());
        const bool dark = AppColors::brightnessOf(window) == Brightness::dark;
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(kDeleteCardInset, 0, kDeleteCardInset, 0);
        outer->addStretch(1);
        m_card = new DeleteSelectionCard(this, dark);
        auto* column = new QVBoxLayout(m_card);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(12);
        auto* icon = new QLabel(m_card);
        icon->setObjectName(u"chat_delete_selection_icon"_s);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(56, 56);
        icon->setPixmap(deleteIconPixmap(icon->devicePixelRatioF()));
        icon->setStyleSheet(
            u"QLabel { background: rgba(255,59,48,38); border-radius: 28px; border: none; }"_s);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        const QString countText = QString::number(count);
        auto* title = new QLabel(
            chat_texts::translate(
                AppLocalizations::countKey(u"delete_selected_messages", count),
                chat_texts::localized(count == 1 ? u"Delete {count} message"_s : u"Delete {count} messages"_s,
                                      u"删除 {count} 条消息"_s, u"刪除 {count} 條消息"_s),
                {{u"count"_s, countText}}),
            m_card);
        title->setObjectName(u"chat_delete_selection_title"_s);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(u"font-size: 18px; font-weight: 600; border: none; background: transparent;"_s);
        column->addWidget(title);
        auto* note = new QLabel(
            chat_texts::translate(
                u"delete_selected_messages_desc"_s,
                chat_texts::localized(
                    u"These messages will be deleted from your chat history and cannot be recovered"_s,
                    u"这些消息将从您的聊天记录中删除，且无法恢复"_s,
                    u"這些消息將從你的聊天記錄中刪除，且無法恢復"_s)),
            m_card);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(u"color: %1; border: none; background: transparent;"_s.arg(
            AppColors::textSecondaryFor(window).name()));
        column->addWidget(note);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(chat_texts::translate(u"cancel"_s, u"Cancel"_s), m_card);
        cancel->setObjectName(u"chat_delete_selection_cancel"_s);
        auto* remove = new QPushButton(chat_texts::translate(u"delete"_s, u"Delete"_s), m_card);
        remove->setObjectName(u"chat_delete_selection_confirm"_s);
        for (QPushButton* button : {cancel, remove})
            button->setFixedHeight(44);
        cancel->setStyleSheet(
            u"QPushButton { border-radius: 12px; background: rgba(127,127,127,40); color: %1; }"_s.arg(
                AppColors::textPrimaryFor(window).name()));
        remove->setStyleSheet(u"QPushButton { border-radius: 12px; background: #FF3B30; color: white; }"_s);
        buttons->addWidget(cancel, 1);
        buttons->addWidget(remove, 1);
        column->addLayout(buttons);
        outer->addWidget(m_card);
        outer->addStretch(1);
        connect(cancel, &QPushButton::clicked, this, [this] { close(); });
        connect(remove, &QPushButton::clicked, this, [this] {
            const std::function<void()> run = m_onDelete;
            close();
            run();
        });
        show();
        raise();
        outer->activate();
        // The card looks through the finished backdrop: the page at sigma 8 under 30 % black,
        // blurred by 30 again (two blurs in a row make one of the root of their squares' sum).
        QImage seen = blurMenuBackdrop(m_page, std::hypot(kDeleteBackdropSigma, kDeleteCardBlurSigma));
        if (!seen.isNull()) {
            QPainter dim(&seen);
            dim.fillRect(QRectF(QPointF(0, 0), seen.deviceIndependentSize()),
                         QColor::fromRgbF(0, 0, 0, float(kDeleteBackdropDarkness)));
        }
        m_card->setFrost(std::move(seen), m_card->geometry());
        m_cardPicture = m_card->grab().toImage();
        m_cardFade = new QGraphicsOpacityEffect(m_card);
        m_cardFade->setOpacity(0);
        m_card->setGraphicsEffect(m_cardFade);
        m_transition = new ClockAnimation(std::chrono::milliseconds(kDeleteDialogTransitionMs),
                                          QEasingCurve::Linear, this);
        connect(m_transition, &ClockAnimation::valueChanged, this, [this](qreal t) { setProgress(t); });
        m_transition->animateTo(1.0);
    }

    void close() {
        if (m_closing)
            return;
        m_closing = true;
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_page.isNull())
            painter.drawImage(QRectF(rect()), blurredPage(qRound(kDeleteBackdropSigma * m_t)));
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(kDeleteBackdropDarkness * m_t)));
        if (m_cardFade && !m_cardPicture.isNull() && m_t > 0) {
            const qreal scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_t);
            const QRectF target(m_card->geometry());
            painter.setOpacity(m_t);
            painter.translate(target.center());
            painter.scale(scale, scale);
            painter.translate(-target.width() / 2, -target.height() / 2);
            painter.drawImage(QRectF(QPointF(0, 0), target.size()), m_cardPicture);
        }
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The backdrop closes the dialog; the card takes its own clicks.
        if (!m_card->geometry().contains(event->position().toPoint()))
            close();
    }

private:
    void setProgress(qreal t) {
        m_t = t;
        if (t >= 1.0 && m_cardFade) {
            m_card->setGraphicsEffect(nullptr);  // deletes the effect: the live card shows
            m_cardFade = nullptr;
            m_cardPicture = QImage();
        }
        update();
    }

    // The page blurred with a whole-numbered sigma, each made once.
    const QImage& blurredPage(int sigma) {
        for (const auto& [cached, image] : m_blurred) {
            if (cached == sigma)
                return image;
        }
        m_blurred.append({sigma, blurMenuBackdrop(m_page, sigma)});
        return m_blurred.constLast().second;
    }

    static QPixmap deleteIconPixmap(qreal ratio) {
        QPixmap pixmap(QSize(28, 28) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red(0xFF, 0x3B, 0x30);
        painter.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // A bin: its lid with a handle, the body narrowing downwards, two ribs.
        painter.drawLine(QPointF(6, 8), QPointF(22, 8));
        painter.drawPolyline(QPolygonF{QPointF(11, 8), QPointF(11, 5.5), QPointF(17, 5.5), QPointF(17, 8)});
        painter.drawPolyline(QPolygonF{QPointF(8, 8), QPointF(9.2, 23), QPointF(18.8, 23), QPointF(20, 8)});
        painter.drawLine(QPointF(12, 12), QPointF(12.4, 19.5));
        painter.drawLine(QPointF(16, 12), QPointF(15.6, 19.5));
        return pixmap;
    }

    std::function<void()> m_onDelete;
    QImage m_page;
    QList<std::pair<int, QImage>> m_blurred;
    DeleteSelectionCard* m_card;
    QImage m_cardPicture;
    QGraphicsOpacityEffect* m_cardFade = nullptr;
    ClockAnimation* m_transition;
    qreal m_t = 0;
    bool m_closing = false;
};

}  // namespace

void ChatDetailPageState::_enterSelectionMode(const MessageItem& message) {
    if (!m_mounted)
        return;
    GlobalHaptics::selection();
    const QStringList ids =
        selectionIdsOf(m_container.read(messageListProvider(m_page.chatId())).messages(), message);
    _updateState([this, ids] {
        _isSelectionMode = true;
        for (const QString& id : ids) {
            if (!_selectedMessageIds.contains(id))
                _selectedMessageIds.append(id);
        }
    });
}

void ChatDetailPageState::_toggleMessageSelection(const QStringList& messageIds) {
    if (!m_mounted || messageIds.isEmpty())
        return;
    GlobalHaptics::selection();
    _updateState([this, messageIds] {
        const bool selected = _selectedMessageIds.contains(messageIds.first());
        for (const QString& id : messageIds) {
            if (selected)
                _selectedMessageIds.removeAll(id);
            else if (!_selectedMessageIds.contains(id))
                _selectedMessageIds.append(id);
        }
        // Deselecting the last message leaves selection mode.
        if (_selectedMessageIds.isEmpty())
            _isSelectionMode = false;
    });
}

void ChatDetailPageState::_exitSelectionMode() {
    if (!m_mounted)
        return;
    GlobalHaptics::selection();
    _updateState([this] {
        _isSelectionMode = false;
        _selectedMessageIds.clear();
    });
}

void ChatDetailPageState::_deleteSelectedMessages() {
    if (!m_mounted || _selectedMessageIds.isEmpty())
        return;
    const QPointer<ChatDetailPageState> self(this);
    new DeleteSelectionDialog(&m_page, int(_selectedMessageIds.size()), [self] {
        if (!self || !self->m_mounted)
            return;
        GlobalHaptics::medium();
        const QStringList ids = self->_selectedMessageIds;
        self->_exitSelectionMode();
        fireAndForget(deleteMessagesInOrder(self->m_container, self->m_page.chatId(), ids));
    });
}

}  // namespace zuvaro::app
