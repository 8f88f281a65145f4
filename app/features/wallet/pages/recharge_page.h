/*
 * Declares the wallet top-up screen, with its state and its child widgets held side by side.
 * Loading fills the state fields from the server, and the user's actions then run as coroutines
 * that change those fields and call refresh() to bring the widgets into line. Both ways of paying
 * share one _submitting flag, so starting one blocks the other until the request has been
 * answered. The accessors hand out state and widgets directly, and some of the widget pointers can
 * be null.
 */
#pragma once

#include "app/features/wallet/models/wallet_records.h"
#include "app/features/wallet/utils/recharge_form.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuvaro {
class Completion;
}

namespace zuvaro::app {

class CachedNetworkImage;
class ModalBottomSheet;
class RootDialog;
class SystemSettingsNotifier;
class WalletNotifier;
class WalletPageBar;
class WalletSettingsNotifier;
class WalletSpinner;

// Tops up the wallet: by a reviewed manual method (pay outside the client, attach a screenshot,
// submit a request an administrator approves), or by online payment through the server's
// WeChat Pay or Alipay order handed to the launcher. The balance shown is the shared wallet
// state's; this screen reloads it only when the user reports an online payment done.
class RechargePage : public QWidget {
    Q_OBJECT

public:
    // The container is kept by reference, so it must outlive the page.
    explicit RechargePage(ProviderContainer& container, QWidget* parent = nullptr);
    // Defined out of line because Completion is only forward declared here, and the unique_ptr
    // holding one needs the complete type to delete it.
    ~RechargePage() override;

    // What tests read.
    bool isLoading() const { return _loading; }
    // True while a manual request or an online order is being created; it does not tell which.
    bool isSubmitting() const { return _submitting; }
    bool isUploadingProof() const { return _uploadingProof; }
    const QList<RechargeMethod>& methods() const { return _methods; }
    std::optional<RechargeMethod> selectedMethod() const { return _selectedMethod; }
    const QString& rechargeNotice() const { return _rechargeNotice; }
    bool onlineEnabled() const { return _onlineEnabled; }
    bool wechatEnabled() const { return _wechatEnabled; }
    bool alipayEnabled() const { return _alipayEnabled; }
    bool requirePhoneBind() const { return _requirePhoneBind; }
    int selectedPresetIndex() const { return _selectedPresetIndex; }
    const QList<int>& presetAmounts() const { return _presetAmounts; }
    std::optional<QString> proofImageUrl() const { return _proofImageUrl; }
    double amount() const { return _amount(); }
    // The failure that took the place of the method card, or none.
    std::optional<QString> loadFailure() const { return m_loadFailure; }

    QLineEdit* amountField() const { return _amountController; }
    QLineEdit* remarkField() const { return _remarkController; }
    // value() gives null for an index outside the list, such as -1, so callers can probe without a
    // range check.
    QPushButton* presetTile(int index) const { return m_tiles.value(index); }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* wechatButton() const { return m_wechat; }
    QPushButton* alipayButton() const { return m_alipay; }
    QPushButton* methodSelector() const { return m_selector; }
    QPushButton* proofButton() const { return m_proofButton; }
    QPushButton* proofClearButton() const { return m_proofClear; }
    QPushButton* retryButton() const { return m_retry; }
    QWidget* noticeBox() const { return m_notice; }
    QWidget* onlineSection() const { return m_onlineSection; }
    QWidget* methodCard() const { return m_methodSection; }
    QWidget* paymentInfoCard() const { return m_infoCard; }
    QWidget* proofSection() const { return m_proofSection; }
    CachedNetworkImage* codeImage() const { return m_codeImage; }
    CachedNetworkImage* proofImage() const { return m_proofImage; }
    // Null once the sheet has been deleted, because the member is a QPointer.
    ModalBottomSheet* methodPicker() const { return m_picker; }
    QString paymentInfoTitle() const;
    QString limitText() const;
    QString balanceText() const;
    QString submitText() const;
    // The account rows shown and their copy chips, top to bottom.
    QList<RechargeAccountRow> accountRows() const { return m_rows; }
    QPushButton* copyChip(int row) const { return m_chips.value(row); }
    bool codeHintShown() const;

    // The actions of the screen's controls.
    void openMethodPicker();
    void submit();
    // The channel string goes to the server's order call unchanged.
    void startOnlinePay(const QString& channel);
    void pickProofImage();

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _loadData();
    QCoro::Task<void> waitForSystemSettings();
    void watchSystemSettings();
    void _showMethodPicker();
    void selectMethod(const RechargeMethod& method);
    void selectPreset(int index);
    void onAmountEdited(const QString& text);
    void _copy(const QString& text, const QString& label);
    QCoro::Task<void> _pickProofImage();
    void _previewImage(const QString& url);
    QCoro::Task<void> _submit();
    void _showSuccess();
    QCoro::Task<void> _startOnlinePay(QString channel);
    // Yields true only if the binding page reported success before it closed; without a router it
    // yields false at once.
    QCoro::Task<bool> bindPhone();
    void _msg(const QString& text);
    double _amount() const;
    QString currency() const;
    void rebuildPaymentInfo();
    void placeTiles();
    void refresh();
    // Hides QWidget::close(), which is not virtual: a call through a QWidget pointer still reaches
    // Qt's version.
    void close();

    ProviderContainer& m_container;
    Subscription<WalletNotifier> m_wallet;
    Subscription<WalletSettingsNotifier> m_settings;
    Subscription<SystemSettingsNotifier> m_systemSettings;
    QMetaObject::Connection m_systemSettingsChanged;
    std::unique_ptr<Completion> m_systemSettingsRead;  // done once they have loaded or failed

    // _RechargePageState
    QLineEdit* _amountController;
    QLineEdit* _remarkController;
    // Index into _presetAmounts; 2 stands for 100, for example. The initial -1 lies outside the
    // list and means no preset.
    int _selectedPresetIndex = -1;
    // Guards both _submit() and _startOnlinePay(), which return at once while it is set.
    bool _submitting = false;
    // Starts true, which is how _loadData() tells the first load from a retry.
    bool _loading = true;
    // Set for the upload itself, not while the image picker is open.
    bool _uploadingProof = false;
    QList<RechargeMethod> _methods;
    // A copy of the record rather than an index, so it stays valid when _methods is replaced.
    std::optional<RechargeMethod> _selectedMethod;
    // Keeps its earlier text when a later settings request fails.
    QString _rechargeNotice;
    // Replaced only by a non-empty address from a finished upload; a failed upload leaves the
    // earlier proof in place.
    std::optional<QString> _proofImageUrl;
    // This and the three flags below stay false until the server sends a real JSON true.
    bool _onlineEnabled = false;
    bool _wechatEnabled = false;
    bool _alipayEnabled = false;
    bool _requirePhoneBind = false;
    QList<int> _presetAmounts{10, 50, 100, 200, 500, 1000};

    std::optional<QString> m_loadFailure;  // the methods or the online options did not arrive
    QList<RechargeAccountRow> m_rows;

    // The widget pointers without an initializer hold garbage until the constructor assigns them,
    // so nothing may read them earlier.
    WalletPageBar* m_bar;
    WalletSpinner* m_loadingSpinner;
    QWidget* m_scroll;
    QWidget* m_notice;
    QLabel* m_noticeText;
    QWidget* m_failure;
    QLabel* m_failureText;
    QPushButton* m_retry;
    QWidget* m_methodSection;
    QPushButton* m_selector;
    QWidget* m_infoCard;
    QVBoxLayout* m_infoLayout;
    // Starts null, like the other payment info pointers with an initializer, so check before use.
    QWidget* m_infoContent = nullptr;
    QLabel* m_infoTitle = nullptr;
    QLabel* m_limit = nullptr;
    QLabel* m_codeHint = nullptr;
    CachedNetworkImage* m_codeImage = nullptr;
    QList<QPushButton*> m_chips;
    QGridLayout* m_tileGrid;
    QList<QPushButton*> m_tiles;
    QLabel* m_currencyMark;
    QWidget* m_onlineSection;
    QLabel* m_onlineHint;
    QPushButton* m_wechat;
    QPushButton* m_alipay;
    QWidget* m_proofSection;
    QPushButton* m_proofButton;
    WalletSpinner* m_proofSpinner;
    QWidget* m_proofPrompt;
    QWidget* m_proofShown;
    CachedNetworkImage* m_proofImage;
    QPushButton* m_proofClear;
    QLabel* m_balance;
    QPushButton* m_submit;
    WalletSpinner* m_submitSpinner;
    // The sheet and the dialog can be deleted while the page lives on; QPointer then turns null
    // instead of dangling.
    QPointer<ModalBottomSheet> m_picker;
    QPointer<RootDialog> m_dialog;
};

}  // namespace zuvaro::app
