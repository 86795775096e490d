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

class CGraphAttribute;
class FilePairRelationList;
class ListRowLinks;
class QObject;
class QWidget;
struct tag_TreeDataCommon;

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
    bool messageBox = false;  // also show the text in a message box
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
    bool searchIntoChildren = false;  // the lists search the folded rows too; the main frame leaves it off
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
    // The frame's progress mark: the stored state of a reopened comparison,
    // 1 once the frame handed the entry to its view.
    int progressMark = 0;
    int noMark = 0;  // non-zero: the line is not marked in the panes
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
    int twoBuilds = 0;
    int build1 = 0;
    std::uint64_t classId = 0;
    QString documentName;
};

struct ZEPNotify_ViewUMLClassParam {
    std::vector<ViewUMLClassParam> classes;
};

// No sender fills it: the frame only forwards it to the class list.
struct ZEPNotify_UMLClassMemberSelectParam {
    std::uint64_t value1 = 0;
    std::uint64_t value2 = 0;
    std::uint64_t value3 = 0;
};

// The call graph's request for an impact graph window (notification 33).
struct ZEPNotify_TagCloudSelectParamFromCallGraph {
    std::uint64_t impactKey = 0;  // the root node's key (bit 60: of a search result); 0 for several nodes
    QString graphFile;            // the graph's ".cgl" file
    // 0 with impact key 0: the request goes to the open window of several nodes.
    int openWindow = 0;
    int nodeCount = 0;
    int searchResult = 0;             // the impact key carries bit 60
    int stackConsumptionRequest = 0;  // non-zero: show the stack consumption tab
    int restoring = 0;
    // The table's impact graph of the key when sent. Queued requests take the
    // graph the key has when they are delivered: the sent one may be gone.
    CGraphAttribute* impactGraph = nullptr;
    std::vector<std::uint64_t> nodeIds;
    QString title;  // the work folder and the graph's file title
    std::map<std::uint64_t, std::uint64_t> searchResultMap;
    int searchDirection = 0;  // non-zero: the search went over callees
    std::uint64_t callerLevel = 0;  // as a signed number; negative: no limit
    std::uint64_t calleeLevel = 0;
    int displayChoice = 0;  // 0 default, 1 with its graph, 2 without graph
};

// One row of the whole call graph's report, as its report run hands it over.
struct FullReportRow {
    std::uint64_t symbolId1 = 0;
    std::uint32_t flags1 = 0;  // 0x10 outside the filter, 0x04 changed, 0x01 added, 0x02 deleted, 0x10000 shown
    std::uint64_t symbolId2 = 0;
    std::uint32_t flags2 = 0;
    std::uint64_t graphKey = 0;
    int spare = 0;  // read by nobody
    int kind = 0;
};

// A report request of the graph views to a tree report view.
struct ZEPNotify_TagCloudSelectParam {
    std::vector<FullReportRow> rows;  // empty for the part report
    int imageRows = 1;
    int imageColumns = 1;
    std::uint8_t noPicture = 0;  // the stack list's report: the pictures were left out
};

struct ZEPNotify_Progress_InitialParam {
    int kind = 0;
    int value = 0;
};

// What a command-line start asks the batch for, in reportKinds.
enum BatchReportKind : unsigned {
    kBatchNoReport = 1,
    kBatchListReports = 2,
    kBatchPartialGraphs = 3,
    kBatchCallGraphReport = 4,
    // The reports of registered rows (core/report_table.h), in rowReports.
    kBatchRowReports = 5,
};

// Batch request of a command-line start.
struct ZEPNotify_CommandProcessReqParam {
    std::vector<unsigned> reportKinds;  // BatchReportKind, in the order of the switches
    bool performanceLog = false;
    bool commandLine = false;
    bool closeWhenDone = false;
    QString projectName;
    QString listReportFolder;
    QString callReportFolder;
    std::map<QString, QString> partialGraphs;
    // The rows' reports asked for: the switch and the folder, made already.
    std::vector<std::pair<QString, QString>> rowReports;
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
    std::uint64_t target = 0;  // the file's or the symbol's id
    std::uint64_t flags = 0;   // kShowWholeFile, kShowInClassView
    static constexpr std::uint64_t kShowWholeFile = 0x1;
    static constexpr std::uint64_t kShowInClassView = 0x100;
};

// The class list's rows, read only during the (synchronous) delivery.
struct ZEPNotify_MakeMetricsListParam {
    const std::vector<tag_TreeDataCommon>* rows = nullptr;
    const ListRowLinks* links = nullptr;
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
    FilePairRelationList* sender = nullptr;  // the sending list, not owned
    std::uint8_t refresh = 0;  // re-sent after a rebuild
};

struct ZEPNotify_ReportStackPathParam {
    int pathKind = 0;  // 0 all paths, 1 the selected path only, 2 all patterns
    int reserved1 = 0, reserved2 = 0, reserved3 = 0;  // always 0, only kept
    QString outputFolder;
    // The window that opened the dialog: the stack list, or the main frame.
    // Only compared, never used as a window.
    const QObject* requester = nullptr;
    bool allGraphs = false;  // opened from the main menu: every open impact graph reports
    bool noPicture = false;
};

struct ZEPNotify_FileRelReport {
    int visibleAreaOnly = 0;
    int expandAll = 0;  // open every source's box
    QString outputFolder;
};

struct ZEPNotify_ReportVarMatrixParam {
    std::uint64_t treeMode = 0;  // 0 keep the tree's state, 1 all open, 2 all closed
    QString outputFolder;
};

using ZEPNodeIdList = std::vector<std::uint64_t>;
