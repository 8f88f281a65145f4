// The in-chat message search page.
#include "app/features/chat/pages/chat_detail_search_messages.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Searches one chat as the user types and shows where the search stands: a spinner, the hits, a
// retry line or a hint. A change of the field goes to _search, which records the text in
// m_pendingQuery and starts a runSearch coroutine. That run waits out this pause, asks the chat
// service, writes m_loading, m_failed and m_results, and has rebuildBody draw from them.
// m_pendingQuery decides which run still counts, so it must be set before a run starts. The back
// button, Escape and a tapped hit all end in closeWith, which reports at most once.
constexpr std::chrono::milliseconds kSearchPause{300};

// A hit's card; the whole card reacts.
class SearchHitCard : public QFrame {
public:
    SearchHitCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The bounds check lets a user cancel a tap by dragging off the card.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A retry line for a search that got no answer.
class SearchRetryLabel : public QLabel {
public:
    SearchRetryLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

}  // namespace

ChatSearchMessagesPage::ChatSearchMessagesPage(ProviderContainer& container, QString chatId, QString chatName,
                                               PageCloser close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_chatId(std::move(chatId))
    , m_chatName(std::move(chatName))
    , m_close(std::move(close)) {
    setObjectName(u"ChatSearchMessagesPage"_s);
    closeOnEscape(this, [this] { closeWith(std::nullopt); });
    // A plain child widget paints no background of its own without this; the palette's Window
    // colour is what gets filled in.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barLayout = new QHBoxLayout(bar);
    // The right margin mirrors the left side, 4 of margin plus the 44 wide back button making 48,
    // so the centred title sits near the middle of the bar.
    barLayout->setContentsMargins(4, 0, 48, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(u"search_back"_s);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    back->setAutoRaise(true);
    back->setIcon(headerIcon(HeaderIcon::back, AppColors::textPrimaryFor(this), 22));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(44, 44);
    connect(back, &QToolButton::clicked, this, [this] { closeWith(std::nullopt); });
    barLayout->addWidget(back);
    auto* title = new QLabel(AppLocalizations::current().get(u"search_messages"), bar);
    title->setObjectName(u"search_title"_s);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    barLayout->addWidget(title, 1);
    column->addWidget(bar);

    auto* fieldRow = new QWidget(this);
    auto* fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(16, 8, 16, 8);
    fieldLayout->setSpacing(6);
    auto* icon = new QLabel(fieldRow);
    icon->setPixmap(headerIcon(HeaderIcon::search, AppColors::textTertiaryFor(this), 18).pixmap(18, 18));
    fieldLayout->addWidget(icon);
    m_field = new QLineEdit(fieldRow);
    m_field->setObjectName(u"search_field"_s);
    setAccessibleNameTexts(m_field, u"Search Messages"_s, u"搜索消息"_s, u"搜尋訊息"_s);
    m_field->setPlaceholderText(_text(u"在 "_s + m_chatName + u" 中搜索"_s, u"Search in "_s + m_chatName));
    m_field->setFrame(false);
    fieldLayout->addWidget(m_field, 1);
    m_clear = new QToolButton(fieldRow);
    m_clear->setObjectName(u"search_clear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setText(u"✕"_s);
    setAccessibleNameTexts(m_clear, u"Clear"_s, u"清除"_s, u"清除"_s);
    // The field starts empty and has sent no textChanged yet, so the first state is set by hand.
    m_clear->hide();
    // Clearing the field fires textChanged, which hides this button and resets the search; nothing
    // more is needed here.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });
    fieldLayout->addWidget(m_clear);
    // A style without a selector also reaches the child widgets, so the icon, the field and the
    // button share this background.
    fieldRow->setStyleSheet(
        u"background: %1; border-radius: 10px;"_s.arg(AppColors::inputBackgroundFor(this).name()));
    column->addWidget(fieldRow);
    // textChanged, unlike textEdited, also fires for changes made by code, which the clear button
    // relies on.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        _search(text);
    });

    m_body = new QWidget(this);
    m_body->setObjectName(u"search_body"_s);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    // Must come after m_field, m_body and m_bodyLayout are set: it fills the layout, and the hint
    // it picks depends on the field's text.
    rebuildBody();
    // The page's keys are the field's: typing goes there from the moment the page opens (a focus
    // given now would not survive the page's move into the window).
    setFocusProxy(m_field);
}

ChatSearchMessagesPage::~ChatSearchMessagesPage() = default;

QString ChatSearchMessagesPage::_text(const QString& chinese, const QString& english) {
    return AppLocalizations::currentLanguage() == AppLanguage::en ? english : chinese;
}

QString ChatSearchMessagesPage::_formatDate(const Timestamp& time, const Timestamp& now) {
    const QDateTime local = time.toLocalDateTime();
    const QDateTime today = now.toLocalDateTime();
    // Calendar dates are compared, not elapsed time. A message from 23:50 read at 00:10 already
    // shows its month and day, and one from 31 December read on 1 January shows its year.
    if (local.date() == today.date())
        return local.toString(u"HH:mm"_s);
    if (local.date().year() == today.date().year())
        return local.toString(u"MM-dd HH:mm"_s);
    return local.toString(u"yyyy-MM-dd HH:mm"_s);
}

void ChatSearchMessagesPage::closeWith(const std::optional<QString>& messageId) {
    if (m_closed)
        return;
    // Set before the callback runs, so a second tap or an Escape during closing cannot report
    // again. runSearch also reads it to drop a late reply.
    m_closed = true;
    if (m_close)
        m_close(messageId ? std::optional<QVariant>(QVariant(*messageId)) : std::nullopt);
}

void ChatSearchMessagesPage::_search(const QString& query) {
    // Empty text never reaches the server. Emptying m_pendingQuery also outdates the runs still
    // waiting, because runs start only with non-empty text.
    if (query.isEmpty()) {
        m_results.clear();
        m_pendingQuery.clear();
        // Nothing is searched now: no spinner is left behind.
        m_loading = false;
        m_failed = false;
        rebuildBody();
        return;
    }
    // The body is left alone here, so earlier hits stay visible during the pause. Typing "h",
    // "he", "hel" at 0, 100 and 200 ms starts three runs; those waking at 300 and 400 ms find
    // "hel" pending and stop, and the one at 500 ms asks the server.
    m_pendingQuery = query;
    fireAndForget(runSearch(query));
}

// Takes the query by value, since a reference to the field's text could dangle once the coroutine
// suspends.
QCoro::Task<void> ChatSearchMessagesPage::runSearch(QString query) {
    // The page can be destroyed during either wait, so members are reached through this pointer
    // after each one.
    const QPointer<ChatSearchMessagesPage> self(this);
    if (!co_await delay(kSearchPause, this))
        co_return;
    if (!self || self->m_pendingQuery != query)
        co_return;  // a newer keystroke owns the search
    self->m_loading = true;
    // Replaces the old hits with the spinner before the request goes out.
    self->rebuildBody();
    ChatService& chats = self->m_container.read(chatServiceProvider);
    const api::ApiResponse<SearchMessageResult> reply = co_await chats.searchMessages(self->m_chatId, query);
    // The same test again, as the user may have typed or left meanwhile. An outdated reply leaves
    // m_loading alone: the newer run or the emptied field settles it.
    if (!self || self->m_closed || self->m_pendingQuery != query)
        co_return;
    self->m_loading = false;
    if (reply.code() != 0) {
        // A refusal or no answer: not "no hits".
        self->m_failed = true;
        self->m_results.clear();
    } else {
        self->m_failed = false;
        // A successful reply without data counts as no hits, not as a failure.
        self->m_results = reply.data() ? reply.data()->items : QList<SearchMessageItem>();
    }
    self->rebuildBody();
}

// Draws one state, in this order of precedence: loading, hits, then failure or hint. The body is
// built afresh each time, so no pointer to its children may be kept.
void ChatSearchMessagesPage::rebuildBody() {
    if (!m_body)
        return;
    // takeAt hands over the item but not its widget, so both are deleted; for a stretch widget()
    // is null and that delete does nothing. Deletion is immediate, so this must not run inside an
    // event handler of one of these widgets.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_loading) {
        auto* spinner = new QProgressBar(m_body);
        spinner->setObjectName(u"search_spinner"_s);
        // An equal minimum and maximum of 0 turns the bar into a busy indicator.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 6);
        // Stretches of 1 and 2 put the spinner about a third of the way down: with 300 pixels
        // free, 100 go above and 200 below.
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(spinner, 0, Qt::AlignCenter);
        m_bodyLayout->addStretch(2);
        return;
    }
    if (!m_results.isEmpty()) {
        auto* scroll = new QScrollArea(m_body);
        scroll->setObjectName(u"search_results"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(12, 8, 12, 8);
        listLayout->setSpacing(8);
        // Read once, so all the cards are dated against the same moment.
        const Timestamp now = Clock::current().now();
        for (const SearchMessageItem& hit : std::as_const(m_results)) {
            // The tap handler outlives this loop and needs its own copy, as m_results may be
            // replaced.
            const QString id = hit.id;
            auto* card = new SearchHitCard([this, id] { closeWith(id); }, list);
            card->setObjectName(u"search_hit_"_s + id);
            // The selector names this one card. Labels are QFrames too, and a bare QFrame rule
            // would give them the same background.
            card->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 12px; }"_s.arg(
                card->objectName(), AppColors::cardFor(this).name()));
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(10);
            // A missing, empty or blank name all end up as the "Unknown user" text.
            const QString sender = hit.senderName.value_or(QString()).trimmed();
            const QString shownSender = sender.isEmpty() ? _text(u"未知用户"_s, u"Unknown user"_s) : sender;
            // Created without a parent; adding it to the card's layout makes the card its owner.
            row->addWidget(new AvatarWidget(shownSender, hit.senderAvatar, std::nullopt, 40));
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            auto* name = new QLabel(shownSender, card);
            name->setObjectName(u"search_hit_sender"_s);
            QFont bold = name->font();
            bold.setWeight(QFont::DemiBold);
            name->setFont(bold);
            texts->addWidget(name);
            auto* text = new LineClampLabel(hit.text(), 2, card);
            text->setObjectName(u"search_hit_text"_s);
            texts->addWidget(text);
            row->addLayout(texts, 1);
            auto* date = new QLabel(_formatDate(hit.createdAt, now), card);
            date->setObjectName(u"search_hit_date"_s);
            row->addWidget(date, 0, Qt::AlignTop);
            listLayout->addWidget(card);
        }
        // Takes the spare height, so a few hits stay at the top instead of spreading out.
        listLayout->addStretch(1);
        scroll->setWidget(list);
        m_bodyLayout->addWidget(scroll);
        return;
    }
    m_bodyLayout->addStretch(1);
    auto* icon = new QLabel(m_body);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(headerIcon(HeaderIcon::search, AppColors::textTertiaryFor(this), 64).pixmap(64, 64));
    m_bodyLayout->addWidget(icon);
    if (m_failed) {
        auto* retry = new SearchRetryLabel(
            _text(u"搜索失败，点击重试"_s, u"Search failed. Tap to retry."_s),
            [this] {
                // Reads the field at the moment of the tap, not the text that failed.
                const QString query = m_field->text();
                m_failed = false;
                if (!query.isEmpty()) {
                    // Set first, as in _search, or the new run would find another query pending
                    // and stop. The retry line stays until the pause is over.
                    m_pendingQuery = query;
                    fireAndForget(runSearch(query));
                }
            },
            m_body);
        retry->setObjectName(u"search_retry"_s);
        retry->setAlignment(Qt::AlignCenter);
        m_bodyLayout->addWidget(retry);
    } else {
        // With text in the field this point is reached only after an answer without hits, because
        // a running search has already returned with the spinner.
        auto* hint = new QLabel(m_field && !m_field->text().isEmpty()
                                    ? _text(u"未找到相关消息"_s, u"No matching messages found"_s)
                                    : _text(u"输入关键词搜索消息"_s, u"Enter keywords to search messages"_s),
                                m_body);
        hint->setObjectName(u"search_empty"_s);
        hint->setAlignment(Qt::AlignCenter);
        m_bodyLayout->addWidget(hint);
    }
    m_bodyLayout->addStretch(2);
}

}  // namespace zuvaro::app

#include "moc_chat_detail_search_messages.cpp"
