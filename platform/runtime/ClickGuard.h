#pragma once

#include <chrono>

// A button that has just been shown ignores clicks for a while: the second
// click of a double click on the button it replaces would otherwise land on it.
class ClickGuard {
public:
    void IgnoreClicksFor(std::chrono::milliseconds interval) { IgnoredUntil = Clock::now() + interval; }
    bool AdmitsClick() const { return Clock::now() >= IgnoredUntil; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point IgnoredUntil = {};
};
