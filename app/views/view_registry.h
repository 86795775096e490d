// Every view the program can open, registered with the document templates in
// one place: main() and the tests that open views through the real frame call
// this, so a template without its view shows up here and nowhere else.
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
