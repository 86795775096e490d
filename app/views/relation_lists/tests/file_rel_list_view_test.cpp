#include "relation_fixture.h"

#include <QString>
#include <cstdio>

namespace {
class FileList : public RelationWorld {};

TEST_F(FileList, Probe) {
    for (bool compare : {false, true}) {
        Load(compare);
        auto view = MakeView();
        for (const RelationPairRecord& r : view->Records()) {
            auto n = [](std::uint64_t id) { const char16_t* t = CZpProgram::IdToStrW(id, false); return t ? QString::fromUtf16(t).toStdString() : std::string("?"); };
            std::printf("%d %s(%llu k%d) [%u %u %u %u] %s(%llu k%d) [%u %u %u %u]\n", compare, n(r.side1.nameId).c_str(),
                        (unsigned long long)r.side1.graphKey, r.side1.kind, r.side1.f1, r.side1.f2, r.side1.v1, r.side1.v2,
                        n(r.side2.nameId).c_str(), (unsigned long long)r.side2.graphKey, r.side2.kind, r.side2.f1, r.side2.f2,
                        r.side2.v1, r.side2.v2);
        }
        view.reset();
        TearDown();
    }
}
}  // namespace
