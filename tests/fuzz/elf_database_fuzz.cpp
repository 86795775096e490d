// The symbol database load of an ELF object: the committed database of the
// inline Thumb fixture with one file replaced by the input (its first byte
// picks the file, the rest is the new contents, under a manifest made for
// it). The reader must load it, refuse it and analyse afresh, or raise its
// error; never crash.
#include "tests/fuzz/elf_fuzz_open.h"
#include "zp_omf_database.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#ifndef QUARRIN_FIXTURES
#error "QUARRIN_FIXTURES names the fixture folder"
#endif

namespace fs = std::filesystem;

namespace {

struct Committed {
    std::string object, folder, saved;
    std::vector<std::string> files;  // relative paths, sorted
    Committed() {
        // The stamps in the folder are of this time, read in UTC.
        setenv("TZ", "UTC0", 1);
        tzset();
        const std::string fixtures(QUARRIN_FIXTURES);
        saved = fixtures + "/database/inline-thumb.elf.zp.src";
        object = elf_fuzz::Folder() + "/inline-thumb.elf";
        folder = object + ".zp.src";
        fs::copy_file(fixtures + "/callinf/inline-thumb.elf", object, fs::copy_options::overwrite_existing);
        const struct timeval when[2] = {{1704067200, 0}, {1704067200, 0}};
        utimes(object.c_str(), when);
        for (const auto& e : fs::recursive_directory_iterator(saved))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), saved).string());
        std::sort(files.begin(), files.end());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Committed db;
    static const bool once = [] {
        ZpRegisterStandardReaders();
        return true;
    }();
    (void)once;
    if (size < 1 || db.files.empty()) return 0;
    std::error_code ec;
    fs::remove_all(db.folder, ec);
    fs::copy(db.saved, db.folder, fs::copy_options::recursive, ec);
    if (ec) std::abort();
    if (!elf_fuzz::WriteFile(db.folder + "/" + db.files[data[0] % db.files.size()], data + 1, size - 1)) return 0;
    // A manifest for the new contents: the readers' own checks are the target,
    // not the manifest's, which refuses any change.
    try {
        zpdb::WriteManifest(db.folder + "/");
    } catch (...) {
        return 0;
    }
    elf_fuzz::Maps maps;
    try {
        auto r = elf_fuzz::Open(maps, db.object, elf_fuzz::Folder());
        r->StartAnalysis(true);
        elf_fuzz::Query(*r);
    } catch (const boost::exception&) {
    }
    return 0;
}
