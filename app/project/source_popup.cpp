#include "project/source_popup.h"

#include "core/zep_notify_id.h"
#include "core/zep_subject.h"
#include "project/source_dialogs.h"
#include "zp_error.h"
#include "zp_program.h"
#include "core/zep_payload.h"

#include <QApplication>

namespace {

QString Text(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

// What the pop-ups read of one build's program object; a build without a
// program, or a node it holds no record of, reads as empty.
class BuildPopUpProgram final : public ZepPopUpProgram {
public:
    explicit BuildPopUpProgram(int build) : m_build(build) {}
    std::vector<std::pair<std::uint64_t, int>> GetDDECLs(std::uint64_t node) override {
        std::vector<std::pair<std::uint64_t, int>> out;
        Read([&](CZpProgram& p) {
            std::vector<Zp_Decl> decls;
            p.GetDDECLs(node, decls);
            for (const Zp_Decl& d : decls) out.emplace_back(d.fileId, d.line);
        });
        return out;
    }
    std::vector<std::uint64_t> GetNAssociatedIds(std::uint64_t node) override {
        std::vector<std::uint64_t> out;
        Read([&](CZpProgram& p) { p.GetNAssociatedIds(node, out, false); });
        return out;
    }
    QString IdToStrW(std::uint64_t id) override { return Text(CZpProgram::IdToStrW(id)); }
    QString GetNNameStrW(std::uint64_t id) override {
        const char16_t* text = nullptr;
        Read([&](CZpProgram& p) { p.GetNNameStrW(id, text, true); });
        return Text(text);
    }
    std::uint64_t GetNNameId(std::uint64_t id) override {
        std::uint64_t nameId = 0;
        Read([&](CZpProgram& p) { p.GetNNameId(id, nameId); });
        return nameId;
    }
    bool GetSymNodeNameId(std::uint64_t id, std::uint64_t& nameId) override {
        const ZpSymNode* node = nullptr;
        Read([&](CZpProgram& p) {
            if (!p.GetSymNodePtrById(id, node)) node = nullptr;
        });
        if (!node) return false;
        nameId = node->nameId;
        return true;
    }

private:
    template <class F>
    void Read(F read) {
        CZpProgram& p = ZPManager::Instance().Program(m_build);
        if (!p.reader()) return;
        try {
            read(p);
        } catch (const ZEPException&) {
        }
    }
    int m_build;
};

ZepPopUpServices& Services() {
    static ZepPopUpServices services = DefaultPopUpServices();
    return services;
}

QString FileNamePart(const QString& path) {
    qsizetype cut = path.lastIndexOf(u'\\');
    if (cut < 0) cut = path.lastIndexOf(u'/');
    return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace

ZepPopUpServices DefaultPopUpServices() {
    static BuildPopUpProgram build1(0), build2(1);
    ZepPopUpServices s;
    s.program = [](bool b1) -> ZepPopUpProgram* { return b1 ? &build1 : &build2; };
    s.select = [](const QStringList& items) {
        CSelectionListDlg dialog(QApplication::activeWindow());
        for (const QString& item : items) dialog.AddItem(item);
        dialog.DoModal();
        return dialog.PickedIndex();
    };
    return s;
}

void SetPopUpServices(ZepPopUpServices services) { Services() = std::move(services); }

void NotifyViewPopUpSource(const ZEPNotify_SourcePosition& position, bool build1, bool externalEditor) {
    ZEPNotify_ViewPopUpSourceParam param;
    param.positions.push_back(position);
    param.build1 = build1;
    param.externalEditor = externalEditor;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_POPUP_SOURCE>(param, ZEP_OBSERVER_MAINFRAME, false, 0);
}

void OpenSourcePopUp(std::uint64_t node, ZEPNotify_SourcePosition& position, bool build1, bool externalEditor) {
    ZepPopUpProgram* program = Services().program ? Services().program(build1) : nullptr;
    if (program) {
        const auto decls = program->GetDDECLs(node);
        if (decls.size() >= 2) {
            QStringList items;
            for (const auto& d : decls) items << program->IdToStrW(d.first);
            const int pick = Services().select ? Services().select(items) : -1;
            // A list closed without a pick sends nothing.
            if (pick < 0 || pick >= int(decls.size())) return;
            position.nodeId = 0;
            position.path = items[pick];
            position.line = decls[std::size_t(pick)].second;
        }
    }
    NotifyViewPopUpSource(position, build1, externalEditor);
}

void OpenCompareSourcePopUp(std::uint64_t node1, std::uint64_t node2, ZEPNotify_DifferViewPopUpSourceParam& record,
                            bool build1First) {
    auto send = [&record] {
        std::vector<ZEPNotify_DifferViewPopUpSourceParam> list{record};
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(list, ZEP_OBSERVER_MAINFRAME, false, 0);
    };
    ZepPopUpProgram* p1 = Services().program ? Services().program(true) : nullptr;
    ZepPopUpProgram* p2 = Services().program ? Services().program(false) : nullptr;
    if (!node1 || !node2 || !p1 || !p2) return send();
    ZepPopUpProgram* primary = build1First ? p1 : p2;
    ZepPopUpProgram* secondary = build1First ? p2 : p1;
    const std::uint64_t primaryNode = build1First ? node1 : node2;
    const std::uint64_t secondaryNode = build1First ? node2 : node1;
    const auto primaryIds = primary->GetNAssociatedIds(primaryNode);
    const auto primaryDecls = primary->GetDDECLs(primaryNode);
    const auto secondaryIds = secondary->GetNAssociatedIds(secondaryNode);
    const auto secondaryDecls = secondary->GetDDECLs(secondaryNode);
    if (primaryIds.size() < 2) return send();
    QStringList items;
    for (auto id : primaryIds) items << primary->GetNNameStrW(id);
    const int pick = Services().select ? Services().select(items) : -1;
    if (pick < 0 || pick >= int(primaryIds.size())) return;  // no pick: nothing is sent
    const std::uint64_t picked = primaryIds[std::size_t(pick)];
    const std::uint64_t pathId = primary->GetNNameId(picked);
    int primaryLine = 0;
    for (const auto& d : primaryDecls)
        if (d.first == pathId) {
            primaryLine = d.second;
            break;
        }
    const QString primaryPath = primary->IdToStrW(pathId);
    const QString chosen = FileNamePart(primaryPath);
    QString secondaryPath;
    int secondaryLine = 0;
    std::uint64_t secondaryFile = 0;
    for (const auto& d : secondaryDecls) {
        const QString path = secondary->IdToStrW(d.first);
        if (FileNamePart(path) == chosen) {
            secondaryPath = path;
            secondaryLine = d.second;
            secondaryFile = d.first;
            break;
        }
    }
    std::uint64_t secondaryId = 0;
    for (auto id : secondaryIds) {
        std::uint64_t nameId = 0;
        if (secondary->GetSymNodeNameId(id, nameId) && nameId == secondaryFile) {
            secondaryId = id;
            break;
        }
    }
    if ((picked && secondaryId) || (!primaryPath.isEmpty() && !secondaryPath.isEmpty())) {
        if (build1First) {
            record.path1 = primaryPath;
            record.node1 = picked;
            record.path2 = secondaryPath;
            record.node2 = secondaryId;
            record.line1 = primaryLine;
        } else {
            record.path1 = secondaryPath;
            record.node1 = secondaryId;
            record.path2 = primaryPath;
            record.node2 = picked;
            record.line1 = secondaryLine;
        }
    }
    send();
}
