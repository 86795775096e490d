// The project options the program reads by name. A key is the string-table
// numbers of its group's and its item's captions (and of a sub-item's), as the
// options file and the grid know it; item 0 is the whole group.
#pragma once

#include <vector>

// Zero marks a level that is not used, so a caption number of 0 cannot be a key's item or
// sub-item. The struct stays an aggregate, which lets the constants below be brace-initialised at
// compile time with the deeper levels left out.
struct ZepOption {
    unsigned group = 0;
    unsigned item = 0;
    unsigned sub = 0;
    // The key of an option update: as long as the key is deep.
    operator std::vector<unsigned>() const {
        // The item is tested before the sub-item, so a sub without an item is lost: {176, 0, 706}
        // would give {176} alone. kCompare gives {176}, kCompareSources {176, 804} and
        // kCompareByWords {176, 804, 805}; each conversion builds a new vector.
        if (!item) return {group};
        if (!sub) return {group, item};
        return {group, item, sub};
    }
};

namespace opt {
// A constant with the group alone converts to a one-element key, which is the start of the keys of
// the group's items: {12} begins {12, 14}. Being inline, each constant is one object in the whole
// program.
inline constexpr ZepOption kEditor{12};
inline constexpr ZepOption kEditorProgram{12, 14};
inline constexpr ZepOption kEditorArguments{12, 15};
inline constexpr ZepOption kTempDriveMinFreeMiB{100, 91};

inline constexpr ZepOption kProjectFileVersion{132, 1};
inline constexpr ZepOption kProjectFolder{132, 137};
inline constexpr ZepOption kObjectFile1{132, 138};
inline constexpr ZepOption kObjectFile2{132, 322};
inline constexpr ZepOption kFileInfo1{132, 362};
inline constexpr ZepOption kFileInfo2{132, 363};
inline constexpr ZepOption kCompilerInfo1{132, 469};
inline constexpr ZepOption kCompilerInfo2{132, 470};
inline constexpr ZepOption kSourceRoot1{132, 9080};
inline constexpr ZepOption kSourceRoot2{132, 9083};

inline constexpr ZepOption kStackPathCount{139, 20};
// The group is 168, that of kImpactGraph, not the 139 of the constants on either side, so the two
// stack path options do not share a group key.
inline constexpr ZepOption kStackPathLength{168, 69};
inline constexpr ZepOption kHighlightRelated{139, 208};

inline constexpr ZepOption kProgramView{162};
inline constexpr ZepOption kProgramViewFont{162, 160};
inline constexpr ZepOption kLabelWidth{162, 163};

inline constexpr ZepOption kImpactGraph{168};
inline constexpr ZepOption kImpactHighlightPath{168, 63};
inline constexpr ZepOption kImpactCentreSelected{168, 75};
inline constexpr ZepOption kImpactGraphShown{168, 169};
inline constexpr ZepOption kImpactWindowLimit{168, 179};
inline constexpr ZepOption kImpactHideByNodeCount{168, 629};

inline constexpr ZepOption kChangedItemsOnly{171, 172};
inline constexpr ZepOption kHierarchyEmptyClasses{173, 174};

inline constexpr ZepOption kCompare{176};
inline constexpr ZepOption kCompareDisassembly{176, 180};
// Three levels deep: 706 sits under item 180, so this key begins with the whole key of
// kCompareDisassembly.
inline constexpr ZepOption kCompareIgnoreNumbers{176, 180, 706};
inline constexpr ZepOption kCompareSources{176, 804};
inline constexpr ZepOption kCompareReferences{176, 820};
inline constexpr ZepOption kCompareKinds{176, 820, 822};
inline constexpr ZepOption kCompareAttributes{176, 820, 823};
inline constexpr ZepOption kCompareTypes{176, 820, 824};
inline constexpr ZepOption kCompareByWords{176, 804, 805};
inline constexpr ZepOption kCompareHeaders{176, 804, 806};
inline constexpr ZepOption kCompareComments{176, 804, 807};
inline constexpr ZepOption kCompareMacros{176, 804, 808};

inline constexpr ZepOption kSymbolAnalysis{177};
inline constexpr ZepOption kOtherAssemblies{177, 393};
inline constexpr ZepOption kPropertyAccessors{177, 397};
inline constexpr ZepOption kEventAccessors{177, 398};

inline constexpr ZepOption kListColours{182};
inline constexpr ZepOption kListColourNormal{182, 183};
inline constexpr ZepOption kListColourChanged{182, 184};
inline constexpr ZepOption kListColourAdded{182, 185};
inline constexpr ZepOption kListColourDeleted{182, 186};

inline constexpr ZepOption kFunctionNodeColours{187};
inline constexpr ZepOption kGraphFocusColour{187, 188};
inline constexpr ZepOption kGraphPartlyCheckedColour{187, 227};
inline constexpr ZepOption kGraphCheckedColour{187, 228};
inline constexpr ZepOption kSelectedNodeFrame{187, 539};
// Item 189 comes back in other groups, so an item number identifies nothing without its group:
// {187, 189}, {197, 189} and {198, 189} are three different options.
inline constexpr ZepOption kFunctionNodeFrame{187, 189};
inline constexpr ZepOption kFunctionNodeFill{187, 190};
inline constexpr ZepOption kFunctionNodeChangedFrame{187, 191};
inline constexpr ZepOption kRelatedFunctionNodeColours{197};
inline constexpr ZepOption kRelatedFunctionNodeFrame{197, 189};
inline constexpr ZepOption kVariableNodeColours{198};
inline constexpr ZepOption kVariableNodeFrame{198, 189};
inline constexpr ZepOption kRelatedVariableNodeColours{199};
inline constexpr ZepOption kLineColours{200};
inline constexpr ZepOption kNormalLineColour{200, 201};
inline constexpr ZepOption kCalleeLineColour{200, 202};
inline constexpr ZepOption kAddressLineColour{200, 207};

inline constexpr ZepOption kFileGraph{212};
inline constexpr ZepOption kFileGraphNamesOnly{212, 159};
inline constexpr ZepOption kFileGraphSymbolLinks{212, 223};
// Group 215 is not the 212 of kFileGraph, and item 190 is also that of kFunctionNodeFill; the
// group alone tells the two fills apart.
inline constexpr ZepOption kFileBoxFill{215, 190};
inline constexpr ZepOption kFileBoxFocus{215, 216};

// Its group is 231, so the key of kSymbolAnalysis, {177}, does not take it in.
inline constexpr ZepOption kSaveSymbolAnalysis{231, 232};

inline constexpr ZepOption kMetricsTips{319, 320};
inline constexpr ZepOption kClassListMetrics{319, 9118};

// The item in between, 633, has no constant of its own here; its neighbour 635 is an item used
// without a sub-item.
inline constexpr ZepOption kListMembersInCalleePaths{490, 633, 542};
inline constexpr ZepOption kListMemberLevels{490, 635};

inline constexpr ZepOption kGraphCommon{491};
inline constexpr ZepOption kConfirmZoom{491, 175};
inline constexpr ZepOption kHiddenNodeOpacity{491, 524};
inline constexpr ZepOption kMethodsOnly{491, 9072};
inline constexpr ZepOption kStaticsOnly{491, 9073};
inline constexpr ZepOption kPublicsOnly{491, 9074};

inline constexpr ZepOption kOutputView{9013};
inline constexpr ZepOption kLogBufferLines{9013, 9014};
inline constexpr ZepOption kClassGraphSymbolLinks{9106, 9107};
}  // namespace opt
