// The function-head analysis: whether a declaration text is the head of a
// function definition, and its name, type, argument list and class.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Words of a declaration text; empty words stand for extra blanks.
std::vector<std::string> DecompositeFuncWords(const std::string& text);
// Joins name tokens with a blank only where two would otherwise merge.
bool JoinNameTokens(const std::vector<std::string>& tokens, std::string& name);
// Replaces each "#name<...!" fragment by its name.
std::string RemoveSpecialCodeFragments(const std::string& text);
// Drops a "((...))" word together with the word before it.
bool RemoveModifierWords(std::vector<std::string>& words);
// lastWordOut, when given, gets the last word left after the modifier words went.
std::string NormaliseFuncDeclaration(const std::string& text, std::string* lastWordOut = nullptr);

bool RemoveExtraFuncDeclare(std::string& text);
bool CheckFuncArgList(const std::string& text, std::size_t& openIndex);
bool CheckLambdaExpression(const std::string& text);
bool CheckKandRFuncArg(const std::string& text, std::string& argList, bool& failed, std::string& declaration,
                       std::size_t& argIndex);
bool VarToArg(const std::string& statement, std::string& argList);
bool CheckFuncPointerAndGet(const std::string& text, std::string& name, std::string& type, std::string& arg,
                            bool allowUnnamed);

bool GetAutoType(const std::string& head, std::string& before, std::string& trailing);
bool CheckFuncPointer(const std::string& head, std::string& name, std::string& arg, std::string& type,
                      std::string* declaration = nullptr);
bool CheckFuncOperator(const std::string& head, std::string& name, std::string& arg, std::string& type);
bool SeparateClassName(const std::string& text, std::string& type, std::string& qualifier);
bool GetFuncType(const std::string& head, std::string& name, std::string& arg, std::string& type,
                 std::string* declaration);
bool GetFuncArg(const std::string& head, std::string& arg, std::size_t* start = nullptr,
                std::string* declaration = nullptr);
bool GetFuncName(const std::string& head, std::string& name, std::size_t start);
bool IsConstructor(const std::string& className, const std::string& funcName);
bool AnalyzeFuncBegin(const std::string& head, std::string& name, std::string& arg, std::string& type,
                      const std::string& removeWord, std::string& declaration);
