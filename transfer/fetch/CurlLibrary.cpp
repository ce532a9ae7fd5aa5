#include "transfer/fetch/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/Fault.h"

namespace {

// The library the headers describe; its soname has not changed since 2006.
constexpr const char* LibraryName = "libcurl.so.4";
// The oldest libcurl with everything the transfer asks of it: protocols named
// by text, quick exit, the header API and the write callback's error value.
constexpr unsigned OldestVersion = 0x075700;
constexpr const char* OldestVersionText = "7.87.0";

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        ReportFault(std::string(LibraryName) + " has no " + name);
        return false;
    }
    return true;
}

const CurlLibrary* Load() {
    // Never closed: curl's threads and handles may outlive any owner here.
    // Bound lazily, as the loader starts a program: binding every function of
    // curl and its two dozen libraries at once took a tenth of a small
    // update's instructions. The versions they need are checked either way.
    void* library = dlopen(LibraryName, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        ReportFault(std::string("cannot load curl: ") + dlerror());
        return nullptr;
    }
    decltype(&curl_version_info) versionInfo = nullptr;
    if (!Resolve(library, "curl_version_info", versionInfo)) {
        return nullptr;
    }
    if (const curl_version_info_data* version = versionInfo(CURLVERSION_NOW);
        version == nullptr || version->version_num < OldestVersion) {
        ReportFault(std::string("found libcurl ") + (version != nullptr ? version->version : "of no known version") +
                    ", but this program needs " + OldestVersionText + " or later");
        return nullptr;
    }
    static CurlLibrary curl{};
    decltype(&curl_global_init) globalInit = nullptr;
    const bool resolved =
        Resolve(library, "curl_global_init", globalInit) && Resolve(library, "curl_easy_init", curl.EasyInit) &&
        Resolve(library, "curl_easy_cleanup", curl.EasyCleanup) &&
        Resolve(library, "curl_easy_setopt", curl.EasySetOption) &&
        Resolve(library, "curl_easy_getinfo", curl.EasyGetInfo) &&
        Resolve(library, "curl_easy_header", curl.EasyHeader) &&
        Resolve(library, "curl_easy_strerror", curl.EasyError) &&
        Resolve(library, "curl_easy_unescape", curl.EasyUnescape) && Resolve(library, "curl_free", curl.Free) &&
        Resolve(library, "curl_multi_init", curl.MultiInit) &&
        Resolve(library, "curl_multi_cleanup", curl.MultiCleanup) &&
        Resolve(library, "curl_multi_add_handle", curl.MultiAddHandle) &&
        Resolve(library, "curl_multi_remove_handle", curl.MultiRemoveHandle) &&
        Resolve(library, "curl_multi_perform", curl.MultiPerform) &&
        Resolve(library, "curl_multi_poll", curl.MultiPoll) &&
        Resolve(library, "curl_multi_wakeup", curl.MultiWakeUp) &&
        Resolve(library, "curl_multi_info_read", curl.MultiInfoRead) &&
        Resolve(library, "curl_multi_strerror", curl.MultiError) && Resolve(library, "curl_url", curl.Url) &&
        Resolve(library, "curl_url_cleanup", curl.UrlCleanup) && Resolve(library, "curl_url_set", curl.UrlSet) &&
        Resolve(library, "curl_url_get", curl.UrlGet) && Resolve(library, "curl_slist_append", curl.ListAppend) &&
        Resolve(library, "curl_slist_free_all", curl.ListFree) && Resolve(library, "curl_getdate", curl.GetDate);
    if (!resolved) {
        return nullptr;
    }
    if (const CURLcode started = globalInit(CURL_GLOBAL_DEFAULT); started != CURLE_OK) {
        ReportFault(std::string("curl cannot start: ") + curl.EasyError(started));
        return nullptr;
    }
    return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
    static const CurlLibrary* const curl = Load();
    return curl;
}
