#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

#include <string>
#include <thread>
#include <vector>

#include "logging/log.h"
#include "zp_program.h"

namespace {

struct ErrorRow {
    int code;
    const char16_t* text;
};

// Every row of the table; symprobe's fixture_run_test holds the texts of the
// codes a file can give against the program's own output on files whose
// fault readelf or objdump names.
const ErrorRow kRows[] = {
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

TEST(ZpErrorTable, EveryRowAndTheFallback) {
    ZEPSymLibException e;
    int n = 0;
    for (const ErrorRow& r : kRows) {
        EXPECT_EQ(e.GetErrorText(r.code), std::u16string(r.text)) << r.code;
        ++n;
    }
    EXPECT_EQ(n, 69);
    EXPECT_EQ(e.GetErrorText(-2156), u"Thumbコード解析エラー ");
    for (int code : {-2973, -2974, -2975, -2978, 12345, 3, -1})
        EXPECT_EQ(e.GetErrorText(code), u"未定義のエラー(ZEPSymLibException)") << code;
}

TEST(ZpErrorTable, ReadFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&bad, t] {
            for (int i = 0; i < 2000; ++i) {
                ZEPSymLibException e;
                if (e.GetErrorText(-2987) != u"ノードのIDではありません") ++bad[t];
                if (e.GetErrorText(1) != u"メモリ割り当てエラー") ++bad[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int b : bad) EXPECT_EQ(b, 0);
}

struct ErrorLogCapture {
    std::vector<std::pair<int, std::string>> records;
    explicit ErrorLogCapture(bool on) {
        if (on)
            qlog::SetTestSink([this](int sev, std::string_view m) { records.emplace_back(sev, std::string(m)); },
                              kLogInfo);
    }
    ~ErrorLogCapture() { qlog::ResetForTest(); }
};

TEST(ZpErrorThrow, LogsFirstThenThrowsWithCodeAndPlace) {
    for (bool logging : {true, false}) {
        ErrorLogCapture cap(logging);
        size_t recordsAtThrow = 0;
        int line = 0;
        try {
            line = __LINE__ + 1;
            ZP_SYM_RAISE(-2987);
            ADD_FAILURE() << "nothing thrown";
        } catch (const ZEPSymLibException& e) {
            recordsAtThrow = cap.records.size();
            EXPECT_EQ(ZpErrorCode(e), -2987);
            ASSERT_NE(boost::get_error_info<boost::throw_file>(e), nullptr);
            EXPECT_NE(std::string(*boost::get_error_info<boost::throw_file>(e)).find("zp_error_test.cpp"),
                      std::string::npos);
            ASSERT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
            EXPECT_EQ(*boost::get_error_info<boost::throw_line>(e), line);
            EXPECT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
            EXPECT_STREQ(e.what(), "std::exception");
        }
        if (logging) {
            ASSERT_EQ(recordsAtThrow, 1u);
            EXPECT_EQ(cap.records[0].first, 4);
            EXPECT_EQ(cap.records[0].second, "[SYM] Error -2987: ノードのIDではありません");
        } else {
            EXPECT_EQ(recordsAtThrow, 0u);
        }
    }
}

TEST(ZpErrorThrow, CaughtThroughEveryBase) {
    auto raise = [] { ZP_SYM_RAISE(-2984); };
    try {
        raise();
        ADD_FAILURE() << "nothing thrown";
    } catch (const ZEPException& e) {
        EXPECT_EQ(ZpErrorCode(e), -2984);
        EXPECT_EQ(e.GetErrorText(ZpErrorCode(e)), u"StringPool復元エラー");
    }
    try {
        raise();
        ADD_FAILURE() << "nothing thrown";
    } catch (const boost::exception& e) {
        EXPECT_EQ(ZpErrorCode(e), -2984);
        EXPECT_NE(boost::get_error_info<boost::throw_file>(e), nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
    }
    try {
        raise();
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
        // Caught as std::exception, it is still the library's exception with its code.
        const auto* z = dynamic_cast<const ZEPSymLibException*>(&e);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(ZpErrorCode(*z), -2984);
    }
}

TEST(ZpErrorThrow, UnlistedCodeLogsTheFallbackText) {
    ErrorLogCapture cap(true);
    EXPECT_THROW(ZP_SYM_RAISE(-2973), ZEPSymLibException);
    ASSERT_EQ(cap.records.size(), 1u);
    EXPECT_EQ(cap.records[0].second, "[SYM] Error -2973: 未定義のエラー(ZEPSymLibException)");
}

TEST(ZpSymLog, UnconvertibleCharactersBecomeReplacement) {
    ErrorLogCapture cap(true);
    std::u16string text = u"[SYM] x";
    text += char16_t(0xD800);  // unpaired surrogate
    text += u"y";
    ZpSymLog(text);
    ZpSymLog("[SYM] %d %s", 7, "z");
    ASSERT_EQ(cap.records.size(), 2u);
    EXPECT_EQ(cap.records[0].first, 4);
    EXPECT_EQ(cap.records[0].second, "[SYM] x\xEF\xBF\xBDy");
    EXPECT_EQ(cap.records[1].second, "[SYM] 7 z");
}

TEST(ZpSymLog, WritesNothingWhileOff) {
    qlog::ResetForTest();
    int calls = 0;
    qlog::SetTestSink([&](int, std::string_view) { ++calls; }, kLogInfo);
    qlog::SetTestSink({}, kLogInfo);  // switches logging off again
    ZpSymLog(u"[SYM] off");
    EXPECT_EQ(calls, 0);
    qlog::ResetForTest();
}

TEST(ZpNodeMapsChangedFlag, TakenOncePerRaise) {
    TakeNodeMapsChangedFlag();
    RaiseNodeMapsChangedFlag();
    EXPECT_TRUE(TakeNodeMapsChangedFlag());
    EXPECT_FALSE(TakeNodeMapsChangedFlag());
}

TEST(ZpErrorCodes, AnalyserNamedCodes) {
    static_assert(ZEPSymLibException::EC_SECDATA == -2121);
    static_assert(ZEPSymLibException::EC_LABEL == -2110);
    static_assert(ZEPSymLibException::EC_MAPPINGSYM == -2109);
    EXPECT_EQ(ZpSymErrorText(ZEPSymLibException::EC_SECDATA), std::u16string(u"セクションのデータが取得できません"));
}

}  // namespace
