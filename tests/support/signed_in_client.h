#pragma once

// One installation of the client over the service double, as a test builds it: its own
// provider container and preferences file, the endpoint manager on the double's addresses,
// and the sign-in of one user up to an open realtime connection. Several can run side by side
// in one process; they share its local database, its secure store and its offline queue.

#include <QString>

#include <functional>
#include <memory>

class ApiEnvironment;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::testing {

class FakeService;

// A fresh container whose preferences live in `preferencesFile`, with the endpoint manager
// built on the double's addresses (it becomes the process's manager), the settings read over
// the REST client and the keep-alive mode kept by the app's one policy store.
std::unique_ptr<ProviderContainer> clientContainer(const FakeService& service,
                                                   const QString& preferencesFile);

// Signs `username` in on `container` as the app does: waits for the session restore and the
// endpoint bootstrap, signs in with a device id, publishes the device key (so that strict mode
// can encrypt to it) and waits until the realtime connection of `userId` is open on the
// double, the virtual clock moving meanwhile. `signedIn`, when given, runs once the key is
// published and before the wait for the connection (what the installation starts at sign-in).
// False, with a warning naming the step, when a step failed.
bool signInClient(ApiEnvironment& env, ProviderContainer& container, qint64 userId, const QString& username,
                  const std::function<void()>& signedIn = {}, const QString& password = QStringLiteral("pw"));

}  // namespace zuvaro::testing
