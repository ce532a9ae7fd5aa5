#include <string>

#include "platform/Fault.h"
#include "transfer/fetch/CurlLibrary.h"

// The Windows executable links libcurl in: there is no library to load, and
// nothing of it to wait for at start-up.

namespace {

const CurlLibrary* Start() {
    static const CurlLibrary curl{
        curl_easy_init,       curl_easy_cleanup,       curl_easy_setopt,   curl_easy_getinfo,
        curl_easy_header,     curl_easy_strerror,      curl_easy_unescape, curl_free,
        curl_multi_init,      curl_multi_cleanup,      curl_multi_add_handle, curl_multi_remove_handle,
        curl_multi_perform,   curl_multi_poll,         curl_multi_wakeup,  curl_multi_info_read,
        curl_multi_strerror,  curl_url,                curl_url_cleanup,   curl_url_set,
        curl_url_get,         curl_slist_append,       curl_slist_free_all, curl_getdate,
    };
    if (const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT); started != CURLE_OK) {
        ReportFault(std::string("curl cannot start: ") + curl_easy_strerror(started));
        return nullptr;
    }
    return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
    static const CurlLibrary* const curl = Start();
    return curl;
}
