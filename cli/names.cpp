// Setting rows and their options found by label, number or English word.
#include "cli/names.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "cli/text.h"
#include "printer/settings_command.h"

namespace {

// Indexed by row number. Slot 0 is empty, and every lookup starts at row 1, so the empty string is
// never matched.
const char* const kEnglishRowNames[kSettingRows] = {
    "", "page-length", "auto-cut", "auto-wrap", "direction", "emulation", "feed-wait",
};

// English words for labels, for keyboards without Chinese input.
struct LabelWord {
    const char* word;
    const wchar_t* label;
};
// A word counts only when the row has an option with exactly that label, so "on" finds nothing on
// a row without 开.
const LabelWord kLabelWords[] = {
    {"off", L"关"},
    {"on", L"开"},
    {"no", L"否"},
    {"yes", L"是"},
    {"bidirectional", L"双向"},
    {"unidirectional", L"单向"},
    {"auto", L"自动"},
    {"custom", L"自定义"},
};

// Spaces dropped, ASCII lower case, 英寸 as "in" and 秒 as "s".
void NormaliseLabel(const char* text, Text* out) {
    // The byte counts 6 and 3 used below are the lengths of these two UTF-8 sequences.
    static const char kInch[] = "\xE8\x8B\xB1\xE5\xAF\xB8";  // 英寸
    static const char kSecond[] = "\xE7\xA7\x92";            // 秒
    out->Clear();
    // For example, "8 英寸" becomes "8in" and "Auto Cut" becomes "autocut". Hyphens and other
    // characters are kept.
    for (const char* p = text; *p != '\0';) {
        if (strncmp(p, kInch, 6) == 0) {
            out->Append("in");
            p += 6;
        } else if (strncmp(p, kSecond, 3) == 0) {
            out->Append("s");
            p += 3;
        } else {
            char c = *p++;
            if (c == ' ' || c == '\t') continue;
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            out->AppendChar(c);
        }
    }
}

// A whole non-negative decimal number, or -1.
long ParseIndex(const char* text) {
    // The cap of 6 digits keeps the value below 1,000,000, so it cannot overflow. Signs, an empty
    // string and any non-digit give -1.
    if (*text == '\0' || strlen(text) > 6) return -1;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

bool SameNormalised(const char* a, const wchar_t* label) {
    Text utf8, left, right;
    ToUtf8(label, &utf8);
    NormaliseLabel(a, &left);
    NormaliseLabel(utf8.c_str(), &right);
    // An input that normalises to nothing, such as "" or all spaces, never matches.
    return left.size() > 0 && strcmp(left.c_str(), right.c_str()) == 0;
}

// The option of `row` whose label an English word stands for, or -1.
int FindOptionByWord(int row, const char* text) {
    const SettingRow& setting = SettingTable[row];
    Text word;
    NormaliseLabel(text, &word);
    // The word is normalised first, so "ON" and " on " both match "on".
    for (const LabelWord& entry : kLabelWords) {
        if (strcmp(word.c_str(), entry.word) != 0) continue;
        for (int option = 0; option < setting.optionCount; ++option) {
            if (wcscmp(OptionLabel(row, option), entry.label) == 0) return option;
        }
    }
    return -1;
}

}  // namespace

const char* SettingEnglishName(int row) { return kEnglishRowNames[row]; }

const wchar_t* OptionLabel(int row, int option) {
    // Labels are stored in one flat array. For example, a row with firstLabel 4 finds option 2 at
    // OptionLabels[6].
    return OptionLabels[SettingTable[row].firstLabel + option];
}

int FindSettingRow(const char* text) {
    long number = ParseIndex(text);
    // A number wins over names, so "3" is row 3. "0" and out-of-range numbers fall through to the
    // label and English-name checks.
    if (number >= 1 && number < kSettingRows) return int(number);
    for (int row = 1; row < kSettingRows; ++row) {
        if (SameNormalised(text, SettingRowNames[row])) return row;
        Text english;
        NormaliseLabel(text, &english);
        // The English name is compared with the normalised text, so "Auto-Cut" matches "auto-cut"
        // but "auto cut" does not.
        if (strcmp(english.c_str(), kEnglishRowNames[row]) == 0) return row;
    }
    return -1;
}

int FindOption(int row, const char* text) {
    const SettingRow& setting = SettingTable[row];
    // The order is the shown label, then an English word, then the option number. A label made of
    // digits is therefore found before the number it spells.
    for (int option = 0; option < setting.optionCount; ++option) {
        if (SameNormalised(text, OptionLabel(row, option))) return option;
    }
    int byWord = FindOptionByWord(row, text);
    if (byWord >= 0) return byWord;
    long number = ParseIndex(text);
    if (number >= 0 && number < setting.optionCount) return int(number);
    return -1;
}

namespace {

// Edit distance between two code-point strings (insert, delete, replace),
// each at most 64 long; longer ones count as far apart.
int EditDistance(const wchar_t* a, const wchar_t* b) {
    // Longer strings are not compared, so the single row buffer of 65 ints is always enough.
    size_t m = wcslen(a), n = wcslen(b);
    if (m > 64 || n > 64) return 1000;
    // One row holds the previous line of the table. `diagonal` keeps the old row[j-1] before it is
    // overwritten. For example, "cat" against "cut" gives 1.
    int row[65];
    for (size_t j = 0; j <= n; ++j) row[j] = int(j);
    for (size_t i = 1; i <= m; ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= n; ++j) {
            int above = row[j];
            int best = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            if (above + 1 < best) best = above + 1;
            if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
            row[j] = best;
            diagonal = above;
        }
    }
    return row[n];
}

}  // namespace

int NearestSettingRow(const char* text) {
    Text normalised;
    NormaliseLabel(text, &normalised);
    // The typed text is normalised, while the row label below is compared as stored. For example,
    // "autocut" is 1 from "auto-cut".
    wchar_t* typed = WideFromUtf8(normalised.c_str());
    if (typed == nullptr) return -1;
    // Starting at 3 accepts only distances of 0 to 2. The strict comparison keeps the earlier row
    // on a tie.
    int best = -1, bestDistance = 3;
    for (int row = 1; row < kSettingRows; ++row) {
        wchar_t* english = WideFromUtf8(kEnglishRowNames[row]);
        // A failed conversion counts as far apart rather than ending the search.
        int distance = english != nullptr ? EditDistance(typed, english) : 1000;
        free(english);
        int label = EditDistance(typed, SettingRowNames[row]);
        if (label < distance) distance = label;
        if (distance < bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    free(typed);
    return best;
}
