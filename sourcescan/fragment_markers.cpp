/*
 * Wraps head pieces of dead branches in text markers, reads the directive lines back out of them,
 * and drops or unwraps each marker by whether its branch encloses a function. Markers are numbered
 * by their place in the text, so reading and removing must see the same declaration. Records also
 * get their #if types and condition names here. A return statement's buffer takes characters and
 * directives, has its keyword replaced by a start marker, and yields the text after the last
 * marker.
 */
#include "fragment_markers.h"

#include <algorithm>
#include <cctype>

#include "ifdef_manager.h"

void MakeSpecialCode(std::string& text, uint32_t line)
{
    text = "#" + text + "<" + std::to_string(line) + ">!";
}

namespace {

// Optional sign, then digits only; a minus wraps modulo 2^32.
bool ToMarkerNumber(const std::string& text, uint32_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checking after each digit keeps v far below the 64-bit limit, however many digits
        // follow. 4294967296 is refused, while -1 gives 4294967295.
        if (v > UINT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(v);
    if (negative)
        value = 0u - value;
    return true;
}

bool IsWordByte(unsigned char c) { return c < 0x80 && (std::isalnum(c) || c == '_'); }

}  // namespace

// From #static<12>! int f() it takes 12. Text between < and > that is not a number adds nothing,
// and the search goes on behind that >.
bool GetSpecialCodeFragmentIndexes(const std::string& text, std::vector<uint32_t>& numbers)
{
    numbers.clear();
    std::size_t pos = 0;
    while (true) {
        const std::size_t hash = text.find('#', pos);
        if (hash == std::string::npos)
            break;
        const std::size_t lt = text.find('<', hash + 1);
        if (lt == std::string::npos) {
            pos = hash + 1;
            continue;
        }
        const std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string::npos) {
            pos = lt + 1;
            continue;
        }
        uint32_t value = 0;
        if (ToMarkerNumber(text.substr(lt + 1, gt - lt - 1), value))
            numbers.push_back(value);
        pos = gt + 1;
    }
    return !numbers.empty();
}

// Pairs each marker line with the end line of its branch; the first record found on that line
// wins. Without a numeric marker, ranges keeps its old content.
bool GetSpecialCodeFragmentRanges(const IfdefSpecialCode& code, const std::string& text,
                                  std::vector<FragmentRange>& ranges)
{
    std::vector<uint32_t> numbers;
    if (!GetSpecialCodeFragmentIndexes(text, numbers))
        return false;
    ranges.clear();
    for (uint32_t line : numbers) {
        bool found = false;
        for (const IfdefSuite* s : code.m_manager.GetAllSuites()) {
            for (const IfdefStatus* r : s->Records())
                if (r->m_line == line) {
                    ranges.emplace_back(line, static_cast<uint32_t>(r->m_endLine));
                    found = true;
                    break;
                }
            if (found)
                break;
        }
    }
    return true;
}

bool ModifyFuncSpecialCode(const IfdefSpecialCode& code, const std::string& declaration, uint32_t firstLine,
                           uint32_t lastLine, std::string& newDeclaration)
{
    std::vector<FragmentRange> ranges;
    if (!GetSpecialCodeFragmentRanges(code, declaration, ranges))
        return false;
    std::vector<uint32_t> remove;
    for (uint32_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].first >= firstLine || ranges[i].second < lastLine)
            remove.push_back(i);
    return RemoveFuncSpecialCodeByFragmentIx(declaration, newDeclaration, remove);
}

bool RemoveFuncSpecialCodeByFragmentIx(const std::string& text, std::string& newText,
                                       const std::vector<uint32_t>& remove)
{
    std::string s = text;
    std::size_t p = 0;
    uint32_t k = 0;
    while (true) {
        p = s.find('#', p);
        if (p == std::string::npos)
            break;
        const std::size_t bang = s.find('!', p + 1);
        if (bang == std::string::npos) {
            ++p;
            continue;
        }
        std::size_t seam = p;
        if (std::find(remove.begin(), remove.end(), k) != remove.end()) {
            s.erase(p, bang - p + 1);
        } else {
            const std::size_t lt = s.find('<', p + 1);
            if (lt == std::string::npos || lt > bang) {
                p += 2;
                continue;
            }
            // Taking off the # moves the < one place left, hence lt - 1. #static<12>!int becomes
            // staticint with the seam at 6.
            s.erase(p, 1);
            s.erase(lt - 1, bang - lt + 1);
            seam = lt - 1;
        }
        if (seam > 0 && seam < s.size()) {
            const unsigned char c1 = static_cast<unsigned char>(s[seam - 1]);
            const unsigned char c2 = static_cast<unsigned char>(s[seam]);
            if (c1 < 0x80 && c2 < 0x80) {
                // Taking out marker text can bring two tokens together: the blank turns staticint
                // into static int and stops two single colons from forming a scope operator.
                const bool blank = (IsWordByte(c1) && (IsWordByte(c2) || c2 == '>')) ||
                                   (c1 == ':' && c2 == ':') || c1 == '"' || c2 == '"';
                if (blank)
                    s.insert(seam, 1, ' ');
            }
        }
        ++k;
    }
    newText = s;
    return true;
}

// The set keeps one copy of a repeated name. The map key is the whole type value passed in, not
// its single bits.
void AddIfdefTypeName(SourceInfoItemData& record, uint32_t type, const std::string& text)
{
    record.m_ifdefType |= type;
    record.m_ifdefTypeNames[type].insert(text);
}

void AddIfdefTypeNames(SourceInfoItemData& record, uint32_t type, const std::vector<AnalyzedParam>& pairs)
{
    for (const AnalyzedParam& p : pairs)
        AddIfdefTypeName(record, type, p.first);
}

// A second call changes nothing, because F/ no longer equals F.
void MarkDisabledKind(SourceInfoItemData& record)
{
    if (record.m_kind == "F" || record.m_kind == "P" || record.m_kind == "R")
        record.m_kind += "/";
}

// Marks the last item, or with innerFunction only that item's last inner function, where pairs is
// ignored. False means there was nothing to mark.
bool SourceInfoItems::SetIfdefType(bool innerFunction, const std::vector<AnalyzedParam>* pairs)
{
    if (m_items.empty())
        return false;
    SourceInfoItem& item = m_items.back();
    if (innerFunction) {
        if (item.innerFunctions.empty())
            return false;
        item.innerFunctions.back().m_ifdefType |= 4;
        return true;
    }
    static const std::vector<AnalyzedParam> kNone;
    const std::vector<AnalyzedParam>& list = pairs ? *pairs : kNone;
    AddIfdefTypeNames(item.data, 4, list);
    for (AlternativeItem& alt : item.alternatives) {
        AddIfdefTypeNames(alt.data, 4, list);
        // Alternatives get the bit even when pairs is null; the item itself needs a list, though
        // an empty one will do.
        alt.data.m_ifdefType |= 4;
    }
    if (pairs)
        item.data.m_ifdefType |= 4;
    return true;
}

namespace {
bool IsBareReturn(const std::vector<SourceInfoItemData>& statements, uint32_t& line)
{
    if (statements.empty())
        return false;
    const SourceInfoItemData& last = statements.back();
    if ((last.m_kind == "R" || last.m_kind == "R/") && last.m_name.empty()) {
        line = static_cast<uint32_t>(last.m_secondLine);
        return true;
    }
    return false;
}
}  // namespace

bool SourceInfoItems::IsFunctionExist(const SourceInfoItem& item, uint32_t a, uint32_t b)
{
    const uint32_t s = static_cast<uint32_t>(item.data.m_line);
    uint32_t d = 0;
    uint32_t line = 0;
    if (IsBareReturn(item.statements, line))
        d = line;
    if (!item.alternatives.empty() && IsBareReturn(item.alternatives.back().statements, line))
        d = std::max(d, line);
    const uint32_t e = d != 0 ? d : s;
    const auto in = [](uint32_t x, uint32_t lo, uint32_t hi) { return lo <= x && x <= hi; };
    return in(s, a, b) || in(e, a, b) || in(a, s, e) || in(b, s, e);
}

void StatementWithDirective::AddChar(char c)
{
    m_entries.push_back({kCharacter, static_cast<uint8_t>(c), 0, 0});
}

void StatementWithDirective::AddDirective(uint32_t kind) { m_entries.push_back({kDirective, kind, 1, 0}); }

// Six is the length of return, whose letters must be the latest entries. The marker put in their
// place carries the line that GetStatementString hands back.
bool StatementWithDirective::ReplaceReturnKeyword(int32_t line, bool dead)
{
    if (m_entries.size() < 6)
        return false;
    const Entry& sixth = m_entries[m_entries.size() - 6];
    if (sixth.kind == kCharacter && sixth.value != 'r')
        return false;
    m_entries.resize(m_entries.size() - 6);
    m_entries.push_back({kStartMarker, 0, static_cast<uint8_t>(dead ? 0 : 1), line});
    return true;
}

std::size_t StatementWithDirective::CountChars() const
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.kind == kCharacter; }));
}

// Kinds 2, 3 and 4 open a level and 7 closes one. A 5 or 6 outside such a level discards
// everything ahead of it, start markers included: marker, a, 5, b leaves 5, b.
void StatementWithDirective::RemoveDeadDirectiveSpans()
{
    int depth = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.kind != kDirective)
            continue;
        if (e.value == 2 || e.value == 3 || e.value == 4)
            ++depth;
        else if (e.value == 7)
            --depth;
        else if ((e.value == 5 || e.value == 6) && depth <= 0) {
            m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        }
    }
}

// Shortens the buffer first, so later calls see fewer entries. Each start marker empties text,
// which leaves what follows the last one. Without a marker the result is false and line is
// untouched.
bool StatementWithDirective::GetStatementString(std::string& text, int32_t& line)
{
    RemoveDeadDirectiveSpans();
    if (m_entries.empty())
        return false;
    bool marker = false;
    for (const Entry& e : m_entries) {
        if (e.kind == kCharacter) {
            text.push_back(static_cast<char>(e.value));
        } else if (e.kind == kStartMarker) {
            text.clear();
            line = e.line;
            marker = true;
        }
    }
    return marker;
}

// Reads backwards from the end. After a blank, f gives f and ::f keeps its colons, but a::f, x.f,
// p->f and new f give false. In a>f the > is not part of an arrow, and f is returned.
bool StatementWithDirective::GetLastFuncName(std::string& name) const
{
    name.clear();
    std::string word;
    int colons = 0;
    bool arrow = false;
    bool blank = false;
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        const Entry& e = m_entries[i];
        const unsigned char c = e.kind == kCharacter ? static_cast<unsigned char>(e.value) : 0;
        bool take = false;
        if (c < 0x80 && (std::isalnum(c) || c == '_')) {
            if (colons == 2) {
                name.clear();
                return false;
            }
            if (arrow)
                break;
            take = true;
        } else {
            if (colons == 2)
                break;
            if ((arrow && c == '-') || c == '.')
                return false;
            if (c == '>') {
                arrow = true;
                take = true;
            } else if (c == ':') {
                ++colons;
                take = true;
            } else if (c == ' ' && !blank) {
                blank = true;
                continue;
            } else {
                break;
            }
        }
        if (take) {
            // Behind the first blank, letters go to word, which only serves to spot new.
            if (blank)
                word.insert(word.begin(), static_cast<char>(c));
            else if (!arrow)
                name.insert(name.begin(), static_cast<char>(c));
        }
    }
    if (word == "new")
        return false;
    return !name.empty();
}
