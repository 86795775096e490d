// Boost's binary archive sizes its signature text by the 8-byte length it
// reads first and only then compares it: a damaged or foreign file would have
// that length allocated. Readers check the header here before Boost sees it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

inline bool HasBoostArchiveSignature(std::string_view bytes) {
    static constexpr std::string_view kSignature = "serialization::archive";
    if (bytes.size() < 8 + kSignature.size()) return false;
    std::uint64_t length = 0;
    std::memcpy(&length, bytes.data(), 8);
    return length == kSignature.size() && bytes.substr(8, kSignature.size()) == kSignature;
}

}  // namespace platform
