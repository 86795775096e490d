#include "zp_message_box.h"

#include <atomic>

#include "logging/log.h"

namespace {

class DefaultHandler : public ZpMessageHandler {
public:
    void Message(const std::string& text) override { WriteLogSeverity(kLogWarning, "[SYM] %s", text.c_str()); }
    // Without a user nothing may be lost: "keep and add" for the relation question.
    ZpMsgAnswer Ask(const std::string& text, int resourceId) override {
        WriteLogSeverity(kLogWarning, "[SYM] %s", text.c_str());
        return resourceId == 547 ? ZpMsgAnswer::Yes : ZpMsgAnswer::Ok;
    }
};

std::atomic<ZpMessageHandler*> g_handler{nullptr};

}  // namespace

ZpMessageHandler& ZpMessages() {
    static DefaultHandler fallback;
    ZpMessageHandler* h = g_handler.load();
    return h ? *h : fallback;
}

ZpMessageHandler* SetZpMessageHandler(ZpMessageHandler* handler) { return g_handler.exchange(handler); }
