// Messages sent or posted to the tool's main window: commands as its
// buttons and menu give them, and the system's device notices.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "query.h"

// Sends MESSAGE from a thread of its own, since a handler may hold a modal
// box open: the answer comes at once ("send": its number), the result
// later through SentQuery. RECORD, when not empty, is what lParam points at.
std::string StartSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      const std::vector<unsigned char>& record = std::vector<unsigned char>());
bool AnySends();
// Waits for every send started; the one-shot command line answers with
// their results before it ends.
void WaitForSends();

std::string DevChangeQuery(const Args& args);
std::string CommandQuery(const Args& args);
std::string PostQuery(const Args& args);
std::string SentQuery(const Args& args);
