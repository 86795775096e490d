// Feeds arbitrary bytes to the string pool's file load: it must refuse or
// load without reading outside the file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zp_string_pool.h"

namespace {
const std::string& PoolPath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/pool_fuzzXXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir) std::abort();
        return std::string(dir) + "/pool";
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(PoolPath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CZpStringPool pool;
    pool.Clear();
    uint32_t length = 0;
    if (pool.Load(PoolPath(), &length) != 0) return 0;
    for (int b = 0; b < CZpStringPool::kBuckets; ++b)
        for (const ZpStringChainNode* n = pool.Chain(b); n; n = n->next) {
            const char* text = pool.Text(n->index);
            if (!text) std::abort();
            volatile size_t len = std::strlen(text);
            (void)len;
            pool.Find(text);
        }
    pool.Add("fuzz");
    return 0;
}
