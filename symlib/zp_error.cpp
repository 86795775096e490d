#include "zp_error.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include "logging/log.h"
#include "zp_utf.h"

namespace {

struct ErrorRow {
    int code;
    const char16_t* text;
};

// Texts are the user texts; trailing blanks belong to them.
constexpr ErrorRow kErrorTable[] = {
    {0, u"エラーなし"},
    {1, u"メモリ割り当てエラー"},
    {2, u"メモリバッファ解放エラー"},
    {-2101, u"ELFファイルではありません"},
    {-2102, u"未対応CPUです"},
    {-2103, u"未対応ファイル形式です"},
    {-2104, u"セクションヘッダが正しくありません"},
    {-2105, u"セクションヘッダ文字列が見つかりません"},
    {-2106, u".symtabセクションがありません"},
    {-2107, u".strtabセクションがありません"},
    {-2108, u"実行属性セクションがありません"},
    {-2109, u"マッピングシンボル情報がありません"},
    {-2110, u"ラベル情報がありません"},
    {-2119, u"セクションヘッダを読み込めませんでした"},
    {-2120, u"セクションidxが正しくありません"},
    {-2121, u"セクションのデータが取得できません"},
    {-2126, u"プログラムヘッダが正しくありません"},
    {-2131, u"DWARFセクションがありません"},
    {-2132, u".debug_frameセクションが見つかりません"},
    {-2133, u"64bit DWARFには対応していません"},
    {-2134, u"リロケータブルファイルには対応していません"},
    {-2136, u"TASKINGコンパイラと他のコンパイラのオブジェクトは差分分析できません"},
    {-2137, u"PE/COFFファイルではありません"},
    {-2138, u"PDBファイルが作成されていません"},
    {-2139, u"対応していない形式のPDBファイルです"},
    {-2140, u"PDBファイルが読めませんでした"},
    {-2141, u"ポータブルPDBファイルがオープンできませんでした"},
    {-2142, u"ポータブルPDBファイルではありません"},
    {-2143, u"ポータブルPDBファイルを読み込めませんでした"},
    {-2144, u"メタデータを読み込めませんでした"},
    {-2151, u"execセクション内解析エラー "},
    {-2152, u"関数内解析エラー "},
    {-2153, u"サプロセッサコード解析エラー "},
    {-2154, u"NEONコード解析エラー "},
    {-2155, u"Thumb32コード解析エラー "},
    {-2156, u"Thumbコード解析エラー "},
    {-2156, u"ARMコード解析エラー "},  // shadowed by the row above: first match wins
    {-2157, u"メモリreadエラー "},
    {-2158, u"メモリwriteエラー "},
    {-2159, u"ダミースタック領域確保エラー "},
    {-2501, u".debug_strの文字列取得エラー"},
    {-2502, u".debug_abbrevの情報取得エラー"},
    {-2503, u".debug_abbrevの情報READエラー"},
    {-2504, u"対応するabbrev情報がありません"},
    {-2505, u"attr情報のバッファ配列要素数オーバー"},
    {-2506, u"Absolute sibling"},
    {-2507, u"サポートしていないDW_IFORMです"},
    {-2508, u"サポートしていないDW_FORMです"},
    {-2509, u"ポインタサイズを変換できません"},
    {-2980, u"インライン展開関数は逆アセンブルできません"},
    {-2981, u"存在しない関数ノードIDが指定された"},
    {-2982, u"存在しないノードIDが指定された"},
    {-2983, u"サポートしていないファイルです"},
    {-2984, u"StringPool復元エラー"},
    {-2985, u"StringPool保存エラー"},
    {-2986, u"同一のファイルが指定されています"},
    {-2987, u"ノードのIDではありません"},
    {-2988, u"ファイルパス文字列のIDではありません"},
    {-2989, u"名前文字列のIDではありません"},
    {-2990, u"型文字列のIDではありません"},
    {-2991, u"属性文字列のIDではありません"},
    {-2992, u"シンボル変換が完了していません"},
    {-2993, u"引数がただしくありません"},
    {-2994, u"ファイルオープンしていません"},
    {-2995, u"対応する出力ファイルではありません"},
    {-2996, u"グローバルシンボル名取得エラー"},
    {-2997, u"DWARF読み込みエラー"},
    {-2998, u"ファイル読み込みエラー"},
    {-2999, u"ファイルオープンエラー"},
    {-3000, u"内部エラー"},
};

constexpr const char16_t* kFallbackText = u"未定義のエラー(ZEPSymLibException)";

std::atomic<bool> g_nodeMapsChanged{false};

}  // namespace

ZEPException::~ZEPException() = default;
ZEPSymLibException::~ZEPSymLibException() = default;

const char16_t* ZpSymErrorText(int code) {
    for (const ErrorRow& row : kErrorTable)
        if (row.code == code) return row.text;
    return kFallbackText;
}

std::u16string ZEPSymLibException::GetErrorText(int code) const { return ZpSymErrorText(code); }

int ZpErrorCode(const boost::exception& e) {
    const int* code = boost::get_error_info<ZpErrNo>(e);
    return code ? *code : 0;
}

void ThrowZpSymLibException(ZEPSymLibException& e, const char* function, const char* file, int line) {
    e << boost::throw_function(function) << boost::throw_file(file) << boost::throw_line(line);
    boost::throw_exception(e);
}

std::string ZpErrorDetail(const boost::exception& e) {
    const std::string* detail = boost::get_error_info<ZpErrDetail>(e);
    return detail ? *detail : std::string();
}

void RaiseZpSymLibError(int code, const char* function, const char* file, int line) {
    RaiseZpSymLibError(code, function, file, line, std::string());
}

void RaiseZpSymLibError(int code, const char* function, const char* file, int line, const std::string& detail) {
    if (IsLoggingOn()) {
        char head[40];
        std::snprintf(head, sizeof head, "[SYM] Error %d: ", code);
        std::u16string text = ZpUtf8ToUtf16(head);
        text += ZpSymErrorText(code);
        ZpSymLog(text);
        if (!detail.empty()) ZpSymLog("[SYM] %s", detail.c_str());
    }
    ZEPSymLibException e;
    e << ZpErrNo(code);
    if (!detail.empty()) e << ZpErrDetail(detail);
    ThrowZpSymLibException(e, function, file, line);
}

void ZpSymLog(const char* format, ...) {
    if (!IsLoggingOn()) return;
    va_list ap;
    va_start(ap, format);
    try {
        WriteLogV(kLogError, format, ap);
    } catch (...) {
    }
    va_end(ap);
}

void ZpSymLog(std::u16string_view text) {
    if (!IsLoggingOn()) return;
    try {
        WriteLogText(kLogError, ZpUtf16ToUtf8(text));
    } catch (...) {
        // Logging must never hide the error being reported.
    }
}

void RaiseNodeMapsChangedFlag() { g_nodeMapsChanged.store(true); }
bool TakeNodeMapsChangedFlag() { return g_nodeMapsChanged.exchange(false); }

namespace {
std::mutex g_writeFailureLock;
ZpWriteFailure g_writeFailure;
}  // namespace

void ZpNoteWriteFailure(int error, const std::string& path) {
    const int e = error ? error : EIO;
    ZpSymLog("[SYM] cannot write %s: %s (errno %d)", path.c_str(), std::strerror(e), e);
    std::lock_guard<std::mutex> hold(g_writeFailureLock);
    g_writeFailure = {e, path};
}

ZpWriteFailure ZpTakeWriteFailure() {
    std::lock_guard<std::mutex> hold(g_writeFailureLock);
    ZpWriteFailure f = std::move(g_writeFailure);
    g_writeFailure = {};
    return f;
}
