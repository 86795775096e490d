// The exclusion list and the hidden-node list as the graph views reach them
// in the program, recorded in place of their dialogs while this lives.
#pragma once

#include "core/load_hook.h"
#include "project/project_manager.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

class GraphDialogCapture {
public:
    GraphDialogCapture() : previousOpener_(LoadHook<HiddenNodeListOpener>()) {
        Current() = this;
        ProjectManager::DeleteNodeListDialog dialog;
        dialog.add = [](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
            Current()->handed = pairs;
            ++Current()->exclusions;
        };
        ProjectManager::Instance().SetDeleteNodeListDialog(std::move(dialog));
        SetHiddenNodeListOpener([](int kind, std::uint64_t key, int owner) {
            Current()->hiddenLists.emplace_back(kind, key, owner);
        });
    }
    ~GraphDialogCapture() {
        SetHiddenNodeListOpener(previousOpener_);
        InstallDeleteNodeListDialog();
        Current() = nullptr;
    }
    GraphDialogCapture(const GraphDialogCapture&) = delete;
    GraphDialogCapture& operator=(const GraphDialogCapture&) = delete;

    // What the last exclusion request handed, and how many came.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> handed;
    int exclusions = 0;
    // Each hidden-node list asked for: graph kind, key, owner view.
    std::vector<std::tuple<int, std::uint64_t, int>> hiddenLists;

private:
    static GraphDialogCapture*& Current() {
        static GraphDialogCapture* current = nullptr;
        return current;
    }
    HiddenNodeListOpener previousOpener_;
};
