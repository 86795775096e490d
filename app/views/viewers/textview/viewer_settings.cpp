/*
 * Fills the one settings object that the text viewers share, first with built-in defaults and then
 * from two profile files. The constructor sets colours and a face name, so the object is usable
 * before any load. The LoadSettings() without arguments opens both files in the configuration
 * folder and passes them to the other overload, which overwrites the fields in place. Neither
 * touches the keywords, which IsKeyword() searches.
 */
#include "views/viewers/textview/viewer_settings.h"

#include "platform/profile.h"

#include <cstdlib>

namespace {
constexpr std::uint32_t kWindowText = 0x000000;
constexpr std::uint32_t kWindow = 0xFFFFFF;
}  // namespace

// Indexed by CColorEnv::Index, so the order here must follow that enum. A null entry has no key in
// the profile, and its slot takes the default colour.
const char* const CMViewWin::kColorKeys[CColorEnv::Count] = {
    "text fore",      "text back",       "comment fore",   "reserve fore",    "select fore",
    "select back",    "line fore",       "line back",      "data fore",       "data back",
    "break fore",     nullptr,           nullptr,          nullptr,           "breakmk back",
    "mix fore",       "mix back",        "mixline fore",   "mixline back",    "mixdata fore",
    "mixdata back",   "mixbreakmk back", "nohead fore",    "nohead back",     "noheadline fore",
    "noheadline back", "noheaddata fore", "noheaddata back", "noheadbreakmk back"};

CColorEnv CMViewWin::DefaultColors() {
    // Also in enum order, with blue in the high byte: 0xFF at LineFore is pure red, 0xFF7F00 at
    // ReserveFore is a blue.
    CColorEnv c;
    c.colors = {kWindowText, kWindow, 0x7F00,   0xFF7F00, 0,        0xC0C0C0, 0xFF,     kWindow,
                0xC08000,    kWindow, 0,        0x7F00,   kWindowText, 0xC0C0C0, kWindow, 0x404040,
                kWindow,     0xFF1E1E, kWindow, 0xC08000, kWindow,  kWindow,  0x7F7F7F, kWindow,
                0x7F7F7F,    kWindow, 0xC08000, kWindow,  kWindow};
    return c;
}

const char* ViewerFaceName() { return "Noto Sans Mono CJK JP"; }

// The defaults until the settings are read.
CMViewWin::CMViewWin() : colours(DefaultColors()) { font.faceName = ViewerFaceName(); }

CMViewWin& CMViewWin::Instance() {
    static CMViewWin settings;
    return settings;
}

bool CMViewWin::LoadSettings(platform::ProfileFile& win, platform::ProfileFile& app) {
    const CColorEnv defaults = DefaultColors();
    for (int i = 0; i < CColorEnv::Count; ++i) {
        const char* key = kColorKeys[i];
        colours.colors[std::size_t(i)] =
            key ? std::uint32_t(win.GetInt("color info", key, int(defaults.colors[std::size_t(i)])))
                : defaults.colors[std::size_t(i)];
    }
    // Back to the struct's defaults first: the height is not read below, and a short byteinfo must
    // not leave values of an earlier load.
    font = ViewerFont{};
    font.width = win.GetInt("font info", "width", 0);
    font.escapement = win.GetInt("font info", "escapement", 0);
    font.orientation = win.GetInt("font info", "orientation", 0);
    font.weight = win.GetInt("font info", "weight", 400);
    kanji = win.GetInt("font info", "kanji", 0);
    // Eight fields of four characters, a number in the first three of each.
    const std::string bytes = app.GetString("font info", "byteinfo");
    // 31 is 7 * 4 + 3, as the last field needs no fourth character. Field 1, the underline, is
    // read from offsets 4 to 6. A shorter string leaves all eight fields at their defaults.
    if (bytes.size() >= 31) {
        int* fields[] = {&font.italic,       &font.underline,     &font.strikeOut, &font.charSet,
                         &font.outPrecision, &font.clipPrecision, &font.quality,   &font.pitchAndFamily};
        for (int i = 0; i < 8; ++i) *fields[i] = std::atoi(bytes.substr(std::size_t(i) * 4, 3).c_str());
    }
    font.faceName = ViewerFaceName();
    const int tab = win.GetInt("tab info", "size", 4);
    // The tab pad holds 16 blanks; 0 or less keeps 4.
    tabWidth = tab <= 0 ? 4 : tab > 16 ? 16 : tab;
    header = CHeaderEnv{};
    pathDisplay = win.GetInt("path info", "path disp res", 0);
    return true;
}

bool CMViewWin::LoadSettings() {
    platform::ProfileFile win(platform::ConfigFolder() / "win.ini");
    platform::ProfileFile app(platform::ConfigFolder() / "Quarrin.ini");
    return LoadSettings(win, app);
}

// Exact, case-sensitive comparison; an empty list matches nothing.
bool CMViewWin::IsKeyword(std::string_view word) const {
    for (const std::string& k : keywords)
        if (k == word) return true;
    return false;
}
