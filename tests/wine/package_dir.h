// What the Windows tests that start tavoctl and the installers share: the
// paths of the programs they are given, a package directory of their own
// whose name has spaces and Chinese characters, removed with all it holds,
// the installer's way of writing a path with spaces, and environment
// variables set for the programs they start.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// A path from the build, given on the command line: a Unix path reaches a
// Windows program through drive Z:, which Wine maps to the root.
inline std::wstring PathFromArgument(std::wstring path) {
    if (!path.empty() && path[0] == L'/') {
        for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
        path = L"Z:" + path;
    }
    return path;
}

// Wine may release the image of a program that has just ended a moment
// after its process handle is signalled; until then the file cannot go.
inline bool DeleteSoon(const std::wstring& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        Sleep(50);
    }
    return false;
}

// Removes the directory and all it holds; an empty path, which would name
// the root of the current drive, is left alone.
inline void RemoveTree(const std::wstring& path) {
    if (path.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteSoon(child);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// A new directory "<temp><prefix> <pid>-<serial>" with an empty data
// folder, one per call: a file that cannot be removed (see DeleteSoon)
// holds up no later test. Empty when it cannot be made.
inline std::wstring FreshPackageDirectory(const wchar_t* prefix) {
    wchar_t temp[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    static int serial = 0;
    wchar_t name[MAX_PATH];
    wsprintfW(name, L"%s%s %lu-%d", temp, prefix, GetCurrentProcessId(), ++serial);
    const std::wstring package = name;
    RemoveTree(package);
    if (!CreateDirectoryW(package.c_str(), nullptr) ||
        !CreateDirectoryW((package + L"\\data").c_str(), nullptr)) {
        return std::wstring();
    }
    return package;
}

// The path with every space written as "*", as the installer's command line
// takes it (docs/package.md, "The installer contract").
inline std::wstring Stars(std::wstring path) {
    for (wchar_t& c : path) c = c == L' ' ? L'*' : c;
    return path;
}

// Environment variables set for the programs a test starts, and removed
// again when the scope ends.
class ScopedVariables {
  public:
    typedef std::vector<std::pair<const wchar_t*, std::wstring>> List;
    explicit ScopedVariables(const List& values) {
        for (const auto& value : values) Set(value.first, value.second);
    }
    ScopedVariables(const wchar_t* name, const std::wstring& value) { Set(name, value); }
    ~ScopedVariables() {
        for (const wchar_t* name : names_) SetEnvironmentVariableW(name, nullptr);
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

  private:
    void Set(const wchar_t* name, const std::wstring& value) {
        SetEnvironmentVariableW(name, value.c_str());
        names_.push_back(name);
    }
    std::vector<const wchar_t*> names_;
};
