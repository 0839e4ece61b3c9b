/*
 * Runs rule export or import from the command line without opening a window, and gives back an
 * exit code. runRuleExchangeCommand() checks the arguments and hands over to exportRules() or
 * importRules(). An import is planned in full and reported before anything is written, so a file
 * with invalid rows changes no rules. Results go to stdout and errors to stderr.
 */
#include "rule_exchange_command.h"

#include "command_option.h"
#include "rule_exchange.h"
#include "rule_store.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace kelvarin {

namespace {

// Scripts can tell the outcomes apart by these values: 2 means the file was read but has invalid
// rows, 3 that the folder is in use.
enum ExitCode { Done = 0, Failed = 1, InvalidRows = 2, ProgramRunning = 3, Usage = 64 };

void say(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
}

void complain(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stderr);
}

const QString kUsage =
    QStringLiteral("用法：Kelvarin --export-rules 文件.csv|文件.xlsx\n"
                   "      Kelvarin --import-rules 文件.csv|文件.xlsx [--replace]");

int exportRules(const QString& path, const WorkFolder& folder) {
    const QDir here = QFileInfo(folder.dataDb()).dir();
    // Checked before opening, so a wrong folder gets a clear message instead of an export from a
    // library that isn't there.
    if (!QFileInfo(folder.dataDb()).isFile()) {
        complain(QStringLiteral("当前文件夹中没有规则库 data.db：%1").arg(here.absolutePath()));
        return Failed;
    }
    RuleStore store(folder.dataDb());
    QString error;
    if (!store.open(&error)) {
        complain(QStringLiteral("导出失败：%1").arg(error));
        return Failed;
    }
    const auto exported = exchange::RuleExchange::exportRules(store, path, here);
    if (!exported) {
        complain(QStringLiteral("导出失败：%1").arg(exported.error()));
        return Failed;
    }
    const auto& result = exported.value();
    say(QStringLiteral("已导出 %1 条规则到 %2").arg(result.rules).arg(path));
    if (!result.packagePath.isEmpty())
        say(QStringLiteral("%1 张图片已打包到 %2").arg(result.pictures).arg(result.packagePath));
    // A missing picture is only a notice; the export still returns Done.
    for (const QString& name : result.missingPictures)
        say(QStringLiteral("注意：图片“%1”在 img 文件夹中不存在，未打包").arg(name));
    return Done;
}

int importRules(const QString& path, bool replace, const WorkFolder& folder) {
    // A running copy keeps the library in memory and would not see the change.
    SingleInstance instance(folder.root());
    if (!instance.claim()) {
        complain(QStringLiteral("岚舟浏览器正在此文件夹中运行，请先关闭它再导入规则。"));
        return ProgramRunning;
    }
    const QDir here = QFileInfo(folder.dataDb()).dir();
    // Without data.db the plan is made against an empty library in memory, so that a refused
    // import leaves no file behind.
    const QString databasePath = folder.dataDb();
    const bool haveLibrary = QFileInfo(databasePath).isFile();
    RuleStore store(haveLibrary ? databasePath : QStringLiteral(":memory:"));
    QString error;
    if (!store.open(&error)) {
        complain(QStringLiteral("无法打开规则库：%1").arg(error));
        return Failed;
    }
    auto planned = exchange::RuleExchange::planImport(path, store, here);
    if (!planned) {
        complain(QStringLiteral("导入失败：%1").arg(planned.error()));
        return Failed;
    }
    const exchange::RuleImportPlan plan = std::move(planned).value();
    // The report is printed before the checks below, so the user sees the plan's lines even when
    // the import is refused.
    for (const QString& line : plan.reportLines())
        say(line);
    if (!plan.fileError().isEmpty())
        return Failed;
    if (!plan.canApply()) {
        complain(QStringLiteral("有无效行，未导入任何规则。"));
        return InvalidRows;
    }
    // Without --replace, rows whose first keyword matches an existing rule are left out; with it
    // they overwrite that rule.
    const auto mode = replace ? exchange::RuleImportPlan::Mode::AddAndReplace
                              : exchange::RuleImportPlan::Mode::AddNewOnly;
    // Opened only when there was no data.db, and only now that the plan has passed. With an
    // existing library it stays unopened and the rules go to store.
    RuleStore newLibrary(databasePath);
    if (!haveLibrary && !newLibrary.open(&error)) {
        complain(QStringLiteral("无法创建规则库：%1").arg(error));
        return Failed;
    }
    if (const Status applied = plan.apply(haveLibrary ? store : newLibrary, mode); !applied) {
        complain(applied.error());
        return Failed;
    }
    say(QStringLiteral("已导入 %1 条规则。").arg(plan.rulesWritten(mode)));
    // Tells the user about rows that were held back, for example 3 rows matching existing rules in
    // an import run without --replace.
    if (!replace && plan.count(exchange::ImportRow::Replaces) > 0)
        say(QStringLiteral("与已有规则首个关键词相同的 %1 行未导入（要替换请加 --replace）。")
                .arg(plan.count(exchange::ImportRow::Replaces)));
    return Done;
}

} // namespace

// Returns nullopt when neither option is given, which leaves the caller to start normally. That
// test comes before the QCoreApplication is created, since a process may have only one application
// object.
std::optional<int> runRuleExchangeCommand(int argc, char* argv[], const WorkFolder& folder) {
    if (!hasCommandOption(argc, argv, "--export-rules") &&
        !hasCommandOption(argc, argv, "--import-rules"))
        return std::nullopt;

    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    // Taken out wherever it stands, so two arguments must remain: the command, then the file.
    // "--import-rules a.csv --replace" leaves two and passes; "--export-rules a.csv --replace"
    // also leaves two but ends in the usage text, as replacing has no meaning for an export.
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (args.size() != 2 || !exchange::RuleExchange::isSupported(args.at(1)) ||
        (replace && args.at(0) != QStringLiteral("--import-rules"))) {
        complain(kUsage);
        return Usage;
    }
    if (args.at(0) == QStringLiteral("--export-rules"))
        return exportRules(args.at(1), folder);
    if (args.at(0) == QStringLiteral("--import-rules"))
        return importRules(args.at(1), replace, folder);
    complain(kUsage);
    return Usage;
}

} // namespace kelvarin
