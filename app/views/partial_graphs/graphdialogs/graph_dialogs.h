// Puts the graph dialogs behind the hooks the other subsystems call: the
// project manager's exclusion list, the list views' exclusion tests and
// their association command.
#pragma once

void InstallGraphDialogs();
