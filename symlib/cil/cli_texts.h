// Token texts of the .NET model: type names, generic instances, operand and
// member texts, assembly versions and accessor modifiers. The builders are
// members of CSharp::CLI (cli_image.h); this header gathers what they share.
#pragma once

#include "cil/cli_image.h"
#include "cil/cli_sig.h"
#include "cil/cli_tables.h"

namespace CSharp {

// Node id of a class-like token (TypeRef, TypeDef, TypeSpec, namespace).
constexpr uint64_t kClassNodeBase = 0x0300000000000000ull;

}  // namespace CSharp
