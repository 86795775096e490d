// The generated parser matches the grammar it was written to be: sizes, token
// codes, the left side of every numbered rule, conflicts and the two error
// states.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadGenerated(const std::string& name)
{
    std::ifstream in(std::string(::quarrin_test_paths::BuildDir()) + "/sourcescan/" + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int Define(const std::string& code, const std::string& name)
{
    std::smatch m;
    const std::regex re("#define " + name + " +([0-9]+)");
    return std::regex_search(code, m, re) ? std::stoi(m[1]) : -1;
}

struct RuleRun {
    int first;
    int count;
    const char* lhs;
};

// Rule number (the accept rule is 1) to left-hand side, in runs.
const RuleRun kRules[] = {
    {2, 5, "statements"},
    {7, 40, "statement"},
    {47, 1, "break_statement"},
    {48, 1, "initialize_block_begin"},
    {49, 5, "case_value"},
    {54, 3, "case_label"},
    {57, 1, "label"},
    {58, 3, "statement_block_end"},
    {61, 1, "attribute_keyword"},
    {62, 4, "identifier"},
    {66, 2, "func_call_identifier"},
    {68, 1, "new_operator"},
    {69, 2, "new_identifier"},
    {71, 6, "new_statement"},
    {77, 7, "func_call_part_end"},
    {84, 2, "func_call_part_ends"},
    {86, 1, "semicolon"},
    {87, 2, "block_begin"},
    {89, 2, "block_end"},
    {91, 2, "struct_union_declare"},
    {93, 3, "class_name"},
    {96, 2, "enum_declare_def"},
    {98, 1, "extern_declare"},
    {99, 1, "extern_linkage"},
    {100, 2, "extern_specifier"},
    {102, 1, "extern_block_begin"},
    {103, 5, "enum_block_begin"},
    {108, 2, "enum_scoped_name"},
    {110, 2, "enum_scoped"},
    {112, 3, "identifiers"},
    {115, 7, "typedef_item"},
    {122, 4, "typedef_items"},
    {126, 1, "double_parenthesis"},
    {127, 2, "parenthesis"},
    {129, 5, "typedef_statement"},
    {134, 1, "macro"},
    {135, 2, "macro_call"},
    {137, 2, "plain_identifier"},
    {139, 1, "attribute_param"},
    {140, 1, "attribute_statement"},
    {141, 4, "digits"},
    {145, 4, "csv_item"},
    {149, 2, "identifier_sequence"},
    {151, 2, "lambda_specifiers"},
    {153, 3, "lambda_expression"},
    {156, 2, "csv_list"},
    {158, 3, "block_initializer"},
    {161, 28, "statement_item"},
    {189, 4, "statement_items"},
    {193, 1, "colon"},
    {194, 1, "question"},
    {195, 1, "ternary_after"},
    {196, 3, "flow_control_statement_items"},
    {199, 10, "flow_control_statement_items_exclude_if_statement"},
    {209, 1, "ternary_statement"},
    {210, 1, "if_keyword"},
    {211, 1, "while_keyword"},
    {212, 1, "for_keyword"},
    {213, 1, "else_keyword"},
    {214, 1, "goto_keyword"},
    {215, 1, "break_keyword"},
    {216, 1, "case_keyword"},
    {217, 1, "default_keyword"},
    {218, 1, "switch_keyword"},
    {219, 1, "do_keyword"},
    {220, 1, "catch_keyword"},
    {221, 1, "throw_keyword"},
    {222, 1, "try_keyword"},
    {223, 1, "control_parenthesis"},
    {224, 2, "if_part"},
    {226, 1, "while_part"},
    {227, 1, "for_part"},
    {228, 1, "else_if_part"},
    {229, 1, "if_statement"},
    {230, 1, "else_if_statement"},
    {231, 1, "else_statement"},
    {232, 1, "for_statement"},
    {233, 1, "while_statement"},
    {234, 1, "return_statement"},
    {235, 1, "do_statement"},
    {236, 1, "throw_statement"},
    {237, 1, "goto_statement"},
    {238, 1, "quated_string"},
    {239, 1, "single_quated_string"},
    {240, 2, "brackets"},
    {242, 1, "attribute_begin"},
    {243, 1, "cpp11_attribute"},
    {244, 3, "if_block_begin"},
    {247, 7, "control_block_begin"},
    {254, 9, "arithmetic_operator"},
    {263, 9, "operator_punc"},
    {272, 1, "equal"},
    {273, 2, "operator_puncs"},
    {275, 3, "class_declare"},
    {278, 3, "class_declare_def"},
    {281, 1, "class_decl_statement"},
    {282, 1, "friend_class_decl_statement"},
    {283, 4, "class_block_begin"},
    {287, 17, "template_item"},
    {304, 2, "template_params"},
    {306, 3, "template_param_items"},
    {309, 2, "template_param"},
    {311, 2, "class_parents"},
    {313, 2, "class_inheritance"},
    {315, 2, "class_parent"},
    {317, 2, "class_parent_variable"},
    {319, 3, "overloadable_punc"},
    {322, 2, "overloadable_puncs"},
    {324, 1, "operator_keyword"},
    {325, 10, "operator_name"},
    {335, 2, "initializer"},
    {337, 6, "initializer_list"},
    {343, 13, "template_declare_param_list"},
    {356, 1, "template_keyword"},
    {357, 2, "template_def"},
    {359, 1, "template_decl"},
    {360, 3, "template_declare_param"},
    {363, 4, "access_specifier"},
    {367, 13, "modifiers"},
    {380, 1, "access_label"},
    {381, 4, "namespace_name"},
    {385, 1, "namespace_begin"},
    {386, 1, "asm_block_begin"},
    {387, 2, "using_directive"},
    {389, 2, "export_specifiers"},
    {391, 2, "type_operators"},
    {393, 2, "type_operator"},
    {395, 4, "identifier_parenthesis"},
    {399, 42, "func_item"},
    {441, 2, "func_items_opt"},
    {443, 7, "func_items"},
    {450, 5, "func_begin"},
    {455, 3, "directive_ifs"},
    {458, 3, "directive_if_begin"},
    {461, 2, "directive_if_branch"},
    {463, 1, "directive_if_end"},
    {464, 2, "directive"},
    {466, 2, "directive_with_ifs"},
    {468, 1, "pragma_asm"},
    {469, 1, "pragma_endasm"},
    {470, 1, "pragma_other"},
    {471, 1, "pragma_inline_asm"},
    {472, 2, "csharp_delegate_def"},
    {474, 2, "csharp_event_def"},
};

const std::pair<const char*, int> kTokens[] = {
    {"BLOCK_BEGIN", 258},
    {"BLOCK_END", 259},
    {"SEMICOLON", 260},
    {"IDENTIFIER", 261},
    {"DIRECTIVE", 262},
    {"QUATED_STRING", 263},
    {"SINGLE_QUATED_STRING", 264},
    {"DIGIT", 265},
    {"ENUM", 266},
    {"RETURN", 267},
    {"TYPEDEF", 268},
    {"STRUCT", 269},
    {"IF", 270},
    {"WHILE", 271},
    {"FOR", 272},
    {"SWITCH", 273},
    {"EXPORT", 274},
    {"HEX", 275},
    {"OCT", 276},
    {"FLOAT", 277},
    {"OMISSION", 278},
    {"DOT", 279},
    {"DIGRAPH_LBRACKET", 280},
    {"DIGRAPH_RBRACKET", 281},
    {"EXTERN", 282},
    {"PLUSPLUS", 283},
    {"MINUSMINUS", 284},
    {"UNION", 285},
    {"CLASS_PUNCTUATION", 286},
    {"ATTRIBUTE", 287},
    {"SHIFT_LEFT", 288},
    {"SHIFT_RIGHT", 289},
    {"ELSE", 290},
    {"TEMPLATE", 291},
    {"CLASS", 292},
    {"PUBLIC", 293},
    {"PROTECTED", 294},
    {"PRIVATE", 295},
    {"OPERATOR", 296},
    {"NAMESPACE", 297},
    {"USING", 298},
    {"TYPENAME", 299},
    {"CATCH", 300},
    {"FRIEND", 301},
    {"THROW", 302},
    {"TRY", 303},
    {"FINAL", 304},
    {"RAW_STRING", 305},
    {"NEW", 306},
    {"VIRTUAL", 307},
    {"DIRECTIVE_IFDEF", 308},
    {"DIRECTIVE_IFNDEF", 309},
    {"DIRECTIVE_IF", 310},
    {"DIRECTIVE_ELSE", 311},
    {"DIRECTIVE_ELIF", 312},
    {"DIRECTIVE_ENDIF", 313},
    {"ASM_RETURN", 314},
    {"CASE", 315},
    {"DO", 316},
    {"ARROW", 317},
    {"DEFAULT", 318},
    {"GOTO", 319},
    {"COLON", 320},
    {"BREAK", 321},
    {"ATTRIBUTE_BEGIN", 323},
    {"ATTRIBUTE_END", 324},
    {"PARENTHESIS", 325},
    {"DOUBLE_PARENTHESIS", 326},
    {"PARENTHESIS_NOEND", 327},
    {"SIZEOF", 328},
    {"DIGRAPH_RBRACE", 329},
    {"EQUAL", 330},
    {"MACRO", 333},
    {"ASM", 334},
    {"ASM_SKIP", 335},
    {"PRAGMA", 336},
    {"PRAGMA_ASM", 337},
    {"PRAGMA_ENDASM", 338},
    {"PRAGMA_INLINE_ASM", 339},
    {"INTERFACE", 340},
    {"DELEGATE", 341},
    {"INTERNAL", 342},
    {"EVENT", 343},
    {"LAMBDA_ARROW", 344},
    {"ABSTRACT", 345},
    {"ASYNC", 346},
    {"OVERRIDE", 347},
    {"READONLY", 348},
    {"SEALED", 349},
    {"UNSAFE", 350},
    {"VOLATILE", 351},
    {"PARTIAL", 352},
    {"STATIC", 353},
    {"CONST", 354},
};

TEST(GrammarTables, SizesOfTheGeneratedParser)
{
    const std::string code = ReadGenerated("statements.cpp");
    ASSERT_FALSE(code.empty()) << "generated parser not found";
    EXPECT_EQ(Define(code, "YYNSTATES"), 612);
    EXPECT_EQ(Define(code, "YYNRULES"), 475);
    EXPECT_EQ(Define(code, "YYNNTS"), 145);
}

TEST(GrammarTables, TokenCodes)
{
    const std::string header = ReadGenerated("statements.h");
    std::map<std::string, int> codes;
    const std::regex re("\\b([A-Z_]+) = ([0-9]+)");
    for (std::sregex_iterator it(header.begin(), header.end(), re), end; it != end; ++it)
        codes[(*it)[1]] = std::stoi((*it)[2]);
    for (const auto& [name, code] : kTokens)
        EXPECT_EQ(codes[name], code) << name;
    // Reserved codes are never given to a token.
    for (const auto& [name, code] : codes)
        EXPECT_TRUE(code != 322 && code != 331 && code != 332) << name;
}

TEST(GrammarTables, EveryRuleHasItsLeftSide)
{
    std::istringstream report(ReadGenerated("statements.output"));
    std::string line;
    while (std::getline(report, line) && line != "Grammar") {
    }
    std::map<int, std::string> found;
    const std::regex head("^ +([0-9]+) ([A-Za-z_$][A-Za-z_0-9]*): .*");
    const std::regex alt("^ +([0-9]+) +\\| .*");
    std::string current;
    std::smatch m;
    while (std::getline(report, line) && line.rfind("Terminals", 0) != 0) {
        if (std::regex_match(line, m, head)) {
            current = m[2];
            found[std::stoi(m[1]) + 1] = current;
        } else if (std::regex_match(line, m, alt)) {
            found[std::stoi(m[1]) + 1] = current;
        }
    }
    ASSERT_EQ(found.size(), 475u);
    EXPECT_EQ(found[1], "$accept");
    for (const RuleRun& run : kRules)
        for (int n = run.first; n < run.first + run.count; ++n)
            EXPECT_EQ(found[n], run.lhs) << "rule " << n;
}

TEST(GrammarTables, ConflictCountsAndErrorStates)
{
    const std::string report = ReadGenerated("statements.output");
    int sr = 0;
    int rr = 0;
    const std::regex conflicts("State [0-9]+ conflicts: (?:([0-9]+) shift/reduce)?(?:, )?(?:([0-9]+) reduce/reduce)?");
    for (std::sregex_iterator it(report.begin(), report.end(), conflicts), end; it != end; ++it) {
        if ((*it)[1].matched)
            sr += std::stoi((*it)[1]);
        if ((*it)[2].matched)
            rr += std::stoi((*it)[2]);
    }
    EXPECT_EQ(sr, 1025);
    EXPECT_EQ(rr, 1022);

    // The states that shift error take no default reduction.
    std::vector<std::string> states;
    std::size_t at = report.find("\nState 0\n");
    while (at != std::string::npos) {
        const std::size_t next = report.find("\nState ", at + 1);
        states.push_back(report.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    ASSERT_EQ(states.size(), 612u);
    const std::regex shiftsError("\n    error +shift, and go to state");
    int errorStates = 0;
    for (const std::string& state : states) {
        if (!std::regex_search(state, shiftsError))
            continue;
        ++errorStates;
        EXPECT_EQ(state.find("$default"), std::string::npos) << state.substr(0, 40);
        const bool afterStatements = state.find("statements: statements \u2022 ") != std::string::npos;
        const bool afterHead = state.find("func_items \u2022 error") != std::string::npos;
        EXPECT_TRUE(afterStatements || afterHead) << state.substr(0, 40);
    }
    EXPECT_EQ(errorStates, 2);
}

}  // namespace
