/*
 * Turns raw code images into instruction texts by way of temporary files and a single objdump run.
 * Each image gets a file of its own, and the names of those files link the two halves: objdump
 * repeats them in its headers, and the parser uses them to sort lines back to their image. The run
 * goes through Output, so a missing objdump fails the calling test.
 */
#include "tests/support/objdump_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/outside_programs.h"

namespace fs = std::filesystem;

namespace outside {

std::vector<std::vector<std::string>> ObjdumpImages(const std::vector<std::string>& machine, std::uint64_t vma,
                                                    const std::vector<std::string>& images) {
    // The process id keeps test programs apart, the counter keeps calls within one program apart.
    static std::atomic<int> runs{0};
    const fs::path dir = fs::temp_directory_path() /
                         ("quarrin-objdump-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    fs::create_directories(dir);
    std::vector<std::string> argv = {"objdump", "-D", "-z", "-b", "binary"};
    argv.insert(argv.end(), machine.begin(), machine.end());
    std::ostringstream adjust;
    adjust << "--adjust-vma=0x" << std::hex << vma;
    argv.push_back(adjust.str());
    std::vector<std::string> files;
    for (size_t i = 0; i < images.size(); ++i) {
        files.push_back((dir / ("i" + std::to_string(i))).string());
        std::ofstream(files.back(), std::ios::binary) << images[i];
        argv.push_back(files.back());
    }
    const std::string out = Output(argv);
    std::error_code ec;
    fs::remove_all(dir, ec);

    // "FILE:     file format binary" opens each image's part; an instruction
    // line is "  ADDR:\tBYTES \tTEXT".
    std::vector<std::vector<std::string>> texts(images.size());
    std::istringstream in(out);
    std::string line;
    int current = -1;
    while (std::getline(in, line)) {
        const size_t format = line.find(":     file format");
        if (format != std::string::npos) {
            current = -1;
            // All the text before the marker must equal the name, so i1 is never taken for i10.
            for (size_t i = 0; i < files.size(); ++i)
                if (line.compare(0, format, files[i]) == 0) current = static_cast<int>(i);
            continue;
        }
        if (current < 0) continue;
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789abcdef") != colon) continue;
        // The search starts past the tab after the colon. In "    8000:\t4770 \tbx lr" the colon
        // is at 8, so it starts at 10 and finds the tab before "bx lr". A line that only carries
        // on the bytes has no such tab and is dropped.
        const size_t text = line.find('\t', colon + 2);
        if (text == std::string::npos) continue;
        texts[static_cast<size_t>(current)].push_back(line.substr(text + 1));
    }
    return texts;
}

}  // namespace outside
