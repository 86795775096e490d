// Hostile layout images: as one whole file, and as a stream of chunks into
// vq's exchange buffer and back out. No read may leave the buffer, no loop
// may go on without consuming bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "layout/image/layout_image.h"
#include "layout/layout_exchange_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One chunk, exactly the bytes given (a layout file).
    {
        layout::ImageSink none;
        layout::ImageReader r;
        r.ReadFirst(data, size, none);
        layout::IsWholeImage(data, size);
    }
    if (size < 2) return 0;
    // The first byte chooses a chunk size; each chunk is copied into a buffer
    // of exactly that size, as the shared view would hold it.
    const size_t chunk = 24 + data[0] * 8;
    data += 1;
    size -= 1;
    layout::LayoutExchangeBuffer in(chunk);
    std::vector<uint8_t> buf(chunk);
    size_t at = 0;
    for (int i = 0; at < size && i < 4096; ++i) {
        const size_t n = std::min(chunk, size - at);
        std::memset(buf.data(), 0, chunk);
        std::memcpy(buf.data(), data + at, n);
        const int rc = i == 0 ? in.ReadFirstChunk(buf.data(), chunk) : in.ReadChunk(buf.data(), chunk);
        at += n;
        if (rc <= 0) break;
    }
    // Whatever was read goes back out in chunks of the same size; every
    // chunk carries at least one record.
    std::vector<uint8_t> out(chunk);
    const size_t records = in.nodes().size() + in.targetCount();
    int w = in.WriteFirstChunk(out.data());
    for (size_t i = 0; w == 1; ++i) {
        if (i > records + 2) __builtin_trap();
        w = in.WriteNextChunk(out.data(), chunk);
    }
    return 0;
}
