/*
 * Out-of-line constructor and destructor for the QObject base of Notifier.
 */
#include "framework/state/notifier.h"

namespace zuvaro {

NotifierBase::NotifierBase(QObject* parent) : QObject(parent) {}

NotifierBase::~NotifierBase() = default;

}  // namespace zuvaro

#include "moc_notifier.cpp"
