// Pictures drawn on their own threads read the nodes' names from the
// library's name texts, which keep no lock for their growth; a build that
// adds name texts while such pictures may be drawn passes through here.
// Drawers hold the gate shared for a band at a time; a build holds it alone
// and, once it waits, no new band starts before it.
#pragma once

#include <condition_variable>
#include <mutex>

class NameTextGate {
public:
    void EnterReader() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return writers_ == 0; });
        ++readers_;
    }
    void LeaveReader() {
        std::lock_guard<std::mutex> hold(lock_);
        if (--readers_ == 0) changed_.notify_all();
    }
    void EnterWriter() {
        std::unique_lock<std::mutex> hold(lock_);
        ++writers_;
        changed_.wait(hold, [this] { return readers_ == 0 && !writing_; });
        writing_ = true;
    }
    void LeaveWriter() {
        std::lock_guard<std::mutex> hold(lock_);
        writing_ = false;
        --writers_;
        changed_.notify_all();
    }

    class Reading {
    public:
        explicit Reading(NameTextGate& gate) : gate_(gate) { gate_.EnterReader(); }
        ~Reading() { gate_.LeaveReader(); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        NameTextGate& gate_;
    };
    class Writing {
    public:
        explicit Writing(NameTextGate& gate) : gate_(gate) { gate_.EnterWriter(); }
        ~Writing() { gate_.LeaveWriter(); }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        NameTextGate& gate_;
    };

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int readers_ = 0;
    int writers_ = 0;  // waiting or in
    bool writing_ = false;
};
