// Type and class model of the CLI reader: namespaces, referenced and defined
// types, module and assembly references, base classes and class relations
// become symbol nodes of the reader's stores (members of CSharp::CLI).
#pragma once

#include "cil/cli_texts.h"
#include "zp_obj_module_format.h"

namespace CSharp {

constexpr uint32_t kNameSpaceBase = 0x40000001;
constexpr uint32_t kBaseRefBit = 0x80000000;
constexpr uint32_t kExternalBaseBit = 0x40000000;

// Node id of a token for a node of `kind`.
uint64_t NodeIdOfToken(uint32_t token, uint32_t kind);

}  // namespace CSharp
