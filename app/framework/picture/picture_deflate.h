// The report pictures' zlib stream: a deflate made for filtered picture
// rows, where zlib's run-length strategy spent most of a report's time.
// Matches are runs of the byte before (distance 1), found a word at a time;
// every other byte is a literal; each block of up to 64 Ki symbols gets
// Huffman codes of its own. Output is taken a piece at a time (Take), so
// that a picture is written as its rows come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class RunDeflater {
public:
    RunDeflater();
    // A new stream; the zlib header is the first output.
    void Reset();
    void Add(const unsigned char* data, std::size_t size);
    // The last block and the checksum.
    void Finish();
    // Output bytes so far; Take moves them out.
    std::size_t Pending() const { return out_.size(); }
    void Take(std::vector<unsigned char>& into);

private:
    void WriteBlock(bool last);
    void Put(std::uint32_t value, int bits);
    void AlignToByte();

    std::vector<std::uint16_t> symbols_;  // literal byte, or 256 + match length
    std::size_t count_ = 0;               // symbols of the block so far
    std::array<std::uint32_t, 286> litFreq_{};
    std::vector<unsigned char> out_;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::uint32_t adler_ = 1;
    int previous_ = -1;  // the stream's last byte, -1 before the first
};
