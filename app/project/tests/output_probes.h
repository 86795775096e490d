// What a run tells the output pane and the log, caught for the checks.
#pragma once

#include "logging/log.h"
#include "core/zep_payload.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <QCoreApplication>
#include <QString>

#include <any>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Output lines as the output pane gets them.
class OutputProbe : public ZEPObserver {
public:
    OutputProbe() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (const auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload)) lines.emplace_back(m->text, m->level);
    }
    std::vector<std::pair<QString, int>> Lines() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return lines;
    }
    std::vector<std::pair<QString, int>> lines;
};

// Log records of the run; workers write them from their own threads.
struct LogProbe {
    LogProbe() {
        qlog::SetTestSink([this](int, std::string_view m) {
            std::lock_guard<std::mutex> g(lock);
            lines.emplace_back(m);
        });
    }
    ~LogProbe() { qlog::SetTestSink({}); }
    bool Has(const std::string& part) {
        std::lock_guard<std::mutex> g(lock);
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::mutex lock;
    std::vector<std::string> lines;
};
