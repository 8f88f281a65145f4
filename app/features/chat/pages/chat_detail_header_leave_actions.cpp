// The question before leaving a group or unsubscribing from a channel.
#include "app/features/chat/pages/chat_detail_header.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QFrame* leaveSheetCard(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(u"leave_card"_s);
    // The selector names the card because QLabel is a QFrame too: a plain QFrame rule would also
    // give the labels and the divider inside the card this background and radius.
    card->setStyleSheet(u"QFrame#leave_card { background: %1; border-radius: 14px; }"_s.arg(
        AppColors::cardFor(parent).name()));
    return card;
}

QPushButton* leaveSheetButton(const QString& name, const QString& text, const QColor& color,
                              QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(50);
    button->setStyleSheet(
        u"QPushButton { color: %1; font-size: 16px; border: none; background: transparent; }"_s.arg(
            color.name()));
    return button;
}

}  // namespace

// Builds the sheet, opens it and returns without waiting for the answer. Nothing is left or
// unsubscribed here: a confirmed choice only comes out as the leaveConfirmed signal. The chat's
// name and the language are read once, so an open sheet keeps its wording.
void ChatDetailHeader::_showLeaveConfirmDialog(bool isChannel) {
    if (!m_mounted)
        return;
    QWidget* host = m_page.window();
    const QString name = ChatMetadata(m_container, m_page).displayName();
    const bool english = AppLocalizations::currentLanguage() == AppLanguage::en;
    QString question;
    QString note;
    QString action;
    if (isChannel) {
        // English is handled by the first branch, which is why the localized call gets an empty
        // English text.
        question = english ? u"Unsubscribe from \""_s + name + u"\"?"_s
                           : chat_texts::localized(QString(), u"取消订阅「"_s + name + u"」？"_s,
                                                   u"取消訂閱「"_s + name + u"」？"_s);
        note = chat_texts::localized(u"You will no longer receive messages from this channel"_s,
                                     u"取消订阅后将不再接收此频道的消息"_s,
                                     u"取消訂閱後將不再接收此頻道的訊息"_s);
        action = chat_texts::translate(u"unsubscribe"_s, u"Unsubscribe"_s);
    } else {
        // The group question is written the same way in simplified and traditional Chinese, so one
        // string serves both.
        question = english ? u"Leave \""_s + name + u"\"?"_s : u"退出「"_s + name + u"」？"_s;
        note = chat_texts::translate(
            u"leave_confirm_message"_s,
            chat_texts::localized(u"You will no longer receive messages from this group"_s,
                                  u"退出后将不再接收此群组的消息"_s, u"退出後將不再接收此群組的訊息"_s));
        action = chat_texts::translate(u"leave_group"_s, u"Leave Group"_s);
    }

    auto* content = new QWidget();
    content->setObjectName(u"leave_sheet"_s);
    // Only the two cards paint a background, so the 8 px gap between them and the margins around
    // them stay see-through.
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(8);

    QFrame* first = leaveSheetCard(content);
    auto* firstLayout = new QVBoxLayout(first);
    // There is no side or bottom margin, so the divider and the button reach the edges of the
    // card; only the question keeps 16 px above it.
    firstLayout->setContentsMargins(0, 16, 0, 0);
    firstLayout->setSpacing(6);
    auto* questionLabel = new QLabel(question, first);
    questionLabel->setObjectName(u"leave_question"_s);
    questionLabel->setAlignment(Qt::AlignCenter);
    questionLabel->setWordWrap(true);
    QFont questionFont = questionLabel->font();
    questionFont.setPixelSize(16);
    questionFont.setWeight(QFont::DemiBold);
    questionLabel->setFont(questionFont);
    firstLayout->addWidget(questionLabel);
    auto* noteLabel = new QLabel(note, first);
    noteLabel->setObjectName(u"leave_note"_s);
    noteLabel->setAlignment(Qt::AlignCenter);
    noteLabel->setWordWrap(true);
    QFont noteFont = noteLabel->font();
    noteFont.setPixelSize(13);
    noteLabel->setFont(noteFont);
    firstLayout->addWidget(noteLabel);
    auto* divider = new QFrame(first);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(first).name()));
    // This comes on top of the layout's own spacing of 6, so the divider sits 16 px below the
    // note.
    firstLayout->addSpacing(10);
    firstLayout->addWidget(divider);
    QPushButton* leave = leaveSheetButton(u"leave_action"_s, action, QColor(0xFF, 0x3B, 0x30), first);
    firstLayout->addWidget(leave);
    column->addWidget(first);

    QFrame* second = leaveSheetCard(content);
    auto* secondLayout = new QVBoxLayout(second);
    secondLayout->setContentsMargins(0, 0, 0, 0);
    QPushButton* cancel = leaveSheetButton(u"leave_cancel"_s, chat_texts::translate(u"cancel"_s, u"Cancel"_s),
                                           AppColors::primaryFor(second), second);
    secondLayout->addWidget(cancel);
    column->addWidget(second);

    auto* sheet = new ModalBottomSheet(host, content);
    sheet->setObjectName(u"leave_confirm_sheet"_s);
    // The handlers run at some later click, when the sheet or the header may already be gone.
    // Guarded pointers turn null in that case, where a plain pointer would dangle.
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<ChatDetailHeader> self(this);
    connect(cancel, &QPushButton::clicked, sheet, [guard] {
        if (guard)
            guard->dismiss();
    });
    // The sheet is the context of this connection, so it does not end with the header. That is why
    // the header is checked for being alive and still mounted at the moment of the click. The
    // sheet is told to close before the signal goes out, so whatever the signal starts does not
    // depend on the sheet.
    connect(leave, &QPushButton::clicked, sheet, [guard, self] {
        if (guard)
            guard->dismiss();
        if (self && self->m_mounted)
            Q_EMIT self->leaveConfirmed();
    });
    sheet->open();
}

}  // namespace zuvaro::app
