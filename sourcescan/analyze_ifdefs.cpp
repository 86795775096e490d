/*
 * Rebuilds the text of a statement or function head that preprocessor directives cut into
 * branches. AddStatementDirective and AddFuncDirective run when a directive arrives: they ask the
 * analyser's ifdef manager which branch is live, then park the text read so far in a fragment,
 * bring a parked one back or drop it. Between directives, AppendStatementItem and JoinFuncItem add
 * items under the flags left by them, and AddFuncItem uses up the parameter fragment.
 * CheckDirective records what the ended branch was, which AddFuncDirective needs at #endif, so it
 * has to see the directive first.
 */
#include "analyze_ifdefs.h"

#include "analyze_utility.h"
#include "ifdef_manager.h"
#include "scanner.h"
#include "source_scan.h"
#include "fragment_markers.h"

namespace {
// Returns a copy, because JoinTokens hands back one shared string that its next call clears.
// Nested calls such as Join(a, Join(b, c)) depend on that copy.
std::string Join(const std::string& a, const std::string& b) { return JoinTokens(2, a.c_str(), b.c_str()); }

// Predicate for IsCurrentIfdefEnableInCondition; a null record counts as not in a function.
bool InFunctionFlag(const IfdefStatus* s) { return s && s->m_bInFunction; }
}  // namespace

int AnalyzeIfdefs::LastKind() const
{
    if (!owner_analyser)
        return 4;
    switch (owner_analyser->GetIfdefStatusManager()->GetLastIfdefType()) {
    case kIfdefIfdef:
    case kIfdefIf: return 0;
    case kIfdefIfndef: return 1;
    case kIfdefElse: return 2;
    case kIfdefElif: return 3;
    case kIfdefNone:
    case kIfdefEndif: return 4;
    default: return 5;
    }
}

// Needs owner_analyser to be set; both callers return early without it.
void AnalyzeIfdefs::MarkCurrentBranch() { owner_analyser->GetIfdefStatusManager()->SetInFunctionToCurrentIfdef(); }

// Drops only the flags and the collected items. The func, param and else fragments stay, so a head
// parked at a directive survives this reset.
void AnalyzeIfdefs::ResetPending()
{
    fragment_pending = false;
    collecting_items = false;
    restart_head = false;
    collected_items.clear();
}

void AnalyzeIfdefs::SetDirectiveText(const std::string& text, std::string& out)
{
    directive_text = text;
    out = directive_text;
}

void AnalyzeIfdefs::CheckDirective(const std::string& directive, int line, std::string& out, int /*kind*/)
{
    if (!owner_analyser)
        return;
    IfdefStatus* status = nullptr;
    // When CheckIfdef returns false or hands back no status, the two last_status flags keep their
    // values from an earlier directive.
    if (!owner_analyser->CheckIfdef(directive, line, out, 0, status))
        return;
    // The status handed back is that of the branch the directive ends (none
    // for an opening one): at #endif it tells which branch's text survives.
    if (status) {
        last_status_enabled = status->IsEnable();
        last_status_else_or_elif = status->m_type == kIfdefElse || status->m_type == kIfdefElif;
    }
}

// While collecting_items is set, the statement stays as it was and the item goes to
// collected_items. out must not be the same string as soFar, since it is cleared before soFar is
// read.
void AnalyzeIfdefs::AppendStatementItem(const std::string& soFar, const std::string& item, std::string& out)
{
    out.clear();
    if (!collecting_items) {
        out = Join(soFar, item);
    } else {
        out = soFar;
        collected_items = Join(collected_items, item);
    }
}

void AnalyzeIfdefs::AddStatementDirective(const std::string& soFar, std::string& out)
{
    if (!owner_analyser)
        return;
    IfdefStatusManager& m = *owner_analyser->GetIfdefStatusManager();
    const int current = m.GetCurrentStatus();
    const int last = LastKind();
    if (last == 4)
        collected_items.clear();
    else
        MarkCurrentBranch();
    out = soFar;
    // A live #else takes over: the text so far moves to collected_items and the statement starts
    // empty. A dead #else leaves soFar in out and only diverts the items that follow.
    if (current == kIfdefElse) {
        collecting_items = !m.IsCurrentIfdefEnableInCondition(InFunctionFlag, nullptr);
        if (!collecting_items) {
            const IfdefSuite* inner = m.GetOpenSuites().empty() ? nullptr : m.GetOpenSuites().back();
            if (!(inner && inner->m_bStatementMark))
                restart_head = true;
            collected_items = out;
            out.clear();
        }
        return;
    }
    if (current == kIfdefNone || current == kIfdefEndif) {
        collecting_items = false;
        func_ifdef_fragment_to_else.clear();
        return;
    }
    if (current >= 7)
        return;
    if (m.IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate())
        collecting_items = !m.IsCurrentIfdefEnableInCondition(InFunctionFlag, nullptr);
    else
        collecting_items = last != 1;
    if (current >= kIfdefIfdef && current <= kIfdefIf) {
        const auto& open = m.GetOpenSuites();
        const IfdefStatus* outer = open.size() >= 2 ? open[open.size() - 2]->Latest() : nullptr;
        // The text before the directive is parked in param_ifdef_fragment only if the enclosing
        // branch, where there is one, is live. Inside a dead branch it stays in out.
        if (open.size() < 2 || !outer || outer->IsEnable()) {
            param_ifdef_fragment = Join(param_ifdef_fragment, soFar);
            out.clear();
        }
    }
    if (current == kIfdefElif && !collecting_items)
        restart_head = true;
    // Tells a later #else of this suite that a directive was already handled here, so it does not
    // set restart_head.
    if (!m.GetOpenSuites().empty())
        m.GetOpenSuites().back()->m_bStatementMark = true;
}

// Rebuilds the head up to the parked parameters. With soFar "int", item "f(int b)", fragment "int
// a," and no pending declaration, func_ifdef_fragment_to_else becomes "int f(int a,". The item's
// own text from the parenthesis on is not used, and the fragment is consumed.
void AnalyzeIfdefs::AddFuncItem(const std::string& soFar, const std::string& item,
                                const std::string& pendingDeclaration)
{
    if (param_ifdef_fragment.empty())
        return;
    const std::size_t open = item.find('(');
    const std::string before = open == std::string::npos ? std::string() : item.substr(0, open);
    std::string head = Join(soFar, before);
    head += "(" + param_ifdef_fragment;
    func_ifdef_fragment_to_else = Join(pendingDeclaration, head);
    param_ifdef_fragment.clear();
}

void AnalyzeIfdefs::JoinFuncItem(const std::string& soFar, const std::string& item, std::string& out, bool flag)
{
    std::string qualified = item;
    if (owner_analyser && owner_analyser->IsCSharp())
        qualified = owner_analyser->GetCurrentScopeName() + "::" + item;
    // A restart drops soFar and begins the head with this item. The request stays set until a call
    // with flag true, so several items can each replace the head before then.
    if (restart_head) {
        out = qualified;
        if (flag)
            restart_head = false;
    } else {
        out = Join(soFar, qualified);
    }
}

// An opening directive adds soFar to func_ifdef_fragment, #else and #elif keep or drop it, and
// #endif chooses which piece goes to out.
void AnalyzeIfdefs::AddFuncDirective(const std::string& soFar, std::string& pendingDeclaration, std::string& out,
                                     int /*unused*/, int& typeline)
{
    out = soFar;
    const int line = yylineno;
    if (!owner_analyser)
        return;
    IfdefStatusManager& m = *owner_analyser->GetIfdefStatusManager();
    const int last = LastKind();
    if (!soFar.empty() && last != 4)
        MarkCurrentBranch();
    if (last == 0 || last == 1) {
        if (m.IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate())
            collecting_items = !m.IsCurrentIfdefEnableInCondition(InFunctionFlag, nullptr);
        else
            collecting_items = last != 1;
        const auto& open = m.GetOpenSuites();
        const IfdefStatus* outer = open.size() >= 2 ? open[open.size() - 2]->Latest() : nullptr;
        if (soFar.empty())
            return;
        // The pending declaration is joined in first so that MakeSpecialCode gets it and the head
        // as one text. Clearing it keeps the join below from adding it a second time.
        if (!m.GetEnable(true, nullptr, nullptr, false) && outer) {
            out = Join(pendingDeclaration, out);
            pendingDeclaration.clear();
            MakeSpecialCode(out, outer->m_line);
        }
        func_ifdef_fragment = Join(pendingDeclaration, Join(func_ifdef_fragment, out));
        pendingDeclaration.clear();
        return;
    }
    if (last == 2 || last == 3) {
        const bool enabled = m.IsCurrentIfdefEnableInCondition(InFunctionFlag, nullptr);
        if (last == 2)
            collecting_items = !enabled;
        else if (m.IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate())
            collecting_items = !enabled;
        else
            collecting_items = true;
        if (!enabled) {
            // The head text stands for the #else branch unless the branch
            // before it was dead as well.
            const IfdefSuite* inner = m.GetOpenSuites().empty() ? nullptr : m.GetOpenSuites().back();
            const IfdefStatus* before =
                inner && inner->Records().size() >= 2 ? inner->Records()[inner->Records().size() - 2] : nullptr;
            if (before && !before->IsEnable())
                out.clear();
            else
                else_fragment = soFar;
        } else {
            out.clear();
            // typeline moves to this line only if there was head text and no fragment is held from
            // an opening directive.
            if (!soFar.empty() && func_ifdef_fragment.empty())
                typeline = line;
        }
        return;
    }
    if (last == 4) {
        // Once every suite is closed, the latest record decides: if it was live, soFar stays in
        // out. An #else after an indeterminate branch counts as not live, so the choice below is
        // made for it.
        if (m.GetOpenSuites().empty()) {
            const IfdefStatus* made = m.GetLatestRecord();
            bool enabled = made && made->IsEnable();
            if (made && made->m_type == kIfdefElse && made->m_prevIfdefStatus &&
                SourceScanExpress::IsIfdefIndeterminate(made->m_prevIfdefStatus))
                enabled = false;
            if (enabled)
                return;
        } else if (!m.IsCurrentIfdefEnableInCondition(InFunctionFlag, nullptr)) {
            return;
        }
        // If the chain is off, the fragment comes back. If it is on, a live last branch leaves
        // soFar in out, while a dead one is replaced by the fragment or, for #else and #elif, by
        // else_fragment.
        if (!owner_analyser->GetEnableChainAtEndif()) {
            out = func_ifdef_fragment;
            func_ifdef_fragment.clear();
        } else if (!last_status_enabled) {
            if (!last_status_else_or_elif) {
                out = func_ifdef_fragment;
                func_ifdef_fragment.clear();
            } else {
                // The kept #if text already begins with the fragment; keeping
                // the fragment too would print the head's first words twice.
                out = else_fragment;
                func_ifdef_fragment.clear();
            }
        }
        else_fragment.clear();
    }
}
