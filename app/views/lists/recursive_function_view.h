// The recursive-function list: the function list of the functions that call
// themselves directly in the main call graph, collected when the graph view
// reports a rebuild.
#pragma once

#include "views/lists/function_view.h"

#include <memory>

class CRecursiveFunctionView : public CFunctionView {
    Q_OBJECT
public:
    explicit CRecursiveFunctionView(QWidget* parent = nullptr);
    ~CRecursiveFunctionView() override;

    bool OnListNotify(ZEPNotifyID id, std::any& payload) override;
    const ZpArray<ZpSymNode>* GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) override;
    void CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) override;
    void CollectItems() override;
    void OnInitialUpdate() override;

protected:
    bool ReplacesInlineFunctions() const override { return true; }

private:
    // Copies of the self-calling functions' records, one array per build;
    // rows point into them.
    struct Symbols {
        ZpArray<ZpSymNode> build[2];
    };
    std::unique_ptr<Symbols> m_symbols;
    // The records the base's saved copy of the rows points into, kept until
    // that copy is gone.
    std::unique_ptr<Symbols> m_savedSymbols;
};
