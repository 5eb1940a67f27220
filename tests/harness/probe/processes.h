// Processes: the process list, ending processes, a process's objects and
// memory, repeated runs that show whether those grow (leak), and a file
// held locked by the probe's own process.
#pragma once

#include <windows.h>

#include <string>

#include "query.h"

// "true" when PID is a 32-bit process on 64-bit Windows, "false" when it is
// not, "null" when that cannot be asked.
std::string Wow64Json(DWORD pid);

std::string ProcsQuery(const Args& args);
std::string TerminateQuery(const Args& args);
std::string EndInstallersQuery(const Args& args);
std::string ResourcesQuery(const Args& args);
std::string GdiSelfQuery(const Args& args);
// One-shot only: they write lines while they run.
std::string LeakQuery(const Args& args);
std::string LockQuery(const Args& args);
