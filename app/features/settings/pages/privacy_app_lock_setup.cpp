/*
 * Sets, changes and removes the app lock passcode and switches biometric unlock on or off. The
 * passcode dialog passes its text to confirmPasscode or removePasscode, which share a busy flag,
 * check the current passcode if the dialog asks for it, and update the passcode store. The privacy
 * setting follows, and then the lock service is refreshed; this order keeps the lock from being
 * switched on before a passcode is stored. Biometric unlock is enabled only after the platform
 * reports it usable and the user has passed a prompt.
 */
#include "app/features/settings/pages/privacy_app_lock_setup.h"

#include "app/core/i18n/pick_text.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QCborArray>
#include <QCborMap>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace privacy_biometrics {

// Puts three questions to the platform: is the device supported, can it check biometrics, and is
// anything enrolled. The first "no" ends the check, and a failed call or an exception counts as
// "no" too.
QCoro::Task<bool> isUsable() {
    try {
        const engine::MethodChannel channel(AppLockService::localAuthChannel());
        const engine::MethodResult supported = co_await channel.invokeMethod(u"isDeviceSupported"_s);
        // The false default makes a reply that isn't a boolean count as unsupported.
        if (!supported.isSuccess() || !supported.value().toBool(false))
            co_return false;
        const engine::MethodResult canCheck = co_await channel.invokeMethod(u"canCheckBiometrics"_s);
        if (!canCheck.isSuccess() || !canCheck.value().toBool(false))
            co_return false;
        const engine::MethodResult enrolled = co_await channel.invokeMethod(u"getAvailableBiometrics"_s);
        // Support alone isn't enough: an empty list means nothing has been enrolled, so a prompt
        // could not succeed.
        co_return enrolled.isSuccess() && enrolled.value().isArray() && !enrolled.value().toArray().isEmpty();
    } catch (...) {
        co_return false;
    }
}

// Shows the platform's biometric prompt and sorts the answer into four kinds, so the caller can
// tell a refusal by the user from an error that needs explaining.
QCoro::Task<AuthenticationResult> authenticate(QString reason) {
    using Kind = AuthenticationResult::Kind;
    try {
        const QCborMap arguments = AppLockService::biometricPromptArguments(reason);
        const engine::MethodResult result = co_await engine::MethodChannel(AppLockService::localAuthChannel())
                                                .invokeMethod(u"authenticate"_s, arguments);
        // Only a real boolean decides here: true is verified, false is declined.
        if (result.isSuccess() && result.value().isBool())
            co_return AuthenticationResult{result.value().toBool() ? Kind::verified : Kind::declined, {}};
        // The code is kept because biometricErrorText turns it into a specific message.
        if (result.isError() && !result.errorCode().isEmpty())
            co_return AuthenticationResult{Kind::platformError, result.errorCode()};
    } catch (...) {
    }
    // Collects what is left: an exception, a success without a boolean, and an error with an empty
    // code.
    co_return AuthenticationResult{Kind::otherError, {}};
}

}  // namespace privacy_biometrics

namespace {

// Accepts exactly six ASCII digits: "012345" passes, "12345" and "12a456" don't. The check is
// needed because the field limits the length but only hints at digits. The pattern is static, so
// it is built once.
bool isSixDigits(const QString& text) {
    static const QRegularExpression pattern(u"^[0-9]{6}$"_s);
    return pattern.match(text).hasMatch();
}

// Adds a caption, a hidden input field and a live character counter to the dialog, and returns the
// field.
QLineEdit* passcodeEntry(const QString& objectName, const QString& label, const QString& hint,
                         QWidget* parent, QVBoxLayout* layout) {
    auto* caption = new QLabel(label, parent);
    layout->addWidget(caption);
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(field->placeholderText());
    // The hint reads whole: the field is at least as wide as the hint with the field's padding
    // (what its size hint adds to its 17 characters), and the dialog grows with it.
    field->ensurePolished();
    // Read after polishing, so that a font set by the style is already in effect when the text is
    // measured.
    const QFontMetrics metrics = field->fontMetrics();
    // For example, with a size hint of 150 pixels and an "x" 7 pixels wide, the padding is 150 -
    // 17 * 7 = 31. A hint text of 200 pixels then gives a minimum width of 200 + 31 + 2 = 233.
    const int padding = field->sizeHint().width() - 17 * metrics.horizontalAdvance(u'x');
    field->setMinimumWidth(metrics.horizontalAdvance(hint) + qMax(0, padding) + 2);
    field->setEchoMode(QLineEdit::Password);
    // The same 6 appears in isSixDigits and in the counter's text, so the three must change
    // together.
    field->setMaxLength(6);
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    layout->addWidget(field);
    // The character counter.
    auto* counter = new QLabel(u"0/6"_s, parent);
    // The name is derived from the field's: "newPasscode" gets "newPasscodeCounter".
    counter->setObjectName(objectName + u"Counter"_s);
    counter->setAlignment(Qt::AlignRight);
    // The counter is the connection's context, so the lambda can't run once the counter has been
    // destroyed. Three typed characters show "3/6".
    QObject::connect(field, &QLineEdit::textChanged, counter,
                     [counter](const QString& text) { counter->setText(u"%1/6"_s.arg(text.size())); });
    layout->addWidget(counter);
    return field;
}

}  // namespace

// Being a child of the screen, this object goes when the screen goes. The container is a reference
// and has to live longer.
PrivacyAppLockSetup::PrivacyAppLockSetup(ProviderContainer& container, QWidget* screen)
    : QObject(screen), m_container(container), m_screen(screen) {}

// Used in two places: when isUsable says no before the prompt, and when the prompt itself fails
// with "NotEnrolled".
QString PrivacyAppLockSetup::biometricUnavailableText() {
    return pickText(u"Set up Face ID or fingerprint in system settings first"_s,
                    u"当前设备未启用面容或指纹，请先在系统设置中录入"_s,
                    u"目前裝置未啟用 Face ID 或指紋，請先在系統設定中錄入"_s);
}

// Translates the platform's error codes into advice for the user. The comparison is exact,
// including case, and an unknown code gets the general failure text.
QString PrivacyAppLockSetup::biometricErrorText(const QString& code) {
    if (code == u"NotAvailable")
        return pickText(u"This device does not support biometrics"_s, u"当前设备不支持生物识别"_s,
                        u"目前裝置不支援生物辨識"_s);
    if (code == u"NotEnrolled")
        return biometricUnavailableText();
    if (code == u"PasscodeNotSet")
        return pickText(u"Set a device passcode first"_s, u"请先设置系统锁屏密码"_s,
                        u"請先設定系統鎖屏密碼"_s);
    if (code == u"LockedOut")
        return pickText(u"Too many attempts. Try again later"_s, u"尝试次数过多，请稍后再试"_s,
                        u"嘗試次數過多，請稍後再試"_s);
    if (code == u"PermanentlyLockedOut")
        return pickText(u"Biometrics are locked. Unlock with your device passcode first"_s,
                        u"生物识别已被系统锁定，请先使用系统密码解锁"_s,
                        u"生物辨識已被系統鎖定，請先使用系統密碼解鎖"_s);
    if (code == u"biometricOnlyNotSupported")
        return pickText(u"This platform does not support biometric-only authentication"_s,
                        u"当前平台不支持仅使用生物识别"_s, u"目前平台不支援僅使用生物辨識"_s);
    return pickText(u"Biometric verification failed"_s, u"生物识别验证失败"_s, u"生物辨識驗證失敗"_s);
}

void PrivacyAppLockSetup::snack(const QString& text) {
    if (!m_screen)
        return;
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(m_screen, text, options);
}

// Opens the dialog for setting, changing or removing the passcode. It asks the store first,
// because the answer decides whether the current passcode must be entered.
QCoro::Task<void> PrivacyAppLockSetup::showSetPasscodeDialog() {
    if ((m_dialog && m_dialog->isVisible()) || !m_screen)
        co_return;
    AppLockPasscodeStore& store = m_container.read(appLockPasscodeStoreProvider);
    bool hasPasscode = false;
    try {
        hasPasscode = co_await whileAlive(this, store.hasPasscode());
    } catch (...) {
        hasPasscode = false;
    }
    // Repeated because things can change during the wait. Two quick taps may both pass the first
    // test; whichever resumes second finds the dialog visible and stops here.
    if (!m_screen || (m_dialog && m_dialog->isVisible()))
        co_return;
    // The setting decides the title and the remove button, whereas the stored passcode decides the
    // current-passcode field. The two are separate, so a passcode can be present while the lock is
    // off.
    const bool enabled = m_container.read(privacySettingsProvider).state().appLockEnabled;
    const QString title =
        enabled ? pickText(u"Change App Lock Password"_s, u"修改锁定密码"_s, u"修改鎖定密碼"_s)
                : pickText(u"Set App Lock Password"_s, u"设置应用锁定密码"_s, u"設定應用鎖定密碼"_s);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // Remains null without a stored passcode; the callbacks then pass an empty string in its
    // place.
    QLineEdit* current = nullptr;
    if (hasPasscode) {
        current = passcodeEntry(
            u"currentPasscode"_s, pickText(u"Current Password"_s, u"当前密码"_s, u"目前密碼"_s),
            pickText(u"Enter a 6-digit numeric password"_s, u"输入6位数字密码"_s, u"輸入 6 位數字密碼"_s),
            content, layout);
    }
    QLineEdit* first = passcodeEntry(
        u"newPasscode"_s, pickText(u"Password"_s, u"密码"_s, u"密碼"_s),
        pickText(u"Enter a 6-digit numeric password"_s, u"输入6位数字密码"_s, u"輸入 6 位數字密碼"_s),
        content, layout);
    QLineEdit* second = passcodeEntry(
        u"confirmPasscode"_s, pickText(u"Confirm Password"_s, u"确认密码"_s, u"確認密碼"_s),
        pickText(u"Enter the password again"_s, u"再次输入密码"_s, u"再次輸入密碼"_s), content, layout);

    QList<RootDialog::Button> buttons;
    buttons.append({u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}});
    QPointer<QLineEdit> currentField = current;
    QPointer<QLineEdit> firstField = first;
    QPointer<QLineEdit> secondField = second;
    // The callbacks are created before the dialog they refer to, so they capture a heap slot that
    // is filled after construction and freed when the dialog is destroyed.
    auto* dialogSlot = new QPointer<RootDialog>;
    if (enabled) {
        buttons.append({u"remove"_s, pickText(u"Remove Password"_s, u"移除密码"_s, u"移除密碼"_s),
                        [this, currentField, dialogSlot] {
                            fireAndForget(
                                removePasscode(*dialogSlot, currentField ? currentField->text() : QString()));
                        },
                        false, true});
    }
    // The texts are read at the moment of the press and passed by value, so confirmPasscode
    // doesn't need the fields after the dialog closes.
    buttons.append({u"confirm"_s, pickText(u"Confirm"_s, u"确定"_s, u"確定"_s),
                    [this, currentField, firstField, secondField, dialogSlot] {
                        fireAndForget(confirmPasscode(*dialogSlot,
                                                      currentField ? currentField->text() : QString(),
                                                      firstField ? firstField->text() : QString(),
                                                      secondField ? secondField->text() : QString()));
                    },
                    false});
    auto* dialog = new RootDialog(title, QString(), std::move(buttons), false, m_screen->window());
    *dialogSlot = dialog;
    connect(dialog, &QObject::destroyed, this, [dialogSlot] { delete dialogSlot; });
    dialog->setObjectName(u"appLockPasscodeDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setContent(content);
    // Remembered for the visibility tests at the top, which keep a second dialog from opening over
    // this one.
    m_dialog = dialog;
    dialog->show();
    Q_EMIT passcodeDialogShown(dialog);
}

// Checks the new passcode, verifies the current one if required, then stores the new one and
// switches the lock on. Wrong input leaves the dialog open.
QCoro::Task<void> PrivacyAppLockSetup::confirmPasscode(QPointer<RootDialog> dialog, QString current,
                                                       QString first, QString second) {
    // The flag is shared with removePasscode, so a press on either button is ignored while one of
    // the two is at work.
    if (m_busy || !dialog)
        co_return;
    // The input checks run before m_busy is set, so their early returns have nothing to reset.
    if (!isSixDigits(first)) {
        snack(pickText(u"Please enter a 6-digit numeric password"_s, u"请输入6位数字密码"_s,
                       u"請輸入 6 位數字密碼"_s));
        co_return;
    }
    if (second != first) {
        snack(pickText(u"Passwords do not match"_s, u"两次密码不一致"_s, u"兩次密碼不一致"_s));
        co_return;
    }
    AppLockPasscodeStore& store = m_container.read(appLockPasscodeStoreProvider);
    m_busy = true;
    // The field exists only if a passcode was stored when the dialog opened, so its presence
    // answers the question without another call to the store.
    const bool hasPasscode = dialog->findChild<QLineEdit*>(u"currentPasscode"_s) != nullptr;
    if (hasPasscode) {
        const bool right = co_await whileAlive(this, store.verify(current));
        if (!right) {
            // Has to be reset before leaving, or both dialog actions would stay blocked.
            m_busy = false;
            snack(pickText(u"Incorrect app lock passcode"_s, u"锁定密码不正确"_s, u"鎖定密碼不正確"_s));
            co_return;
        }
    }
    // Closed before the passcode is written, so a failed write is reported by the snack bar alone.
    if (dialog)
        dialog->closeWith(u"confirm"_s);
    try {
        co_await whileAlive(this, store.set(first));
    } catch (...) {
        m_busy = false;
        snack(
            pickText(u"Operation failed, please try again"_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s));
        co_return;
    }
    // Reached only after the passcode was stored. If the write had failed, switching the lock on
    // would demand a passcode that was not saved.
    co_await whileAlive(this, m_container.read(privacySettingsProvider).updateAppLock(true));
    // Comes after the store and the setting have both changed, so the lock service refreshes from
    // the final state.
    co_await whileAlive(this, m_container.read(appLockServiceProvider).refreshSettings());
    m_busy = false;
    snack(pickText(u"App lock password set"_s, u"已设置锁定密码"_s, u"已設定鎖定密碼"_s));
}

// Removes the passcode and switches the lock off. The two fields for a new passcode play no part
// and may be empty or half filled.
QCoro::Task<void> PrivacyAppLockSetup::removePasscode(QPointer<RootDialog> dialog, QString current) {
    if (m_busy || !dialog)
        co_return;
    AppLockPasscodeStore& store = m_container.read(appLockPasscodeStoreProvider);
    m_busy = true;
    // As in confirmPasscode, the field's presence tells whether there is a passcode to verify.
    if (dialog->findChild<QLineEdit*>(u"currentPasscode"_s)) {
        const bool right = co_await whileAlive(this, store.verify(current));
        if (!right) {
            m_busy = false;
            snack(pickText(u"Incorrect app lock passcode"_s, u"锁定密码不正确"_s, u"鎖定密碼不正確"_s));
            co_return;
        }
    }
    if (dialog)
        dialog->closeWith(u"remove"_s);
    try {
        // If clearing throws, the function ends before the setting is touched, so the lock is not
        // recorded as off.
        co_await whileAlive(this, store.clear());
    } catch (...) {
        m_busy = false;
        snack(
            pickText(u"Operation failed, please try again"_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s));
        co_return;
    }
    co_await whileAlive(this, m_container.read(privacySettingsProvider).updateAppLock(false));
    co_await whileAlive(this, m_container.read(appLockServiceProvider).refreshSettings());
    m_busy = false;
    snack(pickText(u"App lock password removed"_s, u"已移除锁定密码"_s, u"已移除鎖定密碼"_s));
}

// Saves the setting before the refresh, so the lock service doesn't work from the previous value.
QCoro::Task<void> PrivacyAppLockSetup::applyBiometric(bool value) {
    co_await whileAlive(this, m_container.read(privacySettingsProvider).updateBiometric(value));
    co_await whileAlive(this, m_container.read(appLockServiceProvider).refreshSettings());
}

// Handles the biometric switch. Turning it on must get through the usability check and the prompt;
// wherever that fails, false is saved, so the setting isn't left on.
QCoro::Task<void> PrivacyAppLockSetup::handleBiometricChange(bool value) {
    using Kind = privacy_biometrics::AuthenticationResult::Kind;
    // Turning the feature off needs no prompt.
    if (!value) {
        co_await applyBiometric(false);
        snack(pickText(u"Biometric unlock turned off"_s, u"已关闭生物识别解锁"_s, u"已關閉生物辨識解鎖"_s));
        co_return;
    }
    const bool usable = co_await whileAlive(this, privacy_biometrics::isUsable());
    if (!usable) {
        // Saved although the user asked for on: this also clears an earlier true, for instance
        // when the enrolled fingerprints have since been removed.
        co_await applyBiometric(false);
        snack(biometricUnavailableText());
        co_return;
    }
    const privacy_biometrics::AuthenticationResult result =
        co_await whileAlive(this, privacy_biometrics::authenticate(pickText(
                                      u"Verify your identity to enable biometric unlock"_s,
                                      u"验证身份以启用生物识别解锁"_s, u"驗證身分以啟用生物辨識解鎖"_s)));
    switch (result.kind) {
        case Kind::verified:
            // The setting is applied before the message, so success isn't announced while saving
            // is still under way.
            co_await applyBiometric(true);
            snack(pickText(u"Biometric unlock enabled"_s, u"已启用生物识别解锁"_s, u"已啟用生物辨識解鎖"_s));
            break;
        // The user turned the prompt down, so there is nothing to explain and no message appears.
        case Kind::declined:
            co_await applyBiometric(false);
            break;
        // Carries a platform code, so the message can name the cause, such as a lockout after too
        // many attempts.
        case Kind::platformError:
            snack(biometricErrorText(result.code));
            co_await applyBiometric(false);
            break;
        // There is no code to translate here, hence the general text.
        case Kind::otherError:
            snack(pickText(u"Biometric verification failed"_s, u"生物识别验证失败"_s, u"生物辨識驗證失敗"_s));
            co_await applyBiometric(false);
            break;
    }
}

}  // namespace zuvaro::app

#include "moc_privacy_app_lock_setup.cpp"
