#pragma once

#include <curl/curl.h>

// libcurl, loaded when a transfer first needs it rather than with the
// program: with the libraries it brings along it took a good part of the
// wizard's start-up, before its window could show.
struct CurlLibrary {
    decltype(&curl_easy_init) EasyInit;
    decltype(&curl_easy_cleanup) EasyCleanup;
    decltype(&curl_easy_setopt) EasySetOption;
    decltype(&curl_easy_getinfo) EasyGetInfo;
    decltype(&curl_easy_header) EasyHeader;
    decltype(&curl_easy_strerror) EasyError;
    decltype(&curl_easy_unescape) EasyUnescape;
    decltype(&curl_free) Free;
    decltype(&curl_multi_init) MultiInit;
    decltype(&curl_multi_cleanup) MultiCleanup;
    decltype(&curl_multi_add_handle) MultiAddHandle;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle;
    decltype(&curl_multi_perform) MultiPerform;
    decltype(&curl_multi_poll) MultiPoll;
    decltype(&curl_multi_wakeup) MultiWakeUp;
    decltype(&curl_multi_info_read) MultiInfoRead;
    decltype(&curl_multi_strerror) MultiError;
    decltype(&curl_url) Url;
    decltype(&curl_url_cleanup) UrlCleanup;
    decltype(&curl_url_set) UrlSet;
    decltype(&curl_url_get) UrlGet;
    decltype(&curl_slist_append) ListAppend;
    decltype(&curl_slist_free_all) ListFree;
    decltype(&curl_getdate) GetDate;
};

// The library, loaded and initialised on first use, from any thread; null,
// after a report, when it cannot be.
const CurlLibrary* Curl();
