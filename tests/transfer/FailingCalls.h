#pragma once

#include <vector>

// Has the kernel answer every later call of this process to each of the
// given system calls (__NR_ numbers) with EIO, through a seccomp filter that
// no test can take back: a test that uses it runs in a process of its own.
// False when this system does not let a process filter its own calls.
bool FailSystemCalls(const std::vector<long>& calls);
