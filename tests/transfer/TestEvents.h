#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "TestDownload.h"

// The codes and values of events, for comparing with what a test expects.
inline std::vector<std::pair<std::int32_t, std::int32_t>> CodesAndValues(const std::vector<RecordedEvent>& events) {
    std::vector<std::pair<std::int32_t, std::int32_t>> result;
    for (const RecordedEvent& event : events) {
        result.emplace_back(event.Code, event.Value);
    }
    return result;
}
