// The kinds of symbol list rows and the comparison states they carry, which
// the lists, the class lists and the metrics trees share.
#pragma once

#include <cstdint>

// The row type of a symbol list row: which builds hold its symbol and
// whether the two differ. Analysis mode has only kListRowOneBuild.
enum ListRowType : std::uint8_t {
    kListRowOneBuild = 0,
    kListRowDeleted = 1,      // only in build 1
    kListRowAdded = 2,        // only in build 2
    kListRowChangedPair = 3,  // a pair shown in one row that differs (the symbol lists: below it)
    kListRowEqualPair = 4,
    kListRowChangedOld = 5,   // a changed pair as two rows: build 1's side,
    kListRowChangedNew = 6,   // then build 2's, right after it; the children hang here
};

// How a pair's code compared, and, in a row's flags2, also its source.
enum DiffState : std::uint8_t { kDiffNotCompared = 0, kDiffSame = 1, kDiffDifferent = 2 };
// How a pair's sources compared, as the comparison reports it.
enum SourceDiffState : std::uint8_t { kSourceNotCompared = 16, kSourceSame = 32, kSourceDifferent = 64 };

// A tree report row's type says which build's node gives its kind. The
// types in pairs keep their numbers; nothing here tells a pair's two apart.
enum TreeRowType : int {
    kTreeRowOwn0 = 0,  // the view's build (build 2 when it shows the second)
    kTreeRowOwn1 = 1,
    kTreeRowBuild1 = 2,  // build 1's node
    kTreeRowBuild1Too = 3,
    kTreeRowBuild2 = 4,  // build 2's node
    kTreeRowBuild2Too = 5,
    kTreeRowOwn6 = 6,
    kTreeRowOwn7 = 7,
};

// 1 or 2 for the build whose node gives the row's kind, 0 for the view's own.
inline int TreeRowKindBuild(TreeRowType rowType) {
    if (rowType == kTreeRowBuild1 || rowType == kTreeRowBuild1Too) return 1;
    if (rowType == kTreeRowBuild2 || rowType == kTreeRowBuild2Too) return 2;
    return 0;
}
