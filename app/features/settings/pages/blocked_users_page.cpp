/*
 * Shows the accounts a user has blocked and lets the user lift a block. The page keeps its state
 * in Ui and redraws by replacing its whole frame: load(), retry(), a successful unblock and a
 * language change all end in rebuild(), which picks one of four views. Network work runs in
 * detached coroutines that hold the page through a QPointer and test it after waiting. JSON is
 * parsed into a complete list before the page's state is touched, so a malformed answer leads to
 * the error view and not to a partial list.
 */
#include "app/features/settings/pages/blocked_users_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Turns a JSON scalar into text, so that ids sent as numbers or as strings compare alike: 42 and
// "42" both give "42". Null gives the word "null"; arrays, objects and undefined give an empty
// string.
QString blockedJsonText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // Whole numbers are printed as integers, which avoids an exponent in a long id. Others
            // get 17 significant digits, enough to identify a double: 1.5 gives "1.5".
            if (number == double(qint64(number)))
                return QString::number(qint64(number));
            return QString::number(number, 'g', 17);
        }
        case QJsonValue::Bool:
            return value.toBool() ? u"true"_s : u"false"_s;
        case QJsonValue::Null:
            return u"null"_s;
        default:
            return {};
    }
}

// A missing key gives an empty string, but a value that is present and not a string, null
// included, throws. Inside load() that exception discards the whole answer.
QString blockedStrictText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isString())
        throw std::invalid_argument(QString(u"\""_s + key + u"\" is no text"_s).toStdString());
    return value.toString();
}

void blockedSnack(QWidget* page, const QString& text) {
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(page, text, options);
}

}  // namespace

// Throws std::invalid_argument when username or nickname is present with a type other than string.
// The other fields are lenient.
BlockedUser BlockedUser::fromJson(const QJsonObject& json) {
    BlockedUser user;
    user.id = json.contains(u"id"_s) ? blockedJsonText(json.value(u"id"_s)) : QString();
    // "user_id" wins when both keys are present. With neither, userId stays empty, and such an
    // entry can be shown but not unblocked.
    if (json.contains(u"user_id"_s))
        user.userId = blockedJsonText(json.value(u"user_id"_s));
    else if (json.contains(u"blocked_user_id"_s))
        user.userId = blockedJsonText(json.value(u"blocked_user_id"_s));
    user.username = blockedStrictText(json, u"username"_s);
    // The username stands in only when the nickname key is missing; a nickname sent as an empty
    // string stays empty.
    user.nickname = json.contains(u"nickname"_s) ? blockedStrictText(json, u"nickname"_s) : user.username;
    if (json.contains(u"avatar"_s)) {
        const QString url = api::ApiConfig::getMediaUrl(blockedJsonText(json.value(u"avatar"_s)));
        // `avatar` stays unset rather than holding an empty URL.
        if (!url.isEmpty())
            user.avatar = url;
    }
    return user;
}

struct BlockedUsersPage::Ui {
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    QList<BlockedUser> users;
    // Starts true so that the first rebuild() draws the spinner, before any request has been made.
    bool loading = true;
    // Unset means no failure. An empty string is a failure without a server message, for which
    // rebuild() passes no server text, only the general ones.
    std::optional<QString> error;
    SettingsScreenFrame* frame = nullptr;
};

BlockedUsersPage::BlockedUsersPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), ui_(std::make_unique<Ui>()) {
    setObjectName(u"BlockedUsersPage"_s);
    // rebuild() adds its frame to this layout and reads the language through the watch, so both
    // must exist before the first call.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    rebuild();
    load();
}

// Defined where Ui is complete, as its unique_ptr requires.
BlockedUsersPage::~BlockedUsersPage() = default;

const QList<BlockedUser>& BlockedUsersPage::users() const {
    return ui_->users;
}
bool BlockedUsersPage::isLoading() const {
    return ui_->loading;
}
// This and showsEmptyState() follow the order of the branches in rebuild(): loading hides an
// error, and an error hides the list.
bool BlockedUsersPage::showsError() const {
    return !ui_->loading && ui_->error.has_value();
}
bool BlockedUsersPage::showsEmptyState() const {
    return !ui_->loading && !ui_->error && ui_->users.isEmpty();
}

// The old users are kept during the new request. They are not drawn meanwhile, because the loading
// branch comes first.
void BlockedUsersPage::retry() {
    ui_->loading = true;
    ui_->error.reset();
    rebuild();
    load();
}

void BlockedUsersPage::load() {
    // The lambda captures nothing and takes its needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in a temporary lambda that is gone after this
    // statement.
    fireAndForget([](QPointer<BlockedUsersPage> page, api::ApiClient* client) -> QCoro::Task<void> {
        // Results are collected in locals, so nothing is written to the page until it is known to
        // be alive.
        std::optional<QList<BlockedUser>> users;
        std::optional<QString> error;
        try {
            const api::ApiResponse<QJsonValue> response =
                co_await whileAlive(page.data(), client->get<QJsonValue>(u"/user/blocked"_s));
            if (response.code() == 0 && response.data()) {
                const QJsonValue list = response.data()->toObject().value(u"list"_s);
                // A missing or null list counts as empty, since toArray() then gives no entries,
                // and the page shows its empty state. Another type is an error.
                if (!list.isUndefined() && !list.isNull() && !list.isArray())
                    throw std::invalid_argument("\"list\" is no list");
                QList<BlockedUser> read;
                for (const QJsonValue& entry : list.toArray()) {
                    if (!entry.isObject())
                        throw std::invalid_argument("an entry is no object");
                    read.append(BlockedUser::fromJson(entry.toObject()));
                }
                // Set only after the last entry has parsed. If the third of five entries throws,
                // the first two are dropped too.
                users = std::move(read);
            } else {
                error = response.message();
            }
        } catch (const std::exception& thrown) {
            debugPrint(u"[BlockedUsers] Load error: "_s + QString::fromUtf8(thrown.what()));
            // The technical text goes to the debug output only; the empty string leaves the page
            // with its general message.
            error = QString();
        }
        if (!page)
            co_return;
        // Must precede rebuild(), which would otherwise draw the spinner again.
        page->ui_->loading = false;
        if (users) {
            page->ui_->users = std::move(*users);
            page->ui_->error.reset();
        } else {
            page->ui_->error = error.value_or(QString());
        }
        page->rebuild();
        // Emitted last, after success and failure alike, so listeners find the final state and
        // widgets in place.
        Q_EMIT page->loaded();
    }(this, &m_container.read(apiClientProvider)));
}

// Asks for confirmation, then sends the request and removes the entry once the server agrees.
// unblockFinished() is not emitted when the index is out of range or the entry has no userId, as
// those return before the dialog opens.
void BlockedUsersPage::unblock(int index) {
    if (index < 0 || index >= ui_->users.size())
        return;
    // Copied, not referenced: the list can change while the dialog is open or the request is
    // running.
    const BlockedUser user = ui_->users.at(index);
    if (user.userId.isEmpty())
        return;
    GlobalHaptics::medium();
    const AppLocalizations texts(ui_->language->get().state());
    // The question is put together from two translated parts around the quoted nickname, which
    // lets a language place words on either side of the name.
    auto* dialog = new RootDialog(
        texts.get(u"unblock"),
        texts.get(u"confirm_unblock") + u" \""_s + user.nickname + u"\" "_s + texts.get(u"unblock_suffix"),
        {{u"cancel"_s, texts.get(u"cancel"), {}}, {u"unblock"_s, texts.get(u"unblock"), {}}}, true, window());
    dialog->setObjectName(u"unblockDialog"_s);
    // The dialog frees itself when closed, so the coroutine holds it through a QPointer and does
    // not own it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    fireAndForget([](QPointer<BlockedUsersPage> page, QPointer<RootDialog> dialog, BlockedUser user,
                     api::ApiClient* client) -> QCoro::Task<void> {
        const QString answer = co_await dialog->waitClosed();
        if (!page)
            co_return;
        // The answer is the id of the chosen button, not its translated label. Anything other than
        // "unblock" counts as a refusal and still reports that the flow has ended.
        if (answer != u"unblock") {
            Q_EMIT page->unblockFinished();
            co_return;
        }
        try {
            const api::ApiResponse<QJsonValue> response = co_await whileAlive(
                page.data(), client->del<QJsonValue>(u"/user/blocked/"_s + api::pathSegment(user.userId)));
            if (response.code() == 0) {
                // Removes by userId because the index may be stale by now. If row 0 was removed
                // while the request for row 2 was running, that user now sits at 1. Entries that
                // share the userId all go.
                page->ui_->users.removeIf(
                    [&](const BlockedUser& entry) { return entry.userId == user.userId; });
                // Also renews the indexes held by the row buttons, which would be off by one below
                // the removed entry.
                page->rebuild();
                blockedSnack(page, pickText(u"Unblocked \""_s + user.nickname + u"\""_s,
                                            u"已解除对 \""_s + user.nickname + u"\" 的屏蔽"_s,
                                            u"已解除對 \""_s + user.nickname + u"\" 的封鎖"_s));
            } else {
                // The entry stays in the list, so the user can try again from the same row.
                blockedSnack(page, localizeServerMessage(response.message().isEmpty()
                                                             ? std::nullopt
                                                             : std::optional<QString>(response.message()),
                                                         {u"Operation failed. Please try again."_s,
                                                          u"操作失败，请重试"_s, u"操作失敗，請重試"_s}));
            }
        } catch (...) {
            blockedSnack(page, pickText(u"Operation failed, please try again"_s, u"操作失败，请重试"_s,
                                        u"操作失敗，請重試"_s));
        }
        Q_EMIT page->unblockFinished();
    }(this, dialog, user, &m_container.read(apiClientProvider)));
}

// Draws the current state from scratch. Widgets of the previous frame are discarded, so pointers
// to them must not be kept across a call.
void BlockedUsersPage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    // Null on the first call. Hiding frees the place in the layout at once, as Qt's box layouts
    // skip hidden widgets, so the old and new frames do not share the page until the deletion
    // happens.
    if (ui_->frame) {
        // Later: a button of the old frame may be the one whose click led here.
        ui_->frame->hide();
        ui_->frame->deleteLater();
    }
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    // Appends to the body in call order, so the sequence of calls below is the order on screen. It
    // captures by reference and is used only within this method.
    const auto centred = [&](const QString& name, const QString& text, int pixelSize, const QColor& color) {
        auto* label = new QLabel(text, body);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
        label->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
        layout->addWidget(label);
        return label;
    };
    // The order decides what is seen when several conditions hold: a retry shows the spinner
    // although old users remain, and a failed reload shows the error instead of them.
    if (ui_->loading) {
        layout->addStretch();
        auto* spinner = new ProgressRing(28, AppColors::primaryFor(this), body);
        spinner->setObjectName(u"blockedLoading"_s);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addStretch();
    } else if (ui_->error) {
        layout->addStretch();
        centred(u"blockedError"_s,
                localizeServerMessage(
                    ui_->error->isEmpty() ? std::nullopt : std::optional<QString>(*ui_->error),
                    {u"Operation failed. Please try again."_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s}),
                15, AppColors::textSecondaryFor(this));
        auto* retryButton = new QPushButton(pickText(u"Retry"_s, u"重试"_s, u"重試"_s), body);
        retryButton->setObjectName(u"blockedRetry"_s);
        connect(retryButton, &QPushButton::clicked, this, &BlockedUsersPage::retry);
        layout->addWidget(retryButton, 0, Qt::AlignHCenter);
        layout->addStretch();
    } else if (ui_->users.isEmpty()) {
        layout->addStretch();
        centred(u"blockedIcon"_s, u"⊘"_s, 64, AppColors::textTertiaryFor(this));
        centred(u"blockedEmpty"_s, texts.get(u"no_blocked_users"), 17, AppColors::textPrimaryFor(this));
        centred(u"blockedHint"_s, texts.get(u"blocked_users_hint"), 14, AppColors::textTertiaryFor(this));
        layout->addStretch();
    } else {
        // One card per entry; the list has no paging, the view builds the rows in sight.
        auto* list = new LazyListView(400, body);
        list->setObjectName(u"blockedList"_s);
        setAccessibleNameTexts(list, u"Blocked Users"_s, u"黑名单"_s, u"黑名單"_s);
        list->setFrameShape(QFrame::NoFrame);
        list->viewport()->setAutoFillBackground(false);
        list->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        QList<LazyListView::Row> rows;
        for (int i = 0; i < ui_->users.size(); ++i) {
            const BlockedUser user = ui_->users.at(i);
            const QString unblockText = texts.get(u"unblock");
            LazyListView::Row row;
            // The index keeps keys distinct even if two entries have the same userId. User 7 in
            // the third row has the key "2:7", which becomes "1:7" once a row above is removed.
            row.key = u"%1:%2"_s.arg(i).arg(user.userId);
            // Adds up as 48 for the avatar, 10 and 10 for the row's margins and 8 below the card,
            // 76 in all. Adjust it when those change.
            row.estimatedHeight = 76;
            // Captures the user and the text by value, because the view may call this after
            // rebuild() has returned and its locals are gone.
            row.build = [this, user, i, dark, unblockText](QWidget* parent) -> QWidget* {
                auto* holder = new QWidget(parent);
                auto* spacing = new QVBoxLayout(holder);
                spacing->setContentsMargins(0, 0, 0, 8);
                auto* card = new SettingsCard(holder);
                auto* entry = new QWidget(card);
                entry->setObjectName(u"blockedRow%1"_s.arg(i));
                auto* line = new QHBoxLayout(entry);
                line->setContentsMargins(12, 10, 12, 10);
                line->addWidget(new AvatarWidget(user.nickname, user.avatar, user.id, 48, 12, false, entry));
                auto* names = new QVBoxLayout;
                auto* title = new QLabel(user.nickname, entry);
                title->setObjectName(u"blockedTitle"_s);
                names->addWidget(title);
                auto* subtitle = new QLabel(u"@"_s + user.username, entry);
                subtitle->setStyleSheet(
                    u"color: %1;"_s.arg(AppColors::textTertiaryFor(this).name(QColor::HexArgb)));
                names->addWidget(subtitle);
                line->addLayout(names, 1);
                // Without a userId there is nothing to send, and unblock() would return at once,
                // so no button is offered.
                if (!user.userId.isEmpty()) {
                    auto* button = new QPushButton(unblockText, entry);
                    button->setObjectName(u"unblockButton"_s);
                    button->setFlat(true);
                    // A text button: the link colour on the card, no fill of its own.
                    button->setStyleSheet(
                        u"QPushButton { background: transparent; border: none; padding: 6px 8px; color: %1; }"_s
                            .arg(AppColors::linkFor(this).name(QColor::HexArgb)));
                    // The index is valid for this frame's rows only; a change to the list has to
                    // be followed by rebuild().
                    connect(button, &QPushButton::clicked, this, [this, i] { unblock(i); });
                    line->addWidget(button);
                }
                card->addRow(entry);
                spacing->addWidget(card);
                return holder;
            };
            rows.append(std::move(row));
        }
        list->setRows(std::move(rows));
        layout->addWidget(list);
    }
    SettingsScreenFrame::Options options;
    options.title = texts.get(u"blocked_users");
    ui_->frame = new SettingsScreenFrame(options, body, this);
    // Connected anew for each frame, since the connection ends with the frame that sends the
    // signal.
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this,
            [this]() { m_container.read(appRouterProvider).pop(); });
    // Qualified because the local variable `layout` hides the method. The cast holds as long as
    // the constructor installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(QWidget::layout())->addWidget(ui_->frame);
}

}  // namespace zuvaro::app

#include "moc_blocked_users_page.cpp"
