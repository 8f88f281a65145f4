#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// The about sheet of the settings hub: the logo, the name, the version with its build and
// label, the description, Rate and Share, and the two agreements. It follows the package
// information and the server settings while open.
class SettingsAboutSheet : public QWidget {
    Q_OBJECT

public:
    enum class Form { loading, error, data };

    SettingsAboutSheet(ProviderContainer& container, QWidget* parent = nullptr);
    ~SettingsAboutSheet() override;

    static ModalBottomSheet* show(ProviderContainer& container, QWidget* host);

    Form form() const { return m_form; }
    QString nameText() const;
    QString versionText() const;

Q_SIGNALS:
    // A link asked for the sheet to close before it opens its page.
    void closeRequested();

private:
    struct Ui;
    void rebuild();

    ProviderContainer& m_container;
    std::unique_ptr<Ui> ui_;
    Form m_form = Form::loading;
};

}  // namespace zuvaro::app
