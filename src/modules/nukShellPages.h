#pragma once

#include "nukTabletMain.h"

#include <vector>

// The pages every installation has (settings, system state), which the
// program block hands the shell beside the field pages.
std::vector<TnukModulePageFactory> ShellModulePages();
