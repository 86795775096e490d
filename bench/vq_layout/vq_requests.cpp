// vq's own time on recorded requests: each file holds the chunks of one
// request as Quarrin sent them (each a little-endian 64-bit length, then its
// bytes). Every request is read into a fresh exchange buffer and laid out
// `-n` times (default 3), timing LayOutGraph alone; a line per file gives the
// nodes, the edges, each time and their median in ms. With `-o DIR` the
// answer of the first layout is written to DIR/<file name>.answer as its
// chunks, for comparing builds byte for byte.
//   bench_vq_requests [-n N] [-o DIR] FILE...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layout/image/layout_image.h"
#include "layout/layout_exchange_buffer.h"
#include "layout/vq_layout.h"

namespace {

std::vector<std::vector<char>> ReadChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<char>> chunks;
    for (uint64_t n = 0; in.read(reinterpret_cast<char*>(&n), sizeof n);) {
        std::vector<char> c(n);
        if (!in.read(c.data(), static_cast<std::streamsize>(n))) break;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

void Feed(layout::LayoutExchangeBuffer& b, const std::vector<std::vector<char>>& chunks) {
    for (size_t i = 0; i < chunks.size(); ++i)
        if (i == 0) b.ReadFirstChunk(chunks[i].data(), chunks[i].size());
        else b.ReadChunk(chunks[i].data(), chunks[i].size());
}

bool WriteAnswer(layout::LayoutExchangeBuffer& b, size_t chunkSize, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(chunkSize);
    int w = b.WriteFirstChunk(chunk.data());
    if (w < 0) return false;
    out.write(chunk.data(), static_cast<std::streamsize>(b.lastChunkBytes()));
    while (w == 1) {
        w = b.WriteNextChunk(chunk.data(), chunkSize);
        out.write(chunk.data(), static_cast<std::streamsize>(b.lastChunkBytes()));
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 3;
    std::string outDir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) outDir = argv[++i];
        else files.emplace_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [-n N] [-o DIR] FILE...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (const auto& f : files) {
        const auto chunks = ReadChunks(f);
        if (chunks.empty()) {
            std::fprintf(stderr, "%s: no chunks\n", f.c_str());
            status = 1;
            continue;
        }
        std::vector<double> ms;
        size_t nodes = 0, edges = 0;
        for (int r = 0; r < repeats; ++r) {
            layout::LayoutExchangeBuffer b(chunks[0].size());
            Feed(b, chunks);
            nodes = b.nodes().size(), edges = b.targetCount();
            const auto t0 = std::chrono::steady_clock::now();
            layout::LayOutGraph(b);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (r == 0 && !outDir.empty()) {
                const auto to = outDir + "/" + std::filesystem::path(f).filename().string() + ".answer";
                if (!WriteAnswer(b, chunks[0].size(), to)) {
                    std::fprintf(stderr, "%s: answer not written\n", to.c_str());
                    status = 1;
                }
            }
        }
        std::printf("%s nodes %zu edges %zu ms", std::filesystem::path(f).filename().c_str(), nodes, edges);
        for (double t : ms) std::printf(" %.1f", t);
        auto sorted = ms;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        std::printf(" median %.1f\n", sorted[sorted.size() / 2]);
    }
    return status;
}
