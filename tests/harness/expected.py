"""What the tool is documented to show and send, written once for every test
that looks at it from outside: the acceptance and hardening suites, the
gallery and package/check_package.py.

Each value is typed from the tool's documented behaviour, never read from its
sources. A name is the name the code gives the same thing (kText... in
app/texts.h, kId... in app/main_window.h and printer/settings_panel.h,
kColour... in app/main_window.h and the widgets, kHeight... in
app/app_state.h), so that a wording found in one is found in the other by its
name. tests/harness/check_expected.py fails when app/texts.h has a text that
is not here, or here with other words.

A text with a part the tool fills in keeps the tool's conversion (%s, %d,
0x%08X): Python's % operator fills it in the same way.
"""

# ---- The five buttons, left to right --------------------------------------
kTextInstallButton = "安装"
kTextSettingsButton = "设置"
kTextWebsiteButton = "网站"
kTextManualButton = "手册"
kTextExitButton = "退出"

# ---- Painted in the main window --------------------------------------------
kTextInstalledFormat = "%s 已安装"  # the result band: the found printer's name
kTextInstalling = "WINDOWS正在为您安装打印机，请稍等几分钟..."

# ---- Start-up ----------------------------------------------------------------
kTextMissingLibraryFormat = "无法加载系统组件：%s"
kTextFilesIncomplete = "文件不全"

# ---- The buttons' commands ---------------------------------------------------
kTextBusy = "WINDOWS正在安装您的打印机，请稍候..."
kTextExitWhileBusy = "WINDOWS正在安装您的打印机，退出后WINDOWS仍可能在后台进行安装任务"
kTextSettingsSeveralPrinters = "发现多台打印机，请保持1台联机打印机！"
kTextSettingsNoPrinter = "请安装驱动或连接打印机！"
kTextNoBrowser = "WINDOWS没有默认浏览器"
kTextNoManualAppFormat = "WINDOWS没有安装打开 %s 的应用程序！"
kTextDeviceRemoved = "设备移除或改变！"

# ---- The installation's result -----------------------------------------------
kTextParameterError = "参数错误！"
kTextCopyError = "文件复制错误！"
kTextInstalledCountFormat = "安装%d台打印机"
kTextNotStartedFormat = "无法启动安装程序：%s"
kTextAbnormalEndFormat = "安装程序异常结束（代码 0x%08X）"
kTextInstallSeveralPrinters = "发现多台打印机，请保持1台打印机USB连接！"
kTextNoNewPrinter = "未发现新打印机，请保持USB连接！"

# Written to standard output when the dots' timer cannot be created.
kTextNoTimerLine = "time ID is not created\n"

# Every text above by its name: app/texts.h's texts, one for one
# (tests/harness/check_expected.py compares the two sides). Taken here, before
# the names below that are built from other values (kTextRowLabels).
kTexts = {name: value for name, value in dict(globals()).items() if name.startswith("kText")}
# The ones the tool writes to standard output (it has no console window to
# show them in): the manual need not explain them. Every other text is shown
# in a window.
kStandardOutputTexts = {"kTextNoTimerLine"}

# ---- The window ----------------------------------------------------------------
kClassName = "TAVO_WIN32"
kWindowWidth = 420
kHeightCollapsed = 180  # nothing below the buttons
kHeightInstalling = 220  # the dots panel and the "installing" band
kHeightResult = 252  # the install result band
kHeightSettings = 450  # the result band and the six setting lists

# Control and command ids.
kIdClose = 105
kIdExit = 1001
kIdInstall = 1002
kIdSettings = 1003
kIdWebsite = 1004
kIdManual = 1005
kIdDotsPanel = 1100
kIdSettingListBase = 1201  # row 0 has no list: the first list is 1202
kIdLastSettingList = 1207

# The buttons: 80 x 80 squares at y 90, at these x, with these captions.
kButtonTop = 90
kButtonSize = 80
kButtonLeft = {kIdInstall: 10, kIdSettings: 90, kIdWebsite: 170, kIdManual: 250, kIdExit: 330}
kButtonCaption = {kIdInstall: kTextInstallButton, kIdSettings: kTextSettingsButton,
                  kIdWebsite: kTextWebsiteButton, kIdManual: kTextManualButton, kIdExit: kTextExitButton}

# Colours, as RGB.
kColourBackground = (15, 15, 15)
kColourButtonErase = (36, 36, 36)
kColourCaption = (255, 255, 255)
kColourNormalFill = (46, 45, 45)
kColourHoverRing = (255, 255, 255)
kColourHoverFill = (47, 45, 45)
kColourPressedFill = (62, 61, 61)
kColourCover = (0, 0, 0)  # the dots panel's ground, and the buttons' outline
kColourDot = (84, 195, 241)
kColourWhite = (255, 255, 255)  # the result and settings bands

# ---- The setting table -------------------------------------------------------
# The six rows with a list, top to bottom: the name painted beside the list,
# the setting code (the settings file's value index and byte 2 of the
# command), the option labels in list order, and the default option (shown
# when the stored value is below 0 or not below the option count).
SETTING_ROWS = [
    # list id, name, code, options, default
    (1202, "拖纸器页长", 5, ["自定义", "2 英寸", "2.5 英寸", "3 英寸", "11/4 英寸", "11/3 英寸", "4 英寸", "5 英寸",
                         "5.5 英寸", "6 英寸", "7 英寸", "8 英寸", "8.5 英寸", "11 英寸", "70/6 英寸", "12 英寸",
                         "14 英寸", "17 英寸"], 13),
    (1203, "自动切纸", 7, ["关", "开"], 1),
    (1204, "自动换行", 9, ["关", "开"], 0),
    (1205, "打印方向", 10, ["双向", "单向", "自动"], 2),
    (1206, "软件", 11, ["ESC/PK2", "OKI"], 0),
    (1207, "手动送纸等待时间", 36, ["0.5秒", "1秒", "1.5秒", "2秒"], 1),
]
kSettingListIds = [row[0] for row in SETTING_ROWS]
kSettingRowNames = {row[0]: row[1] for row in SETTING_ROWS}
kSettingCode = {row[0]: row[2] for row in SETTING_ROWS}
kOptionLabels = {row[0]: row[3] for row in SETTING_ROWS}
kSettingDefault = {row[0]: row[4] for row in SETTING_ROWS}
# The row names painted beside the lists, one text with a blank line between
# two names.
kTextRowLabels = "\r\n\r\n".join(row[1] for row in SETTING_ROWS)

# The settings file beside the tool: 64 little-endian 32-bit values.
kSettingsBlockBytes = 256


def setting_command(code, index, tag):
    """The 12 bytes that set setting `code` to option `index`: ESC 5, the
    code, the option index (low byte first), the check byte (high XOR code
    XOR low XOR A2), ESC 5 and the maker's four-letter tag."""
    low, high = index & 0xFF, (index >> 8) & 0xFF
    return bytes([0x1B, 0x05, code & 0xFF, low, high, high ^ (code & 0xFF) ^ low ^ 0xA2, 0x1B, 0x05]) + \
        tag.encode("ascii")


# ---- The package and the installers -------------------------------------------
kInstallers = {"install32.exe", "install64.exe"}
kToolImage = "TavoSetup.exe"
# The first model of the demo package's INF: the reference installer names
# its printer so.
kDemoModel = "TAVO TP-630K"
