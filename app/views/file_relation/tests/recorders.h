// What the view tells the hub, recorded: the output pane's lines, the
// notifications that reach an observer id, and the log.
#pragma once

#include "logging/log.h"
#include "core/zep_payload.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <QString>

#include <any>
#include <string>
#include <utility>
#include <vector>

// Collects what reaches the hub and the log into plain vectors, which tests read once the event
// loop has run. The two observers register under an id on construction and unregister in their
// destructors, so a recorder sees only what is sent during its own lifetime and has to exist
// before the action under test.
class OutputLines : public ZEPObserver {
public:
    OutputLines() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputLines() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload)) lines.emplace_back(m->level, m->text);
    }
    bool Has(int level, const QString& text) const {
        for (const auto& [l, t] : lines)
            if (l == level && t == text) return true;
        return false;
    }
    std::vector<std::pair<int, QString>> lines;
};

// Every notification that reaches the id, with the progress kind of 36.
class HubRecorder : public ZEPObserver {
public:
    explicit HubRecorder(int id) : ZEPObserver(id) {}
    ~HubRecorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // Kept for every notification, whatever its payload, so Count also covers ids for which
        // nothing else is stored.
        ids.push_back(static_cast<int>(id));
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_PROGRESS>(payload)) progress.emplace_back(p->kind, p->value);
        if (auto* b = ZepPayloadIf<ZEP_NOTIFY_CALLGRAPH_REBUILT>(payload)) bools.push_back(*b);
        if (auto* f = ZepPayloadIf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(payload)) finds.push_back(*f);
    }
    int Count(int id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
    std::vector<std::pair<int, int>> progress;
    std::vector<bool> bools;
    std::vector<ZEPNotify_FindListParam> finds;
};

class LogLines {
public:
    LogLines() {
        // The sink holds this object's address, so the destructor must clear it. There is one sink
        // at a time, and the clearing leaves none behind.
        qlog::SetTestSink([this](int, std::string_view m) { lines.emplace_back(m); });
    }
    ~LogLines() { qlog::SetTestSink({}); }
    bool Has(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};
