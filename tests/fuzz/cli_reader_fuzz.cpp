// The CLI reader from a whole PE file: frame, image, heaps, tables, type
// model, every blob through the decoders and the text of every row.
// Seeds: tests/fixtures/cs/*.exe and *.dll.
#include "platform/archive.h"
#include "symlib/tests/cli_exercise.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ByteCursor c(data, size);
    c.Seek(0x3C);
    uint32_t lfanew = c.U32LE();
    c.Seek(size_t{lfanew} + 6);
    uint16_t sections = c.U16LE();
    c.Seek(size_t{lfanew} + 20);
    uint16_t optSize = c.U16LE();
    uint8_t optional[240] = {};
    c.Seek(size_t{lfanew} + 24);
    c.CopyTo(optional, optSize == 224 ? 224 : 240);
    if (!c) return 0;
    for (uint16_t i = 0; i < sections; ++i) {
        uint8_t h[40];
        if (!c.Seek(size_t{lfanew} + 24 + optSize + 40u * i) || !c.CopyTo(h, 40)) return 0;
        if (std::memcmp(h, ".text\0", 6) != 0) continue;
        CSharp::PeSectionHeader text = CSharp::PeSectionHeader::Parse(h);
        if (uint64_t{text.PointerToRawData} + text.SizeOfRawData > size) return 0;
        std::vector<uint8_t> image(data + text.PointerToRawData, data + text.PointerToRawData + text.SizeOfRawData);
        CSharp::CLI cli(std::move(image), optional, text);
        if (cli.Ok()) cli_test::ExerciseModel(cli);
        return 0;
    }
    return 0;
}
