// The outside dumpers' listing and relation-stream readers of the RH850,
// RL78, RX and x86-64 analysers, on the fixture object of each machine:
// what the dumper would print comes from the input instead. Input: one byte
// picking the machine, the listing text, a NUL byte, the relation stream
// (what the dumper prints on standard error). Seeds: dumper_listing_corpus/
// (the recorded listings and objdump's of the x86-64 fixture).
#include "tests/fuzz/elf_fuzz_open.h"

#include <cstring>

#include "mpu_dumper/mpu_rl78.h"
#include "mpu_dumper/mpu_rx.h"
#include "mpu_dumper/mpu_v800.h"
#include "mpu_x86_64/mpu_x86_64.h"

#ifndef QUARRIN_FIXTURES
#error "QUARRIN_FIXTURES names the fixture folder"
#endif

namespace {

std::string ListingPath() { return elf_fuzz::Folder() + "/stdout.txt"; }
std::string RelationPath() { return elf_fuzz::Folder() + "/stderr.txt"; }

// Reads the two outputs as the analyser does once its dumper ended.
template <class M>
class FedFamily : public M {
public:
    using M::M;
    bool MakeDisAssembleData(const std::u16string&) override {
        this->ReadListing(ListingPath());
        this->ReadRelations(RelationPath());
        return true;
    }
};

// Lines go to the analyser one by one, as they come from objdump's pipe.
class FedX86 : public X86_64::Mpu_X86_64 {
public:
    using Mpu_X86_64::Mpu_X86_64;
    bool MakeDisAssembleData(const std::u16string&) override {
        OnDumperFinished();
        ReadListing(ListingPath());
        return true;
    }
};

struct Machine {
    uint32_t number;
    const char* fixture;
    ZpMpuFactory make;
};

const Machine kMachines[] = {
    {36, "rh850/prog.elf", [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new FedFamily<Mpu_V800>(r)); }},
    {197, "rl78/prog.elf", [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new FedFamily<Mpu_RL78>(r)); }},
    {173, "rx/prog.elf", [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new FedFamily<Mpu_RX>(r)); }},
    {62, "x86_64/c-O0.elf", [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new FedX86(r)); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        ZpRegisterStandardReaders();
        for (const Machine& m : kMachines) ZpMpuFactoryTable().at(m.number).make = m.make;
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    const Machine& m = kMachines[data[0] % std::size(kMachines)];
    const uint8_t* text = data + 1;
    const size_t rest = size - 1;
    const void* nul = std::memchr(text, 0, rest);
    const size_t listing = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : rest;
    if (!elf_fuzz::WriteFile(ListingPath(), text, listing)) return 0;
    const size_t relations = nul ? rest - listing - 1 : 0;
    if (!elf_fuzz::WriteFile(RelationPath(), text + listing + (nul ? 1 : 0), relations)) return 0;
    elf_fuzz::Maps maps;
    try {
        auto r = elf_fuzz::Open(maps, std::string(QUARRIN_FIXTURES) + "/" + m.fixture, "/nonexistent");
        r->StartAnalysis(false);
        elf_fuzz::Query(*r);
    } catch (const boost::exception&) {
    }
    return 0;
}
