/*
 * Copies knowledge entries between the folder's data.db and a spreadsheet file named on the
 * command line. runKnowledgeExchangeCommand checks the arguments, claims the folder and hands over
 * to exportKnowledge or importKnowledge, and the claim is held until they return. Success is
 * reported on stdout, refusals and failures on stderr, and the exit code tells them apart.
 */
#include "knowledge_exchange_command.h"

#include "command_option.h"
#include "knowledge_exchange.h"
#include "knowledge_store.h"
#include "rule_exchange.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace kelvarin {

namespace {

// A calling script can tell a folder in use (3) from a failed transfer (1) and from wrong
// arguments (64), so the numbers must stay as they are.
enum ExitCode { Done = 0, Failed = 1, ProgramRunning = 3, Usage = 64 };

void say(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
}

void complain(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stderr);
}

const QString kUsage =
    QStringLiteral("用法：Kelvarin --export-knowledge 文件.csv|文件.xlsx\n"
                   "      Kelvarin --import-knowledge 文件.csv|文件.xlsx [--replace]");

int exportKnowledge(const QString& path, const WorkFolder& folder) {
    // Export needs an existing database and stops here without one, before a store is made. Import
    // has no such check and goes straight to opening the store.
    if (!QFileInfo(folder.dataDb()).isFile()) {
        complain(QStringLiteral("当前文件夹中没有数据库 data.db：%1")
                     .arg(QFileInfo(folder.dataDb()).absolutePath()));
        return Failed;
    }
    KnowledgeStore store(folder.dataDb());
    if (const Status s = store.open(); !s) {
        complain(QStringLiteral("导出失败：%1").arg(s.error()));
        return Failed;
    }
    const Result<int> written = exchange::KnowledgeExchange::exportEntries(store, path);
    if (!written) {
        complain(QStringLiteral("导出失败：%1").arg(written.error()));
        return Failed;
    }
    say(QStringLiteral("已导出 %1 条知识到 %2").arg(written.value()).arg(path));
    return Done;
}

int importKnowledge(const QString& path, bool replace, const WorkFolder& folder) {
    // The whole file is read and checked first: a refused file leaves the folder as it was.
    const Result<QVector<KnowledgeEntry>> entries = exchange::KnowledgeExchange::readEntries(path);
    if (!entries) {
        complain(QStringLiteral("导入失败：%1").arg(entries.error()));
        return Failed;
    }
    KnowledgeStore store(folder.dataDb());
    if (const Status s = store.open(); !s) {
        complain(QStringLiteral("无法打开知识库：%1").arg(s.error()));
        return Failed;
    }
    // The entries and the replace flag go to the store in one call, so this function never clears
    // the old entries itself.
    if (const Status s = store.importEntries(entries.value(), replace); !s) {
        complain(QStringLiteral("导入失败：%1").arg(s.error()));
        return Failed;
    }
    say((replace ? QStringLiteral("已清空原有知识，导入 %1 条知识。")
                 : QStringLiteral("已导入 %1 条知识。"))
            .arg(entries.value().size()));
    return Done;
}

} // namespace

std::optional<int> runKnowledgeExchangeCommand(int argc, char* argv[], const WorkFolder& folder) {
    if (!hasCommandOption(argc, argv, "--export-knowledge") &&
        !hasCommandOption(argc, argv, "--import-knowledge"))
        return std::nullopt;

    QCoreApplication app(argc, argv);
    // The program name is dropped and --replace is taken out wherever it stands, leaving the
    // option and the path: "--replace --import-knowledge a.csv" becomes "--import-knowledge",
    // "a.csv".
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    // The count is tested first because at(0) and at(1) need both elements. --replace is accepted
    // with an import only.
    if (args.size() != 2 || !exchange::RuleExchange::isSupported(args.at(1)) ||
        (replace && args.at(0) != QStringLiteral("--import-knowledge")) ||
        (args.at(0) != QStringLiteral("--import-knowledge") &&
         args.at(0) != QStringLiteral("--export-knowledge"))) {
        complain(kUsage);
        return Usage;
    }
    // A running copy holds the knowledge base open and answers from it.
    SingleInstance instance(folder.root());
    // Claimed before either transfer opens the store. The instance is a local of this function, so
    // it covers the whole transfer.
    if (!instance.claim()) {
        complain(QStringLiteral("岚舟浏览器正在此文件夹中运行，请先关闭它再%1知识库。")
                     .arg(args.at(0) == QStringLiteral("--import-knowledge")
                              ? QStringLiteral("导入")
                              : QStringLiteral("导出")));
        return ProgramRunning;
    }
    if (args.at(0) == QStringLiteral("--export-knowledge"))
        return exportKnowledge(args.at(1), folder);
    return importKnowledge(args.at(1), replace, folder);
}

} // namespace kelvarin
