#include "nukSimTrackingServer.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    nuksim::TSimTrackingServer server;
    if (!server.start(QStringLiteral("127.0.0.1"), 8090))
        return 1;
    return app.exec();
}
