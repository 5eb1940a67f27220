#include "screen.h"

#include <string.h>

#include <vector>

#include "input.h"
#include "platform/scoped_win.h"
#include "window.h"

namespace {

// The Install button's command id and the dots' colour, RGB (84, 195, 241),
// as hex RGB: what the tool documents for its buttons and its dots panel.
const int kInstallId = 1002;
const char kDotHex[] = "54c3f1";

// A 32-bit top-down bitmap selected into a memory DC, filled with one
// colour, for the probe to draw on and hand back as hex RGB.
class Canvas {
  public:
    Canvas(int width, int height, DWORD rgb) : width_(width), height_(height) {
        BITMAPINFO info;
        memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(NULL);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(NULL, screen);
        void* bits = NULL;
        bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
        bits_ = bitmap_ ? static_cast<unsigned char*>(bits) : NULL;
        if (!bits_) return;
        old_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < width * height; ++i) {
            bits_[i * 4] = static_cast<unsigned char>(rgb & 0xFF);
            bits_[i * 4 + 1] = static_cast<unsigned char>((rgb >> 8) & 0xFF);
            bits_[i * 4 + 2] = static_cast<unsigned char>((rgb >> 16) & 0xFF);
            bits_[i * 4 + 3] = 0;
        }
    }
    ~Canvas() {
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return bits_ != NULL; }
    HDC dc() const { return dc_; }
    std::string RgbHex() const {
        GdiFlush();
        return HexRgb(bits_, static_cast<size_t>(width_) * height_);
    }

  private:
    int width_, height_;
    HDC dc_ = NULL;
    HBITMAP bitmap_ = NULL;
    HGDIOBJ old_ = NULL;
    unsigned char* bits_ = NULL;
};

// One row of the screen's pixels, ROW pixels below the window's top, across
// its width, as hex RGB: read from the screen DC (what X shows).
std::string ScreenRow(HWND window, int row) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return std::string();
    int width = rect.right - rect.left;
    if (width <= 0) return std::string();
    Canvas canvas(width, 1, 0);
    if (!canvas.ready()) return std::string();
    HDC screen = GetDC(NULL);
    BitBlt(canvas.dc(), 0, 0, width, 1, screen, rect.left, rect.top + row, SRCCOPY);
    ReleaseDC(NULL, screen);
    return canvas.RgbHex();
}

// Whether a row of hex RGB holds a pixel of the dots' colour; pixels are 6
// hex digits, so a match must start on one.
bool HasDotPixel(const std::string& hexRow) {
    for (size_t i = 0; i + 6 <= hexRow.size(); i += 6)
        if (hexRow.compare(i, 6, kDotHex) == 0) return true;
    return false;
}

// Milliseconds on the performance counter, for waits shorter than a tick
// of GetTickCount.
double Milliseconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The first read may catch a paint half shown on the screen, a dot or two
// drawn and the rest to come; on a busy machine two reads a millisecond
// apart can still agree on such a half. Reads on until the row has stayed
// the same for kSettledMs, for at most kSettleLimitMs (both within the
// 50 ms of a tick). Timed with the performance counter: GetTickCount moves
// in steps of about 16 ms on Windows.
std::string SettledRow(HWND window, int row, std::string seen) {
    const double kSettledMs = 10, kSettleLimitMs = 40;
    double settle = Milliseconds(), same = settle;
    while (Milliseconds() - settle < kSettleLimitMs) {
        Sleep(1);
        std::string again = ScreenRow(window, row);
        if (again != seen) {
            seen = again;
            same = Milliseconds();
        } else if (Milliseconds() - same >= kSettledMs) {
            break;
        }
    }
    return seen;
}

// UiFont as the tool creates it: LOGFONTW height 16, width 8,
// GB2312_CHARSET, OUT_DEVICE_PRECIS, CLIP_CHARACTER_PRECIS, quality 0,
// FF_SWISS, "宋体".
HFONT CreateToolFont() {
    LOGFONTW logfont;
    memset(&logfont, 0, sizeof logfont);
    logfont.lfHeight = 16;
    logfont.lfWidth = 8;
    logfont.lfCharSet = GB2312_CHARSET;
    logfont.lfOutPrecision = OUT_DEVICE_PRECIS;
    logfont.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    logfont.lfQuality = 0;
    logfont.lfPitchAndFamily = FF_SWISS;
    lstrcpyW(logfont.lfFaceName, L"\x5b8b\x4f53");  // 宋体
    return CreateFontIndirectW(&logfont);
}

// The face name of the font selected into DC, from its outline metrics:
// the font's own name, where GetTextFaceW and the family name give back
// the name asked for when the font stands in for another; and how many
// characters of TEXT (line breaks aside) it has no glyph for. Empty when
// the glyphs cannot be asked.
std::string FontJson(HDC dc, const std::wstring& text) {
    std::string face;
    UINT size = GetOutlineTextMetricsW(dc, 0, NULL);
    if (size) {
        std::vector<unsigned char> buffer(size);
        OUTLINETEXTMETRICW* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
        if (GetOutlineTextMetricsW(dc, size, metrics))
            face = Utf8(reinterpret_cast<const wchar_t*>(
                buffer.data() + reinterpret_cast<uintptr_t>(metrics->otmpFaceName)));
    }
    std::wstring shown;
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n') shown += c;
    int missing = 0;
    if (!shown.empty()) {
        std::vector<WORD> glyphs(shown.size());
        if (GetGlyphIndicesW(dc, shown.c_str(), static_cast<int>(shown.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return std::string();
        for (WORD glyph : glyphs) missing += glyph == 0xFFFF;
    }
    return ",\"face\":" + Quote(face) + ",\"missing\":" + Number(missing);
}

// A query's text with \r, \n and \\ turned into CR, LF and a backslash (a
// query is one line).
std::wstring Unescaped(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size()) {
            wchar_t next = text[i + 1];
            if (next == L'r' || next == L'n' || next == L'\\') {
                out += next == L'r' ? L'\r' : next == L'n' ? L'\n' : L'\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// systemicon NAME R G B: the system icon NAME drawn at its own size over the
// colour (R, G, B): how a message box shows it, to compare with a
// screenshot where the icon handle of another process cannot be compared.
std::string SystemIconQuery(const Args& args) {
    const std::string name = args.text(1);
    LPCWSTR id = name == "error"         ? IDI_HAND
                 : name == "warning"     ? IDI_EXCLAMATION
                 : name == "information" ? IDI_ASTERISK
                 : name == "question"    ? IDI_QUESTION
                                         : NULL;
    if (!id) return Fail("unknown icon name");
    HICON icon = LoadIconW(NULL, id);  // shared: not destroyed
    int size = GetSystemMetrics(SM_CXICON);
    DWORD rgb = static_cast<DWORD>(((args.number(2) & 0xFF) << 16) |
                                   ((args.number(3) & 0xFF) << 8) | (args.number(4) & 0xFF));
    Canvas canvas(size, size, rgb);
    if (!canvas.ready()) return Fail("no bitmap");
    DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, NULL, DI_NORMAL);
    return Ok(",\"size\":" + Number(size) + ",\"rgb\":\"" + canvas.RgbHex() + "\"");
}

// text WIDTH HEIGHT TEXT [FLAGS [INK [PAPER]]]: TEXT drawn the way the tool
// draws its texts: UiFont, background mode TRANSPARENT, DrawTextW with
// FLAGS in the rectangle (0, 0, WIDTH, HEIGHT), in INK on a bitmap filled
// with PAPER (both hex RGB).
std::string TextQuery(const Args& args) {
    int width = static_cast<int>(args.number(1)), height = static_cast<int>(args.number(2));
    std::wstring text = Unescaped(args.wide(3));
    UINT flags = static_cast<UINT>(args.number(4));
    DWORD ink = args.rgb(5, 0), paper = args.rgb(6, 0xFFFFFF);
    if (width <= 0 || height <= 0 || width > 2000 || height > 400) return Fail("bad size");
    HFONT font = CreateToolFont();
    if (!font) return Fail("no font");
    std::string hex, fontJson;
    {
        Canvas canvas(width, height, paper);
        if (canvas.ready()) {
            HGDIOBJ oldFont = SelectObject(canvas.dc(), font);
            SetBkMode(canvas.dc(), TRANSPARENT);
            SetTextColor(canvas.dc(), RGB((ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF));
            RECT r = {0, 0, width, height};
            DrawTextW(canvas.dc(), text.c_str(), -1, &r, flags);
            hex = canvas.RgbHex();
            fontJson = FontJson(canvas.dc(), text);
            SelectObject(canvas.dc(), oldFont);
        }
    }
    DeleteObject(font);
    if (hex.empty()) return Fail("no bitmap");
    if (fontJson.empty()) return Fail("GetGlyphIndicesW failed");
    return Ok(",\"width\":" + Number(width) + ",\"height\":" + Number(height) + fontJson +
              ",\"rgb\":\"" + hex + "\"");
}

// row HWND ROW: the window's screen row ROW now.
std::string RowQuery(const Args& args) {
    return Ok(",\"row\":\"" + ScreenRow(args.window(1), static_cast<int>(args.number(2))) + "\"");
}

// firstframe HWND ROW MS: sends Install to the main window, then reads the
// screen row ROW of HWND (the dots panel) as fast as it can until a pixel
// of the dots' colour shows, for at most MS milliseconds: the first frame
// painted, caught far faster than a screenshot of the whole screen.
std::string FirstFrameQuery(const Args& args) {
    HWND main = FindMain(kMainClass), window = args.window(1);
    int row = static_cast<int>(args.number(2));
    DWORD ms = static_cast<DWORD>(args.number(3));
    if (!main || !IsWindow(window)) return Fail("no such window");
    std::string sent = StartSend(main, WM_COMMAND, MAKEWPARAM(kInstallId, 0), 0);
    if (!IsOk(sent)) return sent;
    DWORD start = GetTickCount();
    std::string seen;
    for (;;) {
        seen = ScreenRow(window, row);
        if (HasDotPixel(seen)) break;
        if (GetTickCount() - start > ms) return Fail("no dot within the time");
    }
    seen = SettledRow(window, row, seen);
    return Ok(",\"row\":\"" + seen + "\",\"after\":" + Number(GetTickCount() - start));
}

// stall HWND MS ROW: suspends the thread that owns HWND for MS
// milliseconds, so that timer ticks pass while it paints nothing, then
// resumes it. The row ROW of the window's screen pixels is read before, and
// again every few milliseconds after the resume until it changes (the first
// paint after it), for at most a second.
std::string StallQuery(const Args& args) {
    HWND window = args.window(1);
    DWORD ms = static_cast<DWORD>(args.number(2));
    int row = static_cast<int>(args.number(3));
    if (!IsWindow(window)) return Fail("no such window");
    KernelHandle thread(
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, NULL)));
    if (!thread.valid()) return Fail("cannot open the thread");
    std::string before = ScreenRow(window, row);
    if (SuspendThread(thread.get()) == static_cast<DWORD>(-1))
        return Fail("cannot suspend the thread");
    Sleep(ms);
    ResumeThread(thread.get());
    std::string after = before;
    DWORD start = GetTickCount();
    while (after == before && GetTickCount() - start < 1000) {
        Sleep(2);
        after = ScreenRow(window, row);
    }
    return Ok(",\"before\":\"" + before + "\",\"after\":\"" + after +
              "\",\"waited\":" + Number(GetTickCount() - start));
}
