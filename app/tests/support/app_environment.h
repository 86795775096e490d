// One application object for a whole test program, made as the real start
// makes it; each test program adds it once, in its app_env_test.cpp.
#pragma once

#include "framework/term_strings.h"
#include "framework/zep_application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace apptest {

class AppEnvironment : public ::testing::Environment {
public:
    // qtArguments: the offscreen platform and "-e" on the command line, so
    // that Qt's own options are taken out before our parser sees them.
    explicit AppEnvironment(std::string program, bool qtArguments = true, bool resources = true)
        : m_resources(resources) {
        m_args = {std::move(program)};
        if (qtArguments) m_args.insert(m_args.end(), {"-platform", "offscreen", "-e"});
    }
    void SetUp() override {
        m_argv.clear();
        for (std::string& a : m_args) m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        m_argc = int(m_args.size());
        m_app = new ZepApplication(m_argc, m_argv.data());
        if (m_resources) InitQuarrinResources();
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    int m_argc = 0;
    bool m_resources;
    ZepApplication* m_app = nullptr;
};

}  // namespace apptest
