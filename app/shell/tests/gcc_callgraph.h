// gcc's own view of a fixture build: the -fcallgraph-info files committed
// beside it.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>

// gcc's view of the build (the .ci files beside the fixture): each function
// defined with its file, and the direct calls.
struct GccCalls {
    std::map<std::string, std::string> fileOf;  // function -> file
    std::map<std::string, std::string> label;   // function -> its declaration as gcc prints it
    std::set<std::pair<std::string, std::string>> calls;
};

inline GccCalls ReadGccCalls(const QString& folder) {
    GccCalls g;
    const std::regex graph(R"re(graph: \{ title: "([^"]+)")re");
    const std::regex node(R"re(node: \{ title: "([^"]+)" label: "([^"\\]+)(\\n([^:"]+))?[^"]*"( shape : ellipse)?)re");
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ci")}, QDir::Files)) {
        std::ifstream in((folder + u'/' + name).toStdString());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, node)) {
                g.label.emplace(m[1], m[2]);
                if (!m[5].matched && m[4].matched) g.fileOf[m[1]] = QFileInfo(QString::fromStdString(m[4])).fileName().toStdString();
            } else if (std::regex_search(line, m, edge)) {
                g.calls.insert({m[1], m[2]});
            }
        }
    }
    return g;
}

// A pair without its direction.
inline std::pair<std::string, std::string> Unordered(std::string a, std::string b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
}
