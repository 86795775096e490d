// The nodes of the chain a depth-first walk is on, asked at every visit.
// Chains are mostly short: up to kScanned nodes a scan of the stack beats
// hashing; deeper, an open-addressed table holds them all. Entries leave in
// reverse order of entry, millions of times a walk on deep programs: the
// table allocates only when it grows, never per entry. A node is pushed only
// while it is not on the chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class ChainPathSet {
public:
    bool Contains(const T* node) const {
        if (stack_.size() <= kScanned) {
            for (const T* n : stack_)
                if (n == node) return true;
            return false;
        }
        for (std::size_t i = Slot(node);; i = (i + 1) & mask_) {
            if (slots_[i] == node) return true;
            if (!slots_[i]) return false;
        }
    }
    void Push(const T* node) {
        stack_.push_back(node);
        if (stack_.size() == kScanned + 1) {
            Rehash();
        } else if (stack_.size() > kScanned + 1) {
            if (stack_.size() * 2 > slots_.size()) Rehash();
            else Insert(node);
        }
    }
    void Pop() {
        if (stack_.size() > kScanned + 1) Erase(stack_.back());
        stack_.pop_back();
    }
    void Clear() { stack_.clear(); }
    std::size_t Size() const { return stack_.size(); }

private:
    static constexpr std::size_t kScanned = 24;

    std::size_t Slot(const T* node) const {
        const auto bits = reinterpret_cast<std::uintptr_t>(node) >> 4;
        return static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    }
    void Insert(const T* node) {
        std::size_t i = Slot(node);
        while (slots_[i]) {
            i = (i + 1) & mask_;
        }
        slots_[i] = node;
    }
    // Linear probing's deletion: later entries of the run move back into the gap.
    void Erase(const T* node) {
        std::size_t i = Slot(node);
        while (slots_[i] && slots_[i] != node) i = (i + 1) & mask_;
        if (!slots_[i]) return;
        for (std::size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
            const std::size_t home = Slot(slots_[j]);
            // The entry at j may fill the gap at i when its home is not in (i, j].
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
    }
    void Rehash() {
        std::size_t size = slots_.empty() ? 128 : slots_.size();
        while (size < stack_.size() * 4) size *= 2;
        slots_.assign(size, nullptr);
        mask_ = size - 1;
        for (const T* n : stack_) Insert(n);
    }

    std::vector<const T*> stack_;
    std::vector<const T*> slots_;
    std::size_t mask_ = 0;
};
