#include "zp_standard_readers.h"

#include <mutex>

#include "mpu_aarch64/mpu_aarch64.h"
#include "mpu_arm/mpu_arm.h"
#include "mpu_dumper/mpu_rl78.h"
#include "mpu_dumper/mpu_rx.h"
#include "mpu_sh/mpu_sh.h"
#include "mpu_tricore/mpu_tricore.h"
#include "mpu_dumper/mpu_v800.h"
#include "mpu_x86_64/mpu_x86_64.h"
#include "pecoff.h"
#include "zp_elf_dwarf.h"

void ZpRegisterStandardReaders() {
    // A static library drops self-registering objects nobody references,
    // so the registration is one explicit call. It installs the set every
    // time: a caller may have put other readers or analysers in the tables
    // since the last call.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    ZpRegisterElfReader();
    ZpRegisterPecoffReader();
    X86_64::RegisterMpu_X86_64();
    RegisterMpu_SH();
    RegisterMpu_V800();
    RegisterMpu_RL78();
    RegisterMpu_RX();
    RegisterMpu_TriCore();
    RegisterMpu_AArch64();
    ZpMpuFactoryTable().at(kZpEmArm).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_ARM(reader));
    };
}
