// Trace stream of SourceScan: lines reach stderr only when -debug switched the
// stream on and the writing trace point's category bit is set.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "analyze_utility.h"
#include "console.h"

extern int32_t g_debugLevel;

template <class CharT, class Traits = std::char_traits<CharT>>
class basic_debug_streambuf : public std::basic_streambuf<CharT, Traits> {
public:
    using int_type = typename Traits::int_type;

    basic_debug_streambuf() = default;
    ~basic_debug_streambuf() override = default;

    bool IsEnable() const { return m_bEnable; }
    void SetEnable(bool b) { m_bEnable = b; }
    void SetLineEnable(bool b) { m_bLineEnable = b; }
    void SetHistory(SizedBuffer* history) { m_history = history; }

protected:
    // No put area: every character arrives here.
    int_type overflow(int_type c) override
    {
        if (Traits::eq_int_type(c, Traits::eof()))
            return Traits::not_eof(c);
        const CharT ch = Traits::to_char_type(c);
        if (ch != CharT('\n')) {
            m_line.push_back(ch);
            return c;
        }
        if (m_bLineEnable) {
            m_line.push_back(ch);
            if (m_bEnable)
                WriteStderr(m_line);
        }
        if (m_history)
            m_history->Append(std::string(m_line.begin(), m_line.end()));
        m_line.clear();
        return c;
    }

    int_type underflow() override { return Traits::eof(); }

private:
    bool m_bEnable = false;
    SizedBuffer* m_history = nullptr;
    std::basic_string<CharT, Traits> m_line;
    bool m_bLineEnable = false;
};

template <class CharT, class Traits = std::char_traits<CharT>>
class basic_debug_stream : public std::basic_ostream<CharT, Traits> {
public:
    explicit basic_debug_stream(basic_debug_streambuf<CharT, Traits>* buf)
        : std::basic_ostream<CharT, Traits>(buf), m_buf(buf) {}
    ~basic_debug_stream() override = default;

    bool IsEnable() const { return m_buf->IsEnable(); }
    void SetEnable(bool b) { m_buf->SetEnable(b); }
    void SetLineEnable(bool b) { m_buf->SetLineEnable(b); }

private:
    basic_debug_streambuf<CharT, Traits>* m_buf;
};

// The switches of the program's trace stream, and the stream itself, which
// is built at its first use: building an ostream sets up the locale, which a
// run without -debug never needs.
class DebugTrace {
public:
    bool IsEnable() const { return m_bEnable; }
    void SetEnable(bool b);
    void SetLineEnable(bool b);
    basic_debug_stream<char>& Stream();

private:
    bool m_bEnable = false;
    bool m_bLineEnable = false;
    basic_debug_stream<char>* m_stream = nullptr;
};

extern DebugTrace g_debugStream;

// Every trace point of SourceScan belongs to category bit 1.
constexpr int32_t kTraceCategory = 2;

#define SS_TRACE(expr)                                                        \
    do {                                                                      \
        if (g_debugStream.IsEnable()) {                                       \
            g_debugStream.SetLineEnable((g_debugLevel & kTraceCategory) != 0); \
            g_debugStream.Stream() << expr << std::endl;                      \
        }                                                                     \
    } while (0)
