// The probe's answers: one JSON object per line, built from these pieces.
#pragma once

#include <windows.h>

#include <string>

std::string Utf8(const wchar_t* text);
std::wstring Wide(const std::string& text);

std::string Quote(const std::string& text);
std::string Quote(const wchar_t* text);
std::string Number(long long value);
std::string Handle(const void* handle);
std::string Bool(bool value);
std::string RectJson(const RECT& r);
std::string ColourJson(COLORREF colour);

// Pixels as hex RGB, 6 digits each, from 32-bit BGRX rows.
std::string HexRgb(const unsigned char* bgrx, size_t pixels);

// {"ok":true...} with the given fields (each starting with a comma), and
// {"ok":false,"error":WHY}.
std::string Ok(const std::string& fields = std::string());
std::string Fail(const std::string& why);
bool IsOk(const std::string& answer);

// Writes one answer line to standard output and flushes it at once.
void Answer(const std::string& line);
