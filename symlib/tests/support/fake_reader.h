// A reader stand-in for the analyser tests: a node table, label lists,
// narrowing sets and section images, all set up by hand.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mpu_memory.h"
#include "mpu_reader.h"

class FakeReader : public MpuReader {
public:
    struct Section {
        int32_t index = 0;
        uint32_t flags = 0;  // 1 writable, 2 allocated, 4 executable
        uint64_t address = 0;
        uint64_t size = 0;
        uint64_t align = 0;
        bool progbits = true;  // contents from bytes; otherwise zeros
        std::vector<uint8_t> bytes;
        bool noImage = false;  // the region gets no image pointer
        std::shared_ptr<ZpLabelList> labels;
        std::shared_ptr<ZpMappingSymList> mappingSyms;
    };

    bool bigEndian = false;
    uint8_t elfClass = 2;
    uint32_t machine = 62;
    uint32_t demangleOption = 0;
    std::map<uint64_t, ZpSymNode> nodes;
    std::set<uint64_t> firstSet, secondSet;
    std::vector<Section> sections;
    // The analyser's address adjustment, for mode 2 look-ups.
    std::function<uint64_t(uint64_t)> adjust = [](uint64_t a) { return a; };
    int loadCalls = 0;

    ZpSymNode& AddNode(uint64_t id, uint8_t kind, uint64_t address = 0, uint64_t size = 0, int32_t space = 0) {
        ZpSymNode n;
        n.m_Id = id;
        n.kind = kind;
        n.address = address;
        n.size = size;
        n.space = space;
        return nodes[id] = n;
    }

    Section& AddSection(int32_t index, uint32_t flags, uint64_t address, uint64_t size,
                        std::vector<uint8_t> bytes = {}) {
        Section s;
        s.index = index;
        s.flags = flags;
        s.address = address;
        s.size = size;
        s.bytes = std::move(bytes);
        sections.push_back(std::move(s));
        return sections.back();
    }

    // Label list of a section from node ids, kept in address order.
    void SetLabels(Section& section, std::vector<uint64_t> ids) {
        std::stable_sort(ids.begin(), ids.end(),
                         [&](uint64_t a, uint64_t b) { return nodes.at(a).address < nodes.at(b).address; });
        section.labels = std::make_shared<ZpLabelList>(std::move(ids));
    }

    bool IsBigEndian() const override { return bigEndian; }
    uint8_t GetElfClass() const override { return elfClass; }
    uint32_t GetElfMachine() const override { return machine; }

    bool GetSymNodeById(uint64_t id, ZpSymNode& out) const override {
        auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        out = it->second;
        return true;
    }
    bool IsIdInSet(uint64_t id) const override { return firstSet.count(id) != 0; }
    bool IsIdInSecondSet(uint64_t id) const override { return secondSet.count(id) != 0; }

    uint64_t GetSymNodeIdByAddr(uint64_t address, int mode) override {
        if (mode == 0) {
            for (const auto& [id, n] : nodes)
                if (n.address == address) return id;
            return 0;
        }
        for (const auto& [id, n] : nodes) {
            const bool holds = n.address == address || (address > n.address && address - n.address < n.size);
            if (!holds) continue;
            const bool function = n.kind >= 14 && n.kind <= 16;
            if (mode == 2 && function && n.address != address && adjust(address) != n.address) continue;
            return id;
        }
        return 0;
    }

    bool GetNextSymNode(const ZpLabelList* labels, ZpSymNode& node, ZpSymNode& next, int64_t& cursor) override {
        if (!labels || labels->empty()) return false;
        const int64_t count = static_cast<int64_t>(labels->size());
        ZpSymNode prev;
        bool havePrev = cursor > 0 && GetSymNodeById((*labels)[cursor - 1], prev);
        while (cursor < count) {
            ZpSymNode cur;
            if (!GetSymNodeById((*labels)[cursor], cur)) {
                ++cursor;
                continue;
            }
            if (havePrev && (cur.address == prev.address ||
                             (cur.address > prev.address && cur.address - prev.address < prev.size))) {
                ++cursor;
                continue;
            }
            node = cur;
            ++cursor;
            next = ZpSymNode{};
            if (cursor < count) GetSymNodeById((*labels)[cursor], next);
            return true;
        }
        return false;
    }

    int CountLoadableSections(int32_t* total, int32_t* executable, int32_t* writable) override {
        if (!total || !executable || !writable) return -2121;
        *total = *executable = *writable = 0;
        for (const Section& s : sections) {
            if (!(s.flags & 6)) continue;
            ++*total;
            if (s.flags & 4) ++*executable;
            if (s.flags & 1) ++*writable;
        }
        return *total == 0 || *executable == 0 ? -2121 : 0;
    }

    int LoadSectionImages(MpuMemRegion* regions, int32_t count) override {
        ++loadCalls;
        if (!regions || count == 0) return -2121;
        int32_t filled = 0;
        for (const Section& s : sections) {
            if (filled == count) break;
            if (!(s.flags & 6)) continue;
            MpuMemRegion& r = regions[filled++];
            uint64_t rounded = s.size;
            if (s.align > s.size)
                rounded = s.align;
            else if (s.align != 0 && s.size % s.align != 0)
                rounded = s.size + (s.align - s.size % s.align);
            auto image = std::make_unique<std::vector<uint8_t>>(s.noImage ? 0 : rounded, 0);
            if (s.progbits && !s.noImage)
                std::copy_n(s.bytes.begin(), std::min<size_t>(s.bytes.size(), rounded), image->begin());
            r.secIndex = s.index;
            r.flags = s.flags;
            r.address = s.address;
            r.size = static_cast<uint32_t>(s.progbits ? s.size : rounded);
            r.image = s.noImage ? nullptr : image->data();
            r.labels = s.labels.get();
            r.mappingSyms = s.mappingSyms.get();
            images.push_back(std::move(image));
        }
        return filled == count ? 0 : -2121;
    }

    uint32_t GetDemangleOption() const override { return demangleOption; }
    const char* LoadDemangler(const char*, uint32_t) override { return nullptr; }

private:
    // Kept for the reader's life, as the real images are.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> images;
};

#include <cstdio>
#include <fstream>
#include <sstream>

// Hand-placed image for the AArch64 simulator tests: code at 0x400000,
// writable data at 0x480000, read-only data at 0x500000, each 0x1000 bytes
// of zeros; nothing else (the stack in particular) is mapped.
struct A64TestImage {
    static constexpr uint64_t kCode = 0x400000, kData = 0x480000, kRodata = 0x500000, kSize = 0x1000;
    FakeReader reader;
    std::unique_ptr<MpuMemory> memory;

    A64TestImage() {
        reader.machine = 183;
        reader.AddSection(1, 2 | 4, kCode, kSize, std::vector<uint8_t>(kSize, 0));
        reader.AddSection(2, 1 | 2, kData, kSize, std::vector<uint8_t>(kSize, 0));
        reader.AddSection(3, 2, kRodata, kSize, std::vector<uint8_t>(kSize, 0));
        memory = std::make_unique<MpuMemory>(&reader);
        memory->Build(false);
    }
    // The image byte at address, past the memory's own rules (code included).
    uint8_t* At(uint64_t address) {
        for (MpuMemRegion& r : memory->m_regions)
            if (r.image && address >= r.address && address - r.address < r.size) return r.image + (address - r.address);
        return nullptr;
    }
    void Put(uint64_t address, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) *At(address + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    uint64_t Get(uint64_t address, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | *At(address + i);
        return v;
    }
};

// One case of tests/fixtures/a64/sim/*.tsv: the address of its first word and its words.
struct A64Case {
    uint64_t address = 0;
    std::vector<uint32_t> words;
};

inline std::map<std::string, A64Case> LoadA64Cases(const std::string& path) {
    std::map<std::string, A64Case> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, address, word;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, address, '\t')) continue;
        A64Case c;
        c.address = std::stoull(address, nullptr, 16);
        while (fields >> word) c.words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
        cases[name] = c;
    }
    return cases;
}
