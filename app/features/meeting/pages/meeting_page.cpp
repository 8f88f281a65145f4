#include "app/features/meeting/pages/meeting_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A modal confirmation owned by the page; a yes only from its filled button.
QCoro::Task<bool> askOnMeetingPage(QPointer<MeetingPage> page, QPointer<RootDialog>* slot,
                                   MeetingPageController::Confirmation confirmation) {
    if (!page)
        co_return false;
    auto* dialog = new RootDialog(confirmation.title, confirmation.text,
                                  {{u"cancelButton"_s, confirmation.cancelText, {}},
                                   {u"confirmButton"_s, confirmation.confirmText, {}}},
                                  false, page);
    dialog->setObjectName(u"meetingConfirmDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    *slot = dialog;
    dialog->open();
    const QString answer = co_await dialog->waitClosed();
    co_return answer == u"confirmButton"_s;
}

// A modal dialog of several buttons owned by the page; the key of the button chosen, or empty.
QCoro::Task<QString> chooseOnMeetingPage(QPointer<MeetingPage> page, QPointer<RootDialog>* slot,
                                         MeetingPageController::Choice choice) {
    if (!page)
        co_return QString();
    QList<RootDialog::Button> buttons;
    for (const MeetingPageController::ChoiceOption& option : choice.options)
        buttons.append({option.key, option.text, {}});
    auto* dialog = new RootDialog(choice.title, choice.text, buttons, false, page);
    dialog->setObjectName(u"meetingChoiceDialog"_s);
    for (const MeetingPageController::ChoiceOption& option : choice.options) {
        if (QPushButton* button = option.filled ? dialog->button(option.key) : nullptr)
            button->setDefault(true);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    *slot = dialog;
    dialog->open();
    co_return co_await dialog->waitClosed();
}

}  // namespace

MeetingPage::MeetingPage(ProviderContainer& container, const QString& meetingId,
                         const std::optional<QString>& chatId, const std::optional<QString>& name,
                         QWidget* parent)
    : InterimPage(pickText(u"Meeting"_s, u"会议"_s, u"會議"_s), parent)
    , m_container(container)
    , m_meetingId(meetingId)
    , m_chatId(chatId)
    , m_name(name)
    , m_controller(new MeetingPageController(container, meetingId, chatId, name, this)) {
    setObjectName(u"MeetingPage"_s);
    const QPointer<MeetingPage> self(this);
    connect(m_controller, &MeetingPageController::messageShown, this,
            [this](const QString& text) { PlainSnackBar::show(this, text); });
    m_controller->setConfirmHandler([self](MeetingPageController::Confirmation confirmation) {
        return askOnMeetingPage(self, self ? &self->m_dialog : nullptr, std::move(confirmation));
    });
    m_controller->setChoiceHandler([self](MeetingPageController::Choice choice) {
        return chooseOnMeetingPage(self, self ? &self->m_dialog : nullptr, std::move(choice));
    });
    m_controller->setCloseHandler([self] { return self && self->_closeRoute(); });
    m_controller->start();
}

MeetingPage::~MeetingPage() {
    // The media go with the page, whatever takes it away.
    m_controller->dispose();
}

RootDialog* MeetingPage::openDialog() const {
    return m_dialog.data();
}

bool MeetingPage::_closeRoute() {
    router::Router& router = m_container.read(appRouterProvider);
    if (!router.canPop())
        return false;
    router.pop();
    return true;
}

}  // namespace zuvaro::app
