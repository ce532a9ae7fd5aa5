#include "transfer/fetch/SystemNetwork.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Fault.h"
#include "platform/windows/WindowsText.h"
#include "transfer/fetch/CurlLibrary.h"
#include "transfer/fetch/ProxyList.h"

namespace {

// What WinHTTP's proxy lookups may take, each step, and what the fetch waits
// for the whole lookup: then it goes on as if the script had failed.
constexpr int LookupTimeoutMs = 5000;
constexpr std::chrono::seconds LookupBound{5};

// A text that WinHTTP allocated, which the caller frees.
std::string TakeText(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string taken = Utf16ToUtf8(text);
    GlobalFree(text);
    return taken;
}

std::optional<Destination> ReadDestination(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(Curl()->Url(), Curl()->UrlCleanup);
    if (!address || Curl()->UrlSet(address.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    Destination destination;
    const struct {
        CURLUPart Part;
        std::string* Value;
        unsigned int Flags;
    } parts[] = {{CURLUPART_SCHEME, &destination.Scheme, 0},
                 {CURLUPART_HOST, &destination.Host, 0},
                 {CURLUPART_PORT, &destination.Port, CURLU_DEFAULT_PORT}};
    for (const auto& [part, value, flags] : parts) {
        char* text = nullptr;
        if (Curl()->UrlGet(address.get(), part, &text, flags) != CURLUE_OK) {
            return std::nullopt;
        }
        *value = LowerAscii(text);
        Curl()->Free(text);
    }
    return destination;
}

struct ProxyList {
    std::string Proxies;
    std::string Bypass;
};

// What a script or automatic detection is asked, copied for a thread of its own.
struct AutomaticQuestion {
    bool AutoDetect = false;
    std::wstring Script;  // empty for none
    std::wstring Url;
};

struct AutomaticAnswer {
    std::optional<ProxyList> Chosen;
    // Why there is none, when that is a fault.
    std::string Fault;
};

// The answer to an automatic lookup that failed with error.
AutomaticAnswer LookupFailure(const AutomaticQuestion& question, DWORD error) {
    // Most networks announce no proxy for automatic detection: no fault.
    if (question.Script.empty() && error == ERROR_WINHTTP_AUTODETECTION_FAILED) {
        return {};
    }
    return {std::nullopt, "WinHTTP error " + std::to_string(error)};
}

struct LookupCompletion {
    HANDLE Done;
    DWORD Error = ERROR_SUCCESS;
};

void CALLBACK CompleteLookup(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
    LookupCompletion& completion = *reinterpret_cast<LookupCompletion*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        completion.Error = static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError;
    }
    SetEvent(completion.Done);
}

template <typename Function>
Function* WinHttpFunction(const char* name) {
    return reinterpret_cast<Function*>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"winhttp.dll"), name)));
}

// The whole list that the script or detection gives, DIRECT included, as
// "PROXY host:port; DIRECT", through the lookup of Windows 8 on; nothing
// where there is none. The older lookup cuts the list at its first DIRECT
// (Wine's at its first entry).
std::optional<AutomaticAnswer> AskWholeList(const AutomaticQuestion& question, WINHTTP_AUTOPROXY_OPTIONS& lookup) {
    const auto createResolver = WinHttpFunction<decltype(WinHttpCreateProxyResolver)>("WinHttpCreateProxyResolver");
    const auto lookUp = WinHttpFunction<decltype(WinHttpGetProxyForUrlEx)>("WinHttpGetProxyForUrlEx");
    const auto readResult = WinHttpFunction<decltype(WinHttpGetProxyResult)>("WinHttpGetProxyResult");
    const auto freeResult = WinHttpFunction<decltype(WinHttpFreeProxyResult)>("WinHttpFreeProxyResult");
    if (createResolver == nullptr || lookUp == nullptr || readResult == nullptr || freeResult == nullptr) {
        return std::nullopt;
    }
    using Handle = std::unique_ptr<void, decltype(&WinHttpCloseHandle)>;
    const Handle session(WinHttpOpen(L"Brelvo upgrade wizard", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC),
                         WinHttpCloseHandle);
    HINTERNET resolverHandle = nullptr;
    if (!session || createResolver(session.get(), &resolverHandle) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const Handle resolver(resolverHandle, WinHttpCloseHandle);
    WinHttpSetTimeouts(session.get(), LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs);
    const std::unique_ptr<void, decltype(&CloseHandle)> done(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    if (!done) {
        return std::nullopt;
    }
    LookupCompletion completion{done.get()};
    if (WinHttpSetStatusCallback(resolver.get(), CompleteLookup,
                                 WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        return std::nullopt;
    }
    const DWORD started =
        lookUp(resolver.get(), question.Url.c_str(), &lookup, reinterpret_cast<DWORD_PTR>(&completion));
    if (started == ERROR_CALL_NOT_IMPLEMENTED || started == ERROR_NOT_SUPPORTED) {
        return std::nullopt;
    }
    if (started != ERROR_IO_PENDING) {
        return LookupFailure(question, started);
    }
    WaitForSingleObject(done.get(), INFINITE);
    if (completion.Error != ERROR_SUCCESS) {
        return LookupFailure(question, completion.Error);
    }
    WINHTTP_PROXY_RESULT result{};
    if (const DWORD error = readResult(resolver.get(), &result); error != ERROR_SUCCESS) {
        return LookupFailure(question, error);
    }
    ProxyList chosen;
    for (DWORD at = 0; at < result.cEntries; ++at) {
        const WINHTTP_PROXY_RESULT_ENTRY& entry = result.pEntries[at];
        if (!entry.fProxy) {
            chosen.Proxies += "DIRECT;";
        } else if (entry.ProxyScheme == INTERNET_SCHEME_HTTP && entry.pwszProxy != nullptr) {
            std::string host = Utf16ToUtf8(entry.pwszProxy);
            if (host.find(':') != std::string::npos && host.front() != '[') {
                host = "[" + host + "]";
            }
            chosen.Proxies += "PROXY " + host + ":" + std::to_string(entry.ProxyPort) + ";";
        }
    }
    freeResult(&result);
    WinHttpSetStatusCallback(resolver.get(), nullptr, 0, 0);
    return AutomaticAnswer{std::move(chosen), {}};
}

// What the auto-configuration script or automatic detection chooses for the
// address: a list, an empty one for a direct connection, or nothing when
// they cannot say.
AutomaticAnswer AskAutomaticProxy(const AutomaticQuestion& question) {
    WINHTTP_AUTOPROXY_OPTIONS lookup{};
    if (question.AutoDetect) {
        lookup.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        lookup.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!question.Script.empty()) {
        lookup.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        lookup.lpszAutoConfigUrl = question.Script.c_str();
    }
    // A script behind an authenticating server is fetched as the user.
    lookup.fAutoLogonIfChallenged = TRUE;
    if (std::optional<AutomaticAnswer> whole = AskWholeList(question, lookup)) {
        return std::move(*whole);
    }
    const std::unique_ptr<void, decltype(&WinHttpCloseHandle)> session(
        WinHttpOpen(L"Brelvo upgrade wizard", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0),
        WinHttpCloseHandle);
    if (!session) {
        return {std::nullopt, "WinHTTP cannot look up the proxy: error " + std::to_string(GetLastError())};
    }
    WinHttpSetTimeouts(session.get(), LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs);
    WINHTTP_PROXY_INFO found{};
    if (!WinHttpGetProxyForUrl(session.get(), question.Url.c_str(), &lookup, &found)) {
        return LookupFailure(question, GetLastError());
    }
    ProxyList chosen{TakeText(found.lpszProxy), TakeText(found.lpszProxyBypass)};
    if (found.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        chosen.Proxies.clear();
    }
    return {std::move(chosen), {}};
}

// A lookup on its own thread, which the fetch leaves behind when it takes
// too long: WinHTTP heeds its timeouts for no script that trickles or never
// answers, nor a handle closed meanwhile, and the release of a download must
// not wait for it.
struct PendingLookup {
    std::mutex Lock;
    bool Done = false;
    AutomaticAnswer Answer;
    // Cleared once the fetch no longer waits.
    std::function<void()> Wake;
};

std::optional<ProxyList> AutomaticProxy(AutomaticQuestion question, std::chrono::steady_clock::time_point deadline,
                                        const ProxyLookupWait& wait) {
    const std::string source = !question.Script.empty()
                                   ? "the auto-configuration script " + Utf16ToUtf8(question.Script.c_str())
                                   : std::string("automatic detection");
    const auto pending = std::make_shared<PendingLookup>();
    pending->Wake = wait.Wake;
    try {
        std::thread([pending, question = std::move(question)] {
            AutomaticAnswer answer = AskAutomaticProxy(question);
            const std::lock_guard<std::mutex> lock(pending->Lock);
            pending->Answer = std::move(answer);
            pending->Done = true;
            if (pending->Wake) {
                pending->Wake();
            }
        }).detach();
    } catch (const std::system_error& error) {
        ReportFault("cannot look up the proxy: " + std::string(error.what()));
        return std::nullopt;
    }
    const auto until = std::min(deadline, std::chrono::steady_clock::now() + LookupBound);
    std::unique_lock<std::mutex> lock(pending->Lock);
    bool going = true;
    while (!pending->Done && going && std::chrono::steady_clock::now() < until) {
        lock.unlock();
        going = wait.Wait(until);
        lock.lock();
    }
    pending->Wake = nullptr;
    if (!pending->Done) {
        if (going) {
            ReportFault("no proxy from " + source + ": no answer in " + std::to_string(LookupBound.count()) + " s");
        }
        return std::nullopt;
    }
    if (!pending->Answer.Fault.empty()) {
        ReportFault("no proxy from " + source + ": " + pending->Answer.Fault);
    }
    return std::move(pending->Answer.Chosen);
}

// Whether the user set any of the variables through which curl finds a proxy.
bool ProxyVariablesSet() {
    for (const wchar_t* name : {L"http_proxy", L"https_proxy", L"ftp_proxy", L"all_proxy", L"no_proxy"}) {
        if (GetEnvironmentVariableW(name, nullptr, 0) > 0) {
            return true;
        }
    }
    return false;
}

// The ways that the user's Internet Options give for the address.
std::vector<std::string> InternetOptionsProxies(const std::string& url, const Destination& destination,
                                                std::chrono::steady_clock::time_point deadline,
                                                const ProxyLookupWait& wait) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG options{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&options)) {
        ReportFault("cannot read the proxy of Internet Options: error " + std::to_string(GetLastError()));
        return {""};
    }
    AutomaticQuestion question{options.fAutoDetect != FALSE,
                               options.lpszAutoConfigUrl != nullptr ? options.lpszAutoConfigUrl : L"",
                               Utf8ToUtf16(url)};
    // Where the automatic choice cannot say, the fixed proxy holds.
    ProxyList fixed{TakeText(options.lpszProxy), TakeText(options.lpszProxyBypass)};
    TakeText(options.lpszAutoConfigUrl);
    std::optional<ProxyList> chosen;
    if (question.AutoDetect || !question.Script.empty()) {
        chosen = AutomaticProxy(std::move(question), deadline, wait);
    }
    if (!chosen) {
        chosen = std::move(fixed);
    }
    if (chosen->Proxies.empty() || Bypassed(chosen->Bypass, destination)) {
        return {""};
    }
    std::vector<std::string> ways = ProxiesFor(chosen->Proxies, destination.Scheme);
    if (ways.empty()) {
        ways.emplace_back();
    }
    return ways;
}

}  // namespace

bool ConfigureSystemTransfer(CURL* handle) {
    // Behind a firewall Windows often cannot reach the revocation server a
    // certificate names; that alone must not fail every update. A certificate
    // that is known to be revoked is still refused.
    return Curl()->EasySetOption(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)) ==
           CURLE_OK;
}

std::vector<std::string> ChooseSystemProxies(const std::string& url, std::chrono::steady_clock::time_point deadline,
                                             const ProxyLookupWait& wait) {
    if (ProxyVariablesSet()) {
        // curl reads them itself, as everywhere.
        return {};
    }
    const std::optional<Destination> destination = ReadDestination(url);
    if (!destination) {
        return {""};
    }
    return InternetOptionsProxies(url, *destination, deadline, wait);
}

bool UseSystemProxy(CURL* handle, const std::string& url, const std::string* proxy) {
    if (proxy == nullptr) {
        return Curl()->EasySetOption(handle, CURLOPT_PROXY, static_cast<const char*>(nullptr)) == CURLE_OK;
    }
    const std::optional<Destination> destination = ReadDestination(url);
    // An empty proxy is a direct connection. A proxy that asks who the user
    // is hears it from Windows (SSPI: NTLM or Kerberos), never from a stored
    // password; FTP goes through it in a tunnel, whose data connections curl
    // tunnels too.
    return Curl()->EasySetOption(handle, CURLOPT_PROXY, proxy->c_str()) == CURLE_OK &&
           Curl()->EasySetOption(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM | CURLAUTH_NEGOTIATE)) ==
               CURLE_OK &&
           Curl()->EasySetOption(handle, CURLOPT_PROXYUSERPWD, ":") == CURLE_OK &&
           Curl()->EasySetOption(handle, CURLOPT_HTTPPROXYTUNNEL,
                                 static_cast<long>(destination && destination->Scheme == "ftp")) == CURLE_OK;
}
