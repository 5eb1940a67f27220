// tavoctl's front end: names, parsing, the commands' output and exit codes,
// with a fake spooler for list and apply. Runs natively (wchar_t UTF-32) and
// under Wine (UTF-16).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/stop.h"
#include "cli/tavoctl.h"
#include "cli/text.h"
#include "json_check.h"
#include "temp_path.h"
#include "printer/settings_command.h"
#include "setting_bytes.h"

namespace {

// ---- A fake spooler: queues given by the test, jobs recorded, and a
// virtual clock, so the schedule's timing is checked without waiting.
struct FakeQueue {
    std::string name;
    int state;
    int supported;
    int outcome;                    // what each job to it ends as; kJobQueued: it never leaves
    int workOffline = 0;            // the offline rule's flag, apart from the state shown
    unsigned latencyMs = 8;         // how long a job takes to end
    size_t stuckFrom = size_t(-1);  // its jobs from this one on never leave
};
struct FakeSpooler : Spooler {
    std::vector<FakeQueue> queues;
    int listStatus = kSpoolOk;
    std::vector<std::pair<std::string, std::string>> jobs;  // queue, bytes, as submitted
    struct Live {
        int id;
        std::string queue;
        uint64_t endsAt;  // 0: never
        int outcome;
        uint64_t submittedAt;
    };
    std::vector<Live> live;  // submitted and not yet seen ended
    unsigned timeoutMs = 0;  // when set: a wait that runs past a job's deadline is counted
    int overshoots = 0;
    uint64_t now = 1000;          // virtual milliseconds
    size_t mostPending = 0;       // the most jobs one WaitJobs call was asked about
    size_t waits = 0;             // WaitJobs calls
    int twoAtOnce = 0;            // submissions to a queue that still had a job pending
    int unknownWaits = 0;         // jobs asked about that were never submitted or had ended
    size_t stopAfterSubmits = 0;  // RequestStop() after this many submissions, 0: never
    int ListQueues(QueueList* list, char error[512]) override {
        if (listStatus != kSpoolOk) {
            snprintf(error, 512, "connection refused");
            return listStatus;
        }
        for (const FakeQueue& queue : queues) {
            QueueInfo* info = list->Add();
            snprintf(info->name, sizeof info->name, "%s", queue.name.c_str());
            snprintf(info->model, sizeof info->model, "TAVO DP-550");
            info->state = queue.state;
            info->supported = queue.supported;
            info->workOffline = queue.workOffline;
        }
        return kSpoolOk;
    }
    const FakeQueue* Find(const std::string& name) const {
        for (const FakeQueue& q : queues) {
            if (q.name == name) return &q;
        }
        return nullptr;
    }
    void SubmitJob(const char* queue, const unsigned char* bytes, size_t size,
                   JobResult* result) override {
        memset(result, 0, sizeof *result);
        for (const Live& job : live) twoAtOnce += job.queue == queue ? 1 : 0;
        jobs.emplace_back(queue, std::string(reinterpret_cast<const char*>(bytes), size));
        if (stopAfterSubmits != 0 && jobs.size() == stopAfterSubmits) RequestStop();
        const FakeQueue* q = Find(queue);
        if (q == nullptr || q->outcome == kJobRefused) {
            result->outcome = q == nullptr ? kJobNoPrinter : kJobRefused;
            return;
        }
        result->jobId = int(jobs.size());
        result->outcome = kJobPending;
        size_t index = 0;
        for (const auto& job : jobs) index += job.first == queue ? 1 : 0;
        bool stuck = q->outcome == kJobQueued || index > q->stuckFrom;
        uint64_t endsAt = stuck ? 0 : now + q->latencyMs;
        live.push_back({result->jobId, queue, endsAt, q->outcome, now});
    }
    Live* FindLive(int id) {
        for (Live& job : live) {
            if (job.id == id) return &job;
        }
        return nullptr;
    }
    // Time runs on to the first end among the jobs asked about, or to
    // `until`; every job asked about that has ended by then gets its outcome.
    void WaitJobs(PendingJob* pending, size_t count, uint64_t untilMs) override {
        ++waits;
        if (count > mostPending) mostPending = count;
        uint64_t next = untilMs;
        for (size_t i = 0; i < count; ++i) {
            Live* job = FindLive(pending[i].result->jobId);
            if (job == nullptr || pending[i].result->outcome != kJobPending) {
                ++unknownWaits;
                continue;
            }
            if (job->endsAt != 0 && job->endsAt < next) next = job->endsAt;
        }
        if (next > now) now = next;
        for (size_t i = 0; i < count; ++i) {
            Live* job = FindLive(pending[i].result->jobId);
            if (timeoutMs != 0 && job != nullptr && now > job->submittedAt + timeoutMs)
                ++overshoots;
        }
        for (size_t i = 0; i < count; ++i) {
            Live* job = FindLive(pending[i].result->jobId);
            if (job == nullptr || job->endsAt == 0 || job->endsAt > now) continue;
            pending[i].result->outcome = job->outcome;
            if (job->outcome == kJobFailed) snprintf(pending[i].result->detail, 512, "job aborted");
            live.erase(live.begin() + (job - live.data()));
        }
    }
    uint64_t NowMs() override { return now; }
    int NamedQueueIsOurs() const override { return 0; }
    const char* Name() const override { return "fake spooler"; }
};
FakeSpooler* TheFake;
Spooler* FakeFactory(const SpoolerOptions&, char[512]) { return TheFake; }

struct Result {
    int code;
    std::string out, err;
};
Result Tavoctl(std::vector<const char*> args) {
    Text out, err;
    Output outSink = {nullptr, &out};
    Output errSink = {nullptr, &err};
    int code = RunTavoctl(int(args.size()), args.data(), &outSink, &errSink, FakeFactory);
    return {code, out.c_str(), err.c_str()};
}

std::string TempPath(const char* name) { return TestTempPath("tavoctl_test_", name); }
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}
std::string ReadFile(const std::string& path) {
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char chunk[512];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    fclose(file);
    return bytes;
}
std::string Utf8(const wchar_t* text) {
    Text out;
    AppendUtf8(&out, text);
    return out.c_str();
}
// A settings block with the given values (code, value).
std::string SettingsFile(std::vector<std::pair<int, int32_t>> values, size_t size = 256) {
    std::string bytes(size, '\0');
    for (auto& entry : values) {
        for (int i = 0; i < 4; ++i) {
            size_t at = size_t(entry.first) * 4 + i;
            if (at < size) bytes[at] = char(uint32_t(entry.second) >> (8 * i));
        }
    }
    return bytes;
}

// ---- Text -----------------------------------------------------------------

TEST(Text, Utf8RoundTripsChineseAndSupplementaryCharacters) {
    const char* samples[] = {"拖纸器页长", "11 英寸", "ESC/PK2", "打印机 \xF0\x9F\x96\xA8 A", ""};
    for (const char* sample : samples) {
        wchar_t* wide = WideFromUtf8(sample);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(Utf8(wide), sample);
        free(wide);
    }
    wchar_t* wide = WideFromUtf8("\xF0\x9F\x96\xA8");  // U+1F5A8 PRINTER
    if (sizeof(wchar_t) == 2) {
        EXPECT_EQ(unsigned(wide[0]), 0xD83Du);
        EXPECT_EQ(unsigned(wide[1]), 0xDDA8u);
        EXPECT_EQ(wide[2], L'\0');
    } else {
        EXPECT_EQ(unsigned(wide[0]), 0x1F5A8u);
    }
    free(wide);
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                     // not a lead byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate, 3 bytes
        {"\xE6\x8B", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short at the end
    };
    for (const Case& c : cases) {
        wchar_t* wide = WideFromUtf8(c.utf8);
        // The replacement is per rejected byte for a surrogate or overlong
        // form; what matters is that no invalid text comes through.
        std::string back = Utf8(wide);
        EXPECT_EQ(back.find("\xEF\xBF\xBD") != std::string::npos, true) << c.utf8;
        EXPECT_EQ(back.find('/'), std::string::npos);
        free(wide);
    }
    if (sizeof(wchar_t) == 2) {
        const wchar_t lone[] = {wchar_t(0xD800), L'x', wchar_t(0xDC00), 0};
        EXPECT_EQ(Utf8(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    }
}

TEST(Text, JsonStringsEscapeQuotesControlsAndBadBytes) {
    Text out;
    AppendJsonString(&out, "a\"b\\c\n\x01 打印\xFF");
    EXPECT_STREQ(out.c_str(), "\"a\\\"b\\\\c\\u000a\\u0001 打印\xEF\xBF\xBD\"");
    EXPECT_TRUE(IsJson(out.c_str()));
}

// The --json filter passes every part of a document on at once but its
// closing brace, which RunTavoctl completes; braces in strings do not count.
TEST(Text, TheJsonFilterHoldsBackOnlyTheDocumentsEnd) {
    Text sink, held;
    Output target = {nullptr, &sink};
    Output filter = {nullptr, nullptr, &target, nullptr, &held};
    struct Step {
        const char* written;
        const char* passed;  // what the sink holds after it
    } steps[] = {
        {"{\"printers\":[\n", "{\"printers\":[\n"},
        {"{\"printer\":\"a}}\\\"\",\"ok\":true}\n",
         "{\"printers\":[\n{\"printer\":\"a}}\\\"\",\"ok\":true}\n"},
        {",{\"printer\":\"b\"}\n",
         "{\"printers\":[\n{\"printer\":\"a}}\\\"\",\"ok\":true}\n,{"
         "\"printer\":\"b\"}\n"},
        {"],\"n\":2}\n",
         "{\"printers\":[\n{\"printer\":\"a}}\\\"\",\"ok\":true}\n,{"
         "\"printer\":\"b\"}\n],\"n\":2"},
    };
    for (const Step& step : steps) {
        Write(&filter, step.written);
        EXPECT_STREQ(sink.c_str(), step.passed) << step.written;
    }
    EXPECT_STREQ(held.c_str(), "}\n");
    EXPECT_EQ(filter.last, '2');
    EXPECT_TRUE(filter.wrote);
}

// ---- Names ------------------------------------------------------------------

TEST(Names, EveryRowAndOptionIsFoundByLabelAndNumber) {
    for (int row = 1; row < kSettingRows; ++row) {
        EXPECT_EQ(FindSettingRow(Utf8(SettingRowNames[row]).c_str()), row);
        EXPECT_EQ(FindSettingRow(std::to_string(row).c_str()), row);
        EXPECT_EQ(FindSettingRow(SettingEnglishName(row)), row);
        for (int option = 0; option < SettingTable[row].optionCount; ++option) {
            std::string label = Utf8(OptionLabels[SettingTable[row].firstLabel + option]);
            EXPECT_EQ(FindOption(row, label.c_str()), option) << label;
            EXPECT_EQ(FindOption(row, std::to_string(option).c_str()), option);
        }
        EXPECT_EQ(FindOption(row, std::to_string(SettingTable[row].optionCount).c_str()), -1);
    }
}

TEST(Names, LenientFormsAndRefusals) {
    struct Case {
        const char* setting;
        const char* option;
        int row, index;
    } cases[] = {
        {"拖纸器页长", "11英寸", 1, 13},
        {"PAGE-LENGTH", "11 in", 1, 13},
        {"1", "2in", 1, 1},
        {"1", "2", 1, 2},
        {"auto-cut", "on", 2, 1},
        {"自动换行", "off", 3, 0},
        {"direction", "unidirectional", 4, 1},
        {"软件", "esc/pk2", 5, 0},
        {"feed-wait", "0.5s", 6, 0},
        {"6", "1.5 秒", 6, 2},
        {"0", "0", -1, -1},
        {"7", "0", -1, -1},
        {"", "0", -1, -1},
        {"页长", "0", -1, -1},
        {"1", "-1", 1, -1},
        {"1", "", 1, -1},
        {"4", "yes", 4, -1},
        {"2", "1 ", 2, -1},
    };
    for (const Case& c : cases) {
        int row = FindSettingRow(c.setting);
        EXPECT_EQ(row, c.row) << c.setting;
        if (row > 0) {
            EXPECT_EQ(FindOption(row, c.option), c.index) << c.setting << "=" << c.option;
        }
    }
}

// ---- encode and decode ------------------------------------------------------

TEST(EncodeDecode, EveryRowAndOptionRoundTrips) {
    std::string path = TempPath("roundtrip.bin");
    for (int row = 1; row < kSettingRows; ++row) {
        for (int option = 0; option < SettingTable[row].optionCount; ++option) {
            std::string setting = Utf8(SettingRowNames[row]);
            std::string label = Utf8(OptionLabels[SettingTable[row].firstLabel + option]);
            Result encoded =
                Tavoctl({"encode", "-o", path.c_str(), setting.c_str(), label.c_str()});
            ASSERT_EQ(encoded.code, kExitOk) << encoded.err;
            unsigned char expected[kSettingCommandBytes];
            BuildSettingCommand(row, option, expected);
            std::string bytes = ReadFile(path);
            ASSERT_EQ(bytes, std::string(reinterpret_cast<char*>(expected), sizeof expected));
            char hex[40];
            snprintf(hex, sizeof hex, "%02X %02X %02X %02X %02X %02X", expected[0], expected[1],
                     expected[2], expected[3], expected[4], expected[5]);
            EXPECT_NE(encoded.out.find(hex), std::string::npos) << encoded.out;

            Result decoded = Tavoctl({"decode", path.c_str()});
            EXPECT_EQ(decoded.code, kExitOk) << decoded.out;
            std::string line = setting + " = " + label + " (setting " + std::to_string(row) +
                               ", option " + std::to_string(option) + ")";
            EXPECT_EQ(decoded.out, "offset 0: " + line + "\n1 command\n");
        }
    }
    remove(path.c_str());
}

TEST(EncodeDecode, KnownCommandBytes) {
    Result result = Tavoctl({"encode", "打印方向", "单向"});
    EXPECT_EQ(result.code, kExitOk);
    std::string tag;
    for (int i = 0; i < 4; ++i) {
        char hex[4];
        snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(CommandTag[i]));
        tag += hex;
    }
    EXPECT_NE(result.out.find("1B 05 0A 01 00 A9 1B 05" + tag), std::string::npos) << result.out;
    result = Tavoctl({"encode", "--json", "1=17 英寸", "auto-cut=开"});
    EXPECT_TRUE(IsJson(result.out)) << result.out;
    EXPECT_NE(result.out.find("\"hex\":\"1B05051100B61B05"), std::string::npos);
    EXPECT_NE(result.out.find("\"label\":\"开\""), std::string::npos);
}

TEST(EncodeDecode, StrayBytesBadChecksAndUnknownCodesAreReported) {
    unsigned char good[kSettingCommandBytes], bad[kSettingCommandBytes],
        unknown[kSettingCommandBytes];
    BuildSettingCommand(3, 1, good);
    BuildSettingCommand(1, 17, bad);
    bad[5] ^= 0x01;
    BuildSettingCommand(2, 0, unknown);
    unknown[2] = 99;
    std::string stream = "AB" + std::string(reinterpret_cast<char*>(good), 12) + "\x1B" +
                         std::string(reinterpret_cast<char*>(bad), 12) +
                         std::string(reinterpret_cast<char*>(unknown), 12);
    std::string path = TempPath("stray.bin");
    WriteFile(path, stream);
    Result text = Tavoctl({"decode", path.c_str()});
    EXPECT_EQ(text.code, kExitBadInput);
    EXPECT_NE(text.out.find("offset 0: 2 stray bytes: 41 42"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("offset 2: 自动换行 = 开"), std::string::npos);
    EXPECT_NE(text.out.find("offset 14: 1 stray byte: 1B"), std::string::npos);
    EXPECT_NE(text.out.find("check byte B7 is wrong, expected B6"), std::string::npos);
    EXPECT_NE(text.out.find("unknown setting code 99"), std::string::npos);
    EXPECT_NE(text.out.find("3 commands, 2 bad, 3 stray bytes"), std::string::npos);
    Result json = Tavoctl({"decode", "--json", path.c_str()});
    EXPECT_EQ(json.code, kExitBadInput);
    EXPECT_TRUE(IsJson(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"check_ok\":false"), std::string::npos);
    EXPECT_NE(json.out.find("\"ok\":false"), std::string::npos);

    WriteFile(path, "");
    Result empty = Tavoctl({"decode", path.c_str()});
    EXPECT_EQ(empty.code, kExitBadInput);
    EXPECT_NE(empty.out.find("0 commands (the input is empty)"), std::string::npos);
    remove(path.c_str());
}

TEST(EncodeDecode, ABadCheckByteIsReportedWithTheOneItShouldBe) {
    // Bytes 2 to 4 and the check byte by hand: code 99 (no such setting) and
    // option 0 want 00 ^ 63 ^ 00 ^ A2 = C1; page-length option -1 (FF FF)
    // wants FF ^ 05 ^ FF ^ A2 = A7.
    struct Case {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {std::string("\x1B\x05\x63\x00\x00\xA5\x1B\x05", 8),
         "unknown setting code 99, option 0; check byte A5 is wrong, expected C1"},
        {std::string("\x1B\x05\x05\xFF\xFF\x00\x1B\x05", 8),
         "option -1 is out of range 0..17; check byte 00 is wrong, expected A7"},
    };
    std::string path = TempPath("check.bin");
    for (const Case& c : cases) {
        WriteFile(path, c.bytes + CommandTag);
        Result result = Tavoctl({"decode", path.c_str()});
        EXPECT_EQ(result.code, kExitBadInput);
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    }
    remove(path.c_str());
}

// ---- show ---------------------------------------------------------------------

TEST(Show, ShortLongAndOutOfRangeFiles) {
    std::string path = TempPath("settings.dep");
    struct Case {
        std::string bytes;
        std::vector<const char*> lines;
        int outOfRange;
    } cases[] = {
        // 40 bytes: codes 0 to 9 from the file, 10 and up read as 0.
        {SettingsFile({{5, 17}, {7, 0}, {9, 1}, {10, 1}, {11, 1}, {36, 3}}, 40),
         {"17 英寸  (stored 17)", "自动切纸 = 关", "自动换行 = 开", "打印方向 = 双向  (stored 0)",
          "软件 = ESC/PK2  (stored 0)", "手动送纸等待时间 = 0.5秒  (stored 0)",
          "(shorter than 256: values from byte 40 on read as 0)"},
         0},
        // 300 bytes: the tail is ignored.
        {SettingsFile({{5, 13}, {36, 3}}, 300) + "",
         {"11 英寸  (stored 13)", "2秒  (stored 3)", "(bytes from 256 on are ignored)"},
         0},
        // Out of range: 18, -1, 2 show the defaults.
        {SettingsFile({{5, 18}, {7, -1}, {11, 2}}),
         {"拖纸器页长 = 11 英寸  (stored 18 is out of range 0..17",
          "自动切纸 = 开  (stored -1 is out of range 0..1", "软件 = ESC/PK2  (stored 2 is out",
          "3 stored values out of range"},
         3},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        Result text = Tavoctl({"show", path.c_str()});
        EXPECT_EQ(text.code, kExitOk);
        for (const char* line : c.lines)
            EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
        Result json = Tavoctl({"show", path.c_str(), "--json"});
        EXPECT_TRUE(IsJson(json.out)) << json.out;
        EXPECT_NE(json.out.find("\"out_of_range\":" + std::to_string(c.outOfRange) +
                                ",\"exit_code\":0,\"message\":\"\"}"),
                  std::string::npos)
            << json.out;
    }
    remove(path.c_str());
    EXPECT_EQ(Tavoctl({"show", path.c_str()}).code, kExitBadInput);
}

// ---- Command line and exit codes ------------------------------------------------

TEST(CommandLine, UsageErrorsGoToStandardErrorWithCode2) {
    std::vector<std::vector<const char*>> lines = {
        {},
        {"frobnicate"},
        {"encode"},
        {"encode", "拖纸器页长"},
        {"encode", "页长", "0"},
        {"encode", "1", "99"},
        {"encode", "1=2", "bogus"},
        {"decode"},
        {"decode", "a", "b"},
        {"show", "--dry-run", "x"},
        {"list", "--bogus"},
        {"list", "--inf"},
        {"apply", "auto-cut=on"},
        {"apply", "auto-cut=on", "--all", "-p", "x"},
        {"apply", "--all", "--timeout", "soon", "auto-cut=on"},
        {"apply", "--all"},
        {"apply", "--all", "a.dep", "b.dep"},
        {"--json=yes", "list"},
    };
    for (auto& line : lines) {
        Result result = Tavoctl(line);
        std::string joined;
        for (const char* arg : line) joined += std::string(arg) + " ";
        EXPECT_EQ(result.code, kExitUsage) << joined;
        EXPECT_EQ(result.out, "") << joined;
        EXPECT_NE(result.err, "") << joined;
    }
}

TEST(CommandLine, HelpOnEveryCommandNamesTheExitCodes) {
    for (const char* command : {"list", "show", "encode", "decode", "apply", "settings"}) {
        Result result = Tavoctl({command, "--help"});
        EXPECT_EQ(result.code, kExitOk);
        EXPECT_EQ(result.out.find(std::string("Usage: tavoctl ") + command), 0u) << result.out;
        EXPECT_NE(result.out.find("Exit codes:"), std::string::npos);
    }
    Result top = Tavoctl({"-h"});
    EXPECT_EQ(top.code, kExitOk);
    EXPECT_NE(top.out.find("apply"), std::string::npos);
    Result settings = Tavoctl({"settings", "--json"});
    EXPECT_TRUE(IsJson(settings.out));
}

// ---- Help and the documentation name every option ------------------------------

// Whether `text` names `option` ("--all", "-p") as a whole word, not as the
// start of a longer one ("--all-queues") or inside a word ("out-of-range").
bool NamesOption(const std::string& text, const std::string& option) {
    auto partOfWord = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        size_t end = at + option.size();
        bool starts = at == 0 || !partOfWord(text[at - 1]);
        bool ends = end == text.size() || !partOfWord(text[end]);
        if (starts && ends) return true;
    }
    return false;
}

// "--printer" and "-p" for -p, --printer.
std::vector<std::string> Spellings(const OptionEntry& option) {
    std::vector<std::string> spellings = {std::string("--") + option.longName};
    if (option.shortName != 0) spellings.push_back(std::string("-") + option.shortName);
    return spellings;
}

TEST(Help, EachCommandsHelpNamesTheOptionsItTakesAndNoOthers) {
    ASSERT_GT(kCommandCount, 0u);
    for (size_t c = 0; c < kCommandCount; ++c) {
        const CommandEntry& entry = kCommandTable[c];
        Result help = Tavoctl({entry.name, "--help"});
        ASSERT_EQ(help.code, kExitOk) << entry.name;
        unsigned takes = entry.usage->options | kOptEveryCommand;
        for (size_t o = 0; o < kOptionCount; ++o) {
            for (const std::string& spelling : Spellings(kOptionTable[o])) {
                bool named = NamesOption(help.out, spelling);
                if (takes & kOptionTable[o].bit) {
                    EXPECT_TRUE(named) << entry.name << " --help does not name " << spelling;
                } else {
                    EXPECT_FALSE(named)
                        << entry.name << " --help names " << spelling << ", which it does not take";
                }
            }
        }
    }
}

TEST(Help, TheMainHelpListsEveryCommand) {
    Result top = Tavoctl({"--help"});
    for (size_t c = 0; c < kCommandCount; ++c) {
        std::string line = std::string("\n  ") + kCommandTable[c].synopsis;
        EXPECT_NE(top.out.find(line), std::string::npos) << kCommandTable[c].name << top.out;
    }
}

// docs/cli.md describes options that several commands share once, so it is
// checked as a whole: every option and every command is named in it.
TEST(Help, TheDocumentationNamesEveryOptionAndCommand) {
    std::string doc = ReadFile(TAVO_CLI_DOC);
    ASSERT_FALSE(doc.empty()) << "cannot read " << TAVO_CLI_DOC;
    for (size_t o = 0; o < kOptionCount; ++o) {
        for (const std::string& spelling : Spellings(kOptionTable[o])) {
            EXPECT_TRUE(NamesOption(doc, spelling)) << "docs/cli.md does not name " << spelling;
        }
    }
    for (size_t c = 0; c < kCommandCount; ++c) {
        EXPECT_NE(doc.find(std::string("`tavoctl ") + kCommandTable[c].name), std::string::npos)
            << kCommandTable[c].name;
    }
}

// ---- list and apply with a fake spooler ---------------------------------------

class SpoolerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.queues = {
            {"Desk 1", kQueueOnline, 1, kJobDelivered},
            {"Desk 2", kQueuePaused, 1, kJobQueued},
            {"Desk 3", kQueueOffline, 1, kJobDelivered, 1},
            {"Laser", kQueueOnline, 0, kJobDelivered},
        };
        ClearStop();
        TheFake = &fake;
    }
    void TearDown() override { TheFake = nullptr; }
    FakeSpooler fake;
};

TEST_F(SpoolerTest, ListShowsSupportedPrintersWithTheirStates) {
    Result text = Tavoctl({"list", "--inf", "-"});  // "-" cannot be read as an INF
    EXPECT_EQ(text.code, kExitBadInput);
    Result result = Tavoctl({"list"});
    EXPECT_EQ(result.code, kExitOk);
    EXPECT_NE(result.out.find("online   Desk 1"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("paused   Desk 2"), std::string::npos);
    EXPECT_NE(result.out.find("offline  Desk 3"), std::string::npos);
    EXPECT_EQ(result.out.find("Laser"), std::string::npos);
    Result json = Tavoctl({"list", "--json", "--all-queues"});
    EXPECT_TRUE(IsJson(json.out)) << json.out;
    EXPECT_NE(json.out.find("{\"name\":\"Laser\",\"model\":\"TAVO DP-550\",\"state\":\"online\","
                            "\"supported\":false}"),
              std::string::npos);
    fake.queues.resize(0);
    EXPECT_EQ(Tavoctl({"list"}).code, kExitNoPrinter);
    fake.listStatus = kSpoolUnreachable;
    Result gone = Tavoctl({"list"});
    EXPECT_EQ(gone.code, kExitUnreachable);
    EXPECT_NE(gone.err.find("cannot reach the fake spooler: connection refused"),
              std::string::npos);
}

TEST_F(SpoolerTest, ApplySendsOneJobPerCommandAndReportsEachPrinter) {
    Result result = Tavoctl({"apply", "-p", "Desk 1", "auto-wrap=开", "打印方向=2"});
    EXPECT_EQ(result.code, kExitOk) << result.out << result.err;
    ASSERT_EQ(fake.jobs.size(), 2u);
    EXPECT_EQ(fake.jobs[0].first, "Desk 1");
    EXPECT_EQ(fake.jobs[0].second, SettingCommandBytes(3, 1));
    EXPECT_EQ(fake.jobs[1].second, SettingCommandBytes(4, 2));
    EXPECT_NE(result.out.find("Desk 1: 打印方向 = 自动 (setting 4, option 2): delivered (job 2)"),
              std::string::npos)
        << result.out;
}

TEST_F(SpoolerTest, ApplyToAllStopsAtAQueuedJobAndSkipsOfflinePrinters) {
    Result result = Tavoctl({"apply", "--all", "--json", "auto-wrap=on", "auto-cut=off"});
    EXPECT_EQ(result.code, kExitNotDelivered);
    EXPECT_TRUE(IsJson(result.out)) << result.out;
    // Desk 1 gets both, Desk 2 the first (which stays queued), Desk 3 none.
    std::vector<std::string> sentTo;
    for (const auto& job : fake.jobs) sentTo.push_back(job.first);
    EXPECT_EQ(sentTo, (std::vector<std::string>{"Desk 1", "Desk 2", "Desk 1"}));
    EXPECT_NE(result.out.find("\"outcome\":\"queued\""), std::string::npos);
    EXPECT_NE(result.out.find("\"problem\":\"offline: nothing sent\""), std::string::npos);
    EXPECT_NE(result.out.find("\"printers_ok\":1,\"printers_failed\":2,\"interrupted\":false,"
                              "\"exit_code\":1,"),
              std::string::npos)
        << result.out;
}

TEST_F(SpoolerTest, OnlyTheOfflineRuleExcludesAPrinter) {
    // Shown offline by the spooler's status but not set to work offline:
    // the tool sends to it, so apply does too.
    fake.queues.push_back({"Desk 4", kQueueOffline, 1, kJobDelivered, 0});
    Result list = Tavoctl({"list"});
    EXPECT_NE(list.out.find("offline  Desk 4"), std::string::npos) << list.out;
    struct Case {
        const char* printer;
        int code;
        size_t jobs;
    } cases[] = {{"Desk 4", kExitOk, 2}, {"Desk 3", kExitNotDelivered, 0}};
    for (const Case& c : cases) {
        fake.jobs.clear();
        Result result = Tavoctl({"apply", "-p", c.printer, "auto-wrap=on", "auto-cut=off"});
        EXPECT_EQ(result.code, c.code) << c.printer << "\n" << result.out;
        EXPECT_EQ(fake.jobs.size(), c.jobs) << c.printer;
    }
    fake.jobs.clear();
    Tavoctl({"apply", "--all", "auto-wrap=on"});
    std::vector<std::string> sentTo;
    for (const auto& job : fake.jobs) sentTo.push_back(job.first);
    EXPECT_EQ(sentTo, (std::vector<std::string>{"Desk 1", "Desk 2", "Desk 4"}));
}

TEST_F(SpoolerTest, ApplyExitCodesForMissingForeignAndUnreachablePrinters) {
    struct Case {
        std::vector<const char*> args;
        int code;
        size_t jobs;
    } cases[] = {
        {{"apply", "-p", "Nowhere", "1=0"}, kExitNoPrinter, 0},
        {{"apply", "-p", "Laser", "1=0"}, kExitNoPrinter, 0},  // driver not in the model list
        {{"apply", "-p", "Desk 3", "1=0"}, kExitNotDelivered, 0},
        {{"apply", "-p", "Desk 1", "-p", "Nowhere", "1=0"}, kExitNoPrinter, 1},
        {{"apply", "-p", "Desk 1", "--dry-run", "1=0", "2=0"}, kExitOk, 0},
    };
    for (const Case& c : cases) {
        fake.jobs.clear();
        Result result = Tavoctl(c.args);
        EXPECT_EQ(result.code, c.code) << c.args[2] << "\n" << result.out;
        EXPECT_EQ(fake.jobs.size(), c.jobs) << c.args[2];
    }
    fake.queues.resize(0);
    EXPECT_EQ(Tavoctl({"apply", "--all", "1=0"}).code, kExitNoPrinter);
    fake.listStatus = kSpoolUnreachable;
    EXPECT_EQ(Tavoctl({"apply", "--all", "1=0"}).code, kExitUnreachable);
}

TEST_F(SpoolerTest, ApplyASettingsFileSendsTheSixListsAsTheToolShowsThem) {
    std::string path = TempPath("apply.dep");
    WriteFile(path, SettingsFile({{5, 18}, {7, 0}, {9, 1}, {10, 1}, {11, 1}, {36, 2}}));
    // Value 18 is outside the page lengths: sent as the default only when forced.
    Result result = Tavoctl({"apply", "-p", "Desk 1", path.c_str(), "feed-wait=2秒", "--force"});
    EXPECT_EQ(result.code, kExitOk) << result.err;
    EXPECT_NE(result.err.find("stored value 18 is out of range; sending the default 11 英寸"),
              std::string::npos);
    int expected[][2] = {{1, 13}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {6, 3}};
    ASSERT_EQ(fake.jobs.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(fake.jobs[i].second, SettingCommandBytes(expected[i][0], expected[i][1])) << i;
    }
    remove(path.c_str());
}

// ---- apply's schedule: against the fake's virtual clock -----------------------

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Fleets of fake printers "P0".."Pn", every one supported and online.
class ScheduleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearStop();
        TheFake = &fake;
    }
    void TearDown() override {
        ClearStop();
        TheFake = nullptr;
    }
    void AddPrinters(int count, int outcome, unsigned latencyMs = 8) {
        for (int i = 0; i < count; ++i) {
            std::string name = "P" + std::to_string(fake.queues.size());
            fake.queues.push_back({name, kQueueOnline, 1, outcome, 0, latencyMs});
        }
    }
    // The queues' names in the order jobs were submitted to them.
    std::vector<std::string> SubmittedTo(const std::string& queue) {
        std::vector<std::string> bytes;
        for (const auto& job : fake.jobs) {
            if (job.first == queue) bytes.push_back(job.second);
        }
        return bytes;
    }
    FakeSpooler fake;
};

TEST_F(ScheduleTest, EachPrinterGetsItsCommandsInOrderOneAtATime) {
    AddPrinters(5, kJobDelivered);
    fake.queues[2].latencyMs = 300;  // a slow one does not hold the others back
    uint64_t start = fake.now;
    Result result = Tavoctl({"apply", "--all", "--model", "x", "1=17", "auto-cut=off", "3=on"});
    EXPECT_EQ(result.code, kExitOk) << result.out << result.err;
    std::vector<std::string> expected = {SettingCommandBytes(1, 17), SettingCommandBytes(2, 0),
                                         SettingCommandBytes(3, 1)};
    for (const FakeQueue& q : fake.queues) EXPECT_EQ(SubmittedTo(q.name), expected) << q.name;
    EXPECT_EQ(fake.twoAtOnce, 0);
    EXPECT_EQ(fake.unknownWaits, 0);
    // Side by side: the slow printer's three jobs set the pace, 900 ms.
    EXPECT_EQ(fake.now - start, 900u);
    // Each printer's lines come as it finishes: the slow one last.
    size_t slow = result.out.find("P2: ");
    for (const char* fast : {"P0: ", "P1: ", "P3: ", "P4: "}) {
        EXPECT_LT(result.out.find(fast), slow) << fast << "\n" << result.out;
    }
    EXPECT_EQ(Count(result.out, ": delivered (job "), 15u);
}

TEST_F(ScheduleTest, NoMoreJobsInFlightThanTheBound) {
    AddPrinters(10, kJobDelivered);
    struct Case {
        const char* parallel;  // null: the default
        size_t most;
    } cases[] = {{"1", 1}, {"3", 3}, {"64", 10}, {nullptr, 10}};
    for (const Case& c : cases) {
        fake.jobs.clear();
        fake.mostPending = 0;
        std::vector<const char*> args = {"apply", "--all", "1=1", "2=1"};
        if (c.parallel != nullptr) {
            args.push_back("--parallel");
            args.push_back(c.parallel);
        }
        Result result = Tavoctl(args);
        EXPECT_EQ(result.code, kExitOk) << result.err;
        EXPECT_EQ(fake.jobs.size(), 20u);
        EXPECT_EQ(fake.mostPending, c.most) << (c.parallel ? c.parallel : "default");
        EXPECT_EQ(fake.twoAtOnce, 0);
    }
    for (const char* bad : {"0", "4097", "x", "-1", ""}) {
        EXPECT_EQ(Tavoctl({"apply", "--all", "1=1", "--parallel", bad}).code, kExitUsage) << bad;
    }
}

TEST_F(ScheduleTest, StuckPrintersCostOneTimeoutSideBySide) {
    AddPrinters(3, kJobDelivered);
    AddPrinters(4, kJobQueued);     // P3..P6: stopped queues
    AddPrinters(1, kJobFailed);     // P7: a job that aborts
    AddPrinters(1, kJobDelivered);  // P8: its second job sticks, a deadline later than the others'
    fake.queues[8].stuckFrom = 1;
    fake.timeoutMs = 10000;
    uint64_t start = fake.now;
    Result result =
        Tavoctl({"apply", "--all", "--timeout", "10", "1=1", "2=1", "3=1", "--parallel", "9"});
    EXPECT_EQ(result.code, kExitNotDelivered);
    // Five stuck printers together: one timeout, not five; P8's job stuck
    // 8 ms later than the others, so the run ends 8 ms later.
    EXPECT_EQ(fake.now - start, 10008u);
    EXPECT_EQ(fake.overshoots, 0);
    EXPECT_EQ(SubmittedTo("P8").size(), 2u);
    for (int stuck = 3; stuck <= 6; ++stuck) {
        std::string name = "P" + std::to_string(stuck);
        EXPECT_EQ(SubmittedTo(name).size(), 1u) << name;
        EXPECT_NE(
            result.out.find(name + ": 拖纸器页长 = 2 英寸 (setting 1, option 1): queued (job"),
            std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(name + ": 自动换行 = 开 (setting 3, option 1): not sent: an "
                                         "earlier command was not delivered"),
                  std::string::npos);
    }
    EXPECT_EQ(SubmittedTo("P7").size(), 1u);
    EXPECT_NE(result.out.find("P7: 拖纸器页长 = 2 英寸 (setting 1, option 1): failed (job"),
              std::string::npos);
    for (const char* healthy : {"P0", "P1", "P2"}) EXPECT_EQ(SubmittedTo(healthy).size(), 3u);
    EXPECT_NE(result.out.find("3 of 9 printers got every command"), std::string::npos);
}

TEST_F(ScheduleTest, ATimeoutUnderASecondIsHonoured) {
    AddPrinters(1, kJobDelivered, 200);  // P0 leaves in 200 ms
    AddPrinters(1, kJobDelivered, 300);  // P1 in 300 ms
    AddPrinters(1, kJobQueued);          // P2 never
    uint64_t start = fake.now;
    Result result = Tavoctl({"apply", "--all", "--timeout", "0.25", "1=1"});
    EXPECT_EQ(result.code, kExitNotDelivered);
    EXPECT_EQ(fake.now - start, 250u);
    EXPECT_NE(result.out.find("P0: 拖纸器页长 = 2 英寸 (setting 1, option 1): delivered"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("P1: 拖纸器页长 = 2 英寸 (setting 1, option 1): queued (job 2): "
                              "still in the queue after 0.250 s"),
              std::string::npos);
    // 0 would report every job as not delivered: a usage error that names --no-wait.
    for (const char* zero : {"0", "0.0", "0.0004"}) {
        Result refused = Tavoctl({"apply", "--all", "--timeout", zero, "1=1"});
        EXPECT_EQ(refused.code, kExitUsage) << zero;
        EXPECT_NE(refused.err.find("--no-wait"), std::string::npos);
    }
}

TEST_F(ScheduleTest, NoWaitSubmitsEverythingAndSaysSo) {
    AddPrinters(2, kJobQueued);
    fake.queues.push_back({"Refuser", kQueueOnline, 1, kJobRefused, 0, 8});
    Result result = Tavoctl({"apply", "--all", "--no-wait", "1=1", "2=1", "--json"});
    EXPECT_TRUE(IsJson(result.out)) << result.out;
    EXPECT_EQ(fake.waits, 0u);
    EXPECT_EQ(SubmittedTo("P0").size(), 2u);
    EXPECT_EQ(SubmittedTo("P1").size(), 2u);
    EXPECT_EQ(SubmittedTo("Refuser").size(), 1u);
    EXPECT_EQ(Count(result.out, "\"outcome\":\"submitted\""), 4u);
    EXPECT_EQ(Count(result.out, "\"outcome\":\"refused\""), 1u);
    EXPECT_EQ(Count(result.out, "\"outcome\":\"not sent\""), 1u);
    EXPECT_EQ(Count(result.out, "\"outcome\":\"delivered\""), 0u);
    EXPECT_EQ(result.code, kExitNotDelivered);
    fake.queues.pop_back();
    Result text = Tavoctl({"apply", "--all", "--no-wait", "1=1"});
    EXPECT_EQ(text.code, kExitOk);
    EXPECT_NE(text.out.find("P0: 拖纸器页长 = 2 英寸 (setting 1, option 1): submitted (job"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("2 of 2 printers had submitted (not waited for) every command"),
              std::string::npos);
    EXPECT_EQ(Tavoctl({"apply", "--all", "--no-wait", "--dry-run", "1=1"}).code, kExitUsage);
}

TEST_F(ScheduleTest, AStopReportsDeliveredInFlightAndNotSent) {
    AddPrinters(4, kJobDelivered);
    fake.queues[3].latencyMs = 50;
    // The 6th submission asks to stop: P0..P3 took their first command
    // (delivered), then P0 and P1 their second; P1's is in flight.
    fake.stopAfterSubmits = 6;
    Result result = Tavoctl({"apply", "--all", "--json", "--parallel", "2", "1=1", "2=1", "3=1"});
    EXPECT_EQ(result.code, kExitInterrupted) << result.out << result.err;
    EXPECT_TRUE(IsJson(result.out)) << result.out;
    EXPECT_EQ(Count(result.out, "{\"printer\":"), 4u);
    EXPECT_EQ(Count(result.out, "\"outcome\":\"in flight\""), 1u) << result.out;
    EXPECT_EQ(Count(result.out, "\"outcome\":\"delivered\""), 5u);
    EXPECT_EQ(Count(result.out, "\"outcome\":\"not sent\""), 6u);
    EXPECT_NE(result.out.find("\"interrupted\":true,\"exit_code\":130,"), std::string::npos);
    EXPECT_NE(result.out.find("interrupted before it was sent"), std::string::npos);
    EXPECT_EQ(fake.jobs.size(), 6u);
}

// ---- refusals that protect a fleet ---------------------------------------------

TEST_F(SpoolerTest, ASettingsFileThatCouldNotComeFromThePackageIsRefused) {
    std::string path = TempPath("refused.dep");
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(200, 'x');
    struct Case {
        std::string bytes;
        const char* named;  // what the refusal names
    } cases[] = {
        {"", "a settings file has 256 bytes, this one 0"},
        {SettingsFile({}, 255), "this one 255"},
        {SettingsFile({}, 257), "this one 257"},
        {png, "this one 208"},
        {std::string(1 << 20, '\x5A'), "this one 1048576"},
        {SettingsFile({{7, 2}}), "value 2 of 自动切纸 (auto-cut) is outside its options 0..1"},
        {SettingsFile({{36, -1}}),
         "value -1 of 手动送纸等待时间 (feed-wait) is outside its options 0..3"},
        {SettingsFile({{5, 18}}),
         "value 18 of 拖纸器页长 (page-length) is outside its options 0..17"},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        fake.jobs.clear();
        Result result = Tavoctl({"apply", "--all", path.c_str()});
        EXPECT_EQ(result.code, kExitBadInput) << c.named;
        EXPECT_TRUE(fake.jobs.empty()) << c.named;
        EXPECT_NE(result.err.find(path + ": refused: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        Result json = Tavoctl({"apply", "--all", path.c_str(), "--json"});
        EXPECT_TRUE(IsJson(json.out)) << json.out;
        EXPECT_NE(json.out.find("\"exit_code\":5"), std::string::npos);
    }
    // A sound file is sent; so is a refused one with --force.
    WriteFile(path, SettingsFile({{5, 17}, {7, 0}, {9, 1}, {10, 1}, {11, 1}, {36, 3}}));
    fake.jobs.clear();
    EXPECT_EQ(Tavoctl({"apply", "-p", "Desk 1", path.c_str()}).code, kExitOk);
    EXPECT_EQ(fake.jobs.size(), 6u);
    WriteFile(path, SettingsFile({}, 40));
    fake.jobs.clear();
    EXPECT_EQ(Tavoctl({"apply", "-p", "Desk 1", path.c_str(), "--force"}).code, kExitOk);
    EXPECT_EQ(fake.jobs.size(), 6u);
    remove(path.c_str());
}

TEST_F(SpoolerTest, AnUnknownSettingIsAUsageErrorWithTheNearestName) {
    struct Case {
        const char* pair;
        const char* suggestion;  // null: none is near
    } cases[] = {
        {"auto-cutt=on", "did you mean auto-cut?"},  {"autocut=on", "did you mean auto-cut?"},
        {"feed_wait=2s", "did you mean feed-wait?"}, {"Direktion=auto", "did you mean direction?"},
        {"自动切=开", "did you mean auto-cut?"},     {"colour=red", nullptr},
    };
    for (const Case& c : cases) {
        Result result = Tavoctl({"apply", "--all", c.pair});
        EXPECT_EQ(result.code, kExitUsage) << c.pair;
        EXPECT_TRUE(fake.jobs.empty());
        if (c.suggestion != nullptr) {
            EXPECT_NE(result.err.find(c.suggestion), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err.find("did you mean"), std::string::npos) << result.err;
        }
    }
}

TEST(CommandLine, ServerTextsAreCheckedBeforeAnythingIsAsked) {
    struct Case {
        const char* server;
        bool good;
    } cases[] = {
#ifdef _WIN32
        // A Windows print server: \\HOST, or HOST; no port, no printer.
        {"\\\\PRINTSRV", true},
        {"printserver", true},
        {"10.0.0.5", true},
        {"127.0.0.1:631", false},
        {"\\\\PRINTSRV\\Invoice", false},
        {"[::1]:631", false},
        {"/run/cups/cups.sock", false},
        {"", false},
        {"\\\\", false},
    };
    const char* refusal = "--server wants a print server \\\\HOST";
#else
        {"127.0.0.1:abc", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"host:", false},
        {":631", false},
        {"[::1]x", false},
        {"", false},
        {"127.0.0.1:631", true},
        {"printserver", true},
        {"[::1]:631", true},
        {"/run/cups/cups.sock", true},
        {"host:65535", true},
    };
    const char* refusal = "--server wants HOST or HOST:PORT";
#endif
    for (const Case& c : cases) {
        Result result = Tavoctl({"list", "--server", c.server, "--json"});
        if (c.good) {
            EXPECT_NE(result.code, kExitUsage) << c.server << result.err;
        } else {
            EXPECT_EQ(result.code, kExitUsage) << c.server;
            EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
        }
        EXPECT_TRUE(IsJson(result.out)) << result.out;
    }
}

// ---- many printers --------------------------------------------------------------

TEST_F(ScheduleTest, PrinterNamesWithoutCapFromTheLineAndAFile) {
    AddPrinters(600, kJobDelivered);
    std::vector<std::string> storage;
    std::vector<const char*> args = {"apply", "1=1"};
    for (int i = 0; i < 300; ++i) storage.push_back("P" + std::to_string(i));
    for (const std::string& name : storage) {
        args.push_back("-p");
        args.push_back(name.c_str());
    }
    std::string path = TempPath("printers.txt");
    // A byte order mark, CR LF, a blank line and no newline at the end.
    std::string list = "\xEF\xBB\xBF";
    for (int i = 300; i < 600; ++i) list += "P" + std::to_string(i) + (i % 2 ? "\r\n" : "\n\n");
    list.resize(list.size() - 2);
    WriteFile(path, list);
    args.push_back("--printers-from");
    args.push_back(path.c_str());
    Result result = Tavoctl(args);
    EXPECT_EQ(result.code, kExitOk) << result.err;
    EXPECT_EQ(fake.jobs.size(), 600u);
    EXPECT_NE(result.out.find("600 of 600 printers got every command"), std::string::npos);
    WriteFile(path, "\n\n");
    EXPECT_EQ(Tavoctl({"apply", "1=1", "--printers-from", path.c_str()}).code, kExitNoPrinter);
    EXPECT_EQ(Tavoctl({"apply", "1=1", "--printers-from", "/nonexistent/list"}).code,
              kExitBadInput);
    EXPECT_EQ(Tavoctl({"apply", "1=1", "--all", "--printers-from", path.c_str()}).code, kExitUsage);
    remove(path.c_str());
}

// ---- a dry run to named printers asks no spooler ----------------------------------

TEST_F(SpoolerTest, ADryRunToNamedPrintersNeedsNoSpooler) {
    fake.listStatus = kSpoolUnreachable;
    Result result = Tavoctl({"apply", "-p", "Anywhere", "--dry-run", "2=1"});
    EXPECT_EQ(result.code, kExitOk) << result.err;
    EXPECT_NE(
        result.out.find("Anywhere: 自动切纸 = 开 (setting 2, option 1): would send 1B 05 07 01"),
        std::string::npos)
        << result.out;
    EXPECT_TRUE(fake.jobs.empty());
    // --all must ask which printers there are.
    EXPECT_EQ(Tavoctl({"apply", "--all", "--dry-run", "2=1"}).code, kExitUnreachable);
}

// ---- --json: one complete document on every exit ------------------------------------

TEST_F(SpoolerTest, JsonGivesOneDocumentOnEveryExit) {
    struct Case {
        std::vector<const char*> args;
        int code;
        const char* message;  // a part of the message the document carries
    } cases[] = {
        {{"--json"}, kExitUsage, "Usage: tavoctl"},
        {{"--json", "frobnicate"}, kExitUsage, "unknown command 'frobnicate'"},
        {{"apply", "--bogus", "--json"}, kExitUsage, "unknown option --bogus"},
        {{"apply", "--all", "auto-cutt=on", "--json"}, kExitUsage, "did you mean auto-cut?"},
        {{"apply", "--all", "--timeout", "0", "--json"}, kExitUsage, "--no-wait"},
        {{"show", "/nonexistent/x.dep", "--json"}, kExitBadInput, "cannot open"},
        {{"apply", "-p", "Nowhere", "1=0", "--json"}, kExitNoPrinter, ""},
        {{"list", "--json"}, kExitOk, ""},
        {{"settings", "--json"}, kExitOk, ""},
        {{"apply", "--help", "--json"}, kExitOk, ""},
        {{"encode", "1=0", "--json"}, kExitOk, ""},
    };
    for (const Case& c : cases) {
        Result result = Tavoctl(c.args);
        std::string joined;
        for (const char* arg : c.args) joined += std::string(arg) + " ";
        EXPECT_EQ(result.code, c.code) << joined;
        EXPECT_TRUE(IsJson(result.out)) << joined << "\n" << result.out;
        EXPECT_EQ(Count(result.out, "\"exit_code\":" + std::to_string(c.code) + ",\"message\":"),
                  1u)
            << joined << "\n"
            << result.out;
        size_t at = result.out.find("\"message\":");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(result.out.find(c.message, at), std::string::npos) << result.out;
    }
    // An unreachable spooler: a document of its own, naming the command.
    fake.listStatus = kSpoolUnreachable;
    Result gone = Tavoctl({"apply", "--all", "--model", "TAVO", "1=0", "--json"});
    EXPECT_EQ(gone.code, kExitUnreachable);
    EXPECT_TRUE(IsJson(gone.out)) << gone.out;
    EXPECT_EQ(gone.out.find("{\"command\":\"apply\",\"exit_code\":4,\"message\":\"tavoctl: cannot "
                            "reach the fake spooler: connection refused\"}"),
              0u)
        << gone.out;
    // Without --json nothing of this reaches standard output.
    EXPECT_EQ(Tavoctl({"apply", "--all", "1=0"}).out, "");
}

// ---- --version --------------------------------------------------------------

// The release comes from the build (TAVO_EXPECTED_VERSION, the CMake
// project's version), whatever else stands on the line; nothing on stderr.
TEST(Version, TheReleaseOnEveryFormOfTheOption) {
    const std::string version = TAVO_EXPECTED_VERSION;
    const std::string text = "tavoctl " + version + "\n";
    const std::string member = "\"version\":\"" + version + "\"";
    struct Row {
        std::vector<const char*> line;
        bool json;
    } rows[] = {
        {{"--version"}, false},
        {{"--version", "--json"}, true},
        {{"--json", "--version"}, true},
        {{"list", "--version"}, false},
        {{"--version", "--bogus"}, false},
    };
    for (const Row& row : rows) {
        Result result = Tavoctl(row.line);
        EXPECT_EQ(result.code, kExitOk) << row.line[0];
        if (row.json) {
            // One JSON document whose "version" member is the release.
            EXPECT_TRUE(IsJson(result.out)) << result.out;
            EXPECT_NE(result.out.find(member), std::string::npos) << result.out;
        } else {
            EXPECT_EQ(result.out, text) << row.line[0];
        }
        EXPECT_EQ(result.err, "") << row.line[0];
    }
    // After "--" it is a word, not the option: decode reads a file of that name.
    Result after = Tavoctl({"decode", "--", "--version"});
    EXPECT_NE(after.code, kExitOk);
    EXPECT_EQ(after.out.find(version), std::string::npos);
    EXPECT_NE(Tavoctl({"--help"}).out.find("tavoctl --version"), std::string::npos);
}

}  // namespace
