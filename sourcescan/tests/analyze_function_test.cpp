/*
 * Pins the exact texts, blanks included, that the analysis of function heads produces. The tests
 * go from splitting a head into words, through deciding whether a text defines a function, to
 * separating name, type, arguments and class. Most are tables run through one loop, with the input
 * printed on failure. CheckFunctionDefine edits its text and sets two flags, so each case passes
 * in a fresh string, while one analyzer serves a whole table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze_function.h"
#include "analyzer_parts.h"

namespace {

using Words = std::vector<std::string>;

TEST(FuncWords, Split)
{
    // A bracketed group is one word, blanks inside included. A blank right after a closed group
    // adds an empty word, so "x[i] = (y)" has "" between "[i]" and "=", and a text of three blanks
    // gives three empty words. "<" opens a group in "vector<int>" but not in "a<<b".
    const std::vector<std::pair<std::string, Words>> cases = {
        {"int f(int a, char *b)", {"int", "f", "(int a, char *b)"}},
        {"Foo::~Foo()", {"Foo::", "~", "Foo", "()"}},
        {"a<<b", {"a<<b"}},
        {"vector<int> v", {"vector", "<int>", "", "v"}},
        {"x[i] = (y)", {"x", "[i]", "", "=", "(y)"}},
        {"#X<Y!", {"#X<Y!"}},
        {"f(\")\" x) y", {"f", "(\")", "\" x) y"}},
        {"", {}},
        {"   ", {"", "", ""}},
        // Quotes and escapes stop the run of plain bytes.
        {"'a b' c", {"'a b'", "c"}},
        {"\"x y\"z w", {"\"x y\"z", "w"}},
        {"a\\\" b", {"a\\\"", "b"}},
        {"p->q *r", {"p->q", "*", "r"}},
        {"f\t(a b)\tg", {"f", "(a b)", "", "g"}},
        {"A<B<C> > d", {"A", "<B<C> >", "", "d"}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(DecompositeFuncWords(text), words) << text;
}

TEST(FuncWords, ModifiersAndNormalisation)
{
    Words w = DecompositeFuncWords("void f(void) __attribute__ ((noreturn))");
    EXPECT_TRUE(RemoveModifierWords(w));
    // The blank that followed "(void)" leaves an empty word, and it stays when the attribute and
    // its parentheses go.
    EXPECT_EQ(w, (Words{"void", "f", "(void)", ""}));
    w = {"f", "(int)", "mod", "((x))"};
    RemoveModifierWords(w);
    EXPECT_EQ(w, (Words{"f", "(int)"}));
    // Double parentheses are removed only together with the word before them. Alone they stay, and
    // the result is false.
    w = {"((x))"};
    EXPECT_FALSE(RemoveModifierWords(w));
    EXPECT_EQ(w, (Words{"((x))"}));

    EXPECT_EQ(RemoveSpecialCodeFragments("int #X<Y!f()"), "int X f()");
    // Runs of blanks shrink to one and the blank before "(" goes, but those inside the parentheses
    // stay.
    EXPECT_EQ(NormaliseFuncDeclaration("int  f ( int a )"), "int f( int a )");
    std::string joined;
    JoinNameTokens({"A::operator", "+"}, joined);
    EXPECT_EQ(joined, "A::operator +");
    // joined still holds the previous result, so this also shows that the output is replaced, not
    // appended to.
    JoinNameTokens({"a", "*", "b"}, joined);
    EXPECT_EQ(joined, "a*b");
}

TEST(FunctionDefine, Table)
{
    struct Case {
        const char* text;
        bool result;
        const char* after;  // the caller's text on true
    };
    // Small differences decide here. "Foo obj(10)" is a variable with an initial value, while a
    // blank after the parenthesis makes it a head. A declaration in front is cut off up to its
    // ";", which leaves " void f(void)" with its blank, but the parameter declarations of an
    // old-style head stay part of it.
    const Case cases[] = {
        {"  void f(void)  ", true, "void f(void)"},
        {"typedef struct", false, ""},
        {"enum class", false, ""},
        {"int x = f(y)", false, ""},
        {"Foo& operator =(const Foo& o)", true, "Foo& operator =(const Foo& o)"},
        {"bool operator ==(const A&)", true, "bool operator ==(const A&)"},
        {"Foo& operator=(const Foo& o)", false, ""},
        {"bool operator==(const A&)", false, ""},
        {"Foo obj(10)", false, ""},
        {"Foo obj(-3)", false, ""},
        {"Foo obj( 10 )", true, "Foo obj( 10 )"},
        {"x[2](y)", false, ""},
        {"T& operator[](int i)", true, "T& operator[](int i)"},
        {"int a; void f(void)", true, " void f(void)"},
        {"int f(a, b)int a; char *b;", true, "int f(a, b)int a; char *b;"},
        {"[[deprecated]] void g()", false, ""},
        {"int f(int a", false, ""},
        {"f", false, ""},
        // Texts the removal of extra declarations empties, long enough to
        // live on the heap, where a read before their first byte shows.
        {"(int first; int second)", false, ""},
        {"int x; (int first; int second)", false, ""},
    };
    AnalyzeFunctionC analyzer;
    for (const Case& c : cases) {
        std::string text = c.text;
        // lambda starts as true, so the check below fails if the call does not clear it.
        bool lambda = true, emptied = true;
        EXPECT_EQ(analyzer.CheckFunctionDefine(text, lambda, emptied), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(text, c.after) << c.text;
        }
        EXPECT_FALSE(lambda) << c.text;
    }
    // An accepted text can also be a lambda, and only the flag tells the two apart.
    std::string text = "[](int x){";
    bool lambda = false, emptied = false;
    EXPECT_TRUE(analyzer.CheckFunctionDefine(text, lambda, emptied));
    EXPECT_TRUE(lambda);
    text = ";;;";
    EXPECT_FALSE(analyzer.CheckFunctionDefine(text, lambda, emptied));
    EXPECT_TRUE(emptied);
}

// Statement heads that statement macros leave before their brace; words that
// only begin with a keyword's letters are names.
TEST(FunctionDefine, ControlKeywordsNeverOpenAHead)
{
    // The row "int a; if (x)" shows that a keyword also counts when a declaration stands before
    // it.
    const struct {
        const char* text;
        bool result;
    } cases[] = {
        {"if ((p) != 0)", false},
        {"if(p)", false},
        {"else if (x)", false},
        {"for (i = 0; i < n; i++)", false},
        {"while (n--)", false},
        {"do (x)", false},
        {"switch (c)", false},
        {"return (x)", false},
        {"case (1)", false},
        {"goto (x)", false},
        {"sizeof (int)", false},
        {"int a; if (x)", false},
        {"void iffy(int a)", true},
        {"int format(char *s)", true},
        {"doit(int a)", true},
        {"int sizeof_all(void)", true},
        {"returns(int a)", true},
    };
    AnalyzeFunctionC analyzer;
    for (const auto& c : cases) {
        std::string text = c.text;
        bool lambda = false, emptied = false;
        EXPECT_EQ(analyzer.CheckFunctionDefine(text, lambda, emptied), c.result) << c.text;
    }
}

// Statements end in ";": the emptied flag and the text left, with and
// without a parenthesis (the two take different roads).
TEST(FunctionDefine, StatementsEmptyTheText)
{
    // Everything up to the last ";" is removed. "a = 1; b" leaves " b" and is not emptied, "a; b;"
    // leaves nothing, and a text without ";" stays whole.
    const struct {
        const char* text;
        bool emptied;
        const char* after;
    } cases[] = {
        {"x = 1;", true, ""},
        {"  int a ;  ", true, ""},
        {"a = 1; b", false, " b"},
        {"a; b;", true, ""},
        {"f(x);", true, ""},
        {"x = f(x);", true, ""},
        {"int a", false, "int a"},
        {"i++ ;\n", true, ""},
        {"'a';", true, ""},
        {"x = y ; z = w;", true, ""},
        {";", true, ""},
        {"struct", false, "struct"},
    };
    AnalyzeFunctionC analyzer;
    for (const auto& c : cases) {
        std::string text = c.text;
        // emptied starts as the opposite of the expected value, so a call that never sets it fails
        // the case.
        bool lambda = true, emptied = !c.emptied;
        EXPECT_FALSE(analyzer.CheckFunctionDefine(text, lambda, emptied)) << c.text;
        EXPECT_EQ(emptied, c.emptied) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
        EXPECT_FALSE(lambda) << c.text;
    }
}

TEST(FunctionDefine, KandRAndPointers)
{
    // Each name gets the shared type, but a "*" belongs only to its own name: in "char *p, q" only
    // p is a pointer. Names without a type are refused, and a function pointer stays in one piece.
    // The list is cleared so that each check sees the output of one call.
    std::string list;
    EXPECT_TRUE(VarToArg("int a, *b, c", list));
    EXPECT_EQ(list, "int a,int*b,int c");
    list.clear();
    EXPECT_TRUE(VarToArg("char *p, q", list));
    EXPECT_EQ(list, "char *p,char  q");
    list.clear();
    EXPECT_FALSE(VarToArg("a, b", list));
    list.clear();
    EXPECT_TRUE(VarToArg("int (*cb)(int)", list));
    EXPECT_EQ(list, "int (*cb)(int)");

    std::string name, type, arg;
    // A function that returns a function pointer: getf with its own "(int k)" is taken out of the
    // middle, and what remains, "int (*)(double)", is the return type.
    EXPECT_TRUE(CheckFuncPointerAndGet("int (*getf(int k))(double)", name, type, arg, false));
    EXPECT_EQ(name, "getf");
    EXPECT_EQ(arg, "(int k)");
    EXPECT_EQ(type, "int (*)(double)");
}

struct Head {
    std::string name, type, arg, className;
};

// className goes in as well as out: knownClass is set before the call and survives if the head
// names no class. A failed split is reported, but the helper still returns what it has.
Head Split(const std::string& text, const std::string& removeWord = "", const std::string& knownClass = "")
{
    AnalyzeFunctionC analyzer;
    Head h;
    h.className = knownClass;
    std::string declaration;
    EXPECT_TRUE(analyzer.SetFuncBeginPreProcessFull(text, removeWord, h.name, h.type, h.arg, h.className,
                                                    declaration))
        << text;
    return h;
}

TEST(HeadDecomposition, Table)
{
    struct Case {
        const char* text;
        const char* name;
        const char* type;
        const char* arg;
        const char* className;
    };
    // Constructors and destructors have an empty type. A trailing return type replaces "auto",
    // except in the function pointer row, where the whole "auto(*)(int)->int" is kept. A const
    // after the arguments appears in none of the fields.
    const Case cases[] = {
        {"bool A::operator ==(const A& o)const", "operator ==", "bool ", "(const A& o)", "A"},
        {"Foo::operator int()", "operator int", "int", "()", ""},
        {"int operator ()(int x)", "operator ()", "int", "(int x)", ""},
        {"Foo::Foo(int x)", "Foo", "", "(int x)", "Foo"},
        {"Foo::~Foo()", "~Foo", "", "()", "Foo"},
        {"int Bar::get() const", "get", "int", "()", "Bar"},
        {"auto f()->int", "f", "int", "()", ""},
        {"auto(*pf())(int)->int", "pf", "auto(*)(int)->int", "()", ""},
        {"static const char *name(void)", "name", "static const char*", "(void)", ""},
        {"int (foo)(int a)", "foo", "int", "(int a)", ""},
    };
    for (const Case& c : cases) {
        const Head h = Split(c.text);
        EXPECT_EQ(h.name, c.name) << c.text;
        EXPECT_EQ(h.type, c.type) << c.text;
        EXPECT_EQ(h.arg, c.arg) << c.text;
        EXPECT_EQ(h.className, c.className) << c.text;
    }
    EXPECT_EQ(Split("void f(void)", "", "N::C").className, "N::C");
    // Only the word at the front is removed; the second one stays in the type.
    EXPECT_EQ(Split("EXPORT int EXPORT f()", "EXPORT").type, "int EXPORT");

    AnalyzeFunctionC analyzer;
    std::string n, t, a, k, d;
    // A parenthesis that is never closed makes the split fail.
    EXPECT_FALSE(analyzer.SetFuncBeginPreProcessFull("void f(int a", "", n, t, a, k, d));
}

TEST(HeadDecomposition, Helpers)
{
    std::string before, trailing;
    // The type ends at the first blank outside parentheses, so "decltype(a+b)" is whole but "const
    // char*" gives "const".
    const std::vector<std::pair<std::string, std::string>> autos = {
        {"auto f(int x)->int", "int"}, {"auto g()->decltype(a+b) const", "decltype(a+b)"},
        {"auto h()->const char*", "const"}};
    for (const auto& [head, type] : autos) {
        EXPECT_TRUE(GetAutoType(head, before, trailing));
        EXPECT_EQ(trailing, type);
    }
    EXPECT_FALSE(GetAutoType("int f()", before, trailing));

    std::string name;
    // The number is the index just past an opening parenthesis: in the first text the second "("
    // is at 14, so 15 is passed. The search then steps back over "(a,b)" to reach MACRO.
    EXPECT_TRUE(GetFuncName("int MACRO(a,b)(int x)", name, 15));
    EXPECT_EQ(name, "MACRO");
    EXPECT_TRUE(GetFuncName("unsigned long long(", name, 19));
    EXPECT_EQ(name, "long");

    std::string arg, type;
    EXPECT_TRUE(CheckFuncOperator("bool A::operator ==(const A& o)const", name, arg, type));
    // The class stays in the name at this level; the full split above returns "operator ==" and
    // "A" separately.
    EXPECT_EQ(name, "A::operator ==");
    EXPECT_EQ(arg, "(const A& o)");
    EXPECT_EQ(type, "bool ");
    EXPECT_FALSE(CheckFuncOperator("int operators(int)", name, arg, type));

    // The last part of the class name is compared, without template arguments or "~". It must
    // match as a whole, and two empty names count as equal.
    EXPECT_TRUE(IsConstructor("A::B<T>", "~B"));
    EXPECT_FALSE(IsConstructor("A", "AB"));
    EXPECT_TRUE(IsConstructor("", ""));
}

}  // namespace
