/*
 * Builds the form for a new channel and runs its creation on top of the shared CreateChatSheet.
 * The constructor lays out avatar, name, description and the public or private choice in a
 * scrolled column and ties the name field to the create button. canCreate accepts any name that is
 * not blank. runCreate is a coroutine that copies the form first, then uploads the avatar, asks
 * the chat list to create the channel and hands the result to finishCreate if the sheet is still
 * there and open.
 */
#include "app/features/chat_list/widgets/create_channel_sheet.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuvaro::app {

// The fields are created without a parent; adding them to the column's layout makes the column
// their parent. The base class takes its title and crop texts before any local exists, which is
// why the initializers fetch the texts themselves.
CreateChannelSheet::CreateChannelSheet(ProviderContainer& container, QWidget* screen, QWidget* parent)
    : CreateChatSheet(container, screen, AppLocalizations::current().createChannel(),
                      AppLocalizations::current().cropChannelAvatar(), parent)
    , m_chatList(container.read(chatListProvider))
    , m_name(new QLineEdit)
    , m_description(new QPlainTextEdit)
    , m_publicOption(new GroupTypeOption(create_chat_icons::Glyph::globe,
                                         AppLocalizations::current().publicChannel(),
                                         AppLocalizations::current().anyoneCanSubscribe()))
    , m_privateOption(new GroupTypeOption(create_chat_icons::Glyph::lock,
                                          AppLocalizations::current().privateChannel(),
                                          AppLocalizations::current().inviteOnlySubscribe())) {
    const AppLocalizations texts = AppLocalizations::current();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(12);

    auto* avatar = new AvatarPickButton(70, true, create_chat_icons::Glyph::megaphone, column);
    avatar->setObjectName(QStringLiteral("createSheetAvatar"));
    setAvatarButton(avatar);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);

    m_name->setObjectName(QStringLiteral("createSheetName"));
    m_name->setPlaceholderText(texts.channelName());
    m_name->setAccessibleName(m_name->placeholderText());
    m_name->setFrame(false);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(18);
    m_name->setFont(nameFont);
    m_name->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; padding: 6px 0; }")
            .arg(colorRule(AppColors::textPrimaryFor(screen))));
    layout->addWidget(m_name);

    m_description->setObjectName(QStringLiteral("createSheetDescription"));
    m_description->setPlaceholderText(texts.channelDescriptionOptional());
    m_description->setAccessibleName(m_description->placeholderText());
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave this field.
    m_description->setTabChangesFocus(true);
    // The height follows the font: a line spacing of 18 gives 3 * 18 + 24 = 78 pixels. The extra
    // 24 include the 14 that the style below takes for its vertical padding and border.
    const int lineHeight = m_description->fontMetrics().lineSpacing();
    // Up to three lines, then it scrolls.
    m_description->setFixedHeight(lineHeight * 3 + 24);
    m_description->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 12px; "
                                                "padding: 6px 8px; background: transparent; color: %2; }")
                                     .arg(colorRule(AppColors::controlBorderFor(screen)),
                                          colorRule(AppColors::textPrimaryFor(screen))));
    layout->addWidget(m_description);

    layout->addWidget(m_publicOption);
    layout->addWidget(m_privateOption);
    layout->addStretch(1);
    // The scroll area takes ownership of the column here, after its layout is in place.
    scroll->setWidget(column);
    // The sheet paints its own background; the scrolled column shows it through.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the widget's background filling on.
    column->setAutoFillBackground(false);
    bodyLayout()->addWidget(scroll, 1);

    connect(m_name, &QLineEdit::textChanged, this, &CreateChannelSheet::refreshCreateButton);
    connect(m_name, &QLineEdit::returnPressed, this, &CreateChannelSheet::startCreate);
    connect(m_publicOption, &GroupTypeOption::clicked, this, [this] { setPublic(true); });
    connect(m_privateOption, &GroupTypeOption::clicked, this, [this] { setPublic(false); });
    // Gives both options and m_isPublic a matching first state, with public as the default.
    setPublic(true);
    // textChanged has not fired for the still empty name, so the button's first state is set
    // directly.
    refreshCreateButton();
}

CreateChannelSheet::~CreateChannelSheet() = default;

// The one place that changes the choice: the flag and both options move together, so exactly one
// option is marked. Clicking the marked option again changes nothing.
void CreateChannelSheet::setPublic(bool isPublic) {
    m_isPublic = isPublic;
    m_publicOption->setSelected(isPublic);
    m_privateOption->setSelected(!isPublic);
}

// Trims as runCreate does, so a name of spaces alone counts as empty.
bool CreateChannelSheet::canCreate() const {
    return !m_name->text().trimmed().isEmpty();
}

// The sheet can be destroyed while either co_await is pending. Everything the second request needs
// is therefore copied into locals before the first one, and later changes to the form do not reach
// a running create. chatList is a reference, so the notifier has to outlive the coroutine.
QCoro::Task<void> CreateChannelSheet::runCreate() {
    const QPointer<CreateChannelSheet> self(this);
    ChatListNotifier& chatList = m_chatList;
    const QString name = m_name->text().trimmed();
    const QString trimmedDescription = m_description->toPlainText().trimmed();
    // A blank description is passed as no value rather than as an empty string.
    const std::optional<QString> description =
        trimmedDescription.isEmpty() ? std::nullopt : std::optional<QString>(trimmedDescription);
    const bool isPublic = m_isPublic;
    // Lives in the coroutine's frame, so the pointer given to the upload stays valid while it is
    // suspended. A failed upload does not stop the create; the flag only goes on to finishCreate.
    bool uploadFailed = false;
    const std::optional<QString> avatar = co_await uploadPickedAvatar(&uploadFailed);
    // The create runs even when the sheet closed during the upload; its chat still enters the list.
    const ChatListNotifier::CreateChatResult result =
        co_await chatList.createChannelFromServer(name, description, avatar, isPublic);
    // The order matters: isOpen may be called only once self shows that the sheet still exists. A
    // sheet that is closed but not yet destroyed stops here as well.
    if (!self || !isOpen())
        co_return;
    finishCreate(result, uploadFailed, ChatType::channel, AppLocalizations::current().createChannelFailed());
}

}  // namespace zuvaro::app

#include "moc_create_channel_sheet.cpp"
