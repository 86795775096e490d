// Test doubles of the dumper-family analyser tests: a reader with location-
// list stack sizes, the IAR flag, inlined-subroutine rows and a demangler,
// and access to an analyser's records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fake_reader.h"
#include "mpu_dumper/mpu_v800.h"

class FamilyReader : public FakeReader, public MpuInlineSource, public MpuFamilySource {
public:
    std::map<uint64_t, int32_t> locListSize;             // by function id
    bool iar = false;
    std::map<uint64_t, std::vector<Zp_CallInf>> inlined;  // by function id
    std::map<std::string, std::string> demangled;
    std::vector<std::string> demangleAsked;
    // Address ranges of DWARF nodes (from, to exclusive, id).
    struct Range {
        uint64_t from, to, id;
    };
    std::vector<Range> dwarfRanges;

    int32_t GetStackSizeFromLocList(const ZpSymNode& function) override {
        auto it = locListSize.find(function.m_Id);
        return it == locListSize.end() ? 0 : it->second;
    }
    bool IsIarProducer() const override { return iar; }
    bool GetNodeContainingAddr(uint64_t address, uint64_t& id, uint8_t& kind) override {
        for (const Range& r : dwarfRanges)
            if (r.from <= address && address < r.to) {
                id = r.id;
                kind = nodes.count(r.id) ? nodes.at(r.id).kind : 0;
                return true;
            }
        return false;
    }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        auto it = inlined.find(function->m_Id);
        if (it == inlined.end()) return;
        for (const Zp_CallInf& row : it->second) out->Add(row);
    }
    const char* LoadDemangler(const char* name, uint32_t) override {
        demangleAsked.push_back(name ? name : "(null)");
        auto it = demangled.find(name ? name : "");
        return it == demangled.end() ? nullptr : it->second.c_str();
    }
};

inline Zp_CallInf InlineRow(uint32_t kind, uint64_t from, uint64_t fromNode, uint64_t to, uint64_t toNode) {
    Zp_CallInf row;
    std::memset(static_cast<void*>(&row), 0, sizeof row);
    row.kind = kind;
    row.from.address = from;
    row.fromNode = fromNode;
    row.to.address = to;
    row.toNode = toNode;
    return row;
}

// One store row as the tests state it.
struct Row {
    uint32_t kind;
    uint64_t from, fromNode, to, toNode;
    bool operator==(const Row&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.kind << ", 0x" << std::hex << r.from << std::dec << ", " << r.fromNode << ", 0x" << std::hex
              << r.to << std::dec << ", " << r.toNode << "}";
}

// An analyser with its records in reach.
template <class M>
class Open : public M {
public:
    using M::M;
    std::string folder;
    std::string ProgramFolder() const override { return folder.empty() ? M::ProgramFolder() : folder; }
    std::vector<ListingRelation>& Relations() { return this->m_relations; }
    const DasmListing& Lines() const { return this->m_lines; }
    void Relate(std::vector<ListingRelation> records) { this->m_relations = std::move(records); }
    std::vector<Row> Store() {
        ZpArray<Zp_CallInf>* out = nullptr;
        this->GetCallInf(out, true);
        std::vector<Row> rows;
        if (out)
            for (const Zp_CallInf& r : *out) rows.push_back({r.kind, r.from.address, r.fromNode, r.to.address, r.toNode});
        return rows;
    }
    int64_t RowIndexOf(uint64_t id) const {
        auto it = this->m_funcRowIndex.find(id);
        return it == this->m_funcRowIndex.end() ? -1 : it->second;
    }
};

// FUNC row of a node as AddFuncCallInf writes it.
inline Row FuncRow(const FakeReader& reader, uint64_t id) {
    const ZpSymNode& n = reader.nodes.at(id);
    return {ZCK_FUNC, n.address, id, n.address + n.size, 0};
}
