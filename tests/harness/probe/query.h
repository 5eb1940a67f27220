// A query's arguments as the command line or a serve line gives them, read
// by position; a missing argument reads as empty (0 as a number).
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "json.h"

// The tool's main window class, when a query names none.
extern const wchar_t kMainClass[];

class Args {
  public:
    explicit Args(const std::vector<std::string>& items) : items_(items) {}

    size_t size() const { return items_.size(); }
    std::string text(size_t i) const { return i < items_.size() ? items_[i] : std::string(); }
    std::wstring wide(size_t i) const { return Wide(text(i)); }
    // Decimal, or hex with 0x.
    long long number(size_t i) const { return strtoll(text(i).c_str(), NULL, 0); }
    // Hex RGB without 0x (ffffff), or fallback when absent.
    DWORD rgb(size_t i, DWORD fallback) const {
        return i < items_.size() ? static_cast<DWORD>(strtoul(items_[i].c_str(), NULL, 16))
                                 : fallback;
    }
    HWND window(size_t i) const {
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(number(i)));
    }
    // A window class argument; the main window's class when absent.
    std::wstring windowClass(size_t i) const {
        return i < items_.size() ? wide(i) : std::wstring(kMainClass);
    }

  private:
    std::vector<std::string> items_;
};

typedef std::string (*Query)(const Args& args);
