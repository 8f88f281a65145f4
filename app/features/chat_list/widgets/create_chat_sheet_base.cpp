/*
 * Builds the frame that the create sheets share, and runs the two waits behind it, the avatar pick
 * and the create request. A click on the create button goes through startCreate and createTask to
 * the derived class's runCreate; finishCreate then shows an error bar, or closes the sheet and
 * selects the new chat. The flags m_closed, m_creating and m_picking decide what may start and
 * whether a result still counts. The sheet can be destroyed during a wait, so the coroutines hold
 * a QPointer to it and test that before they touch a member again.
 */
#include "app/features/chat_list/widgets/create_chat_sheet_base.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zuvaro::app {

namespace {

constexpr int kCornerRadius = 16;
// The gap left of, right of and below the error bar.
constexpr int kBarMargin = 16;

}  // namespace

// The create button gets its colour and enabled state only in refreshCreateButton. That is not
// called here, because it needs canCreate, which is pure virtual until the derived class is built;
// the first refresh is therefore the derived class's task.
CreateChatSheet::CreateChatSheet(ProviderContainer& container, QWidget* screen, QString title,
                                 QString cropTitle, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_screen(screen)
    , m_cropTitle(std::move(cropTitle))
    , m_cancel(new QPushButton(AppLocalizations::current().cancel(), this))
    , m_title(new QLabel(title, this))
    , m_createStack(new QStackedWidget(this))
    , m_create(new QPushButton(AppLocalizations::current().create(), m_createStack))
    , m_spinner(new SheetSpinner(16, m_createStack))
    , m_body(new QVBoxLayout)
    , m_errorTimer(new ClockTimer(this)) {
    // The background is drawn in paintEvent, with its rounded top, and not by a style sheet.
    setAttribute(Qt::WA_StyledBackground, false);
    m_cancel->setObjectName(QStringLiteral("createSheetCancel"));
    m_create->setObjectName(QStringLiteral("createSheetCreate"));
    m_title->setObjectName(QStringLiteral("createSheetTitle"));
    for (QPushButton* button : {m_cancel, m_create}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        font.setPixelSize(16);
        button->setFont(font);
    }
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 8px; }")
            .arg(colorRule(AppColors::linkFor(screen))));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(colorRule(AppColors::textPrimaryFor(screen))));

    auto* spinnerBox = new QWidget(m_createStack);
    auto* spinnerRow = new QHBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(8, 0, 8, 0);
    spinnerRow->addStretch();
    spinnerRow->addWidget(m_spinner);
    m_spinner->setParent(spinnerBox);
    // The order of the two pages matters: refreshCreateButton picks index 0 for the button and
    // index 1 for the spinner.
    m_createStack->addWidget(m_create);
    m_createStack->addWidget(spinnerBox);

    auto* header = new QGridLayout;
    header->setContentsMargins(8, 8, 8, 8);
    header->addWidget(m_cancel, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(m_title, 0, 1, Qt::AlignCenter);
    header->addWidget(m_createStack, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    // Equal stretch on the outer columns keeps the title in the middle while there is room, though
    // Cancel and the create button differ in width.
    header->setColumnStretch(0, 1);
    header->setColumnStretch(2, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addLayout(m_body, 1);

    m_errorTimer->setSingleShot(true);
    connect(m_errorTimer, &ClockTimer::timeout, this, &CreateChatSheet::dismissErrorBar);
    connect(m_cancel, &QPushButton::clicked, this, &CreateChatSheet::closeSheet);
    connect(m_create, &QPushButton::clicked, this, &CreateChatSheet::startCreate);
}

CreateChatSheet::~CreateChatSheet() = default;

// Must be given a live sheet. The event filter is there for the sheet's resizes, which move the
// error bar.
void CreateChatSheet::attach(ModalBottomSheet* sheet) {
    m_sheet = sheet;
    sheet->installEventFilter(this);
    // The sheet says it closed before it is taken down, at the latest in its own destructor:
    // the filter goes then, as the sheet's last events come from an object that is no
    // ModalBottomSheet any more.
    connect(sheet, &ModalBottomSheet::closed, this, [this, sheet] { sheet->removeEventFilter(this); });
    connect(sheet, &ModalBottomSheet::closed, this, &CreateChatSheet::handleSheetClosed);
}

// May be reached more than once, from the closed signal or straight from closeSheet; the flag lets
// onClosed run a single time. m_closed is never set back, so a closed sheet cannot be used again.
void CreateChatSheet::handleSheetClosed() {
    if (m_closed)
        return;
    m_closed = true;
    m_errorTimer->stop();
    onClosed();
}

// With a sheet attached, the closing work comes back through its closed signal. Without one there
// is no signal to wait for, so that work is done directly.
void CreateChatSheet::closeSheet() {
    if (m_sheet)
        m_sheet->dismiss();
    else
        handleSheetClosed();
}

void CreateChatSheet::setAvatarButton(AvatarPickButton* button) {
    m_avatarButton = button;
    connect(button, &AvatarPickButton::clicked, this, &CreateChatSheet::startAvatarPick);
}

// To be called whenever something canCreate depends on changes. The colour follows canCreate
// alone, while the enabled state also needs that no create is running.
void CreateChatSheet::refreshCreateButton() {
    const bool allowed = canCreate();
    m_create->setEnabled(allowed && !m_creating);
    m_create->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 8px; }")
            .arg(colorRule(allowed ? AppColors::linkFor(this) : AppColors::textTertiaryFor(this))));
    m_createStack->setCurrentIndex(m_creating ? 1 : 0);
}

// ---- error text --------------------------------------------------------------------------

QString CreateChatSheet::cleanCreateSheetError(const QString& failure) {
    // Anchored at the start, so a later "Exception:" inside the text stays. "Exception:  No quota
    // " becomes "No quota".
    static const QRegularExpression leading(QStringLiteral("^Exception:\\s*"));
    QString text = failure;
    text.remove(leading);
    return text.trimmed();
}

bool CreateChatSheet::isVipCreateError(const QString& cleaned) {
    return cleaned.contains(QStringLiteral("vip"), Qt::CaseInsensitive) ||
           cleaned.contains(QStringLiteral("会员"));
}

// Only a VIP failure shows its own text: "Exception: VIP required" gives "VIP required" with an
// action button, while "Exception: timeout" gives the fallback text and no action. Nothing is
// shown without a snack bar host or an attached sheet.
void CreateChatSheet::showCreateSheetError(const QString& failure, const QString& fallbackText) {
    const QString cleaned = cleanCreateSheetError(failure);
    const bool vip = isVipCreateError(cleaned);
    SnackBarHost* host = SnackBarHost::of(m_screen);
    if (host == nullptr || !m_sheet)
        return;
    // Both the screen's snack bar and an earlier error bar go first, so that two messages do not
    // stand at once.
    host->dismiss();
    dismissErrorBar();
    const QString text = vip && !cleaned.isEmpty() ? cleaned : fallbackText;
    const QString action =
        vip ? pickText(QStringLiteral("Open"), QStringLiteral("去开通"), QStringLiteral("去開通"))
            : QString();
    // Over the sheet, so that the screen's dimmed backdrop does not hide it.
    auto* bar = new CreateSheetErrorBar(text, action, m_sheet);
    m_errorBar = bar;
    connect(bar, &CreateSheetErrorBar::closeRequested, this, &CreateChatSheet::dismissErrorBar);
    if (vip) {
        connect(bar, &CreateSheetErrorBar::actionTriggered, this, [this] {
            dismissErrorBar();
            // The router is fetched before the close, since closing may end this object's life;
            // after closeSheet no member is used.
            router::Router& router = m_container.read(appRouterProvider);
            closeSheet();
            router.push(QStringLiteral("/vip"));
        });
    } else {
        // Only a bar without an action goes by itself, after four seconds. A VIP bar gets no
        // timer, so there is time to press its button.
        m_errorTimer->start(kErrorBarDuration);
    }
    placeErrorBar();
    bar->show();
    bar->raise();
}

// Fit to call with no bar on screen. The pointer is cleared first, so a later resize does not
// place a bar that is on its way out. Deletion is deferred because this also runs from the bar's
// own signals.
void CreateChatSheet::dismissErrorBar() {
    m_errorTimer->stop();
    if (CreateSheetErrorBar* bar = m_errorBar.data()) {
        m_errorBar.clear();
        bar->hide();
        bar->deleteLater();
    }
}

void CreateChatSheet::placeErrorBar() {
    if (!m_errorBar || !m_sheet)
        return;
    const QRect area = m_sheet->sheetRect();
    // A sheet area 400 wide gives a bar 368 wide, starting 16 in from its left edge. The qMax
    // keeps a very narrow sheet from giving a negative width.
    const int width = qMax(0, area.width() - 2 * kBarMargin);
    // The text wraps, so the height depends on the width and is asked for only once that is known.
    const int height =
        m_errorBar->hasHeightForWidth() ? m_errorBar->heightForWidth(width) : m_errorBar->sizeHint().height();
    m_errorBar->setGeometry(area.left() + kBarMargin, m_sheet->height() - kBarMargin - height, width, height);
}

bool CreateChatSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_sheet)
        placeErrorBar();
    // The resize is only observed; the base class's answer lets the event go on to the sheet.
    return QWidget::eventFilter(watched, event);
}

// ---- avatar ------------------------------------------------------------------------------

void CreateChatSheet::startAvatarPick() {
    if (m_closed || m_picking)
        return;
    fireAndForget(pickAvatar());
}

QCoro::Task<void> CreateChatSheet::pickAvatar() {
    const QPointer<CreateChatSheet> self(this);
    // Stays set through both the picker and the crop dialog, so further clicks on the well do not
    // open a second picker.
    m_picking = true;
    ImagePickOptions options;
    options.imageQuality = kAvatarQuality;
    options.maxWidth = kAvatarBound;
    options.maxHeight = kAvatarBound;
    const std::optional<QString> picked = co_await ImagePicker::pickImage(options);
    if (!self)
        co_return;
    if (m_closed || !picked) {
        m_picking = false;
        co_return;
    }
    const std::optional<QString> cropped = co_await showAvatarCropDialog(this, *picked, m_cropTitle);
    if (!self)
        co_return;
    m_picking = false;
    if (m_closed || !cropped)
        co_return;
    // Reached only after a finished crop, so cancelling either step keeps the picture chosen
    // before.
    m_avatarPath = cropped;
    if (m_avatarButton)
        m_avatarButton->setImagePath(*cropped);
}

// The caller must set the flag to false beforehand, as it is written only on failure, and must
// keep it alive across the wait. With no picture picked the result is empty and the flag stays
// untouched. After the wait only locals and the flag are used, so no check for a destroyed sheet
// is needed here.
QCoro::Task<std::optional<QString>> CreateChatSheet::uploadPickedAvatar(bool* uploadFailed) {
    std::optional<QString> url;
    if (!m_avatarPath)
        co_return url;
    UploadService& uploads = m_container.read(uploadServiceProvider);
    url = co_await uploads.uploadAvatar(PickedFile::fromPath(*m_avatarPath));
    // An empty address counts as a failed upload, the same as none at all.
    if (!url || url->isEmpty()) {
        url.reset();
        *uploadFailed = true;
    }
    co_return url;
}

// ---- create ------------------------------------------------------------------------------

void CreateChatSheet::startCreate() {
    // Tested again here: one sheet sends one create at a time.
    if (m_closed || m_creating || !canCreate())
        return;
    // Set before the task starts, so that a second click is turned away and the spinner is already
    // showing while the request runs.
    m_creating = true;
    refreshCreateButton();
    fireAndForget(createTask());
}

QCoro::Task<void> CreateChatSheet::createTask() {
    const QPointer<CreateChatSheet> self(this);
    co_await runCreate();
    // A closed sheet keeps its creating state, as its button no longer matters.
    if (self && !self->m_closed) {
        self->m_creating = false;
        self->refreshCreateButton();
    }
}

// If the user closed the sheet during the request, the answer is dropped: no message appears and
// no chat is selected. A failure leaves the sheet open for another try.
void CreateChatSheet::finishCreate(const ChatListNotifier::CreateChatResult& result, bool avatarUploadFailed,
                                   ChatType chatType, const QString& fallbackText) {
    if (m_closed)
        return;
    if (!result.ok()) {
        showCreateSheetError(result.error.value_or(QString()), fallbackText);
        return;
    }
    // Copied to locals because the sheet may be gone after closeSheet; from there on no member is
    // read.
    const QPointer<QWidget> screen = m_screen;
    ProviderContainer& container = m_container;
    closeSheet();
    // After the close, which takes the screen's bar away.
    if (avatarUploadFailed && screen) {
        AppSnackBar::warning(screen, pickText(QStringLiteral("Created, but the avatar could not be uploaded"),
                                              QStringLiteral("已创建，但头像上传失败"),
                                              QStringLiteral("已建立，但頭像上傳失敗")));
    }
    if (!result.chat)
        return;
    const ChatItem& chat = *result.chat;
    // The info goes in before the id, so code that reacts to the new id can already read the
    // matching info.
    container.read(selectedChatInfoProvider)
        .set(makeSelectedChatInfo(chat.id, chat.name, chat.avatar, chatType));
    container.read(selectedChatIdProvider).set(chat.id);
}

void CreateChatSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box(rect());
    // Rounded at the top only: the bottom corners run past the edge.
    shape.addRoundedRect(box.adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, AppColors::backgroundFor(this));
}

}  // namespace zuvaro::app

#include "moc_create_chat_sheet_base.cpp"
