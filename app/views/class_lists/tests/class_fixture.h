// Fixture of the class and event list tests: the common list fixture over
// real builds, plus a reader of hand-made classes, members and events for
// the cases no fixture holds (nesting cycles, same-address methods).
#pragma once

#include "views/lists/tests/symbol_list_fixture.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zp_dwarf_symbols.h"
#include "zp_kind.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"

namespace classtest {

// Answers the queries of the views from public maps that a test fills directly, in place of
// symbols parsed from the file. The lists are handed out by pointer to the map entries, so they
// stay the reader's own.
class TableReader : public CZpObjModuleFormat {
public:
    explicit TableReader(const std::string& path) : CZpObjModuleFormat(std::u16string(path.begin(), path.end())) {}
    uint16_t GetProgramKind() const override { return programKind; }
    void StartAnalysis(bool) override {}
    void GetDClasses(ZpNodeList*& out, bool) override { out = &classes; }
    // Indexing creates an empty list for an id that has no entry, so the caller gets a valid
    // pointer. Entries of a std::map don't move, so pointers given out earlier survive the
    // addition of other ids.
    void GetDMembers(uint64_t id, ZpNodeList*& out) override { out = &members[id]; }
    void GetDVariableMembers(uint64_t id, ZpNodeList*& out, bool) override { out = &variableMembers[id]; }
    void GetNEvents(ZpNodeList*& out, bool) override { out = &events; }
    void GetNEventInstances(uint64_t id, ZpNodeList*& out, bool) override { out = &instances[id]; }
    void GetNEventHandlers(uint64_t id, ZpNodeList*& out, bool) override { out = &handlers[id]; }
    void GetNCallerForEvent(uint64_t id, ZpNodeList*& out, bool) override {
        if (callerThrows.count(id)) throw std::runtime_error("no callers");
        out = &callers[id];
    }
    bool GetFieldForEventInstances(uint64_t id, uint64_t& field) override {
        auto it = instanceFields.find(id);
        if (it == instanceFields.end()) return false;
        field = it->second;
        return true;
    }
    void GetNAssociatedIds(uint64_t id, std::vector<uint64_t>& out) override {
        auto it = sources.find(id);
        // An id without sources leaves the caller's vector as it was.
        if (it != sources.end()) out = it->second;
    }
    const std::map<uint64_t, uint64_t>* GetRefMap() const override { return &refs; }
    bool GetClassInf(uint64_t id, ZpClassInf*& out) override {
        if (!nested.count(id)) return false;
        // Static, because the caller receives a pointer that must outlive the call. All nested ids
        // share this one record, which tells only that there is an enclosing class, not which one.
        static ZpClassInf outer;
        outer.kind = ZK_CLS;
        static ZpClassInf inner;
        inner.parent = &outer;
        out = &inner;
        return true;
    }

    // A node of this build, named and stored; the id is kept per name so
    // that both builds know a symbol by the same id.
    ZpSymNode Make(const std::string& name, unsigned kind, std::uint64_t size = 4) {
        ZpSymNode n;
        n.nameId = CZpProgram::GetOrAddNameId(name.c_str());
        static std::map<std::string, std::uint64_t> ids;
        // The map is static and so common to all readers. The first symbol gets 0x1000, the next
        // 0x1001, and the same name and kind get their old id back. The kind is part of the key,
        // so a class and a method of one name stay apart.
        auto [it, added] = ids.try_emplace(name + "#" + std::to_string(kind), ids.size() + 0x1000);
        n.m_Id = it->second;
        n.kind = std::uint8_t(kind);
        n.size = size;
        (*GetNodeMapOfId(n.m_Id))[n.m_Id] = n;
        // Returns a copy; a change made to it later has to be written to the node map again.
        return n;
    }
    ZpSymNode Class(const std::string& name, unsigned kind = ZK_CLS) {
        ZpSymNode n = Make(name, kind);
        classes.Add(n);
        return n;
    }
    ZpSymNode Member(const ZpSymNode& parent, const std::string& name, unsigned kind) {
        ZpSymNode n = Make(name, kind);
        // Adds the node below its parent only, so it does not become a top-level class.
        members[parent.m_Id].Add(n);
        return n;
    }
    void Source(const ZpSymNode& node, const std::string& file) {
        sources[node.m_Id].push_back(Make(file, ZK_SRC).m_Id);
    }

    uint16_t programKind = 6;
    ZpNodeList classes, events;
    std::map<uint64_t, ZpNodeList> members, variableMembers, instances, handlers, callers;
    std::map<uint64_t, std::vector<uint64_t>> sources;
    std::map<uint64_t, uint64_t> instanceFields, refs;
    std::set<uint64_t> nested, callerThrows;
};

// Everything a notification target receives.
struct Catcher : ZEPObserver {
    explicit Catcher(int id) : ZEPObserver(id) {}
    // Ends the registration before the object goes, so that no later notification reaches it.
    ~Catcher() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The payload is copied before the callback runs, so the record keeps what was sent even
        // if the callback alters it.
        got.emplace_back(id, payload);
        if (onNotify) onNotify(id, payload);
    }
    std::vector<std::pair<ZEPNotifyID, std::any>> got;
    std::function<void(ZEPNotifyID, std::any&)> onNotify;
};

template <class List> class ClassListTest : public listtest::SymbolListTest<List> {
protected:
    void TearDown() override {
        listtest::SymbolListTest<List>::TearDown();
        // The reader factory set by OpenTables captures this fixture. It must be replaced before
        // the fixture is destroyed, or a later test would open its file through a dangling
        // pointer.
        ZpReaders() = {};
        ZpRegisterStandardReaders();
    }
    // Table builds: the readers made here, any real object as the file.
    std::vector<TableReader*> OpenTables(int builds) {
        // Drops the pointers of an earlier call, so that index 0 is again the first build. The
        // vector does not own the readers and deletes nothing.
        readers.clear();
        ZpReaders().elf = [this](const std::string& path) -> CZpObjModuleFormat* {
            auto* r = new TableReader(path);
            readers.push_back(r);
            return r;
        };
        if (builds == 1) this->Open("cmp/thumb-pair-v1.elf");
        else this->Open("cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf");
        return readers;
    }
    std::vector<TableReader*> readers;
};

}  // namespace classtest
