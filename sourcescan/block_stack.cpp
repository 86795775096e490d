// The block stack, the scope trees and the class stacks.

#include "debug_stream.h"
#include "source_scan.h"

bool SourceScanC::PopBlockMain(const Position& position, int fileLine, bool& bNameSpaceBlock,
                               bool& funcEnded)
{
    funcEnded = false;
    if (m_blockInfo.size() < 2) {
        ReportBlockNestMismatch(position.line, fileLine);
        return false;
    }
    m_lastPopBlockName = BlockNameOf(m_blockInfo.back());
    if (m_blockInfo.back().m_type == 2) {
        const bool lastIsReturn = GetLastSentenceIsReturn();
        SetFuncEnd("", position, false, lastIsReturn);
        SetLastSentenceIsReturn(false, false);
        funcEnded = true;
    }
    return PopBlockDetail(bNameSpaceBlock, position.line);
}

bool SourceScanC::PopBlockDetail(bool& bNameSpaceBlock, int line)
{
    bNameSpaceBlock = false;
    const BlockInfo& top = m_blockInfo.back();
    if (top.m_type == 4) {
        std::string dropped;
        PopClassName(dropped);
    }
    if (top.m_type == 7) {
        SetLastSentenceIsReturn(false, false);
        bool catchBelow = false;
        for (const BlockInfo& b : m_blockInfo) {
            if (b.m_type == 2)
                break;
            if (b.m_type == 7 && BlockNameOf(b) == "eControlBlockCatch") {
                catchBelow = true;
                break;
            }
        }
        const int32_t nest = m_analyzeFunction ? m_analyzeFunction->m_funcNestNum : 0;
        if (catchBelow || nest != 0)
            m_controlInformation.AddEndBlockControl("", line, nest > 1);
    }
    const std::string name = BlockNameOf(top);
    if (top.m_block_data &&
        ((top.m_type == 3 && !name.empty()) || top.m_type == 4 || (m_bCSharp && top.m_type == 8))) {
        if (!m_namespace_names.empty())
            m_namespace_names.pop_back();
        bNameSpaceBlock = true;
    }
    if (top.m_type == 6) {
        m_current_extern_block_num -= 1;
        if (m_current_extern_block_num < 0) {
            SS_TRACE("bad m_current_extern_block_num : " << m_current_extern_block_num);
            m_current_extern_block_num = 0;
        }
    }
    m_blockInfo.pop_back();
    return true;
}

bool SourceScanC::PopBlockAtLine(int line)
{
    bool funcEnded = false;
    return PopBlock({line, 0}, line + 1, funcEnded);
}

bool SourceScanC::UpdateTopBlockInfo(int kind, const std::string& name, const std::string& parentclass,
                                     const std::string& templateDef)
{
    return UpdateTopBlockInfoMain(kind, name, parentclass, templateDef);
}

void SourceScanC::InsertScopeAtDepth(const ScopeNode& node)
{
    // A broken path records nothing.
    if (m_namespaceScopes.empty())
        return;
    ScopeNode* current = &m_namespaceScopes.back();
    for (std::size_t i = 1; i < m_namespace_names.size(); ++i) {
        if (current->children.empty())
            return;
        current = &current->children.back();
    }
    current->children.push_back(node);
}

bool SourceScanC::UpdateTopBlockInfoMain(int kind, const std::string& name, const std::string& parentclass,
                                         const std::string& templateDef)
{
    SS_TRACE("UpdateTopBlockInfoMain(IN) type = " << kind << " name = " << name << " parentclass = "
                                                  << parentclass);
    if (m_blockInfo.empty())
        return true;
    BlockInfo& top = m_blockInfo.back();
    top.m_type = kind;
    top.templateDef = templateDef;
    if (!top.m_block_data)
        top.m_block_data = std::make_shared<std::string>();
    *top.m_block_data = name;
    if (!parentclass.empty()) {
        top.parentclass.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t blank = parentclass.find(' ', start);
            top.parentclass.push_back(parentclass.substr(start, blank - start));
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
    }
    if ((kind == 3 && !name.empty()) || kind == 4 || (m_bCSharp && kind == 8)) {
        ScopeNode node{top, {}};
        if (m_namespace_names.empty()) {
            SS_TRACE("namespace push_back " << name);
            m_namespaceScopes.push_back(std::move(node));
        } else {
            InsertScopeAtDepth(node);
        }
        m_namespace_names.push_back(name);
    }
    if (kind == 6) {
        ScopeNode node{top, {}};
        if (!m_namespace_names.empty()) {
            InsertScopeAtDepth(node);
        } else if (m_current_extern_block_num != 0) {
            if (!m_externScopes.empty())
                m_externScopes.back().children.push_back(std::move(node));
        } else {
            m_externScopes.push_back(std::move(node));
        }
        m_current_extern_block_num += 1;
    }
    SS_TRACE("UpdateTopBlockInfoMain(OUT) true m_namespace_names.size() == " << m_namespace_names.size());
    return true;
}

bool SourceScanC::IsInsideFunctionBlock() const
{
    for (const BlockInfo& b : m_blockInfo)
        if (b.m_type == 2)
            return true;
    return false;
}

bool SourceScanC::IsAtDeclarationScope() const
{
    if (m_blockInfo.empty())
        return true;
    const int32_t kind = m_blockInfo.back().m_type;
    return kind == 1 || kind == 3 || kind == 4;
}

bool SourceScanC::HasTopBlockData(int /*unused*/) const
{
    return !m_blockInfo.empty() && m_blockInfo.back().m_block_data != nullptr;
}

std::string SourceScanC::GetCurrentScopeName()
{
    std::string name;
    for (const BlockInfo& b : m_blockInfo) {
        const std::string blockName = BlockNameOf(b);
        if ((b.m_type == 3 && !blockName.empty()) || b.m_type == 4)
            name += blockName + ".";
    }
    if (!name.empty())
        name.pop_back();
    return name;
}

bool SourceScanC::SplitStructUnionTag(const std::string& text, std::string& keyword, std::string& tag)
{
    keyword.clear();
    tag.clear();
    std::vector<std::string> pieces;
    std::string piece;
    bool inSeparators = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '*' || c == '&') {
            if (!inSeparators)
                pieces.push_back(piece);
            piece.clear();
            inSeparators = true;
        } else {
            piece.push_back(c);
            inSeparators = false;
        }
    }
    pieces.push_back(piece);
    if (pieces.size() > 2 || (pieces[0] != "struct" && pieces[0] != "union"))
        return false;
    keyword = pieces[0];
    if (pieces.size() == 2)
        tag = pieces[1];
    return true;
}

namespace {

// The first "<" outside quoted text and the ">" that closes it.
bool FindTemplateBrackets(const std::string& text, std::size_t& open, std::size_t& close)
{
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\') {
            ++i;
        } else if (c == '<') {
            if (depth++ == 0)
                open = i;
        } else if (c == '>' && depth > 0) {
            if (--depth == 0) {
                close = i;
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

}  // namespace

bool SourceScanC::IsTypeTemplateParam(const std::string& templateDef, const std::string& typestr)
{
    SS_TRACE("IsTypeTemplateParam(IN) templateDef = " << templateDef);
    std::size_t open = 0;
    std::size_t close = 0;
    if (templateDef.empty() || !FindTemplateBrackets(templateDef, open, close) || close - open - 1 < 2) {
        SS_TRACE("IsTypeTemplateParam(OUT) false\n");
        return false;
    }
    for (std::string piece : SplitAt(templateDef.substr(open + 1, close - open - 1), ',')) {
        piece = Trim(piece);
        const std::size_t equal = piece.find('=');
        if (equal != std::string::npos) {
            piece.resize(equal);
            piece = Trim(piece);
        }
        if (SplitAt(piece, ' ').back() == typestr) {
            SS_TRACE("IsTypeTemplateParam(OUT) true\n");
            return true;
        }
    }
    SS_TRACE("IsTypeTemplateParam(OUT) false\n");
    return false;
}

bool SourceScanC::IsTemplateType(const std::string& typestr, const std::string& templateDef)
{
    return IsTypeTemplateParam(templateDef, typestr) || typestr.find_first_of("<>") != std::string::npos;
}
