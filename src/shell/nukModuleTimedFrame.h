#pragma once

#include "nukModuleBaseFrame.h"

// A level of the module-frame chain; it adds nothing.
class TnukTimedModuleFrame : public TnukBaseModuleFrame
{
    Q_OBJECT
public:
    using TnukBaseModuleFrame::TnukBaseModuleFrame;
};
