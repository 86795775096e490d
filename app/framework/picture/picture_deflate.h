// The report pictures' zlib stream: a deflate made for filtered picture
// rows, where zlib's run-length strategy spent most of a report's time.
// Matches are runs of the byte before (distance 1), found a vector at a
// time; every other byte is a literal; each block of up to 128 Ki symbols gets
// Huffman codes of its own. Output is taken a piece at a time (Output, Clear), so
// that a picture is written as its rows come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RunDeflater {
public:
    RunDeflater();
    // A new stream; the zlib header is the first output.
    void Reset();
    void Add(const unsigned char* data, std::size_t size);
    // The last block and the checksum.
    void Finish();
    // Output bytes so far, until Clear drops them.
    const unsigned char* Output() const { return out_.get(); }
    std::size_t Pending() const { return outSize_; }
    void Clear() { outSize_ = 0; }

private:
    // Bytes that fit in the block whole.
    void AddPiece(const unsigned char* data, std::size_t size);
    void WriteBlock(bool last);
    void Put(std::uint32_t value, int bits);
    void AlignToByte();
    // Room for `more` output bytes at the end (not yet counted).
    unsigned char* Room(std::size_t more);
    void Append(const unsigned char* data, std::size_t n);

    // The block's symbols so far: a literal byte, or 256 + a match's
    // length; room for a vector's store past the block.
    std::vector<std::uint16_t> symbols_;
    // Their counts (literals and match lengths), four tables of them.
    std::vector<std::uint32_t> counts_;
    std::size_t count_ = 0;
    // A piece's bits: data[p] repeats the byte before it; a run can start
    // at p.
    std::vector<std::uint64_t> same_, starts_;
    std::unique_ptr<unsigned char[]> out_;
    std::size_t outSize_ = 0, outCapacity_ = 0;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::uint32_t adler_ = 1;
    int previous_ = -1;  // the stream's last byte, -1 before the first
};

// The CRC-32 of PNG chunks (and zlib's crc32), carried on from `crc`.
std::uint32_t PictureCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size);
