/*
 * Holds the trace switches as plain flags; the first Stream call builds the stream and copies them
 * into it, and from then on each setter passes changes straight through.
 */
#include "debug_stream.h"

int32_t g_debugLevel = 0;
DebugTrace g_debugStream;

void DebugTrace::SetEnable(bool b)
{
    m_bEnable = b;
    if (m_stream)
        m_stream->SetEnable(b);
}

void DebugTrace::SetLineEnable(bool b)
{
    m_bLineEnable = b;
    if (m_stream)
        m_stream->SetLineEnable(b);
}

basic_debug_stream<char>& DebugTrace::Stream()
{
    static basic_debug_streambuf<char> buf;
    static basic_debug_stream<char> stream(&buf);
    if (!m_stream) {
        m_stream = &stream;
        stream.SetEnable(m_bEnable);
        stream.SetLineEnable(m_bLineEnable);
    }
    return stream;
}
