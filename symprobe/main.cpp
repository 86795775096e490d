// Symprobe: opens one object file, or two builds, through the symbol library
// and prints what every query returns.
#include <clocale>

#include "logging/log.h"
#include "mpu_dumper/mpu_generic.h"
#include "probe_format.h"
#include "probe_runs.h"
#include "zp_standard_readers.h"

int main(int argc, char** argv) {
    SetUpLogging();
    std::setlocale(LC_ALL, "");
    ZpRegisterStandardReaders();
    // Every run analyses: a dumper's listing is read while the reader reads the rest.
    Mpu_Generic::SetListingAhead(true);
    int code;
    try {
        code = ProbeMain(argc, argv);
    } catch (...) {
        code = 1;
    }
    ProbeFlush();
    return code & 0xFF;
}
