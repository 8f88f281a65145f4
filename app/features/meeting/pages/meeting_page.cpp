/*
 * Shows one meeting as a page: a fixed header over a stack that displays a loading bar, an error
 * with retry, a not-found text or the meeting's content. The controller holds the state; its
 * change signal queues a rebuild, which picks the stack page and then either swaps just the
 * content parts whose stored signature differs or builds the content anew. Video views outlive
 * such a swap by being put on a hidden shelf before the old widgets go and claimed again by the
 * new ones. Questions from the controller come back through handlers that open a modal dialog and
 * await its answer. These coroutines check guarded pointers once they resume, since the page can
 * go while a dialog or request is open.
 */
#include "app/features/meeting/pages/meeting_page.h"

#include "app/core/router/app_router.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/features/meeting/pages/meeting_page_style.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "app/features/meeting/widgets/meeting_invite_sheet.h"
#include "app/features/meeting/widgets/meeting_video_grid.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/router/router.h"
#include "framework/shared_flag.h"
#include "framework/state/provider_container.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace zuvaro::app::meeting_style;

namespace zuvaro::app {

namespace {

// A modal confirmation owned by the page; a yes only from its filled button.
QCoro::Task<bool> askOnMeetingPage(QPointer<MeetingPage> page, QPointer<RootDialog>* slot,
                                   MeetingPageController::Confirmation confirmation) {
    // The controller's handler passes a null slot when the page is gone, so this test also has to
    // come before the write through the slot.
    if (!page)
        co_return false;
    // The button keys double as the answer: waitClosed() yields the key of the button pressed,
    // which the last line compares with the filled one's.
    auto* dialog =
        new RootDialog(confirmation.title, confirmation.text,
                       {{u"cancelButton"_s, confirmation.cancelText, {}},
                        {.objectName = u"confirmButton"_s, .text = confirmation.confirmText, .filled = true}},
                       false, page);
    dialog->setObjectName(u"meetingConfirmDialog"_s);
    // The dialog deletes itself once closed, which empties the guarded pointer in the slot, so
    // openDialog() goes back to null without any cleanup here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    *slot = dialog;
    // The slot is a member of the page, so it is written before the first suspension and not
    // touched after it, when the page may no longer exist.
    dialog->open();
    const QString answer = co_await dialog->waitClosed();
    // Cancel, or any other answer than the filled button's key, counts as no.
    co_return answer == u"confirmButton"_s;
}

// A modal dialog of several buttons owned by the page; the key of the button chosen, or empty.
QCoro::Task<QString> chooseOnMeetingPage(QPointer<MeetingPage> page, QPointer<RootDialog>* slot,
                                         MeetingPageController::Choice choice) {
    // Same rule as in the yes/no dialog: no page means a null slot, so nothing below may run. The
    // empty key tells the caller that nothing was chosen.
    if (!page)
        co_return QString();
    QList<RootDialog::Button> buttons;
    // Each option's key becomes its button's object name, and that is what waitClosed() hands
    // back, so the keys within one choice have to differ.
    for (const MeetingPageController::ChoiceOption& option : choice.options)
        buttons.append({.objectName = option.key, .text = option.text, .filled = option.filled});
    auto* dialog = new RootDialog(choice.title, choice.text, buttons, false, page);
    dialog->setObjectName(u"meetingChoiceDialog"_s);
    for (const MeetingPageController::ChoiceOption& option : choice.options) {
        // Enter then picks the filled option. The lookup result is tested because button() is
        // asked by key and may find nothing.
        if (QPushButton* button = option.filled ? dialog->button(option.key) : nullptr)
            button->setDefault(true);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    *slot = dialog;
    dialog->open();
    co_return co_await dialog->waitClosed();
}

// Awaits the load instead of firing it off, so the task given to the refresh indicator ends when
// the load does. It passes true, like the reload after a rename, while the header's refresh and
// Retry pass false.
QCoro::Task<void> meetingPullRefresh(QPointer<MeetingPageController> controller) {
    if (controller)
        co_await controller->loadMeetingDetail(true);
}

// Stands in for an empty title in both the header and the overview card, so the two agree on an
// untitled meeting. The three texts are English, Simplified and Traditional Chinese, in that
// order.
QString meetingGroupTitle() {
    return _meetingText(u"Group Meeting"_s, u"群会议"_s, u"群會議"_s);
}

// The square icon of the overview card, by kind.
class MeetingKindIcon : public QWidget {
public:
    MeetingKindIcon(bool voice, QWidget* parent) : QWidget(parent), m_voice(voice) {
        setFixedSize(44, 44);
        setObjectName(voice ? u"meeting_kind_icon_voice"_s : u"meeting_kind_icon_video"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colours are fixed, not taken from the theme, because the card behind the icon has
        // the same blue gradient in every theme.
        painter.setBrush(QColor(255, 255, 255, 46));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        if (m_voice) {
            painter.setBrush(Qt::white);
            // Two heads above two overlapping shoulders: the heads span x 11 to 20 and 24 to 33,
            // the shoulders 8 to 23 and 21 to 36, which centres the pair in the 44 wide square.
            painter.drawEllipse(QRectF(11, 12, 9, 9));
            painter.drawEllipse(QRectF(24, 12, 9, 9));
            painter.drawRoundedRect(QRectF(8, 23, 15, 9), 4, 4);
            painter.drawRoundedRect(QRectF(21, 23, 15, 9), 4, 4);
        } else {
            // An icon of 24 drawn at 10 leaves 10 on each side of the 44 square. The device pixel
            // ratio is passed so that it stays sharp on dense screens.
            painter.drawPixmap(10, 10,
                               callIconPixmap(CallIcon::videoCamera, Qt::white, 24, devicePixelRatioF()));
        }
    }

private:
    bool m_voice;
};

// The title dialog: one focused field of at most 40 characters with its counter.
class MeetingTitleDialog : public QDialog {
public:
    static constexpr int kMaxLength = 40;

    MeetingTitleDialog(const QString& current, QWidget* parent) : QDialog(parent) {
        setObjectName(u"meeting_title_dialog"_s);
        setWindowTitle(_meetingText(u"Edit Meeting Title"_s, u"编辑会议名称"_s, u"編輯會議名稱"_s));
        setModal(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 18, 20, 14);
        column->setSpacing(8);
        auto* heading = new QLabel(windowTitle(), this);
        heading->setObjectName(u"meeting_title_heading"_s);
        heading->setStyleSheet(u"font-size: 17px; font-weight: 700;"_s);
        column->addWidget(heading);
        auto* label = new QLabel(_meetingText(u"Meeting Title"_s, u"会议名称"_s, u"會議名稱"_s), this);
        label->setObjectName(u"meeting_title_label"_s);
        column->addWidget(label);
        m_field = new QLineEdit(this);
        m_field->setObjectName(u"meeting_title_field"_s);
        // The limit holds for the text filled in below as well as for typing: a current title of
        // 45 characters would appear as its first 40.
        m_field->setMaxLength(kMaxLength);
        m_field->setPlaceholderText(
            _meetingText(u"Enter a meeting title"_s, u"请输入会议名称"_s, u"請輸入會議名稱"_s));
        m_field->setAccessibleName(m_field->placeholderText());
        m_field->setText(current);
        label->setBuddy(m_field);
        column->addWidget(m_field);
        m_counter = new QLabel(this);
        m_counter->setObjectName(u"meeting_title_counter"_s);
        m_counter->setAlignment(Qt::AlignRight);
        column->addWidget(m_counter);
        // Connected only after the text is set and the counter exists, because _count() writes to
        // m_counter. The filled-in text has therefore raised no signal here, and the direct call
        // that follows gives the first count.
        connect(m_field, &QLineEdit::textChanged, this, [this] { _count(); });
        _count();
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(_meetingText(u"Cancel"_s, u"取消"_s, u"取消"_s), this);
        cancel->setObjectName(u"meeting_title_cancel"_s);
        auto* save = new QPushButton(_meetingText(u"Save"_s, u"保存"_s, u"儲存"_s), this);
        save->setObjectName(u"meeting_title_save"_s);
        applyButtonStyle(save, ButtonKind::primary);
        save->setMinimumHeight(36);
        // Enter in the field saves, while Escape takes QDialog's usual way to reject, the same as
        // the Cancel button.
        save->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        m_field->setFocus();
    }

    QString text() const { return m_field->text(); }

private:
    // For a title of 7 characters this shows 7/40. The size is that of the raw text, so outer
    // spaces count here although editMeetingTitle() trims them before saving.
    void _count() { m_counter->setText(u"%1/%2"_s.arg(m_field->text().size()).arg(kMaxLength)); }

    QLineEdit* m_field;
    QLabel* m_counter;
};

QToolButton* meetingHeaderButton(const QString& name, const QPixmap& icon, const QString& tooltip,
                                 QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    // The size is taken in logical units: a pixmap 44 pixels wide with a ratio of 2 gives an icon
    // size of 22, so the icon is not drawn at double size on a dense screen.
    button->setIconSize(icon.deviceIndependentSize().toSize());
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The header, stack and shelf are built once here and live as long as the page; only the content
// inside the scroll area is made again later. The controller is created first because the buttons'
// handlers use it, but it is started only after its signals and handlers are in place.
MeetingPage::MeetingPage(ProviderContainer& container, const QString& meetingId,
                         const std::optional<QString>& chatId, const std::optional<QString>& name,
                         QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_meetingId(meetingId)
    , m_chatId(chatId)
    , m_name(name)
    , m_controller(new MeetingPageController(container, meetingId, chatId, name, this))
    , m_alive(std::make_shared<SharedFlag>(true)) {
    setObjectName(u"MeetingPage"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header bar.
    auto* header = new QWidget(this);
    header->setObjectName(u"meeting_header"_s);
    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(8, 6, 8, 6);
    bar->setSpacing(6);
    // These icons are painted in the ink of the current theme. The header is not part of
    // _rebuild(), so _paintHeaderIcons() has to repeat the glyphs, sizes and ink when the theme
    // changes.
    const QColor headerInk = AppColors::textPrimaryFor(header);
    const qreal ratio = devicePixelRatioF();
    QToolButton* back = meetingHeaderButton(
        u"meeting_back"_s, glyphPixmap(AppGlyph::chevronLeft, headerInk, 22, ratio), QString(), header);
    back->setAccessibleName(_meetingText(u"Back"_s, u"返回"_s, u"返回"_s));
    connect(back, &QToolButton::clicked, this, [this] { _closeRoute(); });
    bar->addWidget(back);
    m_title = new QLabel(header);
    m_title->setObjectName(u"meeting_header_title"_s);
    m_title->setStyleSheet(u"font-size: 17px; font-weight: 700;"_s);
    m_title->setMinimumWidth(40);
    // With its size hint ignored, a long title cannot push the pill and buttons out of the header.
    // It takes the space left over, and _updateHeader() shortens the text to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_title, 1);
    // Built empty, without a glyph; _updateHeader() gives it the status text and hides it while
    // there is none.
    m_status = buildPill(std::nullopt, QString(), kBlue, QColor(0x53, 0x6D, 0xFE, 28), header);
    m_status->setObjectName(u"meeting_header_status"_s);
    bar->addWidget(m_status);
    m_refreshButton =
        meetingHeaderButton(u"meeting_header_refresh"_s, glyphPixmap(AppGlyph::refresh, headerInk, 20, ratio),
                            _meetingText(u"Refresh"_s, u"刷新"_s, u"重新整理"_s), header);
    connect(m_refreshButton, &QToolButton::clicked, this,
            [this] { fireAndForget(m_controller->loadMeetingDetail(false)); });
    bar->addWidget(m_refreshButton);
    m_minimizeButton = meetingHeaderButton(u"meeting_header_minimize"_s,
                                           callIconPixmap(CallIcon::minimize, headerInk, 20, ratio),
                                           _meetingText(u"Minimize"_s, u"悬浮"_s, u"懸浮"_s), header);
    connect(m_minimizeButton, &QToolButton::clicked, this, [this] { fireAndForget(minimizeMeeting()); });
    bar->addWidget(m_minimizeButton);
    column->addWidget(header);

    // The body's four states.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"meeting_body"_s);
    m_loadingView = new QWidget(m_body);
    m_loadingView->setObjectName(u"meeting_loading"_s);
    {
        auto* box = new QVBoxLayout(m_loadingView);
        auto* progress = new QProgressBar(m_loadingView);
        progress->setObjectName(u"meeting_progress"_s);
        // An empty range makes the bar a busy indicator, as the load reports no progress.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(160, 6);
        box->addWidget(progress, 0, Qt::AlignCenter);
    }
    m_errorView = new QWidget(m_body);
    m_errorView->setObjectName(u"meeting_error"_s);
    {
        auto* box = new QVBoxLayout(m_errorView);
        box->addStretch(1);
        m_errorText = new QLabel(m_errorView);
        m_errorText->setObjectName(u"meeting_error_text"_s);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        box->addWidget(m_errorText);
        auto* retry = new QPushButton(_meetingText(u"Retry"_s, u"重试"_s, u"重試"_s), m_errorView);
        retry->setObjectName(u"meeting_retry"_s);
        applyButtonStyle(retry, ButtonKind::primary);
        retry->setMinimumHeight(40);
        connect(retry, &QPushButton::clicked, this,
                [this] { fireAndForget(m_controller->loadMeetingDetail(false)); });
        box->addWidget(retry, 0, Qt::AlignHCenter);
        box->addStretch(1);
    }
    m_notFoundView =
        new QLabel(_meetingText(u"Meeting not found"_s, u"会议不存在"_s, u"會議不存在"_s), m_body);
    m_notFoundView->setObjectName(u"meeting_not_found"_s);
    static_cast<QLabel*>(m_notFoundView)->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea();
    m_scroll->setObjectName(u"meeting_scroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The callback holds a guarded pointer to the controller instead of the page, so a pull that
    // comes after the controller is gone ends at once without loading.
    const QPointer<MeetingPageController> controllerGuard(m_controller);
    m_refresh = new FancyRefreshIndicator(
        m_scroll, [controllerGuard]() { return meetingPullRefresh(controllerGuard); }, 0, m_body);
    m_refresh->setObjectName(u"meeting_refresh_indicator"_s);
    m_body->addWidget(m_loadingView);
    m_body->addWidget(m_errorView);
    m_body->addWidget(m_notFoundView);
    // The content's page in the stack is the indicator built on m_scroll, not m_scroll itself, so
    // _rebuild() has to select m_refresh to show the meeting.
    m_body->addWidget(m_refresh);
    column->addWidget(m_body, 1);

    // Never shown: it is only a parent for video views while the grid that displayed them is being
    // replaced, so that deleting the old content does not delete them too.
    m_viewShelf = new QWidget(this);
    m_viewShelf->setObjectName(u"meeting_view_shelf"_s);
    m_viewShelf->hide();
    m_videoViews = new MeetingVideoViewCache(m_viewShelf);

    const QPointer<MeetingPage> self(this);
    connect(m_controller, &MeetingPageController::messageShown, this,
            [this](const QString& text) { PlainSnackBar::show(this, text); });
    // Goes to the queued form, not to _rebuild() directly, so several changes in a row cost one
    // pass.
    connect(m_controller, &MeetingPageController::changed, this, &MeetingPage::_scheduleRebuild);
    // The handler may be called when the page is gone, so it captures a guarded pointer and passes
    // a null slot in that case; askOnMeetingPage() answers no before using it.
    m_controller->setConfirmHandler([self](MeetingPageController::Confirmation confirmation) {
        return askOnMeetingPage(self, self ? &self->m_dialog : nullptr, std::move(confirmation));
    });
    m_controller->setChoiceHandler([self](MeetingPageController::Choice choice) {
        return chooseOnMeetingPage(self, self ? &self->m_dialog : nullptr, std::move(choice));
    });
    // Tells the controller whether the route was really closed: false when the page is gone or the
    // router has nothing to pop.
    m_controller->setCloseHandler([self] { return self && self->_closeRoute(); });
    // Comes after the connections and handlers, so that a message, change or question raised while
    // starting already has its receiver.
    m_controller->start();
    // Its parts are built in the colours of a theme: in a new one, all of them again.
    new ThemeFollower(this, [this] {
        _paintHeaderIcons();
        if (auto* retry = m_errorView->findChild<QPushButton*>(u"meeting_retry"_s))
            applyButtonStyle(retry, ButtonKind::primary);
        // The part signatures hold no theme, so an in-place update would keep parts in the old
        // colours. The flag stays set through loading and error states and is used up when content
        // is next shown.
        m_rebuildWhole = true;
        _rebuild();
    });
    // Shows whatever state start() has left behind, without waiting for a first change signal.
    _rebuild();
}

void MeetingPage::_paintHeaderIcons() {
    const QColor ink = AppColors::textPrimaryFor(this);
    const qreal ratio = devicePixelRatioF();
    // The back button has no member of its own, so it is found by the object name given in the
    // constructor; renaming it there would leave its icon in the old theme's ink.
    if (auto* back = findChild<QToolButton*>(u"meeting_back"_s))
        back->setIcon(QIcon(glyphPixmap(AppGlyph::chevronLeft, ink, 22, ratio)));
    m_refreshButton->setIcon(QIcon(glyphPixmap(AppGlyph::refresh, ink, 20, ratio)));
    m_minimizeButton->setIcon(QIcon(callIconPixmap(CallIcon::minimize, ink, 20, ratio)));
}

MeetingPage::~MeetingPage() {
    *m_alive = false;
    // The video views go before the media they show.
    m_videoViews->shelveAll();
    m_videoViews->dropUnused();
    // takeWidget() hands over ownership, so the content must be deleted by hand. Doing it here
    // destroys its widgets while the controller still works; left to Qt's deletion of children,
    // they would go after dispose(). Without content this deletes null, which does nothing.
    delete m_scroll->takeWidget();
    // The media go with the page, whatever takes it away.
    m_controller->dispose();
}

// Null when no confirmation or choice is open. The rename dialog is kept in m_titleDialog and does
// not appear here.
RootDialog* MeetingPage::openDialog() const {
    return m_dialog.data();
}

MeetingInviteSheet* MeetingPage::inviteSheet() const {
    return m_inviteSheet.data();
}

// Null until the meeting has first been shown. Afterwards it may be an older content hidden behind
// the loading or error view, as those states leave it in the scroll area.
QWidget* MeetingPage::content() const {
    return m_scroll->widget();
}

MeetingVideoGrid* MeetingPage::videoGrid() const {
    return m_grid.data();
}

bool MeetingPage::_closeRoute() {
    router::Router& router = m_container.read(appRouterProvider);
    // When this is the only route there is nothing to return to, so the page stays and the caller
    // learns it from the false.
    if (!router.canPop())
        return false;
    router.pop();
    return true;
}

QCoro::Task<bool> MeetingPage::_confirm(QString title, QString text, QString cancelText,
                                        QString confirmText) {
    MeetingPageController::Confirmation confirmation{std::move(title), std::move(text), std::move(cancelText),
                                                     std::move(confirmText)};
    // Uses the same slot as the controller's questions, so openDialog() finds this dialog as well.
    return askOnMeetingPage(this, &m_dialog, std::move(confirmation));
}

bool MeetingPage::_isWide() const {
    // Measures the window, not the page, as do resizeEvent() and _rebuild(); mixing the two widths
    // would make the layout and the stored flags disagree.
    return window()->width() >= kWideBreakpoint;
}

// ---- texts ---------------------------------------------------------------------------------

QString MeetingPage::compactMeetingTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    // A title of exactly 18 characters stays whole, while one of 25 becomes its first 18 and three
    // dots. Trimming comes first, so outer spaces do not use up the limit.
    if (trimmed.size() > 18)
        return trimmed.left(18) + u"..."_s;
    return trimmed;
}

QString MeetingPage::meetingStatusText(const QString& status) {
    if (status == u"active"_s)
        return _meetingText(u"In Progress"_s, u"进行中"_s, u"進行中"_s);
    if (status == u"ended"_s)
        return _meetingText(u"Ended"_s, u"已结束"_s, u"已結束"_s);
    // A status without a translation is shown as it came, and an empty one stays empty, which
    // makes _updateHeader() hide the pill.
    return status;
}

QString MeetingPage::headerTitle() const {
    // The loaded title wins; until there is one, the name the page was opened with serves, so the
    // header is not blank during the first load. The result is not shortened here, since the
    // header needs the full text for its tooltip.
    const std::optional<MeetingDetail>& detail = m_controller->detail();
    if (detail && !detail->title.isEmpty())
        return detail->title;
    if (m_name && !m_name->isEmpty())
        return *m_name;
    return meetingGroupTitle();
}

// ---- building ------------------------------------------------------------------------------

void MeetingPage::_scheduleRebuild() {
    // Three changes before control returns to the event loop lead to one rebuild, as the second
    // and third find the flag set.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // Later: a change can come from inside a handler of a widget the rebuild replaces.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a change arising during it queues another pass
            // instead of being lost.
            m_rebuildQueued = false;
            _rebuild();
        },
        Qt::QueuedConnection);
}

void MeetingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = window()->width();
    const bool wide = width >= kWideBreakpoint;
    const bool three = width >= kGridThreeColumns;
    const bool narrow = width < kNarrowPanelBreakpoint;
    // Rebuilds only when a breakpoint is crossed, so dragging the window's edge within one range
    // costs nothing. The stored flags are renewed by _rebuild(), not here; further resizes until
    // then are absorbed by m_rebuildQueued.
    if (wide != m_lastWide || three != m_lastThreeColumns || narrow != m_lastNarrow)
        _scheduleRebuild();
}

void MeetingPage::_updateHeader() {
    const std::optional<MeetingDetail>& detail = m_controller->detail();
    const QString title = headerTitle();
    // Keeps the whole title beside the label, whose own text may be cut with an ellipsis below.
    m_title->setProperty("fullText", title);
    m_title->setToolTip(title);
    // The width is taken as at least 40, the label's minimum, so a label not yet laid out does not
    // reduce the title to a bare ellipsis.
    m_title->setText(
        m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, m_title->width())));
    const QString status = detail ? meetingStatusText(detail->status) : QString();
    m_status->setVisible(detail && !status.isEmpty());
    m_status->setText(status);
    m_status->setProperty("pillText", status);
    // Disabled during a load, so that the header cannot start a second one on top of it.
    m_refreshButton->setEnabled(!m_controller->isLoading());
    const bool active = detail && detail->status == u"active"_s;
    // There is nothing to keep running in a meeting that is not active, so the button is hidden
    // then; minimizeMeeting() tests the same conditions again.
    m_minimizeButton->setVisible(active);
    m_minimizeButton->setEnabled(!m_controller->isActionBusy());
}

// The states are tested in order: loading hides an earlier error, and an error hides a missing
// detail. The early returns leave the existing content in the scroll area, so after a reload it
// can be updated in place and the user sees no full rebuild.
void MeetingPage::_rebuild() {
    const int width = window()->width();
    m_lastWide = width >= kWideBreakpoint;
    m_lastThreeColumns = width >= kGridThreeColumns;
    m_lastNarrow = width < kNarrowPanelBreakpoint;
    _updateHeader();
    if (m_controller->isLoading()) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    if (const std::optional<QString>& error = m_controller->loadError()) {
        m_errorText->setText(*error);
        m_body->setCurrentWidget(m_errorView);
        return;
    }
    if (!m_controller->detail()) {
        m_body->setCurrentWidget(m_notFoundView);
        return;
    }
    // Counts each pass that reaches the content, whether it updates in place or builds anew.
    ++m_buildCount;
    // Read before anything is replaced, because a change of the content's height can move the bar;
    // both ways out put the value back.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (_updateContentInPlace()) {
        m_body->setCurrentWidget(m_refresh);
        m_scroll->verticalScrollBar()->setValue(scrolled);
        return;
    }
    // The order matters: the views go to the shelf before the old content is taken out, the new
    // grid claims the ones it needs while being built, and only then are the rest dropped.
    // Dropping earlier would lose views still in use.
    m_videoViews->shelveAll();
    QWidget* old = m_scroll->takeWidget();
    m_grid = nullptr;
    m_scroll->setWidget(_buildContent());
    m_videoViews->dropUnused();
    // takeWidget() has made this method the owner. It deletes later, not at once, since a theme
    // change calls _rebuild() directly and an old widget may still be handling an event.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_body->setCurrentWidget(m_refresh);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

namespace {

// Puts `fresh` where `old` stands in its parent's layout (its stretch and alignment kept); `old`
// goes after the event, as it may be inside one of its own handlers.
void replacePart(QWidget* old, QWidget* fresh) {
    // Works for a part without a parent or layout too: the new one is then just shown without
    // being placed.
    QWidget* parent = old->parentWidget();
    fresh->setParent(parent);
    // replaceWidget() returns the old widget's layout item, which the caller owns. Deleting it
    // frees only the item; the old widget itself is dealt with at the end.
    if (QLayout* layout = parent ? parent->layout() : nullptr)
        delete layout->replaceWidget(old, fresh);
    // A part that hid itself (the empty place of a meeting's media) stays hidden.
    if (!fresh->testAttribute(Qt::WA_WState_ExplicitShowHide) || !fresh->isHidden())
        fresh->show();
    // Out of the content at once, so that nothing finds the old part there until it goes.
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

}  // namespace

bool MeetingPage::_updateContentInPlace() {
    // Reads the flag and clears it in one step, so one theme change forces one full build and
    // later passes update in place again.
    if (std::exchange(m_rebuildWhole, false))
        return false;
    QWidget* current = m_scroll->widget();
    // Replacing parts needs all four of them and the same arrangement. The panels stand side by
    // side in a wide window and stacked in a narrow one, which no exchange of single parts can
    // turn around, so crossing that width takes the full build.
    if (!current || !m_overviewCard || !m_actionBar || !m_mediaPanel || !m_participantsPanel ||
        current->property("wide").toBool() != _isWide())
        return false;
    const MeetingDetail& detail = *m_controller->detail();
    const std::optional<MeetingParticipant> mine = m_controller->myParticipant();
    // Being host and having joined are separate facts: a host who has not joined still gets the
    // rename button, but only Join in the action bar.
    const bool host = mine && mine->role == u"host"_s;
    const bool joined = mine && mine->status == u"joined"_s;
    const bool active = detail.status == u"active"_s;
    // A part whose signature changed is made again (the grid takes its video views back from
    // the shelf); the participants keep their rows.
    const size_t overview = _overviewSignature(host);
    // Compares the signature stored when the card was made with one from the present state. When a
    // meeting ends, for example, the action bar's signature changes through its active flag, while
    // this one holds no status and so the card stays as it is.
    if (m_overviewCard->property("partSignature").value<quint64>() != quint64(overview)) {
        QWidget* card = _buildOverviewCardCompact(host);
        card->setProperty("partSignature", quint64(overview));
        // The new part is signed before it goes in, and the member is moved on after it, so the
        // next pass compares against the part that is really shown.
        replacePart(m_overviewCard, card);
        m_overviewCard = card;
    }
    const size_t actions = _actionBarSignature(active, host, joined);
    if (m_actionBar->property("partSignature").value<quint64>() != quint64(actions)) {
        QWidget* bar = _buildActionBarCompact(active, host, joined);
        bar->setProperty("partSignature", quint64(actions));
        replacePart(m_actionBar, bar);
        m_actionBar = bar;
    }
    const size_t mediaShown = _mediaPanelSignature(active, host, joined);
    if (m_mediaPanel->property("partSignature").value<quint64>() != quint64(mediaShown)) {
        // Same order as in a full rebuild: shelve, build, then drop what the new panel did not
        // take. m_grid is cleared in between because the new panel may have no grid, and
        // videoGrid() must not return the old one.
        m_videoViews->shelveAll();
        m_grid = nullptr;
        QWidget* media = _buildRtcPanel(active, host, joined);
        media->setProperty("partSignature", quint64(mediaShown));
        replacePart(m_mediaPanel, media);
        m_mediaPanel = media;
        m_videoViews->dropUnused();
    }
    // Has no signature and runs on each in-place pass, as it changes the existing rows instead of
    // replacing the panel.
    _updateParticipantsPanel(m_participantsPanel, active, host);
    return true;
}

QWidget* MeetingPage::_buildContent() {
    // Needs a loaded detail; _rebuild() returns before this point when there is none. The content
    // is made without a parent, as the scroll area takes ownership in setWidget().
    const MeetingDetail& detail = *m_controller->detail();
    const std::optional<MeetingParticipant> mine = m_controller->myParticipant();
    const bool host = mine && mine->role == u"host"_s;
    const bool joined = mine && mine->status == u"joined"_s;
    const bool active = detail.status == u"active"_s;
    const bool wide = _isWide();

    auto* content = new QWidget();
    content->setObjectName(u"meeting_content"_s);
    // Records the arrangement this content was built for, which _updateContentInPlace() compares
    // with the window's present one.
    content->setProperty("wide", wide);
    auto* centre = new QHBoxLayout(content);
    if (wide)
        centre->setContentsMargins(24, 20, 24, 20);
    else
        centre->setContentsMargins(14, 14, 14, 20);
    auto* columnBox = new QWidget(content);
    columnBox->setObjectName(u"meeting_column"_s);
    columnBox->setMaximumWidth(wide ? 1340 : 860);
    // The column fills the page up to its greatest width, centred by the stretches beside it: laid
    // out at its size hint (as a centred item is), the one-line names and titles, which give way
    // to what stands beside them, would get no width at all.
    centre->addStretch(1);
    // With a share of 1000 against 1 on each side the column gets nearly all the width until it
    // meets its maximum. In a wide content of 2000, the margins leave 1952, the column stops at
    // 1340 and the other 612 is split into about 306 on each side.
    centre->addWidget(columnBox, 1000, Qt::AlignTop);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_overviewCard = _buildOverviewCardCompact(host);
    // Each part is signed by the same function and arguments as the later comparison uses;
    // otherwise the first in-place pass would replace it for no reason.
    m_overviewCard->setProperty("partSignature", quint64(_overviewSignature(host)));
    column->addWidget(m_overviewCard);
    m_actionBar = _buildActionBarCompact(active, host, joined);
    m_actionBar->setProperty("partSignature", quint64(_actionBarSignature(active, host, joined)));
    column->addWidget(m_actionBar);
    QWidget* media = _buildRtcPanel(active, host, joined);
    media->setProperty("partSignature", quint64(_mediaPanelSignature(active, host, joined)));
    QWidget* people = _buildParticipantsPanel(active, host);
    m_mediaPanel = media;
    m_participantsPanel = people;
    auto* panels = new QWidget(columnBox);
    panels->setObjectName(wide ? u"meeting_panels_row"_s : u"meeting_panels_column"_s);
    if (wide) {
        auto* row = new QHBoxLayout(panels);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        media->setParent(panels);
        people->setParent(panels);
        // The media get five parts and the participants four: a row 914 wide less its gap of 14
        // splits into 500 and 400 if the panels' minimum sizes allow. Top alignment keeps the
        // shorter panel from being stretched to the height of the taller.
        row->addWidget(media, 5, Qt::AlignTop);
        row->addWidget(people, 4, Qt::AlignTop);
    } else {
        auto* stack = new QVBoxLayout(panels);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        media->setParent(panels);
        people->setParent(panels);
        stack->addWidget(media);
        stack->addWidget(people);
    }
    column->addWidget(panels);
    // Takes up the spare height, so that a short meeting page stays packed at the top.
    column->addStretch(1);
    return content;
}

size_t MeetingPage::_overviewSignature(bool host) const {
    const MeetingDetail& detail = *m_controller->detail();
    // Has to cover everything _buildOverviewCardCompact() reads, or the card would go stale: going
    // from 3 to 4 participants changes the hash, and so the card is remade with the new count. The
    // last value differs by language only, which gives a new card after a change of language.
    return qHashMulti(0, host, detail.meetingType, detail.title, m_controller->isActionBusy(),
                      m_controller->isRtcJoined(), m_controller->isRtcJoining(), detail.participants.size(),
                      detail.maxParticipants, _meetingText(u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s));
}

size_t MeetingPage::_actionBarSignature(bool active, bool host, bool joined) const {
    // Holds the busy flag because the buttons are enabled or disabled once, when built; without it
    // they would stay in that state after the action ended.
    return qHashMulti(0, active, host, joined, m_controller->isActionBusy(),
                      _meetingText(u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s));
}

QWidget* MeetingPage::_buildOverviewCardCompact(bool host) {
    const MeetingDetail& detail = *m_controller->detail();
    const bool voice = detail.meetingType == u"voice"_s;
    auto* card = new QWidget();
    card->setObjectName(u"meeting_overview"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        u"QWidget#meeting_overview { border-radius: 18px; background: qlineargradient(x1:0, y1:0, "
        u"x2:1, y2:1, stop:0 #4C6EF5, stop:1 #3B5BDB); } "
        u"QWidget#meeting_overview QLabel { color: white; }"_s);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new MeetingKindIcon(voice, card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    // Shortened to 18 characters here, while the header shows the full title as far as it fits.
    const QString titleText =
        detail.title.isEmpty() ? meetingGroupTitle() : compactMeetingTitle(detail.title);
    auto* title = new QLabel(titleText, card);
    title->setObjectName(u"meeting_overview_title"_s);
    title->setStyleSheet(u"font-size: 17px; font-weight: 700;"_s);
    // As in the header, the title gives way to its neighbour, so the rename button keeps its full
    // size.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(title, 1);
    if (host) {
        auto* rename = new QPushButton(_meetingText(u"Rename"_s, u"改名"_s, u"改名"_s), card);
        rename->setIcon(QIcon(glyphPixmap(AppGlyph::edit, Qt::white, 14, devicePixelRatioF())));
        rename->setObjectName(u"meeting_rename"_s);
        rename->setCursor(Qt::PointingHandCursor);
        rename->setStyleSheet(
            u"QPushButton { color: white; background: rgba(255,255,255,40); border: none; "
            u"border-radius: 10px; padding: 3px 10px; font-size: 12px; } "
            u"QPushButton:disabled { color: rgba(255,255,255,120); }"_s);
        rename->setEnabled(!m_controller->isActionBusy());
        // Connected with the page as context and not through the controller, since renaming opens
        // a dialog of the page. editMeetingTitle() checks the host role once more.
        connect(rename, &QPushButton::clicked, this, [this] { fireAndForget(editMeetingTitle()); });
        first->addWidget(rename);
    }
    texts->addLayout(first);
    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    auto* dot = new QLabel(card);
    dot->setObjectName(u"meeting_overview_dot"_s);
    dot->setFixedSize(8, 8);
    // Amber covers both connecting and disconnected; the text beside the dot tells these two
    // apart.
    const QColor dotColor = m_controller->isRtcJoined() ? kGreen : kAmber;
    dot->setProperty("dotColor", dotColor);
    dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(dotColor.name()));
    second->addWidget(dot);
    const QString typeText = voice ? _meetingText(u"Voice meeting"_s, u"语音会议"_s, u"語音會議"_s)
                                   : _meetingText(u"Video meeting"_s, u"视频会议"_s, u"視訊會議"_s);
    QString rtcText;
    if (m_controller->isRtcJoined())
        rtcText = _meetingText(u"RTC connected"_s, u"RTC 已连接"_s, u"RTC 已連線"_s);
    else if (m_controller->isRtcJoining())
        rtcText = _meetingText(u"RTC connecting"_s, u"RTC 连接中"_s, u"RTC 連線中"_s);
    else
        rtcText = _meetingText(u"RTC disconnected"_s, u"RTC 未连接"_s, u"RTC 未連線"_s);
    // Gives, for example, "Video meeting · 3/16 · RTC connected" with 3 participants out of at
    // most 16. The count is of the participants listed in the detail, whatever their status.
    auto* line = new QLabel(typeText + u" · "_s + QString::number(detail.participants.size()) + u"/"_s +
                                QString::number(detail.maxParticipants) + u" · "_s + rtcText,
                            card);
    line->setObjectName(u"meeting_overview_line"_s);
    line->setStyleSheet(u"font-size: 12px; color: rgba(255,255,255,220);"_s);
    second->addWidget(line, 1);
    texts->addLayout(second);
    row->addLayout(texts, 1);
    QLabel* kind = voice ? buildPill(AppGlyph::mic, _meetingText(u"Voice"_s, u"语音"_s, u"語音"_s), Qt::white,
                                     QColor(255, 255, 255, 46), card)
                         : buildPill(AppGlyph::camera, _meetingText(u"Video"_s, u"视频"_s, u"視訊"_s),
                                     Qt::white, QColor(255, 255, 255, 46), card);
    kind->setObjectName(u"meeting_overview_kind"_s);
    row->addWidget(kind, 0, Qt::AlignVCenter);
    return card;
}

QWidget* MeetingPage::_buildActionBarCompact(bool active, bool host, bool joined) {
    auto* bar = new QWidget();
    bar->setObjectName(u"meeting_action_bar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const bool busy = m_controller->isActionBusy();
    const QPointer<MeetingPageController> controller(m_controller);
    // Captures the locals by reference, which holds because it is called only within this method.
    // The click handlers outlive the method, so they carry their own copy of the guarded
    // controller pointer.
    auto add = [&](const QString& name, AppGlyph glyph, const QString& text, ButtonKind kind, int share,
                   std::function<void()> run) {
        auto* button = new QPushButton(text, bar);
        button->setObjectName(name);
        applyButtonStyle(button, kind);
        setButtonGlyph(button, glyph);
        button->setEnabled(!busy);
        connect(button, &QPushButton::clicked, this, std::move(run));
        row->addWidget(button, share);
        return button;
    };
    const QString leaveText = _meetingText(u"Leave"_s, u"离开"_s, u"離開"_s);
    // The cases are tested from outside in: anyone not joined gets Join, even the host; a joined
    // member gets Leave; a joined host gets Leave, Invite and End; and a meeting that is not
    // active leaves only a refresh.
    if (active && !joined) {
        add(u"meeting_join"_s, AppGlyph::signIn, _meetingText(u"Join"_s, u"加入会议"_s, u"加入會議"_s),
            ButtonKind::primary, 1, [controller] {
                if (controller)
                    fireAndForget(controller->joinMeeting());
            });
    } else if (active && !host) {
        add(u"meeting_leave"_s, AppGlyph::signOut, leaveText, ButtonKind::secondary, 1, [controller] {
            if (controller)
                fireAndForget(controller->leaveMeeting());
        });
    } else if (active) {
        // The three buttons share the width as 3, 4 and 3: a bar 1020 wide less two gaps of 10
        // gives 300, 400 and 300, provided their texts fit.
        add(u"meeting_leave"_s, AppGlyph::signOut, leaveText, ButtonKind::secondary, 3, [controller] {
            if (controller)
                fireAndForget(controller->leaveMeeting());
        });
        add(u"meeting_invite"_s, AppGlyph::personAdd, _meetingText(u"Invite"_s, u"邀请"_s, u"邀請"_s),
            ButtonKind::primary, 4, [this] { fireAndForget(inviteMembers()); });
        QPushButton* end =
            add(u"meeting_end"_s, AppGlyph::phone, _meetingText(u"End"_s, u"结束"_s, u"結束"_s),
                ButtonKind::danger, 3, [controller] {
                    if (controller)
                        fireAndForget(controller->endMeeting());
                });
        // Replaces the phone glyph that add() has just set, as the hang-up symbol comes from the
        // call icons and not from the glyphs add() accepts.
        end->setIcon(QIcon(callIconPixmap(CallIcon::hangUp, kRed, 18, devicePixelRatioF())));
    } else {
        add(u"meeting_refresh_state"_s, AppGlyph::refresh,
            _meetingText(u"Refresh"_s, u"刷新状态"_s, u"重新整理狀態"_s), ButtonKind::secondary, 1,
            [controller] {
                if (controller)
                    fireAndForget(controller->loadMeetingDetail(false));
            });
    }
    return bar;
}

// ---- rename and minimise ---------------------------------------------------------------------

QCoro::Task<void> MeetingPage::editMeetingTitle() {
    // Asked again here although only the host's card has the button, because the role or the
    // detail may have changed since that card was built.
    if (!m_controller->detail() || !m_controller->isCurrentUserHost())
        co_return;
    const QPointer<MeetingPage> self(this);
    // A copy, not a reference: the detail can be reloaded while the dialog is open, and the
    // comparison below needs the title the user started from.
    const QString oldTitle = m_controller->detail()->title;
    auto* dialog = new MeetingTitleDialog(oldTitle, this);
    m_titleDialog = dialog;
    // Shared between this coroutine and the dialog's handlers, so that neither depends on the
    // other still being there. It starts as false, so an end without an answer counts as a cancel.
    auto accepted = std::make_shared<bool>(false);
    auto done = std::make_shared<Completion>();
    connect(dialog, &QDialog::finished, dialog, [accepted, done](int result) {
        *accepted = result == QDialog::Accepted;
        done->complete();
    });
    // Wakes the coroutine even if the dialog is destroyed without finishing, for example together
    // with the page; otherwise the wait would never end.
    connect(dialog, &QObject::destroyed, this, [done] { done->complete(); });
    dialog->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    QString text;
    if (QPointer<MeetingTitleDialog> kept(dialog); kept && self) {
        text = kept->text();
        kept->deleteLater();
    }
    // Tests the page first, as everything after this point reaches through it.
    if (!self || !*accepted)
        co_return;
    const QString newTitle = text.trimmed();
    // Only a real change is sent: text of nothing but spaces trims to empty, and "Weekly " against
    // "Weekly" is the same title, so both end here without a message.
    if (newTitle.isEmpty() || newTitle == oldTitle.trimmed())
        co_return;
    MeetingPageController* controller = self->m_controller;
    // Blocks the other actions while the request runs, through the busy flag that the buttons and
    // minimizeMeeting() read.
    controller->setActionBusy(true);
    MeetingService& service = self->m_container.read(meetingServiceProvider);
    const QString meetingId = self->m_meetingId;
    api::ApiResponse<QJsonObject> reply = co_await service.updateMeetingTitle(meetingId, newTitle);
    // The controller is a child of the page and goes with it, so there is no busy flag left to
    // clear in this case.
    if (!self)
        co_return;
    // Released before the reply is examined, so that a failure frees the buttons as well as a
    // success.
    self->m_controller->setActionBusy(false);
    // Zero means success. A failure leaves the old title standing and shows the server's message
    // in friendly form, with the given text as the fallback.
    if (reply.code() != 0) {
        PlainSnackBar::show(self,
                            friendlyMeetingError(reply.message(),
                                                 _meetingText(u"Failed to update meeting title"_s,
                                                              u"修改会议名称失败"_s, u"修改會議名稱失敗"_s)));
        co_return;
    }
    PlainSnackBar::show(self,
                        _meetingText(u"Meeting title updated"_s, u"会议名称已更新"_s, u"會議名稱已更新"_s));
    // The new title is not written into the local detail; header and card get it from this reload,
    // so they show what the server has stored.
    fireAndForget(self->m_controller->loadMeetingDetail(true));
}

QCoro::Task<void> MeetingPage::minimizeMeeting() {
    const std::optional<MeetingDetail>& detail = m_controller->detail();
    // The button is hidden or disabled in these cases, but the page may have changed between its
    // last update and the click.
    if (m_controller->isActionBusy() || !detail || detail->status != u"active"_s)
        co_return;
    // The session is marked before the route closes, and the closing comes last, since popping the
    // route can take this page away and no member may be used after that.
    m_container.read(meetingSessionProvider).setMinimized(true);
    _closeRoute();
}

}  // namespace zuvaro::app

#include "moc_meeting_page.cpp"
