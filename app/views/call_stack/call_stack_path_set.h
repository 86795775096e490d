// The nodes of the chain a depth-first walk is on, asked at every visit.
// Chains are mostly short: up to kScanned nodes a scan of the stack beats
// hashing; deeper, a hash set holds them all. Entries leave in reverse
// order of entry.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

template <class T>
class ChainPathSet {
public:
    bool Contains(const T* node) const {
        if (stack_.size() > kScanned) return hashed_.count(node) != 0;
        for (const T* n : stack_)
            if (n == node) return true;
        return false;
    }
    void Push(const T* node) {
        stack_.push_back(node);
        if (stack_.size() == kScanned + 1) hashed_.insert(stack_.begin(), stack_.end());
        else if (stack_.size() > kScanned + 1) hashed_.insert(node);
    }
    void Pop() {
        if (stack_.size() > kScanned + 1) hashed_.erase(stack_.back());
        else if (stack_.size() == kScanned + 1) hashed_.clear();
        stack_.pop_back();
    }
    void Clear() {
        stack_.clear();
        hashed_.clear();
    }
    std::size_t Size() const { return stack_.size(); }

private:
    static constexpr std::size_t kScanned = 24;
    std::vector<const T*> stack_;
    std::unordered_set<const T*> hashed_;
};
