// The program block: runtime services first, then the shared image module,
// then the main window, then the message loop.

#include "nukCrashReport.h"
#include "nukGUIUtils.h"
#include "nukHttpClient.h"
#include "nukModulePages.h"
#include "nukShellPages.h"
#include "nukTabletMain.h"
#include "nukTranslation.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // libcurl must be set up before any thread can post.
    HttpGlobalInit();
    QApplication app(argc, argv);
    nukCrashReport::InstallHandlers();
    UseLanguage(QStringLiteral("en"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velotra tablet version"));

    // The main window's form and pages take their images from here.
    auto guiUtils = std::make_unique<TdmGuiUtils>();
    dmGuiUtils = guiUtils.get();

    TnukTabletMainForm::TOptions options;
    options.Pages = ShellModulePages();
    for (auto &page : FieldModulePages())
        options.Pages.push_back(std::move(page));

    int result = 0;
    {
        TnukTabletMainForm mainForm(std::move(options));
        mainForm.showMaximized();
        result = QApplication::exec();
    }
    dmGuiUtils = nullptr;
    return result;
}
