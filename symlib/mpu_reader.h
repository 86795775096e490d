// What the code analysers need of the object-module reader, as an abstract
// interface: the ELF reader implements it, tests put a fake in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// Array handed across the analyser interface. Access by index is checked:
// an index outside the array throws std::invalid_argument.
template <class T>
class ZpArray {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    int64_t GetSize() const { return static_cast<int64_t>(m_items.size()); }
    int64_t GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }

    T& GetAt(int64_t index) { return m_items[Check(index)]; }
    const T& GetAt(int64_t index) const { return m_items[Check(index)]; }
    T& ElementAt(int64_t index) { return GetAt(index); }
    T& operator[](int64_t index) { return GetAt(index); }
    const T& operator[](int64_t index) const { return GetAt(index); }
    void SetAt(int64_t index, const T& value) { GetAt(index) = value; }

    // Index of the new element.
    int64_t Add(const T& value) {
        m_items.push_back(value);
        return GetSize() - 1;
    }
    void RemoveAll() { m_items.clear(); }
    void Reserve(int64_t count) {
        if (count > 0) m_items.reserve(static_cast<size_t>(count));
    }
    void SetSize(int64_t size) {
        if (size < 0) throw std::invalid_argument("ZpArray::SetSize: negative size");
        m_items.resize(static_cast<size_t>(size));
    }

    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    size_t Check(int64_t index) const {
        if (index < 0 || static_cast<uint64_t>(index) >= m_items.size())
            throw std::invalid_argument("ZpArray: index out of range");
        return static_cast<size_t>(index);
    }

    std::vector<T> m_items;
};

// Hash map in place of the framework's map class.
template <class K, class V>
using ZpMap = std::unordered_map<K, V>;

// Symbol node record, copied by value: 56 bytes, the small fields packed
// into one word (a program keeps tens of thousands of nodes and copies).
struct ZpSymNode {
    uint64_t m_Id = 0;
    uint8_t kind = 0;
    uint8_t flags = 0;  // node flags, bits 8-11 of the 16-bit kind word
    int32_t space = 0;  // address space or section index
    uint64_t attrId = 0;
    uint64_t address = 0;
    uint64_t size = 0;
    uint64_t nameId = 0;
    uint64_t typeId = 0;
};
static_assert(sizeof(ZpSymNode) == 56);

// A section's address-ordered list of symbol ids.
using ZpLabelList = std::vector<uint64_t>;

// One mapping symbol of a section: its state and (adjusted) address.
struct CodeMapInf {
    int32_t kind = 0;
    uint64_t address = 0;
};
using ZpMappingSymList = std::vector<CodeMapInf>;

struct MpuMemRegion;

class MpuReader {
public:
    virtual ~MpuReader() = default;

    // The analysis has read what it reads before it waits for its listing
    // (on the reading thread): what was queued for that moment runs.
    virtual void ListingWaitBegins() {}
    // Still waiting, with nothing of its own left to do: work queued for the
    // wait runs until `listed` says the listing is made.
    virtual void WhileListingWaits(const std::function<bool()>& listed) { (void)listed; }

    // ELF header: data encoding 2, class byte (1 = 32-bit), e_machine.
    virtual bool IsBigEndian() const = 0;
    virtual uint8_t GetElfClass() const = 0;
    virtual uint32_t GetElfMachine() const = 0;

    // Copies the node into out; false, out untouched, for an unknown id.
    virtual bool GetSymNodeById(uint64_t id, ZpSymNode& out) const = 0;
    // The two narrowing sets: functions, then variables of the chosen files.
    virtual bool IsIdInSet(uint64_t id) const = 0;
    virtual bool IsIdInSecondSet(uint64_t id) const = 0;

    // Mode 0: node starting at the address; 1: node holding it; 2: as 1, but
    // a function that does not start there only when the analyser's adjusted
    // address is its start. 0 when none.
    virtual uint64_t GetSymNodeIdByAddr(uint64_t address, int mode) = 0;
    // From the cursor: the node (skipping ids at or inside the previous
    // node) and the one after it (id 0 at the end); false when the list is
    // missing, empty or exhausted.
    virtual bool GetNextSymNode(const ZpLabelList* labels, ZpSymNode& node, ZpSymNode& next,
                                int64_t& cursor) = 0;

    // Sections with the allocated or executable flag; -2121 when there is
    // none or no executable one.
    virtual int CountLoadableSections(int32_t* total, int32_t* executable, int32_t* writable) = 0;
    // Fills the empty records in section order; 0 when all count were filled.
    virtual int LoadSectionImages(MpuMemRegion* regions, int32_t count) = 0;

    // The option word for the library's demangler, and the demangler itself
    // (null when it is not available).
    virtual uint32_t GetDemangleOption() const = 0;
    virtual const char* LoadDemangler(const char* name, uint32_t option) = 0;
};
