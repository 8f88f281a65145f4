#include "framework/state/notifier.h"

namespace zuvaro {

NotifierBase::NotifierBase(QObject* parent) : QObject(parent) {}

NotifierBase::~NotifierBase() = default;

}  // namespace zuvaro
