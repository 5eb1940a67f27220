// Whole files and UTF-8 text for the Windows test programs, written once
// for all of them.
#pragma once

#include <windows.h>

#include <string>

#include "platform/scoped_win.h"

// A wide string as UTF-8, for messages and comparisons with byte files.
inline std::string Utf8(const std::wstring& text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
    out.resize(size_t(bytes) - 1);
    return out;
}

// The whole file; empty when it cannot be opened, and then `exists`, when
// given, is false. Shared for reading, writing and deleting: the spooler may
// still hold a port file open.
inline std::string ReadFileBytes(const std::wstring& path, bool* exists = nullptr) {
    std::string bytes;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (exists != nullptr) *exists = file.valid();
    if (!file.valid()) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

// Writes the file anew; true when every byte was written.
inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}
