// The widget side of the fuzz support, linked only into the targets that
// draw on the module pages.

#include "nukFuzzSupport.h"

#include <QApplication>

namespace nukfuzz {

const QString &SetupWidgets()
{
    return SetupWith(
        [](int &argc, char **argv) -> QCoreApplication * { return new QApplication(argc, argv); });
}

} // namespace nukfuzz
