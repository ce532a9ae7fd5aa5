#pragma once

#include <initializer_list>

// Has the kernel answer every later call of this process to each of the
// given system calls (__NR_ numbers) with EIO, through a seccomp filter that
// no test can take back: a test that uses it has a program of its own. False
// when this system does not let a process filter its own calls.
bool FailSystemCalls(std::initializer_list<long> calls);
