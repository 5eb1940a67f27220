/*
 * Converts text between UTF-16 and UTF-8 and builds the probe's one-line JSON answers from small
 * pieces. Number, Bool, Quote and the array helpers turn values into JSON text, Ok or Fail wraps
 * them into an answer object, and Answer writes that object as a line. Quote escapes only quotes,
 * backslashes and control bytes and copies all other bytes as they are, so the wide overload
 * converts to UTF-8 first. IsOk judges an answer only by the exact opening that Ok writes.
 */
#include "json.h"

#include <stdint.h>
#include <stdio.h>

std::string Utf8(const wchar_t* text) {
    if (!text || !*text) return std::string();
    // With a length of -1 the count includes the terminating null, so 1 means empty text and 0
    // means failure; the buffer holds the null and the resize below drops it.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (bytes <= 1) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, NULL, NULL);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, NULL, 0);
    if (chars <= 1) return std::wstring();
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], chars);
    out.resize(static_cast<size_t>(chars - 1));
    return out;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Quote(const wchar_t* text) { return Quote(Utf8(text)); }

std::string Number(long long value) { return std::to_string(value); }

std::string Handle(const void* handle) {
    return Number(static_cast<long long>(reinterpret_cast<uintptr_t>(handle)));
}

std::string Bool(bool value) { return value ? "true" : "false"; }

std::string RectJson(const RECT& r) {
    return "[" + Number(r.left) + "," + Number(r.top) + "," + Number(r.right) + "," +
           Number(r.bottom) + "]";
}

std::string ColourJson(COLORREF colour) {
    return "[" + Number(GetRValue(colour)) + "," + Number(GetGValue(colour)) + "," +
           Number(GetBValue(colour)) + "]";
}

std::string HexRgb(const unsigned char* bgrx, size_t pixels) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(pixels * 6);
    // Each pixel takes 4 bytes in B, G, R, X order, and c runs from 2 down to 0 to emit R, G, B;
    // bytes 0a 14 1e 00 give "1e140a".
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 2; c >= 0; --c) {
            hex += digits[bgrx[i * 4 + c] >> 4];
            hex += digits[bgrx[i * 4 + c] & 15];
        }
    return hex;
}

std::string Ok(const std::string& fields) { return "{\"ok\":true" + fields + "}"; }

std::string Fail(const std::string& why) { return "{\"ok\":false,\"error\":" + Quote(why) + "}"; }

// rfind at position 0 only tests whether the answer starts with the text.
bool IsOk(const std::string& answer) { return answer.rfind("{\"ok\":true", 0) == 0; }

void Answer(const std::string& line) {
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}
