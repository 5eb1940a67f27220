// A minimal JSON checker for tavoctl's tests: IsJson is true when the text
// is one well-formed JSON value (surrounding white space allowed).
#pragma once

#include <ctype.h>
#include <string.h>

#include <string>

// Walks p through one NUL-terminated text by recursive descent; each method returns false at the
// first byte it cannot take, and otherwise leaves p just past what it took.
struct JsonChecker {
    const char* p;
    void Space() {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
    }
    bool String() {
        if (*p++ != '"') return false;
        while (*p != '"') {
            unsigned char c = static_cast<unsigned char>(*p);
            // The NUL terminator is caught here too, so an unclosed string fails instead of
            // reading past the end.
            if (c == 0 || c < 0x20) return false;
            if (c == '\\') {
                ++p;
                if (*p == 'u') {
                    for (int i = 1; i <= 4; ++i) {
                        if (!isxdigit(static_cast<unsigned char>(p[i]))) return false;
                    }
                    p += 4;
                } else if (!strchr("\"\\/bfnrt", *p) || *p == 0) {
                    return false;
                }
            }
            ++p;
        }
        ++p;
        return true;
    }
    bool Value() {
        Space();
        if (*p == '{' || *p == '[') {
            char close = *p == '{' ? '}' : ']';
            bool object = *p == '{';
            ++p;
            Space();
            // An empty {} or [] closes at once; otherwise each comma loops back for another
            // member, so a trailing comma fails in the next Value.
            if (*p == close) return ++p, true;
            for (;;) {
                if (object) {
                    Space();
                    if (!String()) return false;
                    Space();
                    if (*p++ != ':') return false;
                }
                if (!Value()) return false;
                Space();
                if (*p == ',') {
                    ++p;
                    continue;
                }
                if (*p++ != close) return false;
                return true;
            }
        }
        if (*p == '"') return String();
        for (const char* word : {"true", "false", "null"}) {
            if (strncmp(p, word, strlen(word)) == 0) return p += strlen(word), true;
        }
        // Numbers are only an optional minus and digits: "-" alone fails below, and "1.5" stops at
        // the dot, which the caller then refuses.
        const char* start = p;
        if (*p == '-') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        return p > start && p[-1] != '-';
    }
};
inline bool IsJson(const std::string& text) {
    JsonChecker checker{text.c_str()};
    if (!checker.Value()) return false;
    checker.Space();
    // Only white space may follow the value, so "1 2" fails.
    return *checker.p == '\0';
}
