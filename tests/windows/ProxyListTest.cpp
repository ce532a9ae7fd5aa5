// The proxy lists that Internet Options and Windows' script lookups give,
// read into the ways a download tries in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/fetch/ProxyList.h"

namespace {

struct ListCase {
    const char* List;
    const char* Scheme;
    std::vector<std::string> Ways;
};

class ProxyListReading : public ::testing::TestWithParam<ListCase> {};

TEST_P(ProxyListReading, GivesEveryWayInOrder) {
    EXPECT_EQ(ProxiesFor(GetParam().List, GetParam().Scheme), GetParam().Ways) << GetParam().List;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ProxyListReading,
    ::testing::Values(ListCase{"proxy:3128", "http", {"http://proxy:3128"}},
                      ListCase{"proxy", "http", {"http://proxy:80"}},
                      ListCase{"http://proxy:3128", "http", {"http://proxy:3128"}},
                      ListCase{"[::1]:3128", "http", {"http://[::1]:3128"}},
                      ListCase{"first:1;second:2 third:3", "http", {"http://first:1", "http://second:2", "http://third:3"}},
                      ListCase{"ftp=other:2;http=proxy:1", "http", {"http://proxy:1"}},
                      ListCase{"any:9;HTTP=proxy:1", "http", {"http://proxy:1"}},
                      ListCase{"https=other:2", "http", {}},
                      ListCase{"PROXY first:1; PROXY second:2", "http", {"http://first:1", "http://second:2"}},
                      ListCase{"PROXY first:1; DIRECT", "https", {"http://first:1", ""}},
                      ListCase{"DIRECT; PROXY first:1", "http", {"", "http://first:1"}},
                      ListCase{"PROXY first:1;SOCKS socks:1;HTTPS secure:2;DIRECT", "ftp", {"http://first:1", ""}},
                      ListCase{"proxy;PROXY", "http", {"http://proxy:80", "http://PROXY:80"}},
                      ListCase{"direct:8080", "http", {"http://direct:8080"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
