// Benchmark of the update assistant with a large package served on loopback.
//
//   bench_update [package size in MB, default 200] [scratch folder, default the temp folder]
//
// Runs the real `update` program unattended against the package and reports its download
// time, its unpack time and its peak resident memory; then unpacks the same package with
// the program's unpacker in-process and with `bsdtar -xf`, three rounds each, interleaved.
#include "package_unpacker.h"
#include "test_http_server.h"
#include "zip_writer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; runProgram() copies it to build the
// child's environment.
extern char** environ;

using kelvarin::testing::TestHttpServer;
using kelvarin::testing::ZipWriter;

namespace {

// 2 MiB for each file in the package, so a file count translates directly into unpacked bytes.
constexpr qint64 kFileSize = 2 << 20;
constexpr int kRounds = 3;

// What was put into the archive; main() compares files and unpackedBytes with what the update
// program leaves on disk.
struct Package {
    int files = 0;
    qint64 unpackedBytes = 0;
    qint64 size = 0;
};

// Half the files are like program files (compress about 2:1), half like compressed
// assets (do not compress), until the package reaches the size asked for.
Package buildPackage(const QString& path, qint64 targetBytes) {
    Package package;
    ZipWriter zip(path);
    // The fixed seed gives the same file contents on each run, so that figures from different runs
    // can be compared.
    QRandomGenerator random(2024);
    // The size on disk is looked at only between files, so the finished package can be somewhat
    // larger than asked for.
    while (QFileInfo(path).size() < targetBytes) {
        // Even numbers are compressible, odd ones not: bin/module_0.dll, assets/pack_1.dat,
        // bin/module_2.dll and so on.
        const bool compressible = package.files % 2 == 0;
        const QByteArray name =
            compressible ? QByteArray("bin/module_") + QByteArray::number(package.files) + ".dll"
                         : QByteArray("assets/pack_") + QByteArray::number(package.files) + ".dat";
        zip.addGeneratedFile(name, kFileSize, [&](char* buffer, qint64, qint64 length) {
            // Fills whole 32-bit words, so the length must be a multiple of 4 for the last bytes
            // to be covered. Masking then leaves 16 possible byte values, 0x40 to 0x4f (0xa7
            // becomes 0x47): 4 random bits in each 8, hence about 2:1.
            random.fillRange(reinterpret_cast<quint32*>(buffer), length / 4);
            if (compressible)
                for (qint64 i = 0; i < length; ++i)
                    buffer[i] = char(0x40 | (buffer[i] & 0x0f));
        });
        ++package.files;
        package.unpackedBytes += kFileSize;
    }
    // Closing comes before the size is read, because a zip archive ends with its central
    // directory.
    zip.close();
    package.size = QFileInfo(path).size();
    return package;
}

// Lowercase hex digest for the sha256 entry of UpdateConfig.ini. The file is read through the
// device in pieces, so a large package is not loaded into memory whole.
QByteArray sha256Of(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

struct Folder {
    int files = 0;
    qint64 bytes = 0;
};

// Counts files and bytes in the whole tree, hidden files included. The package stays in the
// install folder beside what was unpacked, so it is left out by its file name, at whatever depth
// that name occurs.
Folder measureFolder(const QString& dir, const QString& skip) {
    Folder folder;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() == skip)
            continue;
        ++folder.files;
        folder.bytes += it.fileInfo().size();
    }
    return folder;
}

// finished means only that the child was reaped, also after a kill; exitCode stays -1 when a
// signal ended it. Success therefore needs both finished and exit code 0.
struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    double downloadSeconds = 0;
    double unpackSeconds = 0;
    long peakRssKb = 0;
};

// Starts the program in installDir and serves it until it ends; the package appearing
// under its name marks the end of the download (it is renamed there only when complete).
ProgramRun runProgram(const QString& program, const QString& installDir,
                      const QString& packageName) {
    // The environment and arguments are built before fork(), so the child only has to change
    // folder and exec. envp points into the strings held by env, which must not be changed or go
    // out of scope before then.
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("KELVARIN_UPDATE_AUTOSTART=1");
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray programPath = QFile::encodeName(program);
    QByteArray token("velmora");
    char* argv[] = {programPath.data(), token.data(), nullptr};
    const QByteArray dir = QFile::encodeName(installDir);

    ProgramRun run;
    QElapsedTimer clock;
    clock.start();
    // Forked directly so that wait4() below can reap exactly this child and get its own resource
    // usage, peak memory included.
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the child changes folder; the benchmark keeps its own. _exit is reached only if
        // chdir or execve failed, and it skips the exit handlers and output buffers copied from
        // the parent.
        if (chdir(dir.constData()) == 0)
            execve(argv[0], argv, envp.data());
        _exit(127);
    }
    const QString package = QDir(installDir).filePath(packageName);
    qint64 downloadEnd = -1;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Checked before wait4(), so that a package first seen in the same tick as the program's
        // end still has its time set when the figures are worked out.
        if (downloadEnd < 0 && QFileInfo::exists(package))
            downloadEnd = clock.nsecsElapsed();
        int status = 0;
        rusage usage{};
        // WNOHANG returns at once while the child runs. A blocking wait would stall this process,
        // which also has to serve the package.
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            const qint64 end = clock.nsecsElapsed();
            run.finished = true;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // Linux gives this in kilobytes, which is why main() divides by 1024 to print MB.
            run.peakRssKb = usage.ru_maxrss;
            run.downloadSeconds = downloadEnd / 1e9;
            run.unpackSeconds = (end - downloadEnd) / 1e9;
            loop.quit();
        } else if (clock.elapsed() > 600000) {
            // After ten minutes the program is killed, but the loop does not end here: a later
            // tick reaps it and quits, with exit code -1.
            kill(pid, SIGKILL);
        }
    });
    // Polling each millisecond limits how exactly the end of the download and of the program are
    // seen to about that much.
    poll.start(1);
    loop.exec();
    return run;
}

// Sorts its own copy. Three rounds of 1.2, 0.9 and 1.0 give index 1, so 1.0; an even count would
// give the upper of the two middle values. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // keep order with the program's own output
    // Text that is not a number becomes 0 and is turned away with the usage line below.
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    QTemporaryDir root(base + "/kelvarin-bench-XXXXXX");
    if (!root.isValid() || megabytes <= 0) {
        std::fprintf(stderr, "usage: bench_update [MB] [scratch folder]\n");
        return 2;
    }
    const QString packagePath = root.filePath("package.zip");

    QElapsedTimer clock;
    clock.start();
    const Package package = buildPackage(packagePath, megabytes << 20);
    std::printf("package: %.1f MB zip, %d files, %.1f MB unpacked (built in %.1f s)\n",
                package.size / 1048576.0, package.files, package.unpackedBytes / 1048576.0,
                clock.elapsed() / 1000.0);

    TestHttpServer server;
    if (!server.listen())
        return 1;
    server.setRoute("/update.zip", {{}, packagePath, TestHttpServer::Mode::Normal, 200});
    QDir().mkpath(root.filePath("program"));
    QDir().mkpath(root.filePath("install"));
    const QString program = root.filePath("program/update");
    // The program runs from a folder of its own, next to its configuration, while its working
    // folder is install. Only what the update puts there is counted afterwards.
    QFile::copy(QStringLiteral(UPDATE_PROGRAM), program);
    QFile config(root.filePath("program/UpdateConfig.ini"));
    config.open(QIODevice::WriteOnly);
    // The file name in targetExe must match the name given to runProgram() and measureFolder():
    // one watches for it as the end of the download, the other leaves it out of the count.
    config.write(
        "[setting]\ntargetExe=update.zip\nupdateurl=" + server.url("/update.zip").toUtf8() +
        "\nversionPub=bench\nsha256=" + sha256Of(packagePath) + "\n");
    config.close();

    ::sync();
    const ProgramRun run = runProgram(program, root.filePath("install"), "update.zip");
    const Folder installed = measureFolder(root.filePath("install"), "update.zip");
    // Compares the number of files and the total bytes, not the contents.
    const bool complete =
        installed.files == package.files && installed.bytes == package.unpackedBytes;
    std::printf("update (real program, http on loopback, sha256 checked): %s, exit %d\n",
                run.finished && run.exitCode == 0 && complete ? "ok" : "FAILED", run.exitCode);
    std::printf("  download  %.2f s (%.0f MB/s)\n", run.downloadSeconds,
                package.size / 1048576.0 / run.downloadSeconds);
    std::printf("  unpack    %.2f s (package saved to program end)\n", run.unpackSeconds);
    std::printf("  peak RSS  %.1f MB\n", run.peakRssKb / 1024.0);
    QDir(root.filePath("install")).removeRecursively();

    std::vector<double> ours, bsdtar;
    // Both unpackers take turns within a round, so that a slow change in the machine's load
    // touches both alike. Each gets a fresh folder and a sync first, which keeps earlier writes
    // out of its time; deleting is not timed.
    for (int round = 0; round < kRounds; ++round) {
        const QString mine = root.filePath(QStringLiteral("ours-%1").arg(round));
        QDir().mkpath(mine);
        ::sync();
        clock.restart();
        const kelvarin::Status result = kelvarin::update::unpackInto(mine, packagePath);
        ours.push_back(clock.nsecsElapsed() / 1e9);
        if (!result.ok()) {
            std::printf("unpacker FAILED: %s\n", result.error().toUtf8().constData());
            return 1;
        }
        QDir(mine).removeRecursively();

        const QString theirs = root.filePath(QStringLiteral("bsdtar-%1").arg(round));
        QDir().mkpath(theirs);
        ::sync();
        clock.restart();
        // The time includes starting the bsdtar process. A negative code means that it could not
        // be started or crashed, so a missing bsdtar also ends the benchmark here.
        const int code = QProcess::execute("bsdtar", {"-xf", packagePath, "-C", theirs});
        bsdtar.push_back(clock.nsecsElapsed() / 1e9);
        if (code != 0) {
            std::printf("bsdtar FAILED (%d)\n", code);
            return 1;
        }
        QDir(theirs).removeRecursively();
    }
    auto list = [](const std::vector<double>& v) {
        QString text;
        for (double s : v)
            text += QString::number(s, 'f', 2) + " ";
        return text.trimmed().toStdString();
    };
    std::printf("unpack, same archive, %d rounds each (seconds):\n", kRounds);
    std::printf("  unpacker in-process  %s  median %.2f\n", list(ours).c_str(), median(ours));
    std::printf("  bsdtar -xf           %s  median %.2f\n", list(bsdtar).c_str(), median(bsdtar));
    // The second ratio is not like for like: the real program's time holds everything it does
    // after the package appears, not unpacking alone.
    std::printf("  ratio unpacker/bsdtar %.2f; real program unpack/bsdtar %.2f\n",
                median(ours) / median(bsdtar), run.unpackSeconds / median(bsdtar));
    // The exit code reflects whether the real program's update was complete, never how fast
    // anything was.
    return run.finished && run.exitCode == 0 && complete ? 0 : 1;
}
