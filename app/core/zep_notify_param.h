// Payloads of the hub's notifications, fields in the order their senders
// and handlers rely on.
#pragma once

#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;
class QWidget;

// Window that receives posted messages (see framework/zep_messages.h).
using ZepWindowHandle = QObject*;

// One option key: group, item, sub-item (one to three numbers).
using OptionKey = std::vector<unsigned>;
using OptionKeyList = std::vector<OptionKey>;

struct ZEPNotify_OptionUpdateParam {
    int changed = 1;
};

struct OutPutMessageParam {
    QString text;
    std::vector<QString> details;
    int level = 0;
    bool flag = false;
};

struct CurrentFocusChangedParam {
    int observerId = 0;
    QWidget* view = nullptr;
};

struct findParam {
    QString text;
    bool matchCase = false;
    bool searchDown = true;
    bool useWildcards = false;
    bool flag4 = false;
};

struct ZEPNotify_SourcePosition {
    QString path;
    int line = 0;
    std::uint64_t nodeId = 0;
    std::uint8_t kind = 0;
    std::uint64_t nameId = 0;
};

struct ZEPNotify_ViewPopUpSourceParam {
    std::vector<ZEPNotify_SourcePosition> positions;
    bool build1 = true;
    bool externalEditor = false;
};

struct ZEPNotify_DifferViewPopUpSourceParam {
    QString path1;
    QString path2;
    std::uint64_t node1 = 0;
    std::uint64_t node2 = 0;
    int line1 = 0;
    int mark1 = 0;
    int mark2 = 0;
};

// One side of a disassembly comparison; the difference view fixes the meaning.
struct ZEPNotify_DisAsmFunction {
    QString objectPath;
    std::uint64_t nodeId = 0;
    std::uint64_t address = 0;
};

struct ZEPNotify_DifferViewPopUpDisAsmParam {
    ZEPNotify_DisAsmFunction build1;
    ZEPNotify_DisAsmFunction build2;
};

struct ZEPNotify_ViewPopUpCallGraphAllParam {
    std::vector<std::uint64_t> nodeIds;
    int callerDepth = -2;
    int calleeDepth = -2;
    int pane = 0;
    int listKind = -1;
};

struct ViewUMLClassParam {
    int value1 = 0;
    int value2 = 0;
    std::uint64_t id = 0;
    QString documentName;
};

struct ZEPNotify_ViewUMLClassParam {
    std::vector<ViewUMLClassParam> classes;
};

struct ZEPNotify_UMLClassMemberSelectParam {
    std::uint64_t value1 = 0;
    std::uint64_t value2 = 0;
    std::uint64_t value3 = 0;
};

struct ZEPNotify_TagCloudSelectParamFromCallGraph {
    std::uint64_t value1 = 0;
    QString text1;
    int int1 = 0, int2 = 0, int3 = 0, int4 = 0, int5 = 0;
    std::uint64_t value2 = 0;
    std::vector<std::uint64_t> nodeIds;
    QString text2;
    std::map<std::uint64_t, std::uint64_t> map;
    int int6 = 0;
    std::uint64_t value3 = 0;
    std::uint64_t value4 = 0;
    int int7 = 0;
};

// One row of the whole call graph's report, as its report run hands it over.
struct FullReportRow {
    std::uint64_t symbolId1 = 0;
    std::uint32_t flags1 = 0;  // 0x10 outside the filter, 0x04 changed, 0x01 added, 0x02 deleted, 0x10000 shown
    std::uint64_t symbolId2 = 0;
    std::uint32_t flags2 = 0;
    std::uint64_t graphKey = 0;
    int spare = 0;
    int kind = 0;
};

// A report request of the graph views to a tree report view.
struct ZEPNotify_TagCloudSelectParam {
    std::vector<FullReportRow> rows;  // empty for the part report
    int imageRows = 1;
    int imageColumns = 1;
    std::uint8_t unused = 0;
};

struct ZEPNotify_Progress_InitialParam {
    int kind = 0;
    int value = 0;
};

// Batch request of a command-line start.
struct ZEPNotify_CommandProcessReqParam {
    std::vector<unsigned> reportKinds;  // 2 list reports, 4 call graph, 3 partial graphs, 1 none
    bool performanceLog = false;
    bool commandLine = false;
    bool closeWhenDone = false;
    QString projectName;
    QString listReportFolder;
    QString callReportFolder;
    std::map<QString, QString> partialGraphs;
    double seconds = 0.0;
    std::uint64_t workingSetBefore = 0;
    std::uint64_t workingSetAfter = 0;
    std::uint64_t virtualBefore = 0;
    std::uint64_t virtualAfter = 0;
};

struct ZEPNotify_CommandProcessParam {
    ZepWindowHandle mainFrame = nullptr;
    bool listReports = false;
    QString listReportFolder;
    std::map<QString, QString> partialGraphs;
};

struct ZEPNotify_ReportCheck {
    int visibleAreaOnly = 0;
    QString outputFolder;
    int outputForm = 0;
};

// One condition of a call-relation search: the function's name (matched as a
// whole) and the relation kinds its links may have (low five bits; 0x1F any).
struct CallRelationCondition {
    findParam find;
    std::uint32_t filter = 0x1F;
};

// Request (notification 40). Mode 2 AND over callees, 3 AND over callers,
// 4 OR over callees, 5 OR over callers.
struct ZEPNotify_SearchCallRelationParam {
    std::int32_t mode = 0;
    ZepWindowHandle owner = nullptr;  // the condition page that asked
    std::int32_t resultWindow = 0;    // 0 or 1: the pane that shows the answer
    std::vector<CallRelationCondition> conditions;  // A to E
};

// Answer (notification 41). Nodes travel as keys of the main call graph: a
// rebuild frees the nodes, so the readers look each key up again there and
// drop a key without node.
struct SZEPNotify_SearchCallRelationResultParm {
    std::int32_t mode = 0;
    ZepWindowHandle owner = nullptr;
    std::int32_t resultWindow = 0;
    std::vector<CallRelationCondition> conditions;
    bool failed = false;
    std::vector<std::uint64_t> foundKeys;                   // in the order found
    std::map<std::uint64_t, std::uint64_t> conditionNodes;  // id -> key of each condition node of a match
};

// Scope of a found node (notification 42): only the first key is used.
struct ZEPNotify_ScopeCallRelationParam {
    std::vector<std::uint64_t> nodeKeys;
    std::map<std::uint64_t, std::uint64_t> scope;  // the answer's condition nodes
    bool calleeDirection = false;                  // the search went over callees (modes 2, 4)
    std::int32_t level = -1;                       // -1 all levels, 0 the results only
};

struct ZEPNotify_ListToFileRelationViewParam {
    std::uint64_t word1 = 0;
    std::uint64_t word2 = 0;
};

struct ZEPNotify_MakeMetricsListParam {
    std::uint64_t value1 = 0;
    std::uint64_t value2 = 0;
};

struct ZEPNotify_FindListParam {
    int secondBuild = 0;
    std::vector<std::uint64_t> nodeIds;
};

struct ZEPNotify_FileRelation_PairParam {
    std::pair<std::uint64_t, std::uint64_t> pair;
};

// A pair of files (classes) chosen in a relation list (notifications 67, 82).
struct ZEPNotify_FileRelationSelectParam {
    std::uint64_t pairKey = 0;
    std::uint64_t graphKey1 = 0, graphKey2 = 0;
    std::uint64_t nameId1 = 0, nameId2 = 0;
    QString documentName;       // the pair's layout file in the work folder
    std::int32_t sideFlag = 0;  // 1: the focused cell lay in the right half
    std::int32_t balanceFlag = 0;  // 1: in total <= out total
    std::int32_t inTotal = 0, outTotal = 0;
    const char16_t* nameText1 = nullptr;  // the program's texts, not owned
    const char16_t* nameText2 = nullptr;
    std::uint8_t incoming = 0;
    std::uint8_t restored = 0;  // read back from the information file
    void* sender = nullptr;     // the sending list as its FilePairRelationList, not owned
    std::uint8_t refresh = 0;   // re-sent after a rebuild
};

struct ZEPNotify_ReportStackPathParam {
    int int1 = 0, int2 = 0, int3 = 0, int4 = 0;
    QString outputFolder;
    std::uint64_t value = 0;
    bool flag1 = false;
    bool flag2 = false;
};

struct ZEPNotify_FileRelReport {
    int int1 = 0;
    int int2 = 0;
    QString outputFolder;
};

struct ZEPNotify_ReportVarMatrixParam {
    std::uint64_t value = 0;
    QString outputFolder;
};

using ZEPNodeIdList = std::vector<std::uint64_t>;
