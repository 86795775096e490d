// The views the program opens, one row each: its document template, the view
// the template makes and the frame's command that shows it. The rows live
// with the views (views/view_registry.cpp); the program's registration hands
// them down here, and the document templates, the view factories and the
// frame's view commands are all read from them.
#pragma once

#include "framework/doc_templates.h"

#include <span>

class QWidget;

struct ZepViewRow {
    // The frame's show command (it toggles the view of the same id); 0: none.
    unsigned command;
    // The document template; 0: a pane the frame makes without one.
    unsigned docTemplate;
    ZepDocKind doc;
    ZepFrameKind frame;
    const char* viewClass;
    bool build1;
    // The application's slot of the template (CZEPApp::SlotIndex), -1: none.
    int slot;
    // Null: the family registers its view itself (with the services it gives
    // beside it), or the frame does.
    QWidget* (*make)(ZepDocument& document);
};

using ZepViewRows = std::span<const ZepViewRow> (*)();
void SetViewRows(ZepViewRows rows);
// Empty until the registration gave the rows.
std::span<const ZepViewRow> ViewRows();
