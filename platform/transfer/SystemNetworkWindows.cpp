#include "platform/transfer/SystemNetwork.h"

#include "platform/transfer/CurlLibrary.h"

bool ConfigureSystemTransfer(CURL* handle) {
    // Behind a firewall Windows often cannot reach the revocation server a
    // certificate names; that alone must not fail every update. A certificate
    // that is known to be revoked is still refused.
    return Curl()->EasySetOption(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)) ==
           CURLE_OK;
}
