// The process-wide settings of the text viewers: font, colours, header
// widths, keywords, tab width, text encoding and the title mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ProfileFile;
}

// COLORREF values, 0x00BBGGRR.
class CColorEnv {
public:
    enum Index {
        TextFore, TextBack, CommentFore, ReserveFore, SelectFore, SelectBack, LineFore, LineBack, DataFore, DataBack,
        BreakFore, Unused11, Unused12, Unused13, BreakmkBack, MixFore, MixBack, MixlineFore, MixlineBack, MixdataFore,
        MixdataBack, MixbreakmkBack, NoheadFore, NoheadBack, NoheadlineFore, NoheadlineBack, NoheaddataFore,
        NoheaddataBack, NoheadbreakmkBack, Count
    };
    virtual ~CColorEnv() = default;
    CColorEnv() = default;
    CColorEnv(const CColorEnv&) = default;
    virtual CColorEnv& operator=(const CColorEnv& other) {
        colors = other.colors;
        return *this;
    }
    std::array<std::uint32_t, Count> colors{};
};

class CHeaderEnv {
public:
    virtual ~CHeaderEnv() = default;
    CHeaderEnv() = default;
    CHeaderEnv(const CHeaderEnv&) = default;
    virtual CHeaderEnv& operator=(const CHeaderEnv& other) {
        labelWidth = other.labelWidth;
        markWidth = other.markWidth;
        dataWidth = other.dataWidth;
        sourceWidth = other.sourceWidth;
        headerHeight = other.headerHeight;
        return *this;
    }
    int labelWidth = 140, markWidth = 0, dataWidth = 80, sourceWidth = 2000, headerHeight = 0;
};

struct ViewerFont {
    int height = -13, width = 0, escapement = 0, orientation = 0, weight = 400;
    int italic = 0, underline = 0, strikeOut = 0, charSet = 1, outPrecision = 1, clipPrecision = 2, quality = 1,
        pitchAndFamily = 1;
    std::string faceName;
};

class CMViewWin {
public:
    static CMViewWin& Instance();
    CMViewWin();
    virtual ~CMViewWin() = default;
    // win: the viewer settings file; app: the application's profile.
    virtual bool LoadSettings(platform::ProfileFile& win, platform::ProfileFile& app);
    // The files of this user.
    bool LoadSettings();
    bool IsKeyword(std::string_view word) const;

    ViewerFont font;
    CColorEnv colours;
    CHeaderEnv header;
    std::vector<std::string> keywords;
    int tabWidth = 4;
    int kanji = 0;
    int pathDisplay = 0;

    static const char* const kColorKeys[CColorEnv::Count];
    static CColorEnv DefaultColors();
};

// The monospace face that draws Japanese as two cells.
const char* ViewerFaceName();
