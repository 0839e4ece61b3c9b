#include "statistics_command.h"
#include "command_option.h"

#include "activity_record.h"
#include "activity_statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace kelvarin {

namespace {

const char* const kOption = "--export-stats";
const QString kUsage = QStringLiteral("用法：Kelvarin --export-stats 文件.csv --days 天数（1-%1）")
                           .arg(ActivityRecord::kKeepDays);

int fail(const QString& text, int code) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return code;
}

int exportStatistics(const QStringList& args, const WorkFolder& folder) {
    QString file;
    int days = 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String(kOption) && hasValue && file.isEmpty()) {
            file = args[++i];
        } else if (arg == QLatin1String("--days") && hasValue && days == 0) {
            bool ok = false;
            days = args[++i].toInt(&ok);
            if (!ok || days < 1 || days > ActivityRecord::kKeepDays)
                return fail(QStringLiteral("天数无效：") + args[i] + QLatin1Char('\n') + kUsage, 2);
        } else {
            return fail(QStringLiteral("无法识别的参数：") + arg + QLatin1Char('\n') + kUsage, 2);
        }
    }
    if (file.isEmpty() || days == 0)
        return fail(kUsage, 2);

    const QString connection = QStringLiteral("statistics-command");
    int code = 0;
    {
        QString error;
        if (!ActivityStatistics::openFile(folder.journalDb(), connection, &error)) {
            code = fail(error, 1);
        } else {
            const ActivityStatistics statistics(QSqlDatabase::database(connection));
            const StatisticsPeriod period = StatisticsPeriod::lastDays(days);
            if (!statistics.exportCsv(period, file, &error))
                code = fail(QStringLiteral("导出失败：") + error, 1);
            else
                std::printf("%s\n", QStringLiteral("已导出%1天的统计数据到 %2")
                                        .arg(days)
                                        .arg(QDir::toNativeSeparators(file))
                                        .toLocal8Bit()
                                        .constData());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return code;
}

} // namespace

std::optional<int> runStatisticsCommand(int& argc, char** argv, const WorkFolder& folder) {
    if (!hasCommandOption(argc, argv, kOption))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    return exportStatistics(QCoreApplication::arguments(), folder);
}

} // namespace kelvarin
