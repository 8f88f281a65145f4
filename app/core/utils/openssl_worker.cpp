/*
 * Releases the calling thread's OpenSSL state through the library's own call.
 */
#include "app/core/utils/openssl_worker.h"

#include <openssl/crypto.h>

namespace zuvaro::app {

void releaseOpenSslThreadState() {
    OPENSSL_thread_stop();
}

}  // namespace zuvaro::app
