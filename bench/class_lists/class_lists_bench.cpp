// The class list over a program of 5,000 classes with 20 members each
// (105,000 rows), offscreen at 1920 x 1080: collection, fill and first
// paint; one page of scrolling; a find-list request (52) for the last class.
// Targets: first paint <= 1 s, a scroll step <= 16 ms, the request <= 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <map>

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/class_lists/class_display_view.h"
#include "zp_kind.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

using namespace treelist;

// Together these give 5000 * (20 + 1) = 105,000 rows, the count the benchmark checks after each
// round. The "%05d" and "%02d" name formats below fit indexes up to 99999 and 99, so widen them if
// either constant outgrows that.
constexpr int kClasses = 5000;
constexpr int kMembers = 20;

// Creates the application on the first call and returns the same one afterwards. argc and argv are
// static because QApplication keeps referring to them for its whole life, and the platform
// variable has to be set before the constructor reads it.
QApplication* App() {
    static int argc = 1;
    static char name[] = "bench_class_lists";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return static_cast<QApplication*>(qApp);
}

// Classes and members made in memory; the object file only names the build.
class ManyClasses : public CZpObjModuleFormat {
public:
    explicit ManyClasses(const std::string& path) : CZpObjModuleFormat(std::u16string(path.begin(), path.end())) {}
    uint16_t GetProgramKind() const override { return 6; }
    // Numbers each class and then its members in one rising sequence: Class00000 gets 0x1001, its
    // members 0x1002 to 0x1015, and Class00001 gets 0x1016. Ids are therefore unique across
    // classes and members.
    void StartAnalysis(bool) override {
        std::uint64_t id = 0x1000;
        // Registers a copy of the node in the id map picked by its id and returns another copy for
        // the caller's list, so a later change to one does not reach the other.
        auto make = [&](const std::string& name, unsigned kind) {
            ZpSymNode n;
            n.m_Id = ++id;
            n.kind = std::uint8_t(kind);
            n.nameId = CZpProgram::GetOrAddNameId(name.c_str());
            (*GetNodeMapOfId(n.m_Id))[n.m_Id] = n;
            return n;
        };
        for (int c = 0; c < kClasses; ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "Class%05d", c);
            const ZpSymNode cls = make(name, ZK_CLS);
            m_classes.Add(cls);
            // The reference stays valid while later classes are added, because std::map does not
            // move its elements on insertion.
            ZpNodeList& members = m_members[cls.m_Id];
            for (int m = 0; m < kMembers; ++m) {
                std::snprintf(name, sizeof name, "Class%05d::m%02d", c, m);
                // Even m gives ZK_MBN and odd m ZK_FNC, so each class has ten of either kind.
                members.Add(make(name, m % 2 ? ZK_FNC : ZK_MBN));
            }
        }
    }
    void GetDClasses(ZpNodeList*& out, bool) override { out = &m_classes; }
    // Hands out a pointer into this object, which keeps ownership. An id without members gets a
    // new empty list through operator[], so out is never null.
    void GetDMembers(uint64_t id, ZpNodeList*& out) override { out = &m_members[id]; }

private:
    ZpNodeList m_classes;
    std::map<uint64_t, ZpNodeList> m_members;
};

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void BM_ClassList(benchmark::State& state) {
    App();
    // Has to be in place before Open below, so that the fixture is read as the generated classes.
    // It is a process-wide setting, which the end of the benchmark puts back.
    ZpReaders().elf = [](const std::string& path) -> CZpObjModuleFormat* { return new ManyClasses(path); };
    CZpProgram& build = ZPManager::Instance().Analysed();
    build.Close();
    build.Open(QUARRIN_FIXTURES "/cmp/thumb-pair-v1.elf");
    build.StartAnalysis(false);
    ProjectMode = ZEP_MODE_ANALYZE;
    double first = 0, scroll = 0, find = 0;
    int rounds = 0;
    for (auto _ : state) {
        CClassDisplayView view;
        view.resize(1920, 1080);
        view.show();
        view.OnInitialUpdate();
        // Started after show and OnInitialUpdate, so creating the window is left out of the first
        // paint figure. The benchmark's own time covers the whole loop body; the targets apply to
        // the counters.
        QElapsedTimer t;
        t.start();
        view.CollectItems();
        view.RebuildList();
        // grab paints the viewport at once, so no event loop is needed for the paint to fall
        // inside the measured time.
        view.LeftPane().Widget()->viewport()->grab();
        first += Ms(t);
        // Expanding makes the member rows visible for scrolling. Its cost is not counted, as the
        // timer restarts below, after the surface is allocated too.
        view.LeftPane().ExpandAll(TVI_ROOT);
        constexpr int kSteps = 50;
        // A step paints into one surface, as the window's backing store is
        // painted; a fresh 8 MB pixmap per step (grab) cost several times
        // the painting itself here.
        QWidget* viewport = view.LeftPane().Widget()->viewport();
        QImage surface(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        t.restart();
        for (int i = 0; i < kSteps; ++i) {
            view.LeftPane().Send(WM_VSCROLL, 3 /* page down */, 0);
            viewport->render(&surface);
        }
        // Adds the mean of the 50 steps, so a single slow step is averaged out here.
        scroll += Ms(t) / kSteps;
        char last[32];
        std::snprintf(last, sizeof last, "Class%05d", kClasses - 1);
        // FindNameId looks up the id that StartAnalysis registered for "Class04999". The payload
        // is built before the timer restarts, so only the handling of the request is measured.
        std::any payload = ZEPNotify_FindListParam{0, {CZpProgram::FindNameId(last)}};
        t.restart();
        view.OnZEPNotify(ZEP_NOTIFY_FIND_CLASS_LIST, payload);
        find += Ms(t);
        ++rounds;
        if (view.Rows().size() != std::size_t(kClasses) * (kMembers + 1)) state.SkipWithError("rows missing");
    }
    state.counters["first_paint_ms"] = first / rounds;
    state.counters["scroll_step_ms"] = scroll / rounds;
    state.counters["find_52_ms"] = find / rounds;
    std::printf("class list, %d rows: first paint %.1f ms (<= 1000), scroll step %.2f ms (<= 16), 52 %.2f ms (<= 16)\n",
                kClasses * (kMembers + 1), first / rounds, scroll / rounds, find / rounds);
    // The build is closed before the global readers and mode are reset, so a benchmark that runs
    // later in this process finds the standard readers again.
    build.Close();
    ZpReaders() = {};
    ZpRegisterStandardReaders();
    ProjectMode = ZEP_MODE_NONE;
}
BENCHMARK(BM_ClassList)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
