// A call made at named points of a worker thread's run. Tests set it to hold
// the thread there and so order it against the thread that waits for it.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

template <class Point>
class PointHook {
public:
    void Set(std::function<void(Point)> hook) {
        std::lock_guard<std::mutex> hold(lock_);
        hook_ = std::move(hook);
    }
    void Run(Point point) {
        std::function<void(Point)> hook;
        {
            std::lock_guard<std::mutex> hold(lock_);
            hook = hook_;
        }
        if (hook) hook(point);
    }

private:
    std::mutex lock_;
    std::function<void(Point)> hook_;
};
