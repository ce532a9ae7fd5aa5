#pragma once

#include <cstdio>
#include <string_view>

#include "settings/BuildSettings.h"

// The test programs that build the whole window are built with an update
// address of their own; one on another host than 127.0.0.1 would let a
// click on Start reach a server of the maker's, or anyone's.

// Whether the address names the host 127.0.0.1 itself, with or without a port.
inline bool IsLoopbackAddress(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = address.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of(":/?#")) == "127.0.0.1";
}

// False, after saying why on stderr, when the program's address is not the tests' own.
inline bool BuiltWithTheTestsAddress() {
    if (IsLoopbackAddress(UpdateUrl)) {
        return true;
    }
    std::fprintf(stderr, "these tests are built with the update address %s, which is not on 127.0.0.1: not run\n",
                 UpdateUrl);
    return false;
}
