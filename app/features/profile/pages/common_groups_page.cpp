/*
 * Builds a page of group cards from JSON objects handed in by the caller, and turns a tap on a
 * card into a route. The helpers at the top read single fields and supply fallbacks, so the
 * constructor can lay out a card even when fields are missing. The constructor builds either the
 * empty view or one row per group. Each row remembers only its index, and `openGroup` uses that to
 * look the group up again and push its chat location on the app router.
 */
#include "app/features/profile/pages/common_groups_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/pages/profile_subpage_kit.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "framework/json.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Treats an absent key and an explicit null alike, as no value, so callers can pick their own
// fallback. Other values go through `json::asText`, so an ID need not be a JSON string.
std::optional<QString> commonGroupText(const QJsonObject& group, const QString& key) {
    const QJsonValue value = group.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return json::asText(value);
}

QString commonGroupName(const QJsonObject& group) {
    return fallbackGroupName(commonGroupText(group, u"name"_s));
}

// Only a JSON number counts: 12 gives 12, while a missing field, null or the string "12" gives 0.
// The second fallback to 0 covers a number for which `truncatedInteger` returns no value.
qint64 commonGroupMemberCount(const QJsonObject& group) {
    const QJsonValue value = group.value(u"member_count"_s);
    if (!value.isDouble())
        return 0;
    return json::truncatedInteger(value.toDouble()).value_or(0);
}

}  // namespace

// With origin O, "/uploads/a.png" becomes O/uploads/a.png and "a.png" becomes O/a.png. The
// "/uploads" test has to come first, because such a path would also pass the "not http" test and
// get a second slash.
QString completeGroupAvatarUrl(const QString& avatar, const QString& apiOrigin) {
    if (avatar.isEmpty())
        return {};
    if (avatar.startsWith(u"/uploads"_s))
        return apiOrigin + avatar;
    if (!avatar.startsWith(u"http"_s))
        return apiOrigin + u'/' + avatar;
    return avatar;
}

// Only a count of exactly 1 takes the English singular, so 0 reads "0 members".
QString groupMembersText(qint64 count, AppLanguage language) {
    if (language == AppLanguage::en)
        return count == 1 ? u"1 member"_s : QString::number(count) + u" members"_s;
    return QString::number(count) + u' ' + AppLocalizations(language).get(u"members_count");
}

// The ID is encoded as a path segment and the name as a query value, so a name such as "A&B" can't
// end the `name` parameter early.
QString commonGroupChatLocation(const QJsonObject& group) {
    const QString id = commonGroupText(group, u"id"_s).value_or(QString());
    return u"/chat/"_s + router::encodePathSegment(id) + u"?name="_s +
           router::encodeUriComponent(commonGroupName(group)) + u"&type=group"_s;
}

CommonGroupsPage::CommonGroupsPage(ProviderContainer& container, QList<QJsonObject> groups, QString userName,
                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_container(container), m_groups(std::move(groups)), m_userName(std::move(userName)) {
    setObjectName(u"CommonGroupsPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // `title()` reads `m_userName`, which the initializer list has already filled. `onBack` is
    // moved into the top bar, so it must not be used after this line.
    column->addWidget(buildSubpageTopBar(this, title(), std::move(onBack)));

    const AppLocalizations texts = AppLocalizations::current();
    if (m_groups.isEmpty()) {
        m_empty = new QWidget(this);
        m_empty->setObjectName(u"commonGroupsEmpty"_s);
        auto* emptyColumn = new QVBoxLayout(m_empty);
        // Together with the equal stretch at the end, this keeps the icon and text vertically
        // centred.
        emptyColumn->addStretch(1);
        auto* icon = new QLabel(m_empty);
        icon->setPixmap(subpageIconPixmap(SubpageIcon::group, profileGrey(), 64, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(icon);
        emptyColumn->addSpacing(16);
        QLabel* text =
            subpageLabel(texts.get(u"no_common_groups"), 17, QFont::Normal, profileGrey(), m_empty);
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(text);
        emptyColumn->addStretch(1);
        column->addWidget(m_empty, 1);
        // Leaves `m_rows` and `m_avatars` empty, so a non-null `m_empty` and a filled row list
        // never occur together.
        return;
    }

    // Read once for the whole list: every avatar address uses the origin that was current when the
    // page was built.
    const QString origin = m_container.read(endpointManagerProvider).currentApiUrl();
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 8, 16, 8);
    listColumn->setSpacing(4);
    for (int i = 0; i < m_groups.size(); ++i) {
        const QJsonObject& group = m_groups.at(i);
        // The tap handler captures the index by value, not the loop's `group` reference. Index i
        // in `m_rows`, `m_avatars` and `m_groups` means the same group, so the three lists must
        // keep the same order.
        auto* row = new SubpageTapArea([this, i] { openGroup(i); }, list);
        row->setObjectName(u"commonGroup_"_s + QString::number(i));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* card = new SubpageCard(10, row);
        // The card fills the whole row, so it would otherwise be the widget under the pointer.
        // With this attribute, mouse events skip the card and its children and reach the tap area
        // beneath.
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(card);
        auto* cardRow = new QHBoxLayout(card);
        cardRow->setContentsMargins(16, 12, 12, 12);
        cardRow->setSpacing(12);
        const QString name = commonGroupName(group);
        const QString avatar =
            completeGroupAvatarUrl(commonGroupText(group, u"avatar"_s).value_or(QString()), origin);
        // An empty address is passed as no avatar at all rather than as an empty string. The name
        // and ID go along as well.
        auto* avatarView = new AvatarWidget(name, avatar.isEmpty() ? std::nullopt : std::optional(avatar),
                                            commonGroupText(group, u"id"_s), 48, std::nullopt, false, card);
        m_avatars.append(avatarView);
        cardRow->addWidget(avatarView);
        // Hides the outer `texts` with the translations until the end of the loop body.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = subpageLabel(name, 16, QFont::Medium, AppColors::textPrimaryFor(this), card);
        title->setObjectName(u"groupName"_s);
        texts->addWidget(title);
        QLabel* members =
            subpageLabel(groupMembersText(commonGroupMemberCount(group), AppLocalizations::currentLanguage()),
                         14, QFont::Normal, AppColors::textSecondaryFor(this), card);
        members->setObjectName(u"groupMembers"_s);
        texts->addWidget(members);
        // The text column takes all the spare width, which pushes the chevron to the right edge.
        cardRow->addLayout(texts, 1);
        auto* chevron = new QLabel(card);
        chevron->setPixmap(
            profileIconPixmap(ProfileIcon::chevron, QColor::fromRgba(0xFFBDBDBD), 22, devicePixelRatioF()));
        cardRow->addWidget(chevron);
        m_rows.append(row);
        listColumn->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    listColumn->addStretch(1);
    column->addWidget(buildSubpageScroll(this, list, AppColors::backgroundFor(this)), 1);
}

QString CommonGroupsPage::title() const {
    return AppLocalizations::current().get(u"common_groups") + u" · "_s + m_userName;
}

// An index outside the list is ignored and nothing is pushed. The check matters because callers
// other than the row handlers can pass any number.
void CommonGroupsPage::openGroup(int index) {
    if (index < 0 || index >= m_groups.size())
        return;
    m_container.read(appRouterProvider).push(commonGroupChatLocation(m_groups.at(index)));
}

void CommonGroupsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

}  // namespace zuvaro::app

#include "moc_common_groups_page.cpp"
