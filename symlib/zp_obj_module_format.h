// Object-module reader base and its small helpers.
#pragma once

#include <cstdint>

// A simulated register or stack value with a flag saying whether it is known;
// arithmetic on an unknown value leaves it unknown.
template <class T>
class regent {
public:
    virtual ~regent() = default;
    virtual void Reset() {
        state_ = 0;
        value_ = 0;
    }
    virtual void Set(T v) {
        state_ = 1;
        value_ = v;
    }
    virtual void Add(T v) {
        if (state_ == 1) value_ = static_cast<T>(value_ + v);
    }
    virtual void And(T v) {
        if (state_ == 1) value_ &= v;
    }
    virtual void Sub(T v) {
        if (state_ == 1) value_ = static_cast<T>(value_ - v);
    }
    virtual void Or(T v) {
        if (state_ == 1) value_ |= v;
    }
    virtual int IsKnown() const { return state_; }
    virtual T Get() const { return value_; }

private:
    int32_t state_ = 0;
    T value_ = 0;
};

extern template class regent<uint32_t>;
extern template class regent<uint64_t>;
