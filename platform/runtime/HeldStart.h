#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

// How long a program start waits out a file that something holds for a
// moment (a virus scanner reading a new executable, a handle about to be
// closed) before it reports the failure.
inline constexpr std::chrono::seconds StartPatience{10};

// Calls start until it returns an error for which held is false (0 for
// success included), or until StartPatience has passed, with pauses that
// grow from 50 ms to 1 s; returns the last error.
template <typename Start, typename Held>
auto StartUnlessHeldLonger(Start start, Held held) {
    const auto deadline = std::chrono::steady_clock::now() + StartPatience;
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
        const auto error = start();
        const auto now = std::chrono::steady_clock::now();
        if (!held(error) || now >= deadline) {
            return error;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}
