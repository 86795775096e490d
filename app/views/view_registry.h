// Every view the program can open, one row each (view_registry.cpp): the
// core's document templates, the view factories below and the frame's view
// commands are all read from the rows. A new view is its family's folder, its
// ids in core/view_ids/ and one row here. main() and the tests that open
// views through the real frame register the factories, so a template without
// its view shows up here and nowhere else.
#pragma once

#include "core/view_table.h"

#include <span>

// Registers the view of every document template (and the services a view
// family gives the frame beside its view).
void RegisterViewFactories();
// Registers the view of that one template only (a test that opens one view).
void RegisterViewFactory(unsigned templateId);
// Every view's row (the registration hands them to the core).
std::span<const ZepViewRow> AllViewRows();
