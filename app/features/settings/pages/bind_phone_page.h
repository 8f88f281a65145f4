#pragma once

#include "app/core/router/page_route.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Binds a phone number to the account: a code by SMS for the number, then the binding with it.
// Built for "/bind-phone" (where the redirect sends a user who must bind one) and pushed by the
// recharge page. After a binding the page sends `bound()` and closes with true (through its
// closer when pushed for a result, else by popping) when a page lies beneath, else goes to
// "/home".
class BindPhonePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCooldownSeconds = 60;

    explicit BindPhonePage(ProviderContainer& container, QWidget* parent = nullptr);
    BindPhonePage(ProviderContainer& container, PageCloser close, QWidget* parent = nullptr);
    ~BindPhonePage() override;

    // The message for a phone or code that does not pass, none when it does.
    static std::optional<QString> validatePhone(const QString& phone);
    static std::optional<QString> validateCode(const QString& code);

    // Closes the page with the result true: `bound()`, then the page leaves the router.
    void closeBound();

    QLineEdit* phoneField() const;
    QLineEdit* codeField() const;
    QPushButton* sendButton() const;
    QPushButton* confirmButton() const;
    QWidget* smsNotice() const;
    int countdown() const;
    bool isTimerRunning() const;
    bool isSmsReady() const;
    bool isBusy() const;

    void sendCode();
    void bind();

Q_SIGNALS:
    void bound();
    void sendFinished(bool sent);
    void bindFinished(bool bound);

private:
    struct Ui;
    QCoro::Task<void> _sendCode();
    QCoro::Task<void> _bind();
    void _startCooldown();
    void _showMessage(const QString& text);
    void build();
    void refresh();

    ProviderContainer& m_container;
    PageCloser m_close;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
