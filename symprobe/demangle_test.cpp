// -T: the demangler library against a fixed table of mangled names.
#include <cstring>

#include "probe_checks.h"
#include "probe_format.h"
#include "zp_obj_module_format.h"

const std::vector<DemangleCase>& DemangleTestTable() {
    static const std::vector<DemangleCase> table = {
#include "demangle_table.inc"
    };
    return table;
}

int RunDemangleTest() {
    const std::vector<DemangleCase>& table = DemangleTestTable();
    int errors = 0;
    for (const DemangleCase& c : table) {
        OutA("\"%s\"\n", c.mangled);
        // The one loader of the library: tried once per process, and only
        // from the program's own folder.
        const char* result = LoadDemangler(c.mangled, 1);
        if (result && std::strcmp(result, c.expected) == 0) {
            OutA("->%s\n", result);
        } else if (result) {
            OutA("->ERROR !! %s\n", result);
            ++errors;
        } else {
            OutA("->ERROR !! \n");
            ++errors;
        }
    }
    if (errors == 0) OutA("demangle test Success !! \n");
    else OutA("ERROR %d / %lld \n", errors, static_cast<long long>(table.size()));
    return 0;
}
