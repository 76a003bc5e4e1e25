#pragma once

#include "nukTabletMain.h"

#include <vector>

// The module pages every installation has (settings, system state).
std::vector<TnukModulePageFactory> ShellModulePages();
