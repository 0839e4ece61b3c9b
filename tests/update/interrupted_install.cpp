// interrupted_install <package> <step>
//
// Installs the package into the current directory as `update` does. With a step above
// 0 the process kills itself with SIGKILL right after that many changes on disk, leaving
// everything as it is at that moment; with 0 it runs to the end and prints
// "steps <changes on disk> journal <the first change after which the journal exists>".
#include "install_journal.h"
#include "package_unpacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: interrupted_install <package> <step>\n");
        return 2;
    }
    const long stopAt = std::atol(argv[2]);
    long step = 0;
    long journalStep = 0;
    const auto checkpoint = [&] {
        ++step;
        if (step == stopAt)
            ::kill(::getpid(), SIGKILL);
        if (stopAt == 0 && journalStep == 0 &&
            QFileInfo::exists(QDir::current().filePath(kelvarin::update::installNames::kJournal)))
            journalStep = step;
    };
    // Like update, it works in the folder it was started in.
    const kelvarin::Status result =
        kelvarin::update::unpackInto(QDir::currentPath(), QString::fromLocal8Bit(argv[1]),
                                     kelvarin::update::UnpackLimits(), checkpoint);
    std::printf("steps %ld journal %ld\n", step, journalStep);
    if (!result.ok())
        std::fprintf(stderr, "%s\n", result.error().toUtf8().constData());
    return result.ok() ? 0 : 1;
}
