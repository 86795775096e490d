// Texts of the class relation graphs that need no window: the node tip over
// a class or a member, and the rows of the metrics popup.
#pragma once


#include <QString>

#include <cstdint>
#include <vector>

struct GraphCounters;

// Bytes of the text in the 8-bit code page of the tips (CP932).
int Cp932Length(const QString& text);

// A class box's tip title: the name after its last "\", else after its last "/".
QString ClassTipTitle(const QString& name);

// Counts of one class in one build; -1 where the build does not have them.
struct ClassTipCounts {
    long long methods = -1, staticMethods = -1, fields = -1, staticFields = -1;
};
// Four lines (methods, static methods, fields, static fields); with build 2
// a header of the two build names and two columns.
QString ClassNodeTipText(const ClassTipCounts& build1, const ClassTipCounts* build2);

struct MemberEdgeCounts {
    long long callers = 0, callees = 0;
};
// The callers line, and the callees line for callable members; in
// comparison mode the node kind (0-7) chooses the build and the columns.
QString MemberNodeTipText(int kind, bool comparison, const MemberEdgeCounts& build1, const MemberEdgeCounts& build2);
