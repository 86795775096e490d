// The source pop-ups of the views: the declaration a node's source opens at,
// asked of the user when a node has several, sent to the main frame.
#pragma once

#include "core/zep_notify_param.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What the pop-up helpers read of a build's program object.
class ZepPopUpProgram {
public:
    virtual ~ZepPopUpProgram() = default;
    // {file id, line} per declaration, in the library's order.
    virtual std::vector<std::pair<std::uint64_t, int>> GetDDECLs(std::uint64_t node) = 0;
    virtual std::vector<std::uint64_t> GetNAssociatedIds(std::uint64_t node) = 0;
    virtual QString IdToStrW(std::uint64_t id) = 0;
    virtual QString GetNNameStrW(std::uint64_t id) = 0;
    virtual std::uint64_t GetNNameId(std::uint64_t id) = 0;
    // Name id of the stored node, or false when none is stored.
    virtual bool GetSymNodeNameId(std::uint64_t id, std::uint64_t& nameId) = 0;
};

struct ZepPopUpServices {
    std::function<ZepPopUpProgram*(bool build1)> program;
    // Modal selection list; the picked index, or -1 when closed without a pick.
    std::function<int(const QStringList& items)> select;
};
// The two builds' program objects and the selection list dialog.
ZepPopUpServices DefaultPopUpServices();
void SetPopUpServices(ZepPopUpServices services);

void OpenSourcePopUp(std::uint64_t node, ZEPNotify_SourcePosition& position, bool build1, bool externalEditor);
void NotifyViewPopUpSource(const ZEPNotify_SourcePosition& position, bool build1, bool externalEditor);
void OpenCompareSourcePopUp(std::uint64_t node1, std::uint64_t node2, ZEPNotify_DifferViewPopUpSourceParam& record,
                            bool build1First);
