// objdump's text of small code images: the oracle of the decoder tests that
// hold a typed line against what objdump writes for the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace outside {

// Each image (raw bytes, loaded at vma) through one run of objdump -D -z -b
// binary with the machine options given (e.g. {"-m", "arm", "-M",
// "force-thumb"}). For every image the texts of its instructions in order:
// mnemonic and operands as objdump writes them, address and bytes left out.
std::vector<std::vector<std::string>> ObjdumpImages(const std::vector<std::string>& machine, std::uint64_t vma,
                                                    const std::vector<std::string>& images);

}  // namespace outside
