// Windows only: a system error code as the words a message can carry.
#pragma once

#include <windows.h>

#include <stddef.h>

// The system's words for an error code, in UTF-8, followed by
// "(error N)"; just "error N" when the system has no words for it.
void DescribeWindowsError(DWORD error, char* out, size_t size);
