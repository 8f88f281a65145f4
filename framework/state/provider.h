#pragma once

#include "framework/framework_export.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zuvaro {

class ProviderContainer;

// Marks a provider whose value is disposed once nobody has watched it for `keepAlive`
// (measured on the clock). Without it a provider lives as long as its container.
struct AutoDispose {
    std::chrono::milliseconds keepAlive{0};
};

// How to build one service or notifier from the container. A provider is identified by its
// address: declare it once (a global or a member of a family) and never copy it.
class ZUVARO_FRAMEWORK_EXPORT ProviderBase {
public:
    using ErasedFactory = std::function<std::shared_ptr<void>(ProviderContainer&)>;

    virtual ~ProviderBase();
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const QString& name() const { return m_name; }
    bool isAutoDispose() const { return m_autoDispose.has_value(); }
    std::chrono::milliseconds keepAlive() const {
        return m_autoDispose ? m_autoDispose->keepAlive : std::chrono::milliseconds(0);
    }

protected:
    ProviderBase(QString name, ErasedFactory factory, std::optional<AutoDispose> autoDispose);

private:
    friend class ProviderContainer;

    QString m_name;
    ErasedFactory m_factory;  // empty: must be overridden
    std::optional<AutoDispose> m_autoDispose;
};

template <typename T>
class Provider : public ProviderBase {
public:
    using Type = T;
    // Reads its dependencies from the container it is given; the container keeps the result.
    // An empty factory makes a provider that a container must be given by overrideProvider.
    using Factory = std::function<std::unique_ptr<T>(ProviderContainer&)>;

    Provider(QString name, Factory factory)
        : ProviderBase(std::move(name), erase(std::move(factory)), std::nullopt) {}
    Provider(QString name, AutoDispose autoDispose, Factory factory)
        : ProviderBase(std::move(name), erase(std::move(factory)), autoDispose) {}
    Provider(QString name, std::optional<AutoDispose> autoDispose, Factory factory)
        : ProviderBase(std::move(name), erase(std::move(factory)), autoDispose) {}

    static ErasedFactory erase(Factory factory) {
        if (!factory) {
            return {};
        }
        return [factory = std::move(factory)](ProviderContainer& container) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory(container));
        };
    }
};

// Providers keyed by an argument: family(key) gives the one provider of that key, the same
// object on every call. `Key` needs operator== and qHash. Use from one thread.
template <typename T, typename Key>
class FamilyProvider {
public:
    using Factory = std::function<std::unique_ptr<T>(ProviderContainer&, const Key&)>;

    FamilyProvider(QString name, Factory factory)
        : m_name(std::move(name)), m_factory(std::make_shared<Factory>(std::move(factory))) {}
    FamilyProvider(QString name, AutoDispose autoDispose, Factory factory)
        : m_name(std::move(name))
        , m_factory(std::make_shared<Factory>(std::move(factory)))
        , m_autoDispose(autoDispose) {}
    FamilyProvider(const FamilyProvider&) = delete;
    FamilyProvider& operator=(const FamilyProvider&) = delete;

    const QString& name() const { return m_name; }

    const Provider<T>& operator()(const Key& key) const {
        auto it = m_members.find(key);
        if (it == m_members.end()) {
            typename Provider<T>::Factory memberFactory;
            if (*m_factory) {
                memberFactory = [factory = m_factory, key](ProviderContainer& container) {
                    return (*factory)(container, key);
                };
            }
            it =
                m_members.insert(key, std::make_shared<Provider<T>>(m_name + u'(' + keyText(key) + u')',
                                                                    m_autoDispose, std::move(memberFactory)));
        }
        return *it.value();
    }

private:
    static QString keyText(const Key& key) {
        if constexpr (std::is_convertible_v<const Key&, QStringView>) {
            return QStringView(key).toString();
        } else if constexpr (std::is_arithmetic_v<Key>) {
            return QString::number(key);
        } else {
            return QStringLiteral("#") + QString::number(qHash(key), 16);
        }
    }

    QString m_name;
    std::shared_ptr<Factory> m_factory;
    std::optional<AutoDispose> m_autoDispose;
    mutable QHash<Key, std::shared_ptr<Provider<T>>> m_members;
};

}  // namespace zuvaro
