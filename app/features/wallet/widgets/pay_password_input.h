#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::app {

class PasswordKeypad;

// The keypad sheet's view: the amount to pay, six boxes and the keypad. It shows no digit and
// no error of its own; `onCompleted` runs once, with the sixth digit.
class PayPasswordInput : public QWidget {
    Q_OBJECT

public:
    PayPasswordInput(const QString& title, const QString& subtitle, const QString& amount,
                     QWidget* parent = nullptr);
    ~PayPasswordInput() override;

    std::function<void(const QString&)> onCompleted;
    std::function<void()> onCancel;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString amount() const { return m_amount; }
    int filledCount() const { return int(m_password.size()); }
    PasswordKeypad* keypad() const { return m_keypad; }
    QWidget* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _onKeyPressed(const QString& key);

    QString m_title;
    QString m_subtitle;
    QString m_amount;
    QString m_password;  // _password: 0 to 6 digits
    bool m_completed = false;
    QWidget* m_boxes;
    PasswordKeypad* m_keypad;
    QWidget* m_close;
};

// Asks for the six-digit payment password in a modal sheet over the window of `context`: the six
// digits once they are typed, none when the sheet is closed first (the close icon, a backdrop
// click, Escape or a drag down). Each call starts empty. The caller checks that it still
// exists before it uses the answer.
QCoro::Task<std::optional<QString>> showPayPasswordDialog(QWidget* context, const QString& title,
                                                          const QString& subtitle, const QString& amount);

}  // namespace zuvaro::app
