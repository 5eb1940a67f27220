// The system's words for an error code (windows_error.h).
#include "cli/windows_error.h"

#include <stdio.h>

#include "cli/text.h"

void DescribeWindowsError(DWORD error, char* out, size_t size) {
    wchar_t message[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, message, 256, nullptr);
    // The system's sentence ends in ".\r\n", which a report line does not want.
    while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                          message[length - 1] == L' ' || message[length - 1] == L'.')) {
        --length;
    }
    Text text;
    AppendUtf8(&text, message, length);
    if (length == 0)
        text.Format("error %lu", static_cast<unsigned long>(error));
    else
        text.Format(" (error %lu)", static_cast<unsigned long>(error));
    snprintf(out, size, "%s", text.c_str());
}
