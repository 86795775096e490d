/* The statement grammar: turns the scanner's tokens into blocks, function
   heads and C# members. Rules stand in the order bison numbers them; the
   comment before each rule is that number. Values are indexes into a text
   pool, so that the parser's stacks hold plain integers and may grow.
   Conflicts are resolved by bison's defaults (shift, then the lower rule);
   bison's %expect-rr needs GLR, so the generator test pins both counts. */
%code requires {
#include <cstdint>
#include "scanner.h"
#define YYLTYPE TokenPosition
#define YYLTYPE_IS_DECLARED 1
#define YYLTYPE_IS_TRIVIAL 1
}
%code {
#include <string>
#include <vector>


#include "analyze_utility.h"
#include "debug_stream.h"
#include "grammar_seam.h"
#include "grammar_state.h"
#include "source_scan.h"
#include "statement_actions.h"

// The stacks start with room for 200 entries and double without bound.
#define YYINITDEPTH 200
#define YYMAXDEPTH (static_cast<YYPTRDIFF_T>(1) << 40)

int yylex();
static void yyerror(const char*) {}
}

%define api.value.type {uint32_t}
%locations

%token BLOCK_BEGIN 258
%token BLOCK_END 259
%token SEMICOLON 260
%token IDENTIFIER 261
%token DIRECTIVE 262
%token QUATED_STRING 263
%token SINGLE_QUATED_STRING 264
%token DIGIT 265
%token ENUM 266
%token RETURN 267
%token TYPEDEF 268
%token STRUCT 269
%token IF 270
%token WHILE 271
%token FOR 272
%token SWITCH 273
%token EXPORT 274
%token HEX 275
%token OCT 276
%token FLOAT 277
%token OMISSION 278
%token DOT 279
%token DIGRAPH_LBRACKET 280
%token DIGRAPH_RBRACKET 281
%token EXTERN 282
%token PLUSPLUS 283
%token MINUSMINUS 284
%token UNION 285
%token CLASS_PUNCTUATION 286
%token ATTRIBUTE 287
%token SHIFT_LEFT 288
%token SHIFT_RIGHT 289
%token ELSE 290
%token TEMPLATE 291
%token CLASS 292
%token PUBLIC 293
%token PROTECTED 294
%token PRIVATE 295
%token OPERATOR 296
%token NAMESPACE 297
%token USING 298
%token TYPENAME 299
%token CATCH 300
%token FRIEND 301
%token THROW 302
%token TRY 303
%token FINAL 304
%token RAW_STRING 305
%token NEW 306
%token VIRTUAL 307
%token DIRECTIVE_IFDEF 308
%token DIRECTIVE_IFNDEF 309
%token DIRECTIVE_IF 310
%token DIRECTIVE_ELSE 311
%token DIRECTIVE_ELIF 312
%token DIRECTIVE_ENDIF 313
%token ASM_RETURN 314
%token CASE 315
%token DO 316
%token ARROW 317
%token DEFAULT 318
%token GOTO 319
%token COLON 320
%token BREAK 321
%token ATTRIBUTE_BEGIN 323
%token ATTRIBUTE_END 324
%token PARENTHESIS 325
%token DOUBLE_PARENTHESIS 326
%token PARENTHESIS_NOEND 327
%token SIZEOF 328
%token DIGRAPH_RBRACE 329
%token EQUAL 330
%token MACRO 333
%token ASM 334
%token ASM_SKIP 335
%token PRAGMA 336
%token PRAGMA_ASM 337
%token PRAGMA_ENDASM 338
%token PRAGMA_INLINE_ASM 339
%token INTERFACE 340
%token DELEGATE 341
%token INTERNAL 342
%token EVENT 343
%token LAMBDA_ARROW 344
%token ABSTRACT 345
%token ASYNC 346
%token OVERRIDE 347
%token READONLY 348
%token SEALED 349
%token UNSAFE 350
%token VOLATILE 351
%token PARTIAL 352
%token STATIC 353
%token CONST 354

%start statements

%%

/* 2 */ statements: %empty { $$ = 0; }
    ;
/* 3 */ statements: statements statement { G.template_begin_position = {}; if (G.statement_was_directive) G.statement_was_directive = false; else ConditionCheck(); G.identifier_line_stack.clear(); G.class_punctuation_line = {}; $$ = 0; SS_TRACE("*** statement bLastSentenceIsReturn = " << S($$)); CompactValuePool(yychar != YYEMPTY, yylval); }
    ;
/* 4 */ statements: statements return_statement { G.template_begin_position = {}; ClearTypedefBlockEndIdentifier(); G.identifier_line_stack.clear(); G.class_punctuation_line = {}; G.typeline = {}; ClearTernaryInfo(); $$ = 0; SS_TRACE("**return_statement" << S($$)); CompactValuePool(yychar != YYEMPTY, yylval); }
    ;
/* 5 */ statements: statements statement_block_end { G.template_begin_position = {}; G.identifier_line_stack.clear(); G.class_punctuation_line = {}; ClearTernaryInfo(); $$ = 0; SS_TRACE("**block_end statement_block_end bLastSentenceIsReturn = " << S($$)); CompactValuePool(yychar != YYEMPTY, yylval); }
    ;
/* 6 */ statements: statements error { G.template_begin_position = {}; ConditionCheck(); Ifdefs().ClearFuncIfdefFragment(); G.identifier_line_stack.clear(); G.class_punctuation_line = {}; if (G.before_ternary_operator.empty()) G.ternary_operator_lineno = yylineno; G.before_ternary_operator += S($2); $$ = 0; SS_TRACE("*** statement error $1 = " << S($$)); CompactValuePool(yychar != YYEMPTY, yylval); }
    ;
/* 7 */ statement: control_block_begin { PlainEnd(); SS_TRACE("**control_block_begin" << S($$)); }
    ;
/* 8 */ statement: if_block_begin { PlainEnd(); SS_TRACE("**if_block_begin" << S($$)); }
    ;
/* 9 */ statement: func_begin { SS_TRACE("**func_begin" << S($$)); }
    ;
/* 10 */ statement: csharp_delegate_def { PlainEnd(); SS_TRACE("**csharp_delegate_def" << S($$)); }
    ;
/* 11 */ statement: csharp_event_def { PlainEnd(); SS_TRACE("**csharp_event_def" << S($$)); }
    ;
/* 12 */ statement: block_begin { PlainEnd(); SS_TRACE("**block_begin" << S($$)); }
    ;
/* 13 */ statement: typedef_statement { ScopeEnd(); SS_TRACE("**typedef_statement" << S($$)); }
    ;
/* 14 */ statement: extern_block_begin { ScopeEnd(); SS_TRACE("**extern_block_begin" << S($$)); }
    ;
/* 15 */ statement: semicolon { PlainEnd(); }
    ;
/* 16 */ statement: csv_item semicolon { ScopeEnd(); }
    ;
/* 17 */ statement: PLUSPLUS semicolon { ScopeEnd(); }
    ;
/* 18 */ statement: MINUSMINUS semicolon { ScopeEnd(); }
    ;
/* 19 */ statement: class_block_begin { ScopeEnd(); SS_TRACE("**block_begin" << S($$)); }
    ;
/* 20 */ statement: using_directive { ScopeEnd(); SS_TRACE("**using_directive" << S($$)); }
    ;
/* 21 */ statement: namespace_begin { ScopeEnd(); SS_TRACE("**namespace_begin" << S($$)); }
    ;
/* 22 */ statement: access_label { PlainEnd(); }
    ;
/* 23 */ statement: friend_class_decl_statement { PlainEnd(); }
    ;
/* 24 */ statement: throw_statement { PlainEnd(); }
    ;
/* 25 */ statement: class_decl_statement { PlainEnd(); }
    ;
/* 26 */ statement: directive_with_ifs { DirectiveStatement(); }
    ;
/* 27 */ statement: if_statement { PlainEnd(); }
    ;
/* 28 */ statement: while_statement { PlainEnd(); }
    ;
/* 29 */ statement: for_statement { PlainEnd(); }
    ;
/* 30 */ statement: else_if_statement { PlainEnd(); }
    ;
/* 31 */ statement: else_statement { PlainEnd(); }
    ;
/* 32 */ statement: goto_statement { PlainEnd(); }
    ;
/* 33 */ statement: label { PlainEnd(); }
    ;
/* 34 */ statement: ASM_RETURN { ClearTernaryInfo(); }
    ;
/* 35 */ statement: enum_block_begin { ScopeEnd(); }
    ;
/* 36 */ statement: case_label { PlainEnd(); }
    ;
/* 37 */ statement: initialize_block_begin { PlainEnd(); }
    ;
/* 38 */ statement: ternary_statement { G.typeline = {}; }
    ;
/* 39 */ statement: break_statement { PlainEnd(); }
    ;
/* 40 */ statement: do_statement { PlainEnd(); }
    ;
/* 41 */ statement: macro_call { PlainEnd(); }
    ;
/* 42 */ statement: asm_block_begin { PlainEnd(); }
    ;
/* 43 */ statement: pragma_asm { PlainEnd(); }
    ;
/* 44 */ statement: pragma_endasm { PlainEnd(); }
    ;
/* 45 */ statement: pragma_other { PlainEnd(); }
    ;
/* 46 */ statement: pragma_inline_asm { PlainEnd(); }
    ;
/* 47 */ break_statement: break_keyword semicolon { $$ = N("break;"); PopControlLine(); SS_TRACE("break_statement (" << S($$)); }
    ;
/* 48 */ initialize_block_begin: equal block_begin { A()->UpdateTopBlockInfo(10, S($1), "", ""); SS_TRACE("initialize_block_begin  = { (" << S($$)); }
    ;
/* 49 */ case_value: class_name
    ;
/* 50 */ case_value: digits
    ;
/* 51 */ case_value: quated_string
    ;
/* 52 */ case_value: single_quated_string
    ;
/* 53 */ case_value: parenthesis
    ;
/* 54 */ case_label: case_keyword case_value colon { PopControlLine(); SS_TRACE("CASE identifier " << S($$)); }
    ;
/* 55 */ case_label: case_keyword case_value parenthesis colon { PopControlLine(); SS_TRACE("CASE identifier parenthesis " << S($$)); }
    ;
/* 56 */ case_label: default_keyword colon { PopControlLine(); SS_TRACE("DEFAULT " << S($$)); }
    ;
/* 57 */ label: plain_identifier colon { SS_TRACE("label $1 = " << S($$)); }
    ;
/* 58 */ statement_block_end: block_end { ClearTypedefBlockEndIdentifier(); SS_TRACE("statement_block_end block_end" << S($$)); }
    ;
/* 59 */ statement_block_end: block_end semicolon { ClearTypedefBlockEndIdentifier(); std::string t; A()->GetClassBlockBeginAndPop(t); SS_TRACE("statement_block_end : block_end semicolon" << S($$)); }
    ;
/* 60 */ statement_block_end: block_end attribute_statement semicolon { ClearTypedefBlockEndIdentifier(); std::string t; A()->GetClassBlockBeginAndPop(t); SS_TRACE("statement_block_end : block_end attribute_statement semicolon" << S($$)); }
    ;
/* 61 */ attribute_keyword: ATTRIBUTE { $$ = N("__attribute__"); }
    ;
/* 62 */ identifier: plain_identifier
    ;
/* 63 */ identifier: attribute_keyword
    ;
/* 64 */ identifier: SIZEOF { $$ = N("sizeof"); }
    ;
/* 65 */ identifier: SIZEOF OMISSION { $$ = N("sizeof..."); }
    ;
/* 66 */ func_call_identifier: identifier { G.identifier_line_stack.push_back(G.identifier_line); }
    ;
/* 67 */ func_call_identifier: func_call_identifier func_call_part_end { $$ = C($1, $2); }
    ;
/* 68 */ new_operator: NEW { $$ = N("new"); TypeMark(); }
    ;
/* 69 */ new_identifier: new_operator class_name { $$ = C(C($1, N(" ")), $2); G.identifier_line_stack.push_back(G.identifier_line); TypeMark(); SS_TRACE("new_identifier1: $$ = " << S($$)); }
    ;
/* 70 */ new_identifier: new_operator class_declare class_name { $$ = C(C(C(C($1, N(" ")), $2), N(" ")), $3); G.identifier_line_stack.push_back(G.identifier_line); TypeMark(); SS_TRACE("new_identifier2: $$ = " << S($$)); }
    ;
/* 71 */ new_statement: new_identifier { SS_TRACE("new_statement1: $$ = " << S($$)); }
    ;
/* 72 */ new_statement: new_identifier brackets { $$ = C($1, $2); SS_TRACE("new_statement2: $$ = " << S($$)); }
    ;
/* 73 */ new_statement: new_identifier parenthesis { $$ = C($1, $2); SS_TRACE("new_statement3: $$ = " << S($$)); }
    ;
/* 74 */ new_statement: new_identifier brackets parenthesis { $$ = C(C($1, $2), $3); SS_TRACE("new_statement4: $$ = " << S($$)); }
    ;
/* 75 */ new_statement: new_operator parenthesis { $$ = C($1, $2); SS_TRACE("new_statement5: $$ = " << S($$)); }
    ;
/* 76 */ new_statement: new_operator FINAL { $$ = N("new final"); G.identifier_line_stack.push_back(G.identifier_line); TypeMark(); SS_TRACE("new_statement FINAL: $$ = " << S($$)); }
    ;
/* 77 */ func_call_part_end: DOT identifier { $$ = P(".", $2); }
    ;
/* 78 */ func_call_part_end: ARROW identifier { $$ = P("->", $2); }
    ;
/* 79 */ func_call_part_end: CLASS_PUNCTUATION identifier { $$ = P("::", $2); }
    ;
/* 80 */ func_call_part_end: CLASS_PUNCTUATION '~' identifier { $$ = P("::~", $3); }
    ;
/* 81 */ func_call_part_end: CLASS_PUNCTUATION '*' identifier { $$ = P("::*", $3); }
    ;
/* 82 */ func_call_part_end: CLASS_PUNCTUATION operator_keyword operator_puncs { $$ = C(C(P("::", $2), N(" ")), $3); }
    ;
/* 83 */ func_call_part_end: CLASS_PUNCTUATION operator_name { $$ = P("::", $2); }
    ;
/* 84 */ func_call_part_ends: %empty { $$ = N(""); }
    ;
/* 85 */ func_call_part_ends: func_call_part_ends func_call_part_end { $$ = C($1, $2); }
    ;
/* 86 */ semicolon: SEMICOLON { $$ = N(";"); G.typeline = {}; ClearTernaryInfo(); SS_TRACE("**SEMICOLON" << S($$)); }
    ;
/* 87 */ block_begin: BLOCK_BEGIN { $$ = N("{"); if (!A()->IsInPragmaAsm()) { G.block_begin_position = {yylineno, token_location.first_column}; A()->PushBlock(yylineno); } SS_TRACE("found block_begin " << S($$)); }
    ;
/* 88 */ block_begin: LAMBDA_ARROW
    ;
/* 89 */ block_end: BLOCK_END { $$ = N("}"); if (!A()->IsInPragmaAsm()) BlockClose(@1.first_line, @1.first_column); SS_TRACE("found block_end " << S($$)); }
    ;
/* 90 */ block_end: DIGRAPH_RBRACE { $$ = N("%>"); if (!A()->IsInPragmaAsm()) { G.block_begin_position = {yylineno, token_location.first_column}; BlockClose(@1.first_line, @1.first_column); } SS_TRACE("found substitution block_end " << S($$)); }
    ;
/* 91 */ struct_union_declare: STRUCT { $$ = N("struct"); TypeMark(); SS_TRACE("struct_union_declare STRUCT" << S($$)); }
    ;
/* 92 */ struct_union_declare: UNION { $$ = N("union"); TypeMark(); SS_TRACE("struct_union_declare UNION" << S($$)); }
    ;
/* 93 */ class_name: identifier { SS_TRACE("class_name identifer " << S($$)); }
    ;
/* 94 */ class_name: class_name CLASS_PUNCTUATION identifier { $$ = C(C($1, N("::")), $3); SS_TRACE("class_name CLASS_PUNCTUATION identifer " << S($$)); }
    ;
/* 95 */ class_name: class_name DOT identifier { $$ = C(C($1, N(".")), $3); SS_TRACE("class_name DOT identifer " << S($$)); }
    ;
/* 96 */ enum_declare_def: ENUM class_name { G.enumClassName = S($2); $$ = P("enum ", $2); SS_TRACE("enum_declare_def " << S($$)); }
    ;
/* 97 */ enum_declare_def: ENUM identifier parenthesis class_name { G.enumClassName = S($4); $$ = P("enum ", $4); SS_TRACE("enum_declare_def2 " << S($$)); }
    ;
/* 98 */ extern_declare: EXTERN { $$ = N("extern"); TypeMark(); SS_TRACE("extern (" << S($$)); }
    ;
/* 99 */ extern_linkage: extern_declare QUATED_STRING { $$ = N("extern \"" + S($2) + "\""); }
    ;
/* 100 */ extern_specifier: extern_declare
    ;
/* 101 */ extern_specifier: extern_linkage
    ;
/* 102 */ extern_block_begin: extern_linkage block_begin { A()->UpdateTopBlockInfo(6, S($1), "", ""); SS_TRACE("extern block " << S($$)); }
    ;
/* 103 */ enum_block_begin: enum_declare_def block_begin { $$ = C($1, N("{")); MarkEnumBlock(); SS_TRACE("enum_block_begin1 " << S($$)); }
    ;
/* 104 */ enum_block_begin: ENUM block_begin { $$ = N("enum {"); SS_TRACE("enum_block_begin2 " << S($$)); }
    ;
/* 105 */ enum_block_begin: enum_declare_def COLON identifiers block_begin { $$ = C(C($1, N(":")), $3); MarkEnumBlock(); SS_TRACE("enum_block_begin : identifiers " << S($$)); }
    ;
/* 106 */ enum_block_begin: enum_scoped block_begin { MarkEnumBlock(); SS_TRACE("enum_block_begin enum_scoped " << S($$)); }
    ;
/* 107 */ enum_block_begin: enum_scoped COLON identifiers block_begin { $$ = C(C($1, N(":")), $3); MarkEnumBlock(); SS_TRACE("enum_block_begin enum_scoped : identifiers " << S($$)); }
    ;
/* 108 */ enum_scoped_name: class_name
    ;
/* 109 */ enum_scoped_name: identifier parenthesis class_name { $$ = $3; }
    ;
/* 110 */ enum_scoped: ENUM CLASS enum_scoped_name { G.enumClassName = S($3); $$ = P("enum class ", $3); }
    ;
/* 111 */ enum_scoped: ENUM STRUCT enum_scoped_name { G.enumClassName = S($3); $$ = P("enum struct ", $3); }
    ;
/* 112 */ identifiers: identifier_sequence
    ;
/* 113 */ identifiers: identifier_sequence parenthesis { { std::string& s = S($1); const std::size_t b = s.rfind(' '); if (b != std::string::npos) s.resize(b); } }
    ;
/* 114 */ identifiers: plain_identifier parenthesis identifier_sequence { $$ = $3; }
    ;
/* 115 */ typedef_item: identifier { SS_TRACE("typedef_item identifier " << S($$)); }
    ;
/* 116 */ typedef_item: brackets
    ;
/* 117 */ typedef_item: CLASS_PUNCTUATION { $$ = N("::"); }
    ;
/* 118 */ typedef_item: type_operator
    ;
/* 119 */ typedef_item: parenthesis
    ;
/* 120 */ typedef_item: %empty { $$ = N(""); }
    ;
/* 121 */ typedef_item: template_param
    ;
/* 122 */ typedef_items: typedef_item
    ;
/* 123 */ typedef_items: typedef_items typedef_item { $$ = J($1, $2); }
    ;
/* 124 */ typedef_items: class_declare typedef_item { $$ = J($1, $2); }
    ;
/* 125 */ typedef_items: typedef_items ',' typedef_item { $$ = C(C($1, N(",")), $3); SS_TRACE("typedef_items typedef_item " << S($$)); }
    ;
/* 126 */ double_parenthesis: DOUBLE_PARENTHESIS { SetIfUnset(G.typeline, {ParenthesisLine(), token_location.first_column}); SS_TRACE("DOUBLE_PARENTHESIS " << S($$)); }
    ;
/* 127 */ parenthesis: PARENTHESIS { $$ = ParenthesisText($1); SetIfUnset(G.typeline, {ParenthesisLine(), token_location.first_column}); Ifdefs().collected_items.clear(); SS_TRACE("PARENTHESIS " << S($$)); }
    ;
/* 128 */ parenthesis: double_parenthesis
    ;
/* 129 */ typedef_statement: TYPEDEF typedef_items semicolon { SS_TRACE("TYPEDEF " << S($$)); }
    ;
/* 130 */ typedef_statement: TYPEDEF typedef_items parenthesis parenthesis semicolon { SS_TRACE("TYPEDEF funcp " << S($$)); }
    ;
/* 131 */ typedef_statement: TYPEDEF class_block_begin { $$ = $2; SS_TRACE("TYPEDEF class_block_begin " << S($$)); }
    ;
/* 132 */ typedef_statement: TYPEDEF class_declare block_begin { $$ = C($2, $3); A()->PushClassBlockBegin(S($$)); SS_TRACE("TYPEDEF class_declare " << S($$)); }
    ;
/* 133 */ typedef_statement: TYPEDEF enum_block_begin { $$ = $2; SS_TRACE("TYPEDEF enum_block_begin " << S($$)); }
    ;
/* 134 */ macro: MACRO { G.macro_position = {@1.first_line, @1.first_column, @1.last_line, @1.last_column}; SS_TRACE("MACRO = " << S($$)); }
    ;
/* 135 */ macro_call: macro { A()->ExpandMacroFunctions(S($1), "", MacroPosition()); SS_TRACE("macro_call = " << S($$)); }
    ;
/* 136 */ macro_call: macro parenthesis { A()->ExpandMacroFunctions(S($1), S($2), MacroPosition()); SS_TRACE("macro_call parenthesis = " << S($$)); }
    ;
/* 137 */ plain_identifier: IDENTIFIER { G.identifier_line = {yylineno, token_location.first_column}; SetIfUnset(G.typeline, G.identifier_line); }
    ;
/* 138 */ plain_identifier: FINAL { $$ = N("final"); G.identifier_line = {yylineno, token_location.first_column}; SetIfUnset(G.typeline, G.identifier_line); }
    ;
/* 139 */ attribute_param: double_parenthesis
    ;
/* 140 */ attribute_statement: attribute_keyword attribute_param { $$ = C($1, $2); SS_TRACE("attribute_param " << S($$)); }
    ;
/* 141 */ digits: DIGIT
    ;
/* 142 */ digits: HEX
    ;
/* 143 */ digits: OCT
    ;
/* 144 */ digits: FLOAT
    ;
/* 145 */ csv_item: plain_identifier { SS_TRACE("csv_item: csv_iidentifiertem " << S($$)); }
    ;
/* 146 */ csv_item: digits { NoteTernary(); SS_TRACE("csv_item: digits " << S($$)); }
    ;
/* 147 */ csv_item: quated_string { SS_TRACE("csv_item: quated_string " << S($$)); }
    ;
/* 148 */ csv_item: single_quated_string { SS_TRACE("csv_item: single_quated_string " << S($$)); }
    ;
/* 149 */ identifier_sequence: plain_identifier
    ;
/* 150 */ identifier_sequence: identifier_sequence plain_identifier { $$ = C(C($1, N(" ")), $2); }
    ;
/* 151 */ lambda_specifiers: %empty { $$ = N(""); }
    ;
/* 152 */ lambda_specifiers: lambda_specifiers plain_identifier { $$ = C(C($1, N(" ")), $2); }
    ;
/* 153 */ lambda_expression: brackets block_begin { A()->UpdateTopBlockInfo(11, S($1), "", ""); SS_TRACE("lambda_expression " << S($$)); }
    ;
/* 154 */ lambda_expression: brackets parenthesis lambda_specifiers block_begin { A()->UpdateTopBlockInfo(11, S($1), "", ""); $$ = C(C($1, $2), $3); }
    ;
/* 155 */ lambda_expression: brackets parenthesis lambda_specifiers ARROW identifier_sequence block_begin { A()->UpdateTopBlockInfo(11, S($1), "", ""); $$ = C(C(C(C($1, $2), $3), N("->")), $5); }
    ;
/* 156 */ csv_list: csv_item { SS_TRACE("csv_list: csv_item " << S($$)); }
    ;
/* 157 */ csv_list: csv_list ',' csv_item { $$ = C(C($1, N(",")), $3); SS_TRACE("csv_list: csv_list ',' csv_item " << S($$)); }
    ;
/* 158 */ block_initializer: BLOCK_BEGIN csv_list BLOCK_END { $$ = C(P("{", $2), N("}")); SS_TRACE("block_initializer1 " << S($$)); }
    ;
/* 159 */ block_initializer: BLOCK_BEGIN identifier_parenthesis BLOCK_END { $$ = C(P("{", $2), N("}")); SS_TRACE("block_initializer2 " << S($$)); }
    ;
/* 160 */ block_initializer: BLOCK_BEGIN BLOCK_END { $$ = N("{}"); SS_TRACE("block_initializer3 " << S($$)); }
    ;
/* 161 */ statement_item: identifier_parenthesis { Ifdefs().collected_items.clear(); if (G.class_punctuation_line.line != 0) G.identifier_line = G.class_punctuation_line; G.class_punctuation_line = {}; SS_TRACE("statement_item identifier_parenthesis " << S($$)); }
    ;
/* 162 */ statement_item: func_call_identifier { SS_TRACE("statement_item func_call_identifier " << S($$)); }
    ;
/* 163 */ statement_item: new_statement { SS_TRACE("statement_item: new_statement $$ = " << S($$)); }
    ;
/* 164 */ statement_item: new_statement block_initializer { $$ = C($1, $2); SS_TRACE("statement_item: new_statement block_initializer $$ = " << S($$)); }
    ;
/* 165 */ statement_item: digits { NoteTernary(); SS_TRACE("statement_item: digits $$= " << S($$)); }
    ;
/* 166 */ statement_item: quated_string
    ;
/* 167 */ statement_item: single_quated_string
    ;
/* 168 */ statement_item: parenthesis { Ifdefs().collected_items.clear(); NoteTernary(); SS_TRACE("statement_item parenthesis clear discarded_parameter " << S($$)); }
    ;
/* 169 */ statement_item: PARENTHESIS_NOEND { SS_TRACE("statement_item parenthesis_noend" << S($$)); }
    ;
/* 170 */ statement_item: operator_puncs { SS_TRACE("statement_item: operator_puncs " << S($$)); }
    ;
/* 171 */ statement_item: brackets { SS_TRACE("statement_item: brackets " << S($$)); }
    ;
/* 172 */ statement_item: CLASS_PUNCTUATION { $$ = N("::"); G.class_punctuation_line = {yylineno, token_location.first_column}; SS_TRACE("statement_item: CLASS_PUNCTUATION. " << S($$)); }
    ;
/* 173 */ statement_item: '<' { $$ = N("<"); SS_TRACE("statement_item < " << S($$)); }
    ;
/* 174 */ statement_item: '>' { $$ = N(">"); SS_TRACE("statement_item > " << S($$)); }
    ;
/* 175 */ statement_item: SHIFT_LEFT { $$ = N("<<"); }
    ;
/* 176 */ statement_item: SHIFT_RIGHT { $$ = N(">>"); }
    ;
/* 177 */ statement_item: class_declare { SS_TRACE("statement_item class_declare " << S($$)); }
    ;
/* 178 */ statement_item: OMISSION { $$ = N("..."); }
    ;
/* 179 */ statement_item: DOT { $$ = N("."); }
    ;
/* 180 */ statement_item: '$' { $$ = N("$"); SS_TRACE("statement_item $ " << S($$)); }
    ;
/* 181 */ statement_item: ENUM { $$ = N("enum"); SS_TRACE("ENUM" << S($$)); }
    ;
/* 182 */ statement_item: TYPENAME { $$ = N("typename"); }
    ;
/* 183 */ statement_item: lambda_expression { SS_TRACE("statement_item: lambda_expression_begin " << S($$)); }
    ;
/* 184 */ statement_item: cpp11_attribute { $$ = N(""); SS_TRACE("statement_item: cpp11_attribute " << S($$)); }
    ;
/* 185 */ statement_item: RAW_STRING { SS_TRACE("statement_item: RAW_STRING " << S($$)); }
    ;
/* 186 */ statement_item: ARROW { $$ = N("->"); }
    ;
/* 187 */ statement_item: NEW { $$ = N("new"); }
    ;
/* 188 */ statement_item: directive { $$ = N(""); }
    ;
/* 189 */ statement_items: %empty { $$ = N(""); }
    ;
/* 190 */ statement_items: statement_items statement_item { const bool noCall = S($2).find('(') == std::string::npos || S($2)[0] == '('; $$ = AppendItem($1, $2); if (G.identifier_line_stack.size() > 1 && noCall) G.identifier_line_stack.pop_back(); SS_TRACE("statement_items statement_item $1 = " << S($$)); }
    ;
/* 191 */ statement_items: statement_items directive_with_ifs { { std::string out; Ifdefs().AddStatementDirective(S($1), out); } $$ = C($1, $2); SS_TRACE("statement_items directive_with_ifs = " << S($$)); }
    ;
/* 192 */ statement_items: statement_items ternary_after { $$ = N(G.before_ternary_operator + S($1) + "?" + G.ternary_then_text + ":" + G.ternary_else_text); G.before_ternary_operator.clear(); G.ternary_operator_lineno = 0; SS_TRACE("statement_items ternary_after $1 = " << S($$)); }
    ;
/* 193 */ colon: COLON { $$ = N(":"); G.identifier_line_stack.clear(); SS_TRACE("colon yylineno = " << S($$)); }
    ;
/* 194 */ question: '?' { $$ = N("?"); if (G.ternary_operator_lineno == 0) G.ternary_operator_lineno = G.identifier_line.line; A()->SetQuestionLine(A()->GetLexicalAnalyze().m_parenthesisBeginLineNo); SS_TRACE("question yylineno = " << S($$)); }
    ;
/* 195 */ ternary_after: question statement_items colon statement_items { G.ternary_then_text = S($2); G.ternary_else_text = S($4); SS_TRACE("ternary_after " << S($$)); }
    ;
/* 196 */ flow_control_statement_items: flow_control_statement_items_exclude_if_statement
    ;
/* 197 */ flow_control_statement_items: if_statement
    ;
/* 198 */ flow_control_statement_items: if_block_begin
    ;
/* 199 */ flow_control_statement_items_exclude_if_statement: statement_items semicolon { $$ = C($1, N(";")); }
    ;
/* 200 */ flow_control_statement_items_exclude_if_statement: return_statement
    ;
/* 201 */ flow_control_statement_items_exclude_if_statement: while_statement
    ;
/* 202 */ flow_control_statement_items_exclude_if_statement: for_statement
    ;
/* 203 */ flow_control_statement_items_exclude_if_statement: control_block_begin
    ;
/* 204 */ flow_control_statement_items_exclude_if_statement: goto_statement
    ;
/* 205 */ flow_control_statement_items_exclude_if_statement: break_statement
    ;
/* 206 */ flow_control_statement_items_exclude_if_statement: ternary_statement
    ;
/* 207 */ flow_control_statement_items_exclude_if_statement: do_statement
    ;
/* 208 */ flow_control_statement_items_exclude_if_statement: throw_statement
    ;
/* 209 */ ternary_statement: statement_items ternary_after { $$ = N(G.before_ternary_operator + S($1) + "?" + G.ternary_then_text + ":" + G.ternary_else_text); G.before_ternary_operator.clear(); G.ternary_operator_lineno = 0; G.typeline = {}; }
    ;
/* 210 */ if_keyword: IF { PushControlLine(); A()->SetPendingControlKind(1); SS_TRACE("IF(" << S($$)); }
    ;
/* 211 */ while_keyword: WHILE { PushControlLine(); A()->SetPendingControlKind(4); }
    ;
/* 212 */ for_keyword: FOR { PushControlLine(); A()->SetPendingControlKind(5); SS_TRACE("FOR(" << S($$)); }
    ;
/* 213 */ else_keyword: ELSE { PushControlLine(); SS_TRACE("ELSE(" << S($$)); }
    ;
/* 214 */ goto_keyword: GOTO { PushControlLine(); }
    ;
/* 215 */ break_keyword: BREAK { PushControlLine(); }
    ;
/* 216 */ case_keyword: CASE { PushControlLine(); }
    ;
/* 217 */ default_keyword: DEFAULT { PushControlLine(); }
    ;
/* 218 */ switch_keyword: SWITCH { PushControlLine(); }
    ;
/* 219 */ do_keyword: DO { PushControlLine(); }
    ;
/* 220 */ catch_keyword: CATCH { PushControlLine(); }
    ;
/* 221 */ throw_keyword: THROW { PushControlLine(); }
    ;
/* 222 */ try_keyword: TRY { PushControlLine(); }
    ;
/* 223 */ control_parenthesis: parenthesis { G.control_parenthesis_lineno_stack.push_back(yylineno); G.typeline = {}; A()->SetPendingControlKind(0); SS_TRACE("control_parenthesis " << S($$)); }
    ;
/* 224 */ if_part: if_keyword control_parenthesis { $$ = P("if ", $2); }
    ;
/* 225 */ if_part: if_keyword identifier parenthesis { $$ = C(P("if ", $2), $3); SS_TRACE("if MACRO_CALL() $$ =" << S($$)); }
    ;
/* 226 */ while_part: while_keyword control_parenthesis { $$ = P("while ", $2); SS_TRACE("while_part $$ =" << S($$)); }
    ;
/* 227 */ for_part: for_keyword control_parenthesis { $$ = P("for", $2); }
    ;
/* 228 */ else_if_part: else_keyword if_part { $$ = P("else ", $2); PopControlLine(); SS_TRACE("else_if_part : " << S($$)); }
    ;
/* 229 */ if_statement: if_part flow_control_statement_items { $$ = C($1, $2); PopBoth(); SS_TRACE("if_statement : " << S($$)); }
    ;
/* 230 */ else_if_statement: else_if_part flow_control_statement_items { $$ = C($1, $2); PopBoth(); SS_TRACE("else_if_statement : " << S($$)); }
    ;
/* 231 */ else_statement: else_keyword flow_control_statement_items_exclude_if_statement { $$ = P("else ", $2); PopControlLine(); SS_TRACE("else_statement : " << S($$)); }
    ;
/* 232 */ for_statement: for_part flow_control_statement_items { $$ = C($1, $2); PopBoth(); SS_TRACE("for_statement : " << S($$)); }
    ;
/* 233 */ while_statement: while_part flow_control_statement_items { $$ = C($1, $2); PopBoth(); SS_TRACE("while_statement " << S($$)); }
    ;
/* 234 */ return_statement: RETURN { $$ = C(P("return ", $1), N(";")); InitializeFunctionInfo(); SS_TRACE("RETURN $$ = " << S($$)); }
    ;
/* 235 */ do_statement: do_keyword flow_control_statement_items { $$ = P("do ", $2); PopBoth(); SS_TRACE("do_statement : " << S($$)); }
    ;
/* 236 */ throw_statement: throw_keyword flow_control_statement_items { $$ = P("throw ", $2); PopControlLine(); SS_TRACE("THROW " << S($$)); }
    ;
/* 237 */ goto_statement: goto_keyword flow_control_statement_items { $$ = P("goto ", $2); PopControlLine(); SS_TRACE("GOTO " << S($$)); }
    ;
/* 238 */ quated_string: QUATED_STRING { $$ = C(P("\"", $1), N("\"")); SS_TRACE("QUATED_STRING " << S($$)); }
    ;
/* 239 */ single_quated_string: SINGLE_QUATED_STRING { $$ = C(P("'", $1), N("'")); SS_TRACE("SINGLE_QUATED_STRING " << S($$)); }
    ;
/* 240 */ brackets: '[' statement_items ']' { $$ = C(P("[", $2), N("]")); SS_TRACE("brackets " << S($$)); }
    ;
/* 241 */ brackets: DIGRAPH_LBRACKET statement_items DIGRAPH_RBRACKET { $$ = S($2).empty() ? N("<: :>") : C(P("<:", $2), N(":>")); SS_TRACE("brackets " << S($$)); }
    ;
/* 242 */ attribute_begin: ATTRIBUTE_BEGIN { TypeMark(); }
    ;
/* 243 */ cpp11_attribute: attribute_begin statement_items ATTRIBUTE_END { $$ = C(P("[[", $2), N("]]")); SS_TRACE("cpp11_attribute " << S($$)); }
    ;
/* 244 */ if_block_begin: if_part block_begin {  ControlBlock("eControlBlockIf", 1, S($1), true); }
    ;
/* 245 */ if_block_begin: else_keyword block_begin {  ControlBlock("eControlBlockElse", 3, std::string(), false); }
    ;
/* 246 */ if_block_begin: else_if_part block_begin {  ControlBlock("eControlBlockElseIf", 2, S($1), true); }
    ;
/* 247 */ control_block_begin: while_part block_begin {  ControlBlock("eControlBlockWhile", 4, S($1), true); }
    ;
/* 248 */ control_block_begin: for_part block_begin {  ControlBlock("eControlBlockFor", 5, S($1), true); }
    ;
/* 249 */ control_block_begin: switch_keyword parenthesis block_begin { const std::string parameter = S($2); $$ = P("switch ", $2); ControlBlock("eControlBlockSwitch", 8, parameter, false); }
    ;
/* 250 */ control_block_begin: do_keyword block_begin { $$ = N("do {"); ControlBlock("eControlBlockDo", 11, std::string(), false); }
    ;
/* 251 */ control_block_begin: while_part semicolon { SetWhileSemicolon(S($1), PeekControlLine(0)); PopBoth(); SS_TRACE("DO-WHILE end2 " << S($$)); }
    ;
/* 252 */ control_block_begin: catch_keyword parenthesis block_begin { const std::string parameter = S($2); $$ = P("catch ", $2); ControlBlock("eControlBlockCatch", 7, parameter, false); }
    ;
/* 253 */ control_block_begin: try_keyword block_begin { $$ = P("try ", $2); ControlBlock("eControlBlockTry", 6, std::string(), false); }
    ;
/* 254 */ arithmetic_operator: '+' { $$ = N("+"); }
    ;
/* 255 */ arithmetic_operator: '-' { $$ = N("-"); }
    ;
/* 256 */ arithmetic_operator: '*' { $$ = N("*"); }
    ;
/* 257 */ arithmetic_operator: '/' { $$ = N("/"); }
    ;
/* 258 */ arithmetic_operator: '%' { $$ = N("%"); }
    ;
/* 259 */ arithmetic_operator: '^' { $$ = N("^"); }
    ;
/* 260 */ arithmetic_operator: '&' { $$ = N("&"); }
    ;
/* 261 */ arithmetic_operator: '|' { $$ = N("|"); }
    ;
/* 262 */ arithmetic_operator: '!' { $$ = N("!"); }
    ;
/* 263 */ operator_punc: ',' { $$ = N(","); }
    ;
/* 264 */ operator_punc: equal { $$ = N("="); }
    ;
/* 265 */ operator_punc: '~' { $$ = N("~"); }
    ;
/* 266 */ operator_punc: PLUSPLUS { $$ = N("++"); }
    ;
/* 267 */ operator_punc: MINUSMINUS { $$ = N("--"); }
    ;
/* 268 */ operator_punc: SHIFT_LEFT { $$ = N("<<"); }
    ;
/* 269 */ operator_punc: SHIFT_RIGHT { $$ = N(">>"); }
    ;
/* 270 */ operator_punc: arithmetic_operator
    ;
/* 271 */ operator_punc: EQUAL { $$ = N("=="); }
    ;
/* 272 */ equal: '=' { $$ = N("="); G.ternary_operator_lineno = 0; SS_TRACE("equal " << S($$)); }
    ;
/* 273 */ operator_puncs: operator_punc { NoteTernary(); SS_TRACE("OPERATOR " << S($$)); }
    ;
/* 274 */ operator_puncs: operator_puncs operator_punc { $$ = J($1, $2); SS_TRACE("OPERATOR " << S($$)); }
    ;
/* 275 */ class_declare: struct_union_declare { SS_TRACE("class_declare struct_union_declare " << S($$)); }
    ;
/* 276 */ class_declare: CLASS { $$ = N("class"); TypeMark(); SS_TRACE("class_declare CLASS" << S($$)); }
    ;
/* 277 */ class_declare: INTERFACE { $$ = N("interface"); TypeMark(); SS_TRACE("interface_declare INTERFACE" << S($$)); }
    ;
/* 278 */ class_declare_def: class_declare class_name { G.classname = S($2); $$ = C(C($1, N(" ")), $2); SS_TRACE("class_declare_def " << S($$)); }
    ;
/* 279 */ class_declare_def: class_declare identifier parenthesis class_name { G.classname = S($4); $$ = C(C($1, N(" ")), $4); SS_TRACE("class_declare_def2 " << S($$)); }
    ;
/* 280 */ class_declare_def: class_declare { G.classname.clear(); SS_TRACE("class_declare_def: class_declare " << S($$)); }
    ;
/* 281 */ class_decl_statement: class_declare_def semicolon { G.classname.clear(); SS_TRACE("class_decl_statement: classname = " << S($$)); }
    ;
/* 282 */ friend_class_decl_statement: FRIEND class_declare_def semicolon { SS_TRACE("friend_class_decl_statement: friend " << S($$)); }
    ;
/* 283 */ class_block_begin: class_declare_def template_params class_inheritance block_begin { $$ = C($1, N("{")); SetClassBlockBegin(S($$), ""); SS_TRACE("class_block_begin1 " << S($$)); }
    ;
/* 284 */ class_block_begin: template_def class_declare_def template_params class_inheritance block_begin { { std::string t = S($1); $$ = C(C(C(C($1, $2), $3), $4), N("{")); SetClassBlockBegin(S($$), t); G.template_def_text.clear(); } SS_TRACE("class_block_begin2 " << S($$)); }
    ;
/* 285 */ class_block_begin: class_declare_def template_params FINAL class_inheritance block_begin { $$ = C(C(C(C($1, $2), N(" final ")), $4), N("{")); SetClassBlockBegin(S($$), ""); SS_TRACE("class_block_begin3 " << S($$)); }
    ;
/* 286 */ class_block_begin: template_def class_declare_def template_params FINAL class_inheritance block_begin { { std::string t = S($1); $$ = C(C(C(C(C($1, $2), $3), N(" final")), $5), N("{")); SetClassBlockBegin(S($$), t); } SS_TRACE("class_block_begin2 " << S($$)); }
    ;
/* 287 */ template_item: identifier { SS_TRACE("template_item identifier " << S($$)); }
    ;
/* 288 */ template_item: digits
    ;
/* 289 */ template_item: quated_string
    ;
/* 290 */ template_item: single_quated_string
    ;
/* 291 */ template_item: parenthesis
    ;
/* 292 */ template_item: operator_puncs
    ;
/* 293 */ template_item: brackets
    ;
/* 294 */ template_item: CLASS_PUNCTUATION { $$ = N("::"); }
    ;
/* 295 */ template_item: class_declare { SS_TRACE("template_item class_declare " << S($$)); }
    ;
/* 296 */ template_item: OMISSION { $$ = N("..."); }
    ;
/* 297 */ template_item: DOT { $$ = N("."); }
    ;
/* 298 */ template_item: colon { $$ = N(":"); SS_TRACE("template_item : " << S($$)); }
    ;
/* 299 */ template_item: '?' { $$ = N("?"); SS_TRACE("template_item ? " << S($$)); }
    ;
/* 300 */ template_item: '$' { $$ = N("$"); SS_TRACE("template_item $ " << S($$)); }
    ;
/* 301 */ template_item: ENUM { $$ = N("enum"); SS_TRACE("ENUM" << S($$)); }
    ;
/* 302 */ template_item: TYPENAME { $$ = N("typename"); }
    ;
/* 303 */ template_item: directive
    ;
/* 304 */ template_params: %empty { $$ = N(""); }
    ;
/* 305 */ template_params: template_params template_param { if (!G.classname.empty()) G.classname += S($2); $$ = C($1, $2); }
    ;
/* 306 */ template_param_items: %empty { $$ = N(""); }
    ;
/* 307 */ template_param_items: template_param_items template_item { $$ = J($1, $2); SS_TRACE("template_param_items : template_items statement_item " << S($$)); }
    ;
/* 308 */ template_param_items: template_param_items '<' template_param_items '>' { $$ = C(C(C($1, N("<")), Sep($3)), N(">")); SS_TRACE("template_param_items < template_items > " << S($$)); }
    ;
/* 309 */ template_param: '<' template_param_items '>' { $$ = C(P("<", Sep($2)), N(">")); SS_TRACE("template_param : " << S($$)); }
    ;
/* 310 */ template_param: '<' template_param_items { $$ = P("<", $2); SS_TRACE("template_param : < template_param_items " << S($$)); }
    ;
/* 311 */ class_parents: colon class_parent_variable { $$ = P(" : ", $2); }
    ;
/* 312 */ class_parents: class_parents ',' class_parent_variable { $$ = C(C($1, N(" , ")), $3); }
    ;
/* 313 */ class_inheritance: %empty { $$ = N(""); G.class_parent_list.clear(); }
    ;
/* 314 */ class_inheritance: class_inheritance class_parents { $$ = C($1, $2); }
    ;
/* 315 */ class_parent: modifiers class_name { AddParent(S($2)); $$ = C($1, $2); SS_TRACE("class_parent access_specifier identifer " << S($$)); }
    ;
/* 316 */ class_parent: modifiers class_name template_param { AddParent(S($2) + S($3)); $$ = C(C($1, $2), $3); SS_TRACE("class_parent access_specifier identifer template_param " << S($$)); }
    ;
/* 317 */ class_parent_variable: class_parent { SS_TRACE("class_parent_variable class_parent " << S($$)); }
    ;
/* 318 */ class_parent_variable: class_parent OMISSION { $$ = C($1, N("...")); SS_TRACE("class_parent_variable class_parent OMMISION " << S($$)); }
    ;
/* 319 */ overloadable_punc: operator_punc
    ;
/* 320 */ overloadable_punc: '>' { $$ = N(">"); }
    ;
/* 321 */ overloadable_punc: '<' { $$ = N("<"); }
    ;
/* 322 */ overloadable_puncs: overloadable_punc { SS_TRACE("OPERATOR " << S($$)); }
    ;
/* 323 */ overloadable_puncs: overloadable_puncs overloadable_punc { $$ = C($1, $2); SS_TRACE("OPERATOR " << S($$)); }
    ;
/* 324 */ operator_keyword: OPERATOR { $$ = N("operator"); SS_TRACE("OPERATOR " << S($$)); }
    ;
/* 325 */ operator_name: operator_keyword parenthesis { $$ = P("operator", $2); TypeMark(); }
    ;
/* 326 */ operator_name: operator_keyword brackets { $$ = P("operator", $2); TypeMark(); }
    ;
/* 327 */ operator_name: operator_keyword identifier { $$ = P("operator ", $2); TypeMark(); }
    ;
/* 328 */ operator_name: operator_keyword identifier brackets { $$ = C(P("operator ", $2), $3); TypeMark(); }
    ;
/* 329 */ operator_name: operator_keyword identifier type_operators { $$ = C(P("operator ", $2), $3); TypeMark(); }
    ;
/* 330 */ operator_name: operator_keyword overloadable_puncs { $$ = P("operator ", $2); TypeMark(); }
    ;
/* 331 */ operator_name: operator_keyword NEW { $$ = N("operator new"); TypeMark(); }
    ;
/* 332 */ operator_name: operator_keyword ARROW { $$ = N("operator ->"); TypeMark(); }
    ;
/* 333 */ operator_name: operator_keyword quated_string { $$ = P("operator ", $2); TypeMark(); }
    ;
/* 334 */ operator_name: operator_keyword operator_puncs { $$ = P("operator ", $2); TypeMark(); }
    ;
/* 335 */ initializer: identifier template_params parenthesis { $$ = C(C($1, $2), $3); SS_TRACE("initializer identifier parenthesis " << S($$)); }
    ;
/* 336 */ initializer: identifier template_params parenthesis OMISSION { $$ = C(C(C($1, $2), $3), N("...")); SS_TRACE("initializer identifier parenthesis OMISSION " << S($$)); }
    ;
/* 337 */ initializer_list: %empty { $$ = N(""); }
    ;
/* 338 */ initializer_list: initializer_list ',' { $$ = C($1, N(",")); }
    ;
/* 339 */ initializer_list: initializer_list initializer { $$ = C($1, $2); }
    ;
/* 340 */ initializer_list: initializer_list CLASS_PUNCTUATION { $$ = C($1, N("::")); }
    ;
/* 341 */ initializer_list: initializer_list identifier { $$ = C($1, $2); }
    ;
/* 342 */ initializer_list: initializer_list directive_with_ifs { SS_TRACE("initializer identifier directive_with_ifs " << S($$)); }
    ;
/* 343 */ template_declare_param_list: %empty { $$ = N(""); }
    ;
/* 344 */ template_declare_param_list: template_declare_param_list ',' template_declare_param { $$ = C(C($1, N(",")), $3); }
    ;
/* 345 */ template_declare_param_list: template_declare_param_list ',' identifier { $$ = C(C($1, N(",")), $3); SS_TRACE("template_declare_param_list template_declare_param_list ',' identifier " << S($$)); }
    ;
/* 346 */ template_declare_param_list: template_declare_param_list identifier { $$ = C(C($1, N(" ")), $2); SS_TRACE("template_declare_param_list template_declare_param_list identifier " << S($$)); }
    ;
/* 347 */ template_declare_param_list: template_declare_param_list template_declare_param { $$ = C(C($1, N(" ")), $2); SS_TRACE("template_declare_param_list template_declare_param_list template_declare_param " << S($$)); }
    ;
/* 348 */ template_declare_param_list: template_declare_param_list '*' { $$ = C($1, N("*")); }
    ;
/* 349 */ template_declare_param_list: template_declare_param_list PARENTHESIS { $$ = C($1, $2); }
    ;
/* 350 */ template_declare_param_list: template_declare_param_list equal { $$ = C($1, N("=")); SS_TRACE("template_declare_param_list = " << S($$)); }
    ;
/* 351 */ template_declare_param_list: template_declare_param_list CLASS_PUNCTUATION { $$ = C($1, N("::")); }
    ;
/* 352 */ template_declare_param_list: template_declare_param_list template_keyword '<' template_declare_param_list '>' { $$ = C(C(C($1, N("template <")), Sep($4)), N(">")); SS_TRACE("inline template def template <" << S($$)); }
    ;
/* 353 */ template_declare_param_list: template_declare_param_list digits { $$ = C($1, $2); SS_TRACE("template_declare_param_list template_declare_param_list digits " << S($$)); }
    ;
/* 354 */ template_declare_param_list: template_declare_param_list directive
    ;
/* 355 */ template_declare_param_list: template_declare_param_list OMISSION { $$ = C($1, N("...")); }
    ;
/* 356 */ template_keyword: TEMPLATE { SetIfUnset(G.template_begin_position, {yylineno, token_location.first_column}); }
    ;
/* 357 */ template_def: export_specifiers template_decl { $$ = $2; if (G.export_position.line != 0 && Before(G.export_position, G.template_begin_position)) G.template_begin_position = G.export_position; G.template_def_text = S($$); SS_TRACE("template_def " << S($$)); }
    ;
/* 358 */ template_def: template_def template_decl { $$ = C(C($1, N(" ")), $2); G.template_def_text = S($$); }
    ;
/* 359 */ template_decl: template_keyword '<' template_declare_param_list '>' { $$ = C(P("template<", Sep($3)), N(">")); SS_TRACE("template_decl " << S($$)); }
    ;
/* 360 */ template_declare_param: %empty { $$ = N(""); }
    ;
/* 361 */ template_declare_param: CLASS statement_item { $$ = P("class ", $2); }
    ;
/* 362 */ template_declare_param: TYPENAME statement_item { $$ = P("typename ", $2); }
    ;
/* 363 */ access_specifier: PUBLIC { $$ = N("public"); }
    ;
/* 364 */ access_specifier: PROTECTED { $$ = N("protected"); }
    ;
/* 365 */ access_specifier: PRIVATE { $$ = N("private"); }
    ;
/* 366 */ access_specifier: INTERNAL { $$ = N("internal"); }
    ;
/* 367 */ modifiers: %empty { $$ = N(""); }
    ;
/* 368 */ modifiers: modifiers access_specifier { $$ = C(C($1, N(" ")), $2); }
    ;
/* 369 */ modifiers: modifiers VIRTUAL { if (!A()->IsCSharp()) $$ = C($1, N(" virtual")); }
    ;
/* 370 */ modifiers: modifiers ABSTRACT { $$ = C($1, N(" abstract")); }
    ;
/* 371 */ modifiers: modifiers ASYNC { $$ = C($1, N(" async")); }
    ;
/* 372 */ modifiers: modifiers OVERRIDE { if (!A()->IsCSharp()) $$ = C($1, N(" override")); }
    ;
/* 373 */ modifiers: modifiers READONLY { $$ = C($1, N(" readonly")); }
    ;
/* 374 */ modifiers: modifiers SEALED { $$ = C($1, N(" sealed")); }
    ;
/* 375 */ modifiers: modifiers UNSAFE { $$ = C($1, N(" unsafe")); }
    ;
/* 376 */ modifiers: modifiers VOLATILE { $$ = C($1, N(" volatile")); }
    ;
/* 377 */ modifiers: modifiers PARTIAL { $$ = C($1, N(" partial")); }
    ;
/* 378 */ modifiers: modifiers STATIC { if (!A()->IsCSharp()) $$ = C($1, N(" static")); }
    ;
/* 379 */ modifiers: modifiers CONST { if (!A()->IsCSharp()) $$ = C($1, N(" const")); }
    ;
/* 380 */ access_label: access_specifier colon
    ;
/* 381 */ namespace_name: %empty { $$ = N(""); }
    ;
/* 382 */ namespace_name: namespace_name identifier { $$ = J($1, $2); SS_TRACE("namespace_name identifier " << S($$)); }
    ;
/* 383 */ namespace_name: namespace_name func_call_part_end { $$ = C($1, $2); SS_TRACE("namespace_name func_call_part_end " << S($$)); }
    ;
/* 384 */ namespace_name: namespace_name parenthesis { $$ = C($1, $2); SS_TRACE("namespace_name parenthesis " << S($$)); }
    ;
/* 385 */ namespace_begin: NAMESPACE namespace_name block_begin { { const std::string& s = S($2); A()->UpdateTopBlockInfo(3, s.substr(0, s.find(' ')), "", ""); } SS_TRACE("NAMESPACE " << S($$)); }
    ;
/* 386 */ asm_block_begin: ASM block_begin { A()->UpdateTopBlockInfo(12, "", "", ""); }
    ;
/* 387 */ using_directive: USING statement_items semicolon { SS_TRACE("using " << S($$)); }
    ;
/* 388 */ using_directive: USING NAMESPACE statement_items semicolon { SS_TRACE("using namespace " << S($$)); }
    ;
/* 389 */ export_specifiers: %empty { $$ = 0; G.export_position = {}; }
    ;
/* 390 */ export_specifiers: export_specifiers EXPORT { $$ = 0; G.export_position = {yylineno, token_location.first_column}; }
    ;
/* 391 */ type_operators: type_operator
    ;
/* 392 */ type_operators: type_operators type_operator { $$ = C($1, $2); }
    ;
/* 393 */ type_operator: '*' { $$ = N("*"); }
    ;
/* 394 */ type_operator: '&' { $$ = N("&"); }
    ;
/* 395 */ identifier_parenthesis: func_call_identifier parenthesis { $$ = C($1, $2); if (!G.identifier_line_stack.empty()) { G.identifier_line = G.identifier_line_stack.back(); G.identifier_line_stack.pop_back(); if (G.typeline.line == 0 && !G.identifier_line_stack.empty()) G.typeline = G.identifier_line_stack.front(); } G.identifier_parenthesis_seen = true; SS_TRACE("identifier_parenthesis " << S($$)); }
    ;
/* 396 */ identifier_parenthesis: func_call_part_ends parenthesis { $$ = P(G.typedef_block_end_identifier, C($1, $2)); ClearTypedefBlockEndIdentifier(); SS_TRACE("func_call_part_ends parenthesis " << S($$)); }
    ;
/* 397 */ identifier_parenthesis: func_call_identifier PARENTHESIS_NOEND { { std::string out; Ifdefs().JoinFuncItem(S($1), S($2), out, false); $$ = N(out); } SS_TRACE("func_call_identifier parenthesis_noend " << S($$)); }
    ;
/* 398 */ identifier_parenthesis: func_call_part_ends PARENTHESIS_NOEND { { std::string out; Ifdefs().JoinFuncItem(S($1), S($2), out, true); $$ = N(out); } SS_TRACE("func_call_part_ends parenthesis_noend " << S($$)); }
    ;
/* 399 */ func_item: identifier_parenthesis { SetIfUnset(G.typeline, G.identifier_line); if (G.class_punctuation_line.line != 0) { if (G.class_punctuation_line.line < G.typeline.line) G.typeline = G.class_punctuation_line; G.identifier_line = G.class_punctuation_line; } SS_TRACE("func_item: identifier_parenthesis " << S($$)); }
    ;
/* 400 */ func_item: func_call_identifier { SetIfUnset(G.typeline, G.identifier_line); if (G.ternary_operator_lineno == 0) G.ternary_operator_lineno = G.identifier_line.line; SS_TRACE("func_item func_call_identifier " << S($$)); }
    ;
/* 401 */ func_item: new_statement { if (G.ternary_operator_lineno == 0) G.ternary_operator_lineno = G.typeline.line; SS_TRACE("func_item: new_statement $$ = " << S($$)); }
    ;
/* 402 */ func_item: new_statement block_initializer { $$ = C($1, $2); if (G.ternary_operator_lineno == 0) G.ternary_operator_lineno = G.typeline.line; SS_TRACE("func_item: new_statement block_initializer $$ = " << S($$)); }
    ;
/* 403 */ func_item: parenthesis { NoteTernary(); SS_TRACE("func_item: parenthesis " << S($$)); }
    ;
/* 404 */ func_item: ')' { $$ = N(")"); SS_TRACE("End parenthesis " << S($$)); }
    ;
/* 405 */ func_item: type_operator { NoteTernary(); SS_TRACE("func_item: type_operator = " << S($$)); }
    ;
/* 406 */ func_item: '~' { $$ = N("~"); NoteTernary(); SS_TRACE("func_item: ~ (" << S($$)); }
    ;
/* 407 */ func_item: ',' { $$ = N(","); SS_TRACE("func_item: , (" << S($$)); }
    ;
/* 408 */ func_item: equal { $$ = N("="); SS_TRACE("func_item: = (" << S($$)); }
    ;
/* 409 */ func_item: MINUSMINUS { $$ = N("--"); SS_TRACE("func_item: MINUSMINUS (" << S($$)); }
    ;
/* 410 */ func_item: PLUSPLUS { $$ = N("++"); SS_TRACE("func_item: PLUSPLUS (" << S($$)); }
    ;
/* 411 */ func_item: %empty { $$ = N(""); }
    ;
/* 412 */ func_item: SHIFT_LEFT { $$ = N("<<"); SS_TRACE("func_item: << (" << S($$)); }
    ;
/* 413 */ func_item: template_def
    ;
/* 414 */ func_item: template_param CLASS_PUNCTUATION { $$ = C($1, N("::")); SS_TRACE("func_item: template_param ::" << S($$)); }
    ;
/* 415 */ func_item: template_param { SS_TRACE("func_item: template_param " << S($$)); }
    ;
/* 416 */ func_item: TYPENAME { $$ = N("typename"); }
    ;
/* 417 */ func_item: operator_name
    ;
/* 418 */ func_item: FRIEND { $$ = N("friend"); }
    ;
/* 419 */ func_item: throw_keyword { $$ = N("throw"); }
    ;
/* 420 */ func_item: ARROW { $$ = N("->"); }
    ;
/* 421 */ func_item: try_keyword { $$ = N("try"); }
    ;
/* 422 */ func_item: cpp11_attribute { $$ = N(""); SS_TRACE("func_item: cpp11_attribute. " << S($$)); }
    ;
/* 423 */ func_item: VIRTUAL { $$ = N(A()->IsCSharp() ? "" : "virtual"); }
    ;
/* 424 */ func_item: ABSTRACT { $$ = N(A()->IsCSharp() ? "" : "abstract"); }
    ;
/* 425 */ func_item: ASYNC { $$ = N(A()->IsCSharp() ? "" : "async"); }
    ;
/* 426 */ func_item: OVERRIDE { $$ = N(A()->IsCSharp() ? "" : "override"); }
    ;
/* 427 */ func_item: READONLY { $$ = N(A()->IsCSharp() ? "" : "readonly"); }
    ;
/* 428 */ func_item: SEALED { $$ = N(A()->IsCSharp() ? "" : "sealed"); }
    ;
/* 429 */ func_item: UNSAFE { $$ = N(A()->IsCSharp() ? "" : "unsafe"); }
    ;
/* 430 */ func_item: VOLATILE { $$ = N(A()->IsCSharp() ? "" : "volatile"); }
    ;
/* 431 */ func_item: PARTIAL { $$ = N(A()->IsCSharp() ? "" : "partial"); }
    ;
/* 432 */ func_item: STATIC { $$ = N(A()->IsCSharp() ? "" : "static"); }
    ;
/* 433 */ func_item: CONST { $$ = N(A()->IsCSharp() ? "" : "const"); }
    ;
/* 434 */ func_item: class_declare_def
    ;
/* 435 */ func_item: brackets
    ;
/* 436 */ func_item: CLASS_PUNCTUATION { $$ = N("::"); G.class_punctuation_line = {yylineno, token_location.first_column}; SS_TRACE("func_item: CLASS_PUNCTUATION. " << S($$)); }
    ;
/* 437 */ func_item: enum_declare_def
    ;
/* 438 */ func_item: extern_specifier
    ;
/* 439 */ func_item: '>' { $$ = N(">"); }
    ;
/* 440 */ func_item: ASM { $$ = N("asm"); G.asm_function_head = true; }
    ;
/* 441 */ func_items_opt: %empty { $$ = N(""); }
    ;
/* 442 */ func_items_opt: func_items_opt func_item { $$ = J($1, $2); }
    ;
/* 443 */ func_items: func_item { FuncItemsFirst($$, $1); SS_TRACE("func_items: func_item " << S($$)); }
    ;
/* 444 */ func_items: func_items func_item { FuncItemsNext($$, $1, $2, @2); SS_TRACE("func_items: func_items func_item $1 = " << S($$)); }
    ;
/* 445 */ func_items: func_items directive_with_ifs { if (G.conditional_directive_seen) { std::string out; int line = G.typeline.line; Ifdefs().AddFuncDirective(S($1), G.typedef_block_end_identifier, out, yylineno, line); G.typeline.line = line; $$ = N(out); } SS_TRACE("func_items: directive_with_ifs $1 = " << S($$)); }
    ;
/* 446 */ func_items: func_items SEMICOLON { $$ = FuncItemsSemicolon($1); SS_TRACE("func_items: SEMICOLON " << S($$)); }
    ;
/* 447 */ func_items: func_items PARENTHESIS_NOEND { { std::string out; Ifdefs().JoinFuncItem(S($1), S($2), out, true); $$ = N(out); } SS_TRACE("func_items parenthesis noend $1 = " << S($$)); }
    ;
/* 448 */ func_items: func_items ternary_after { G.ternary_func_items = G.before_ternary_operator + S($1); $$ = C($1, $2); if (G.ternary_operator_lineno == 0) G.ternary_operator_lineno = G.typeline.line; G.before_ternary_operator.clear(); SS_TRACE("func_items ternary_after $1 = " << S($$)); }
    ;
/* 449 */ func_items: func_items colon initializer_list { if (IsIdentifier(S($1))) { $$ = N(""); G.typeline = {}; } SS_TRACE("func_item: initializer_list. ignore. $$ = " << S($$)); }
    ;
/* 450 */ func_begin: func_items block_begin { FuncBegin(S($1)); SS_TRACE("func_begin1 typedef_block_end_identifier = " << S($$)); }
    ;
/* 451 */ func_begin: directive_if_branch parenthesis func_items_opt block_begin { FuncBeginAfterBranch(S($2), S($3)); SS_TRACE("func_begin2: " << S($$)); }
    ;
/* 452 */ func_begin: func_items class_block_begin { SS_TRACE("func_items class_block_begin $1 = " << S($$)); }
    ;
/* 453 */ func_begin: func_items enum_block_begin { SS_TRACE("func_items enum_block_begin $1 = " << S($$)); }
    ;
/* 454 */ func_begin: func_items error { FuncItemsError(S($1)); SS_TRACE("func_items error $$ = " << S($$)); }
    ;
/* 455 */ directive_ifs: directive_if_begin
    ;
/* 456 */ directive_ifs: directive_if_branch
    ;
/* 457 */ directive_ifs: directive_if_end
    ;
/* 458 */ directive_if_begin: DIRECTIVE_IFDEF { { std::string out; Ifdefs().CheckDirective(S($1), directive_lineno, out, 0); $$ = N(out); } }
    ;
/* 459 */ directive_if_begin: DIRECTIVE_IFNDEF { { std::string out; Ifdefs().CheckDirective(S($1), directive_lineno, out, 1); $$ = N(out); } }
    ;
/* 460 */ directive_if_begin: DIRECTIVE_IF { { std::string out; Ifdefs().CheckDirective(S($1), directive_lineno, out, 0); $$ = N(out); } }
    ;
/* 461 */ directive_if_branch: DIRECTIVE_ELSE { { std::string out; Ifdefs().CheckDirective(S($1), directive_lineno, out, 2); $$ = N(out); } }
    ;
/* 462 */ directive_if_branch: DIRECTIVE_ELIF { { std::string out; Ifdefs().CheckDirective(S($1), directive_lineno, out, 3); $$ = N(out); } }
    ;
/* 463 */ directive_if_end: DIRECTIVE_ENDIF { { std::string out; Ifdefs().CheckDirective(S($1), directive_lineno, out, 4); $$ = N(out); } Ifdefs().collecting_items = false; }
    ;
/* 464 */ directive: DIRECTIVE { RecordDirective(S($1)); }
    ;
/* 465 */ directive: ASM_SKIP
    ;
/* 466 */ directive_with_ifs: directive { G.conditional_directive_seen = false; }
    ;
/* 467 */ directive_with_ifs: directive_ifs { Ifdefs().fragment_pending = true; G.conditional_directive_seen = true; SS_TRACE("directive_with_ifs : directive_ifs " << S($$)); }
    ;
/* 468 */ pragma_asm: PRAGMA_ASM { A()->SetInPragmaAsm(true); }
    ;
/* 469 */ pragma_endasm: PRAGMA_ENDASM { A()->SetInPragmaAsm(false); }
    ;
/* 470 */ pragma_other: PRAGMA
    ;
/* 471 */ pragma_inline_asm: PRAGMA_INLINE_ASM
    ;
/* 472 */ csharp_delegate_def: modifiers DELEGATE func_items semicolon { $$ = $3; MemberDef(S($3), 2); SS_TRACE("csharp_delegate_def1 " << S($$)); }
    ;
/* 473 */ csharp_delegate_def: DELEGATE func_items semicolon { $$ = $2; MemberDef(S($2), 2); SS_TRACE("csharp_delegate_def2 " << S($$)); }
    ;
/* 474 */ csharp_event_def: modifiers EVENT func_items semicolon { $$ = $3; MemberDef(S($3), 3); SS_TRACE("csharp_event_def1 " << S($$)); }
    ;
/* 475 */ csharp_event_def: EVENT func_items semicolon { $$ = $2; MemberDef(S($2), 3); SS_TRACE("csharp_event_def2 " << S($$)); }
    ;

%%

int yylex() { return NextToken(&yylval, &yylloc); }

int ParseStatements()
{
    ResetValuePool();
    return yyparse();
}
