/*
 * Stores a provider's name, erased factory and disposal setting; constructing one builds no value.
 */
#include "framework/state/provider.h"

namespace zuvaro {

ProviderBase::ProviderBase(QString name, ErasedFactory factory, std::optional<AutoDispose> autoDispose)
    : m_name(std::move(name)), m_factory(std::move(factory)), m_autoDispose(autoDispose) {}

ProviderBase::~ProviderBase() = default;

}  // namespace zuvaro
