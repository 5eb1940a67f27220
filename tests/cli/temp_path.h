// A path in the temporary folder that no other test process uses: CTest runs
// each GoogleTest case as a process of its own, side by side, so a fixed
// name would let one case remove or overwrite another's file.
#pragma once

#include <stdlib.h>

#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

inline std::string TestTempPath(const char* prefix, const char* name) {
    const char* dir = getenv("TMPDIR");
#ifdef _WIN32
    if (dir == nullptr) dir = getenv("TEMP");
    int pid = _getpid();
#else
    int pid = int(getpid());
#endif
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + prefix + std::to_string(pid) + "_" +
           name;
}
