#include "platform/Fault.h"

#include <cstdio>

void ReportFault(std::string_view message) {
    // The explicit length is needed because a string_view need not end in a null byte.
    std::fprintf(stderr, "brelvo-upgrade: %.*s\n", static_cast<int>(message.size()), message.data());
}
