// brisko: the chat client.
#include "application.h"
#include "commandline.h"

int main(int argc, char** argv)
{
    // Runs first because it may set QT_QPA_PLATFORM, which constructing the application reads.
    if (const std::optional<int> status = CommandLine::prepareStart(argc, argv))
        return *status;
    Application app(argc, argv);
    return app.run();
}
