// A stand-in libcurl.so.4 that says it is 7.74.0 and offers nothing more.
#include <curl/curl.h>

extern "C" curl_version_info_data* curl_version_info(CURLversion) {
    static curl_version_info_data data{};
    data.age = CURLVERSION_NOW;
    data.version = "7.74.0";
    data.version_num = 0x074a00;
    return &data;
}
