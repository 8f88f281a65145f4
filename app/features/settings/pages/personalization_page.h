#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <memory>
#include <optional>

class QAbstractButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The two indexes of a profile colour value ("nickname_color").
struct PersonalizationChoice {
    int background = 0;  // 0 to 7
    int nameColor = 0;   // 0 to 15

    // "bg:<background>,name:<nameColor>", as this screen writes it.
    QString toValue() const;
    // Split at every ",", nothing trimmed; the last "bg:" and "name:" parts count, a rest that
    // is no integer as 0; both clamped into their tables. Absent or empty: 0 and 0.
    static PersonalizationChoice read(const std::optional<QString>& value);
    friend bool operator==(const PersonalizationChoice&, const PersonalizationChoice&) = default;
};

// The eight profile backgrounds, each a gradient from the top-left to the bottom-right.
inline constexpr int kProfileBackgroundCount = 8;
const std::array<std::array<QColor, 2>, kProfileBackgroundCount>& profileBackgroundPresets();

// The user's profile background and name colour: a preview on the own avatar and name, the
// eight backgrounds and the sixteen name colours, saved to the profile with Save. Pushed as a
// page; it hides the floating navigation while it is open.
class PersonalizationPage : public QWidget {
    Q_OBJECT

public:
    explicit PersonalizationPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~PersonalizationPage() override;

    PersonalizationChoice selection() const { return m_selection; }
    bool isSaving() const { return m_saving; }
    // The first colour of the selected background.
    QColor _currentBgColor() const;
    QString displayName() const;
    // The letter of the default avatar in the preview: the name's first, or "?" for an empty name.
    QString previewInitial() const;

    QAbstractButton* saveButton() const;
    QAbstractButton* backButton() const;
    QWidget* preview() const;
    QList<QWidget*> backgroundSwatches() const;
    QList<QWidget*> nameColorSwatches() const;

    // A swatch's tap.
    void selectBackground(int index);
    void selectNameColor(int index);
    void save();

Q_SIGNALS:
    // A save ended, whichever way.
    void saveFinished(bool saved);

private:
    struct Ui;

    void build();
    void render();
    void _loadCurrentSettings();
    QCoro::Task<void> _save();
    void close();

    ProviderContainer& m_container;
    QPointer<ProviderContainer> m_containerAlive;
    std::unique_ptr<Ui> ui_;
    PersonalizationChoice m_selection;
    bool m_saving = false;
    bool m_navWasHidden = false;
};

}  // namespace zuvaro::app
