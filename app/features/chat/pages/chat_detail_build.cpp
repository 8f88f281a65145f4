// The conversation page put together: the background behind everything, the column (header,
// pinned bar, meeting banner, message area, bottom bar), the scroll-down button, the drop hint
// over the whole page and the file drop target.
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/core/theme/chat_background_notifier.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_pinned_bar.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/widgets/chat_background_widget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kScrollButtonRight = 16;
constexpr int kScrollButtonBottom = 100;

enum class PageIcon { upload };

QIcon pageIcon(PageIcon kind, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, size / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const qreal s = size;
    switch (kind) {
        case PageIcon::upload: {
            painter.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.65));
            painter.drawLine(QPointF(s * 0.32, s * 0.38), QPointF(s * 0.5, s * 0.2));
            painter.drawLine(QPointF(s * 0.68, s * 0.38), QPointF(s * 0.5, s * 0.2));
            QPainterPath tray;
            tray.moveTo(s * 0.2, s * 0.6);
            tray.lineTo(s * 0.2, s * 0.8);
            tray.lineTo(s * 0.8, s * 0.8);
            tray.lineTo(s * 0.8, s * 0.6);
            painter.drawPath(tray);
            break;
        }
    }
    return QIcon(pixmap);
}

// The page's outermost widget: it keeps the background and the floating controls in place and
// is the file drop target of the whole page.
class PageRoot : public QWidget {
public:
    explicit PageRoot(QWidget* parent) : QWidget(parent) {
        setObjectName(u"chat_detail_root"_s);
        setAcceptDrops(true);
    }

    std::function<void()> onResize;
    // Placed into a window, given a new theme or shown.
    std::function<void()> onAppearanceChanged;
    std::function<void(bool)> onDraggingChanged;
    std::function<void(const QList<QUrl>&)> onDropped;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) {
            onResize();
        }
    }
    // The theme is the window's: placed into a window, or given a new theme, the page draws
    // itself in that brightness.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) &&
            onAppearanceChanged) {
            onAppearanceChanged();
        }
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onAppearanceChanged) {
            onAppearanceChanged();
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        event->acceptProposedAction();
        if (onDraggingChanged) {
            onDraggingChanged(true);
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        event->accept();
        if (onDraggingChanged) {
            onDraggingChanged(false);
        }
    }
    void dropEvent(QDropEvent* event) override {
        event->acceptProposedAction();
        const QList<QUrl> files = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
        if (onDraggingChanged) {
            onDraggingChanged(false);
        }
        if (onDropped) {
            onDropped(files);
        }
    }
};

// The hint over the whole page while files are dragged over it.
class DropHint : public QWidget {
public:
    explicit DropHint(QWidget* parent) : QWidget(parent) {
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

    void refresh() {
        const QColor primary = AppColors::primaryFor(this);
        m_icon->setPixmap(pageIcon(PageIcon::upload, primary, 48).pixmap(48, 48));
        m_title->setText(
            chat_texts::localized(u"Release to send files"_s, u"松开发送文件"_s, u"鬆開傳送檔案"_s));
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
        m_card->setStyleSheet(u"#chat_drop_hint_card { background: %1; border-radius: 16px; }"_s.arg(
            AppColors::cardFor(this).name(QColor::HexArgb)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::primaryWithOpacity(this, 0.15));
    }

private:
    QWidget* m_card;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_line;
};

bool isDark(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

}  // namespace

QWidget* ChatDetailPageState::_buildChatDetailPage(QWidget* parent) {
    auto* root = new PageRoot(parent);
    _pageUi.root = root;

    // Behind everything: the chat background over the page colour.
    ChatBackgroundNotifier& background = m_container.read(chatBackgroundProvider);
    auto* backgroundView = new ChatBackgroundWidget(background.state(), isDark(parent), root);
    _pageUi.background = backgroundView;
    connect(&background, &NotifierBase::stateChanged, this, [this] { requestRebuild(); });

    auto* column = new QWidget(root);
    column->setObjectName(u"chat_detail_column"_s);
    _pageUi.column = column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _pageUi.header = _buildTopBar(column);
    layout->addWidget(_pageUi.header);
    _pageUi.pinnedBar = _buildPinnedBar(column);
    layout->addWidget(_pageUi.pinnedBar);
    _pageUi.meetingBanner = _buildActiveMeetingBannerCompact(column);
    layout->addWidget(_pageUi.meetingBanner);
    _pageUi.messageArea = _buildMessageList(column);
    _pageUi.messageArea->setObjectName(_pageUi.messageArea->objectName().isEmpty()
                                           ? u"chat_message_area"_s
                                           : _pageUi.messageArea->objectName());
    layout->addWidget(_pageUi.messageArea, 1);
    _pageUi.selectionBar = _buildSelectionActionBar(column);
    layout->addWidget(_pageUi.selectionBar);
    _pageUi.inputArea = _buildInputArea(column);
    layout->addWidget(_pageUi.inputArea);

    auto* scrollDown = new ScrollToBottomButton([this] { _scrollToBottom(); }, root);
    scrollDown->setObjectName(u"chat_scroll_to_bottom"_s);
    _pageUi.scrollToBottomButton = scrollDown;

    _pageUi.dropHint = _buildDropHint(root);

    root->onResize = [this] { _placeFloatingControls(); };
    root->onAppearanceChanged = [this] { requestRebuild(); };
    root->onDraggingChanged = [this](bool dragging) { setDraggingFiles(dragging); };
    root->onDropped = [this](const QList<QUrl>& files) { _handleDroppedFiles(files); };
    _refreshPage();
    return root;
}

QWidget* ChatDetailPageState::_buildPinnedBar(QWidget* parent) {
    auto* bar = new ChatPinnedBar(parent);
    connect(bar, &ChatPinnedBar::tapped, this, [this] {
        if (const std::optional<PinnedEntry> entry = _currentPinnedEntry()) {
            _openPinnedEntry(*entry);
        }
    });
    connect(bar, &ChatPinnedBar::closeRequested, this,
            [this] { _updateState([this] { _pinnedBarHidden = true; }); });
    connect(bar, &ChatPinnedBar::listRequested, this, [this] { _showPinnedEntryListSheet(); });
    return bar;
}

void ChatDetailPageState::_placeFloatingControls() {
    QWidget* root = _pageUi.root;
    if (!root) {
        return;
    }
    const QRect area = root->rect();
    if (_pageUi.background) {
        _pageUi.background->setGeometry(area);
        _pageUi.background->lower();
    }
    if (_pageUi.column) {
        _pageUi.column->setGeometry(area);
    }
    if (QWidget* button = _pageUi.scrollToBottomButton) {
        // The circle keeps its distance from the edges; its shadow may reach past them.
        const QSize size = button->sizeHint();
        const int shadow = ScrollToBottomButton::kShadowMargin;
        button->setGeometry(area.width() - kScrollButtonRight - size.width() + shadow,
                            area.height() - kScrollButtonBottom - size.height() + shadow, size.width(),
                            size.height());
        button->raise();
    }
    if (_pageUi.dropHint) {
        _pageUi.dropHint->setGeometry(area);
        _pageUi.dropHint->raise();
    }
}

void ChatDetailPageState::_refreshPage() {
    QWidget* root = _pageUi.root;
    if (!root) {
        return;
    }
    const bool dark = isDark(root);
    if (auto* background = static_cast<ChatBackgroundWidget*>(_pageUi.background.data())) {
        background->setBackground(m_container.read(chatBackgroundProvider).state(), dark);
    }

    // The pinned bar, for the current entry unless the user closed it.
    const std::optional<PinnedEntry> entry = _currentPinnedEntry();
    const bool pinnedShown = entry && !_pinnedBarHidden;
    if (QWidget* bar = _pageUi.pinnedBar) {
        bar->setVisible(pinnedShown);
        if (pinnedShown) {
            static_cast<ChatPinnedBar*>(bar)->setEntry(int(_pinnedEntries().size()), _pinnedEntryIndex,
                                                       entry->text);
        }
    }
    if (_pageUi.meetingBanner) {
        _pageUi.meetingBanner->setVisible(m_page.chatType() == ChatType::group && _activeMeeting.has_value());
    }
    if (m_messageArea) {
        m_messageArea->setSelection(_isSelectionMode, _selectedMessageIds);
    }
    refreshSelectionBar();
    // Exactly one bottom bar: the selection bar wins over everything else.
    if (_pageUi.selectionBar) {
        _pageUi.selectionBar->setVisible(_isSelectionMode);
    }
    if (_pageUi.inputArea) {
        _pageUi.inputArea->setVisible(!_isSelectionMode);
    }
    if (_pageUi.scrollToBottomButton) {
        _pageUi.scrollToBottomButton->setVisible(_showScrollToBottom);
    }
    if (auto* hint = static_cast<DropHint*>(_pageUi.dropHint.data())) {
        if (_isDraggingFiles) {
            hint->refresh();
        }
        hint->setVisible(_isDraggingFiles);
    }
    _placeFloatingControls();
}

QWidget* ChatDetailPageState::_buildDropHint(QWidget* parent) {
    return new DropHint(parent);
}

void ChatDetailPageState::setDraggingFiles(bool dragging) {
    if (dragging != _isDraggingFiles) {
        _updateState([this, dragging] { _isDraggingFiles = dragging; });
    }
}

}  // namespace zuvaro::app
