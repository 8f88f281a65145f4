#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AppLockService;
class AppLockGateBadge;
class AppLockGateSpinner;

// The passcode entry of the gate: digits only, at most six, shown as "•"; typing past six is
// refused, a paste keeps its digits up to the room left.
class AppLockPasscodeField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kLength = 6;
    explicit AppLockPasscodeField(QWidget* parent = nullptr);

    // Inserts the digits of `text` at the cursor, as many as fit.
    void pasteDigits(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The lock screen over the whole window while the app lock is locked: the passcode field and,
// when switched on and usable, the biometric button. It never closes itself: the root view
// removes it once the lock reports unlocked. Back (Escape, the mouse's back button) does
// nothing here.
class AppLockGatePage : public QWidget {
    Q_OBJECT

public:
    explicit AppLockGatePage(ProviderContainer& container, QWidget* parent = nullptr);

    // The text shown for the lock's error `message` in the current language: the lock's
    // messages are simplified Chinese; two of them are translated, the rest shown as they are.
    static QString _localizedError(const QString& message);

    static QString titleText();
    static QString subtitleText();
    static QString biometricButtonText();
    static QString biometricReasonText();
    static QString passcodeHintText();

    // Gives the keys to the gate's entry: the passcode field, else the biometric button.
    void takeFocus();

    AppLockPasscodeField* passcodeField() const { return m_field; }
    QPushButton* biometricButton() const { return m_biometric; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* titleLabel() const { return m_title; }
    // Whether a passcode check is running.
    bool isChecking() const { return m_checking; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild();
    void retranslate();
    void onTextChanged(const QString& text);
    void onBiometricPressed();

    ProviderContainer& m_container;
    AppLockService& m_lock;
    AppLockGateBadge* m_badge = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_biometric = nullptr;
    AppLockGateSpinner* m_spinner = nullptr;
    AppLockPasscodeField* m_field = nullptr;
    QLabel* m_error = nullptr;
    bool m_checking = false;
};

}  // namespace zuvaro::app
