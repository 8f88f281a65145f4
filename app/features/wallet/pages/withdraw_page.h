#pragma once

#include "app/features/wallet/utils/withdraw_form.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/state/provider_container.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuvaro::app {

class BoundedPattern;
class RootDialog;
class WalletNotifier;
class WalletPageBar;
class WalletSettingsNotifier;
class WalletSpinner;

// Pays points out of the wallet: the server's methods, the chosen method's form, the amount
// within its limits, the payment password in the keypad sheet, then the request. The request
// is only a request; the server reviews it. The screen shows the balance the wallet state holds
// and loads no wallet itself.
class WithdrawPage : public QWidget {
    Q_OBJECT

public:
    explicit WithdrawPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~WithdrawPage() override;

    // What tests and the pages of this feature read.
    const QList<WithdrawMethodConfig>& methods() const { return _methods; }
    std::optional<WithdrawMethodConfig> selectedMethod() const { return _selectedMethod; }
    bool canSubmit() const { return _canSubmit(); }
    bool isSubmitting() const { return _isSubmitting; }
    QLineEdit* amountField() const { return m_amount; }
    QPushButton* withdrawAllButton() const { return m_withdrawAll; }
    QPushButton* submitButton() const { return m_submit; }
    QWidget* methodBox() const { return m_methodBox; }
    QPushButton* retryButton() const { return m_retry; }
    QString methodFailureText() const;
    QString balanceText() const;
    QString limitsText() const;
    QString feeLineText() const;
    QString submitText() const;
    // The input of the field `key` (the last field of that key), a line edit or a combo box.
    QLineEdit* fieldEdit(const QString& key) const;
    QComboBox* fieldCombo(const QString& key) const;
    // The message under the field `key` after a submit, empty when valid.
    QString fieldError(const QString& key) const;
    QString fieldValue(const QString& key) const { return _fieldControllers.value(key); }
    std::optional<QString> selectValue(const QString& key) const { return _selectValues.value(key); }
    // The method picker while it is open.
    ModalBottomSheet* methodPicker() const { return m_picker; }

    // Opens the picker (a tap on the method box) and runs the submit button's action.
    void openMethodPicker();
    void submit();

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<void> _loadMethodsFromServer();
    void _selectMethod(const WithdrawMethodConfig& config);
    bool _canSubmit() const;
    bool validateFields();
    QCoro::Task<void> _submit();
    void _showSuccessDialog();
    void _showMethodPicker();
    void rebuildFields();
    void refresh();
    void close();
    QString currency() const;
    double _amount() const;
    void onFieldEdited(const QString& key, QLineEdit* edit, const FormFieldConfig& field);

    ProviderContainer& m_container;
    Subscription<WalletNotifier> m_wallet;
    Subscription<WalletSettingsNotifier> m_settings;

    // _WithdrawPageState
    QMap<QString, QString> _fieldControllers;  // every field's text by key, select fields too
    QMap<QString, std::optional<QString>> _selectValues;
    std::optional<WithdrawMethodConfig> _selectedMethod;
    bool _isSubmitting = false;
    QList<WithdrawMethodConfig> _methods;
    std::optional<QString> m_methodsFailure;  // the list did not arrive
    bool m_loadingMethods = false;
    std::vector<std::unique_ptr<BoundedPattern>> m_patterns;  // one per field of the method
    QHash<QString, QString> m_fieldErrors;

    WalletPageBar* m_bar;
    QLabel* m_balance;
    QPushButton* m_withdrawAll;
    QLabel* m_currencyMark;
    QLineEdit* m_amount;
    QLabel* m_limits;
    QWidget* m_methodBox;
    QWidget* m_methodFailure;
    QLabel* m_methodFailureText;
    QPushButton* m_retry;
    QWidget* m_formSection;
    QVBoxLayout* m_fieldsLayout;
    QWidget* m_fieldsHolder = nullptr;
    QHash<QString, QList<QLineEdit*>> m_edits;
    QHash<QString, QComboBox*> m_combos;
    QHash<QString, QLabel*> m_errorLabels;
    QPushButton* m_submit;
    WalletSpinner* m_submitSpinner;
    QLabel* m_feeLine;
    QPointer<ModalBottomSheet> m_picker;
};

}  // namespace zuvaro::app
