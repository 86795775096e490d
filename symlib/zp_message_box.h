// The library's message boxes without a window system: a message with an OK
// button, and a Yes/No/Cancel question. The GUI installs a handler that shows
// real boxes; the default logs the text and answers without a user.
#pragma once

#include <string>

enum class ZpMsgAnswer { Ok, Yes, No, Cancel };

class ZpMessageHandler {
public:
    virtual ~ZpMessageHandler() = default;
    virtual void Message(const std::string& text) = 0;
    // resourceId is the string-table number of the question (0 when none).
    virtual ZpMsgAnswer Ask(const std::string& text, int resourceId) = 0;
};

// The installed handler; the default one when none (or null) was installed.
ZpMessageHandler& ZpMessages();
// Returns the previous handler (null for the default). Not owned.
ZpMessageHandler* SetZpMessageHandler(ZpMessageHandler* handler);

inline void ZpMessageBox(const std::string& text) { ZpMessages().Message(text); }
inline ZpMsgAnswer ZpAskYesNoCancel(const std::string& text, int resourceId) {
    return ZpMessages().Ask(text, resourceId);
}
