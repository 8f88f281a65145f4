/*
 * Shows one post with its comments and lets the user like, share, comment on, report, hide or
 * delete it. The constructor builds the widgets and starts loading the comments; after that, user
 * events start coroutines that ask the moments notifier and then update the page. Like state has
 * two sources: the feed's copy of the post while the notifier's list holds one, else the page's
 * own _isLiked and _likeCount. Awaited notifier calls go through whileAlive, since the code after
 * the wait uses the page's members. The popup menu and its barrier live on an overlay layer
 * outside the page, so the page must remove them itself.
 */
#include "app/features/moments/pages/moment_detail_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_media_viewers.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/panel_text_edit.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/overlay_layer.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

void styleMomentDetailBadge(QLabel* badge, bool dark);

namespace {

}  // namespace

// Keeps its own copy of the post, so the page can go on showing it when the feed's list no longer
// holds it. _isLiked and _likeCount start from that copy and matter only while the feed has no
// post with this id.
MomentDetailPage::MomentDetailPage(ProviderContainer& container, const Moment& moment, bool showComments,
                                   bool desktop, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_notifier(&container.read(momentProvider))
    , m_moment(moment)
    , m_showComments(showComments)
    , m_desktop(desktop)
    , _isLiked(moment.is_liked)
    , _likeCount(moment.like_count) {
    setObjectName(u"MomentDetailPage"_s);
    const Brightness b = isDark() ? Brightness::dark : Brightness::light;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The desktop layout gets neither title bar nor back button; there _closePage clears the
    // desktop selection instead of popping a route.
    if (!m_desktop) {
        m_titleBar = new QWidget(this);
        m_titleBar->setObjectName(u"moment_detail_bar"_s);
        m_titleBar->setFixedHeight(56);
        auto* bar = new QHBoxLayout(m_titleBar);
        bar->setContentsMargins(4, 0, 16, 0);
        auto* back = new MomentIconButton(MomentIcon::back, 44, 24, m_titleBar);
        setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
        back->setObjectName(u"moment_detail_back"_s);
        back->setColors(AppColors::textPrimaryFor(b));
        connect(back, &QAbstractButton::clicked, this, [this] { _closePage(); });
        m_back = back;
        bar->addWidget(back);
        m_title = new QLabel(pickText(u"Moment Details"_s, u"动态详情"_s, u"動態詳情"_s), m_titleBar);
        m_title->setObjectName(u"moment_detail_title"_s);
        styleMomentLabel(m_title, 18, 600, AppColors::textPrimaryFor(b));
        bar->addWidget(m_title, 1);
        column->addWidget(m_titleBar);
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"moment_detail_scroll"_s);
    // The body takes the viewport's width, so with the horizontal bar switched off the content has
    // to fit by wrapping or shrinking.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(u"moment_detail_body"_s);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(buildMomentBlock());
    // The row is given a function instead of numbers, so that a refresh asks shownCounts again and
    // picks up a change of source as well as a change of value.
    m_counts = new MomentDetailCounts([this] { return shownCounts(); }, [this] { _onLikeTapped(); },
                                      [this] {
                                          Haptics::mediumImpact();
                                          shareMoment(this, m_moment);
                                      },
                                      body);
    bodyColumn->addWidget(m_counts);
    auto* separator = new QWidget(body);
    separator->setFixedHeight(8);
    // HexArgb writes the alpha as well (#AARRGGBB), so a translucent divider colour stays
    // translucent in the style sheet.
    separator->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(b).name(QColor::HexArgb)));
    bodyColumn->addWidget(separator);
    auto* section = new QHBoxLayout;
    section->setContentsMargins(16, 12, 16, 8);
    section->setSpacing(8);
    auto* sectionTitle = new QLabel(pickText(u"Comments"_s, u"评论"_s, u"評論"_s), body);
    sectionTitle->setObjectName(u"moment_detail_comments_title"_s);
    styleMomentLabel(sectionTitle, 16, 600, AppColors::textPrimaryFor(b));
    section->addWidget(sectionTitle);
    m_badge = new QLabel(u"0"_s, body);
    m_badge->setObjectName(u"moment_detail_comments_badge"_s);
    styleMomentDetailBadge(m_badge, isDark());
    section->addWidget(m_badge);
    section->addStretch(1);
    bodyColumn->addLayout(section);
    auto* divider = new QWidget(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(b).name(QColor::HexArgb)));
    bodyColumn->addWidget(divider);
    // Holds the comment tiles or the notice that there are none. commentTiles and
    // emptyCommentsText read the shown state back from this layout, so whatever fills it must keep
    // to those widget types and object names.
    m_commentList = new QVBoxLayout;
    m_commentList->setContentsMargins(0, 0, 0, 0);
    m_commentList->setSpacing(0);
    bodyColumn->addLayout(m_commentList);
    // Takes the spare height, so a short list stays at the top instead of spreading over the
    // viewport.
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);
    column->addWidget(buildInputBar());

    // A child of the page and not of the scrolled body, so it covers the visible page wherever the
    // body is scrolled to.
    m_burst = new MomentLikeBurst(120, 600ms, &MomentLikeBurst::detailOpacity, this);

    // Only the counts row follows the moments state.
    if (m_notifier) {
        // The row is the receiver, so Qt drops the connection when the row is destroyed.
        connect(m_notifier, &MomentNotifier::stateChanged, m_counts, &MomentDetailCounts::refresh);
    }
    // These two calls come last: a QCoro task runs at once up to its first wait, so _loadComments
    // already rebuilds the list inside this constructor and needs the widgets above to exist.
    rebuildComments();
    fireAndForget(_loadComments());
}

// The menu and the barrier are children of the overlay layer, so Qt does not delete them with the
// page. They must not outlive it either, because the barrier's dismiss callback holds a plain
// pointer to the page.
MomentDetailPage::~MomentDetailPage() {
    // The menu is found through its barrier: it goes first.
    if (QWidget* menu = currentMenu()) {
        delete menu;
    }
    if (m_menuBarrier) {
        delete m_menuBarrier;
    }
}

QAbstractButton* MomentDetailPage::sendButton() const {
    return m_send;
}

QAbstractButton* MomentDetailPage::panelButton() const {
    return m_panelButton;
}

bool MomentDetailPage::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

// Looks the post up by id and returns a copy. Nothing comes back both when the notifier is gone
// and when the feed does not hold the post, and callers treat the two alike.
std::optional<Moment> MomentDetailPage::feedCopy() const {
    if (!m_notifier) {
        return std::nullopt;
    }
    for (const Moment& moment : m_notifier->state().moments) {
        if (moment.id == m_moment.id) {
            return moment;
        }
    }
    return std::nullopt;
}

// The feed's copy wins as a whole; the two sources are not mixed. If the page opened with 12 likes
// and the feed now says 13, the row shows 13. The last field tells the row whether the numbers
// came from the feed.
MomentDetailCounts::Shown MomentDetailPage::shownCounts() const {
    if (const std::optional<Moment> copy = feedCopy()) {
        return {copy->is_liked, copy->like_count, copy->comment_count, copy->share_count, true};
    }
    return {_isLiked, _likeCount, m_moment.comment_count, m_moment.share_count, false};
}

bool MomentDetailPage::isOwnMoment() const {
    const AuthState& auth = m_container.read(authServiceProvider).state();
    // The empty id is ruled out first, otherwise a user without an id would count as the author of
    // a post without one.
    return auth.user && !auth.user->id.isEmpty() && auth.user->id == m_moment.user_id;
}

QList<CommentTile*> MomentDetailPage::commentTiles() const {
    QList<CommentTile*> tiles;
    for (int i = 0; i < m_commentList->count(); ++i) {
        // An item that is a spacer or a nested layout has no widget; qobject_cast turns that null
        // into null again, so such items are skipped along with other widgets.
        if (auto* tile = qobject_cast<CommentTile*>(m_commentList->itemAt(i)->widget())) {
            tiles.append(tile);
        }
    }
    return tiles;
}

QString MomentDetailPage::commentBadgeText() const {
    return m_badge->text();
}

QString MomentDetailPage::emptyCommentsText() const {
    for (int i = 0; i < m_commentList->count(); ++i) {
        QWidget* widget = m_commentList->itemAt(i)->widget();
        if (widget && widget->objectName() == u"moment_detail_no_comments"_s) {
            if (auto* title = widget->findChild<QLabel*>(u"moment_detail_no_comments_title"_s)) {
                return title->text();
            }
        }
    }
    // An empty string means that the notice is not in the list.
    return {};
}

GlassPopupMenu* MomentDetailPage::currentMenu() const {
    // The menu is searched for among the barrier's siblings, so it can be found only while
    // m_menuBarrier is set. Code that removes both has to fetch the menu before it clears the
    // barrier.
    if (!m_menuBarrier || !m_menuBarrier->parentWidget()) {
        return nullptr;
    }
    return m_menuBarrier->parentWidget()->findChild<GlassPopupMenu*>(u"moment_glass_menu"_s,
                                                                     Qt::FindDirectChildrenOnly);
}

void MomentDetailPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times. The flag limits the automatic focus to the first time, so
    // returning to the page does not put the caret back in the input.
    if (m_showComments && !m_focusedOnce) {
        m_focusedOnce = true;
        // After the first frame.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_input->setFocus(Qt::OtherFocusReason);
                m_selectionValid = true;
            },
            Qt::QueuedConnection);
    }
}

void MomentDetailPage::mousePressEvent(QMouseEvent* event) {
    // A click that no control took.
    if (_showEmojiPanel) {
        setPanelOpen(false);
    }
    // Taking the focus away ends typing when the user clicks an empty part of the page.
    m_input->clearFocus();
    QWidget::mousePressEvent(event);
}

bool MomentDetailPage::eventFilter(QObject* watched, QEvent* event) {
    // The menu opens on the press, because its place is worked out from the press position.
    // Returning true keeps the press from the button itself.
    if (event->type() == QEvent::MouseButtonPress && watched == m_more) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            Haptics::mediumImpact();
            _showDetailPopupMenu(press->globalPosition().toPoint());
            return true;
        }
    }
    if (watched == m_input) {
        // Only closes the panel; the press still goes on to the input, which places the caret and
        // takes the focus as usual.
        if (event->type() == QEvent::MouseButtonPress && _showEmojiPanel) {
            setPanelOpen(false);
        } else if (event->type() == QEvent::FocusIn) {
            // From here the caret is one the user can see, so applyPanelCode may insert at it.
            m_selectionValid = true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MomentDetailPage::setPanelOpen(bool open) {
    // The flag changes at once while the height still runs towards 0 or 1, so code that reads
    // _showEmojiPanel during the animation gets the target state.
    _showEmojiPanel = open;
    m_panelHeight->animateTo(open ? 1.0 : 0.0);
    refreshSendButton();
}

// ---- Comments ---------------------------------------------------------------------------------

QCoro::Task<void> MomentDetailPage::_loadComments() {
    // Set before the rebuild so that the list is drawn in its loading state. Each way out of this
    // coroutine that leaves the page alive clears the flag and rebuilds again.
    _isLoading = true;
    rebuildComments();
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        _isLoading = false;
        rebuildComments();
        co_return;
    }
    try {
        // A failed request leaves _comments as it was and falls through to the end, so the loading
        // state ends on an error too.
        const QList<Comment> comments = co_await whileAlive(this, notifier->getComments(m_moment.id));
        _comments = comments;
    } catch (const std::exception& error) {
        debugPrint(u"[Moment] comments failed: "_s + QString::fromUtf8(error.what()));
    }
    _isLoading = false;
    rebuildComments();
}

QCoro::Task<void> MomentDetailPage::_sendComment() {
    // The text is kept in a local because the input is cleared before the answer arrives; both
    // failure paths put it back from here.
    const QString text = m_input->text();
    // _isSending drops a second send while the first is still waiting, so a double tap does not
    // post the comment twice.
    if (text.isEmpty() || _isSending || !m_notifier) {
        co_return;
    }
    Haptics::mediumImpact();
    _isSending = true;
    m_sendLook->animateTo(1);
    m_input->clear();
    // Clearing or setting the text from code leaves no caret the user chose. Until the input gets
    // focus or a panel choice sets the caret, applyPanelCode passes -1 for both ends.
    m_selectionValid = false;
    refreshSendButton();
    const QPointer<MomentNotifier> notifier = m_notifier;
    std::optional<Comment> comment;
    try {
        comment = co_await whileAlive(this, notifier->addComment(m_moment.id, text));
    } catch (const std::exception&) {
        // An exception restores the text and the button but shows no message; the message below
        // belongs to the case where the call returns without a comment.
        _isSending = false;
        m_sendLook->animateTo(0);
        m_input->setText(text);
        m_selectionValid = false;
        refreshSendButton();
        co_return;
    }
    _isSending = false;
    m_sendLook->animateTo(0);
    refreshSendButton();
    if (!comment) {
        m_input->setText(text);
        m_selectionValid = false;
        // The notifier is tested again because it may have gone during the wait. Its own error
        // text is preferred, and an absent or empty one gives way to the general message.
        const std::optional<QString> error = notifier ? notifier->state().error : std::nullopt;
        PlainSnackBar::show(this, error && !error->isEmpty()
                                      ? *error
                                      : pickText(u"Failed to comment. Please try again."_s,
                                                 u"评论失败，请重试"_s, u"評論失敗，請重試"_s));
        co_return;
    }
    // Puts the new comment at the top without fetching the list again.
    _comments.prepend(*comment);
    rebuildComments();
    m_input->clearFocus();
}

// ---- Panel ------------------------------------------------------------------------------------

void MomentDetailPage::handlePanelChoice(const PickerChoice& choice) {
    // A local file would have to be uploaded; the text of a moment takes none.
    if (choice.kind == PickerChoice::Kind::customEmojiFile)
        return;
    // A choice that has no code is ignored.
    if (const std::optional<QString> code = pickerChoiceCode(choice)) {
        applyPanelCode(*code);
    }
}

void MomentDetailPage::applyPanelCode(const QString& code) {
    // -1 for both ends stands for an unknown caret and is what applyPanelChoice gets while
    // m_selectionValid is false.
    int base = -1;
    int extent = -1;
    if (m_selectionValid) {
        extent = m_input->cursorPosition();
        base = extent;
        if (m_input->hasSelectedText()) {
            const int start = m_input->selectionStart();
            const int end = start + int(m_input->selectedText().size());
            // QLineEdit gives the caret and the selection's start, but not the end where selecting
            // began, so base is the end opposite the caret. With characters 1 to 4 of "hello"
            // selected, a caret at 4 gives base 1, and a caret at 1 gives base 4.
            base = extent == start ? end : start;
        }
    }
    const std::optional<PanelTextEdit> edit = applyPanelChoice(m_input->text(), base, extent, code);
    if (!edit) {
        return;
    }
    m_input->setText(edit->text);
    // setText moves the caret to the end, so it is set afterwards. Marking it valid lets a second
    // choice land right behind the first.
    m_input->setCursorPosition(edit->caret);
    m_selectionValid = true;
}

// ---- Likes ------------------------------------------------------------------------------------

void MomentDetailPage::_onLikeTapped() {
    if (_isLiking || !m_notifier) {
        return;
    }
    Haptics::selectionClick();
    // Read before the toggle, because the feed's copy flips during the call and would then give
    // the new state.
    const bool wasLiked = shownCounts().liked;
    _isLiking = true;
    m_counts->setLikeEnabled(false);
    // Without a feed copy nothing flips by itself, so the page waits for the answer.
    // likeWithOwnState then releases _isLiking and the button, which is why this branch returns
    // with both still locked.
    if (!feedCopy()) {
        fireAndForget(likeWithOwnState(wasLiked));
        return;
    }
    // The feed's copy flips at once and is put back on refusal; the row follows it.
    fireAndForget(m_notifier->toggleLike(m_moment.id));
    // The burst greets a new like only, not the removal of one, and here it does not wait for the
    // service's answer.
    if (!wasLiked) {
        showLikeBurst();
    }
    _isLiking = false;
    m_counts->setLikeEnabled(true);
}

QCoro::Task<void> MomentDetailPage::likeWithOwnState(bool wasLiked) {
    const QPointer<MomentNotifier> notifier = m_notifier;
    bool liked = _isLiked;
    if (notifier) {
        liked = co_await whileAlive(this, notifier->toggleLikeWithState(m_moment.id, _isLiked));
    }
    // The count moves only if the state really changed, and the comparison has to come before
    // _isLiked is overwritten. From 12 likes and not liked, an answer of true gives 13; an answer
    // of false leaves 12.
    if (liked != _isLiked) {
        _likeCount += liked ? 1 : -1;
    }
    _isLiked = liked;
    if (!wasLiked && liked) {
        showLikeBurst();
    }
    _isLiking = false;
    m_counts->setLikeEnabled(true);
    // The page's own members send no signal when they change, so the row has to be told.
    m_counts->refresh();
}

void MomentDetailPage::showLikeBurst() {
    _showLikeAnimation = true;
    m_burst->play();
    // The burst's value runs for 600 ms and the widget stays up for 800. The last 200 ms show
    // nothing, since detailOpacity falls from 1 at 0.8 through 0.5 at 0.9 to 0 at 1.
    ClockTimer::singleShot(800ms, this, [this] {
        _showLikeAnimation = false;
        m_burst->hide();
    });
}

// ---- Navigation -------------------------------------------------------------------------------

void MomentDetailPage::_openUserProfile(const QString& userId) {
    router::Router& router = m_container.read(appRouterProvider);
    router.push(router.namedLocation(u"userProfile"_s, {{u"userId"_s, userId}}));
}

void MomentDetailPage::_openImagePreview(int index) {
    openImagePreview(m_container, m_moment.media_urls, index);
}

void MomentDetailPage::_closePage() {
    // On the desktop, closing means resetting the selection to no panel. Otherwise the page is a
    // route, as pushed by openMomentDetailPage, and is popped.
    if (m_desktop) {
        m_container.read(desktopProfileProvider).set(noDesktopPanel());
        return;
    }
    m_container.read(appRouterProvider).pop();
}

// ---- Menu -------------------------------------------------------------------------------------

QPoint MomentDetailPage::menuPosition(QPoint press, QSize window) {
    // Aims 80 pixels left of the press but keeps 16 from the left edge: a press at x 30 gives 16,
    // one at 200 gives 120. If the menu would come within 16 pixels of the right edge, it starts
    // 196 before that edge, at 204 in a window 400 wide.
    int left = qMax(press.x() - 80, 16);
    if (left + kMenuWidth > window.width() - 16) {
        left = window.width() - 196;
    }
    int top = press.y();
    // Goes above the press when fewer than 300 pixels remain below it. In a window 800 high, a
    // press at 500 stays at 500, while one at 550 moves up to 390.
    if (press.y() + 200 > window.height() - 100) {
        top = press.y() - 160;
    }
    return {left, top};
}

void MomentDetailPage::_showDetailPopupMenu(QPoint globalPosition) {
    // The barrier and the menu lie on the pages' layer, beneath the lock gate.
    QWidget* host = overlayLayerFor(this);
    // A barrier that is still set means a menu is open, so a second one is not stacked on top.
    if (!host || m_menuBarrier) {
        return;
    }
    // The menu is a child of the host, so the press has to be turned into the host's coordinates
    // before a place is chosen.
    const QPoint press = host->mapFromGlobal(globalPosition);
    const QPoint place = menuPosition(press, host->size());
    QPointer<QWidget> barrier;
    QPointer<GlassPopupMenu> menu;
    // Runs from inside a callback of the barrier or the menu, so both are hidden now and deleted
    // later; deleting at once would destroy the object whose handler is still running. Setting
    // m_menuBarrier to null lets the next menu open without waiting for that deletion.
    const auto dismiss = [this] {
        if (GlassPopupMenu* shown = currentMenu()) {
            shown->hide();
            shown->deleteLater();
        }
        if (m_menuBarrier) {
            m_menuBarrier->hide();
            m_menuBarrier->deleteLater();
            m_menuBarrier = nullptr;
        }
    };
    barrier = new MomentMenuBarrier(dismiss, host);
    barrier->setObjectName(u"moment_detail_menu_barrier"_s);
    barrier->setGeometry(host->rect());
    barrier->show();
    // The barrier is raised before the menu is, so the menu ends up above it and gets its own
    // clicks.
    barrier->raise();
    m_menuBarrier = barrier;
    const QPointer<MomentDetailPage> self(this);
    menu = new GlassPopupMenu(
        isDark(), isOwnMoment(),
        [self, dismiss](const QString& code) {
            // Tested before dismiss, which uses the page through a plain pointer.
            if (!self) {
                return;
            }
            dismiss();
            fireAndForget(self->_handleDetailMenuAction(code));
        },
        host);
    menu->placeCardAt(place);
    // Enters over 150 ms.
    auto* effect = new MomentMenuEntrance(menu);
    // The menu owns the effect from here on. Setting null at the end deletes it, so the menu
    // paints directly once it has entered, and the valueChanged connection ends with its receiver.
    menu->setGraphicsEffect(effect);
    auto* entrance = new ClockAnimation(150ms, QEasingCurve::Linear, menu);
    connect(entrance, &ClockAnimation::valueChanged, effect, [effect](qreal t) { effect->setProgress(t); });
    connect(entrance, &ClockAnimation::finished, menu, [menu] {
        if (menu) {
            menu->setGraphicsEffect(nullptr);
        }
    });
    menu->show();
    menu->raise();
    entrance->animateTo(1);
}

void MomentDetailPage::showText(const QString& text) {
    PlainSnackBar::show(this, text);
}

QCoro::Task<void> MomentDetailPage::_handleDetailMenuAction(QString code) {
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        co_return;
    }
    const QString failed = pickText(u"Action failed"_s, u"操作失败"_s, u"操作失敗"_s);
    // The private, hide and block actions report their result and close the page only on success,
    // so a failed action leaves the post on screen. Delete and report open a dialog first. An
    // unknown code does nothing.
    if (code == u"private"_s) {
        const bool ok = co_await whileAlive(this, notifier->setPrivate(m_moment.id));
        // The message comes before _closePage, because it is shown through this page.
        showText(ok ? pickText(u"Set to private"_s, u"已设为私密"_s, u"已設為私密"_s) : failed);
        if (ok) {
            _closePage();
        }
    } else if (code == u"delete"_s) {
        _confirmDeleteMoment();
    } else if (code == u"hide"_s) {
        // Acts on this one post by its id, whereas "block" below acts on the author by user id.
        const bool ok = co_await whileAlive(this, notifier->blockMoment(m_moment.id));
        showText(ok ? pickText(u"Blocked this moment"_s, u"已屏蔽该动态"_s, u"已封鎖此動態"_s) : failed);
        if (ok) {
            _closePage();
        }
    } else if (code == u"block"_s) {
        const QString name = m_moment.user_name;
        const bool ok = co_await whileAlive(this, notifier->blockUser(m_moment.user_id));
        showText(ok ? pickText(u"Blocked "_s + name + u"'s moments"_s, u"已屏蔽 "_s + name + u" 的动态"_s,
                               u"已封鎖 "_s + name + u" 的動態"_s)
                    : failed);
        if (ok) {
            _closePage();
        }
    } else if (code == u"report"_s) {
        _showDetailReportDialog();
    }
}

void MomentDetailPage::_showDetailReportDialog() {
    const QString cancel = pickText(u"Cancel"_s, u"取消"_s, u"取消"_s);
    auto* dialog = new RootDialog(pickText(u"Report Moment"_s, u"举报动态"_s, u"檢舉動態"_s), QString(),
                                  {RootDialog::Button{u"cancel"_s, cancel, {}}}, true, window());
    dialog->setObjectName(u"moment_report_dialog"_s);
    auto* reasons = new QWidget;
    auto* column = new QVBoxLayout(reasons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<MomentDetailPage> self(this);
    // The dialog is created on the window, so it and the page can go away independently; each is
    // tested before it is used.
    const QPointer<RootDialog> shown(dialog);
    for (const QString& reason : momentReportReasons(this)) {
        // Created without a parent; adding it to the layout makes the reasons widget its owner.
        column->addWidget(new ReportOption(reason, [self, shown, reason] {
            if (shown) {
                shown->close();
            }
            if (self) {
                fireAndForget(self->_submitDetailReport(reason));
            }
        }));
    }
    dialog->setContent(reasons);
    dialog->show();
}

QCoro::Task<void> MomentDetailPage::_submitDetailReport(QString reason) {
    // The service has no report request: hiding the post is what a report does, and the
    // reason stays here.
    Q_UNUSED(reason);
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        co_return;
    }
    const bool ok = co_await whileAlive(this, notifier->blockMoment(m_moment.id));
    // A refusal keeps the page open, so the user can choose a reason again.
    if (!ok) {
        showText(pickText(u"Action failed"_s, u"操作失败"_s, u"操作失敗"_s));
        co_return;
    }
    showText(pickText(u"Report submitted. Thanks for your feedback."_s, u"举报已提交，感谢您的反馈"_s,
                      u"檢舉已提交，感謝您的回饋"_s));
    _closePage();
}

void MomentDetailPage::_confirmDeleteMoment() {
    // The dialog belongs to the window and may still be open when the page is gone; the delete
    // action then does nothing.
    const QPointer<MomentDetailPage> self(this);
    auto* dialog =
        new RootDialog(pickText(u"Confirm Delete"_s, u"确认删除"_s, u"確認刪除"_s),
                       pickText(u"This moment cannot be restored after deletion. Delete it?"_s,
                                u"删除后将无法恢复，确定要删除这条动态吗？"_s,
                                u"刪除後將無法恢復，確定要刪除這條動態嗎？"_s),
                       {RootDialog::Button{u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
                        RootDialog::Button{.objectName = u"delete"_s,
                                           .text = pickText(u"Delete"_s, u"删除"_s, u"刪除"_s),
                                           .action =
                                               [self] {
                                                   if (self) {
                                                       fireAndForget(self->deleteConfirmed());
                                                   }
                                               },
                                           .destructive = true}},
                       true, window());
    dialog->setObjectName(u"moment_delete_dialog"_s);
    dialog->show();
}

QCoro::Task<void> MomentDetailPage::deleteConfirmed() {
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        co_return;
    }
    const bool ok = co_await whileAlive(this, notifier->deleteMoment(m_moment.id));
    // Nothing was removed from the page beforehand, so a failure needs only the message and no
    // restoring.
    showText(ok ? pickText(u"Moment deleted"_s, u"动态已删除"_s, u"動態已刪除"_s)
                : pickText(u"Delete failed"_s, u"删除失败"_s, u"刪除失敗"_s));
    if (ok) {
        _closePage();
    }
}

void openMomentDetailPage(ProviderContainer& container, const Moment& moment, bool showComments) {
    // The route's builder keeps a pointer to the container and a copy of the post. The container
    // must therefore outlive the route, while the caller's post may go as soon as this returns.
    ProviderContainer* c = &container;
    pushPageRoute(container.read(appRouterProvider), u"momentDetail"_s,
                  [c, moment, showComments]() -> QWidget* {
                      return new MomentDetailPage(*c, moment, showComments, false);
                  });
}

}  // namespace zuvaro::app

#include "moc_moment_detail_page.cpp"
