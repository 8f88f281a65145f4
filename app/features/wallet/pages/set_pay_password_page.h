#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;
class PasswordKeypad;
class WalletPageBar;
class WalletSpinner;

// Sets a first payment password (two steps: enter, confirm) or changes the one there is (three:
// verify the current one, enter, confirm), on the app's own keypad. Nothing is saved before the
// last step succeeds; the page then shows its snack bar and closes.
class SetPayPasswordPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCompactBelowHeight = 760;
    static constexpr int kShakeDurationMs = 400;

    SetPayPasswordPage(ProviderContainer& container, bool hasPassword, QWidget* parent = nullptr);
    ~SetPayPasswordPage() override;

    bool hasPassword() const { return m_hasPassword; }

    // The row's sideways offset at shake progress `v`: 10 v (1 - v) pixels, to the right while
    // the whole number part of 10 v is odd, to the left while it is even.
    static double shakeOffset(double v);

    int step() const { return _step; }
    int stepCount() const { return m_hasPassword ? 3 : 2; }
    QString barTitle() const;
    QString stepTitle() const { return _title(); }
    QString stepSubtitle() const { return _subtitle(); }
    std::optional<QString> error() const { return _error; }
    bool isLoading() const { return _isLoading; }
    int filledCount() const { return int(_currentPassword().size()); }
    bool isCompact() const { return m_compact; }
    int boxSize() const;
    int keyHeight() const;
    PasswordKeypad* keypad() const { return m_keypad; }
    WalletPageBar* bar() const { return m_bar; }
    double currentShakeOffset() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _onKeyPressed(const QString& key);
    QCoro::Task<void> _verifyOldPassword();
    QCoro::Task<void> _confirmAndSubmit();
    void _showError(const QString& message);
    const QString& _currentPassword() const;
    QString& _currentPassword();
    QString _title() const;
    QString _subtitle() const;
    void refresh();
    void applyCompact(bool compact);
    void close();

    ProviderContainer& m_container;
    bool m_hasPassword;
    int _step;
    QString _oldPassword;
    QString _newPassword;
    QString _confirmPassword;
    std::optional<QString> _error;
    bool _isLoading = false;
    ClockAnimation* _shakeController;
    bool m_compact = false;

    WalletPageBar* m_bar;
    QScrollArea* m_scroll;
    QWidget* m_badge;
    QLabel* m_titleLabel;
    QLabel* m_subtitleLabel;
    QWidget* m_boxes;
    QWidget* m_statusLine;
    WalletSpinner* m_spinner;
    QLabel* m_errorLabel;
    QWidget* m_stepBars;
    PasswordKeypad* m_keypad;
};

}  // namespace zuvaro::app
