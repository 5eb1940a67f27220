// Windows and message boxes: the tool's main window and controls, the boxes
// it shows, and what a user or the system does to them (press, close, a
// new text, a repaint).
#pragma once

#include <windows.h>

#include <string>

#include "query.h"

// Shared with the other concerns.
HWND FindMain(const wchar_t* className);
std::wstring WindowText(HWND window);
std::wstring ClassOf(HWND window);
// SendMessageTimeoutW that gives up on a hung window: -1 when it did.
LRESULT SendQuiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

std::string MainQuery(const Args& args);
std::string CountQuery(const Args& args);
std::string ChildrenQuery(const Args& args);
std::string ComboItemsQuery(const Args& args);
std::string BoxesQuery(const Args& args);
std::string PressQuery(const Args& args);
std::string CloseQuery(const Args& args);
std::string ForegroundQuery(const Args& args);
std::string DefaultCaptionQuery(const Args& args);
std::string SetTextQuery(const Args& args);
std::string RedrawQuery(const Args& args);
