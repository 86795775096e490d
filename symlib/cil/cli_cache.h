// Helpers of the symbol database files that the PE reader and its CLI model
// share: per-key file names and token-list archives.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cil/cli_source.h"

namespace CSharp {

// The subfolder of a per-key file: the key's low byte in decimal.
std::string KeySubfolder(const std::string& mapFolder, uint64_t key);
// The key in lower-case hexadecimal without leading zeros.
std::string KeyText(uint64_t key);

void SaveTokenListMap(const std::string& path, const std::unordered_map<uint32_t, std::vector<uint32_t>>& map);
void LoadTokenListMap(const std::string& path, std::unordered_map<uint32_t, std::vector<uint32_t>>& out);
void SaveSrcInfTable(const std::string& folder, const std::string& tableFile, const SrcFlNameMap& table);
void LoadSrcInfTable(const std::string& folder, const std::string& tableFile, SrcFlNameMap& out);

}  // namespace CSharp
