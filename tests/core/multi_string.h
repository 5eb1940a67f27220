// The model list as the tests hand it to the code under test: a
// multi-string, each line terminated by a NUL and the list by an empty line,
// as GetPrivateProfileSectionW fills its buffer.
#pragma once

#include <string>
#include <vector>

inline std::vector<wchar_t> MultiString(const std::vector<std::wstring>& lines) {
    std::vector<wchar_t> list;
    for (const std::wstring& line : lines) {
        list.insert(list.end(), line.begin(), line.end());
        list.push_back(L'\0');
    }
    list.push_back(L'\0');
    return list;
}
