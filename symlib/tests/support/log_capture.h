// The log lines written while a test runs, for checks on what was logged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"

class TestLog {
public:
    explicit TestLog(int threshold = kLogDebug) {
        qlog::SetTestSink([this](int, std::string_view m) { lines.emplace_back(m); }, threshold);
    }
    ~TestLog() { qlog::ResetForTest(); }
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    bool Has(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Whether the parts appear in this order among the lines.
    bool InOrder(const std::vector<std::string>& parts) const {
        size_t i = 0;
        for (const std::string& l : lines)
            if (i < parts.size() && l.find(parts[i]) != std::string::npos) ++i;
        return i == parts.size();
    }

    std::vector<std::string> lines;
};
