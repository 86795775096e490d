// The symbol pick list of the relation composer over a program of 100,000
// functions, offscreen: the first paint (dialog built, filled and drawn) and
// one scroll step (a page down and its repaint). Targets: 1 s and 16 ms.
#include <benchmark/benchmark.h>

#include "project/node_relation_dlg.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFunctions = 100000;

// A reader that only lists functions.
class ManyFunctions : public CZpObjModuleFormat {
public:
    explicit ManyFunctions(const std::string& path) : CZpObjModuleFormat(std::u16string(path.begin(), path.end())) {
        for (int i = 0; i < kFunctions; ++i) {
            ZpSymNode n;
            n.m_Id = uint64_t(i + 1);
            n.kind = 1;
            n.nameId = CZpProgram::GetOrAddNameId(("function_with_a_long_name_" + std::to_string(i)).c_str());
            m_functions.Add(n);
        }
    }
    void StartAnalysis(bool) override {}
    void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool) override { out = &m_functions; }

private:
    ZpNodeList m_functions;
};

CZpProgram& Program() {
    static CZpProgram* program = [] {
        static char name[] = "bench", platform[] = "-platform", offscreen[] = "offscreen";
        static char* argv[] = {name, platform, offscreen, nullptr};
        static int argc = 3;
        new QApplication(argc, argv);
        ZpReaders().elf = [](const std::string& path) -> CZpObjModuleFormat* { return new ManyFunctions(path); };
        const std::string path = std::filesystem::temp_directory_path() / ("quarrin_bench_" + std::to_string(getpid()) + ".elf");
        std::ofstream(path, std::ios::binary) << std::string("\x7f" "ELF\x02\x01", 6);
        auto* p = new CZpProgram;
        p->Open(path);
        p->StartAnalysis(false);
        std::remove(path.c_str());
        return p;
    }();
    return *program;
}

void BM_FirstPaint(benchmark::State& state) {
    CZpProgram& program = Program();
    for (auto _ : state) {
        CDlgListItem dialog(0, &program);
        dialog.show();
        QApplication::processEvents();
        dialog.List()->viewport()->repaint();
        benchmark::DoNotOptimize(dialog.List()->count());
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollStep(benchmark::State& state) {
    CDlgListItem dialog(0, &Program());
    dialog.show();
    QApplication::processEvents();
    QScrollBar* bar = dialog.List()->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() < bar->maximum() ? bar->value() + bar->pageStep() : 0);
        dialog.List()->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace
