/*
 * Exports the statistics from the command line, without a window. runStatisticsCommand first
 * checks that its option is present, then creates a QCoreApplication and passes the arguments to
 * exportStatistics. That parses them, has journalsOf turn the shop's id into journal paths and
 * captions, opens the files under one named connection and writes the CSV. The exit code is 0 for
 * a written file, 1 when opening or exporting fails, and 2 for a wrong command line or an unknown
 * shop.
 */
#include "statistics_command.h"
#include "command_option.h"

#include "activity_record.h"
#include "activity_statistics.h"
#include "shop_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace kelvarin {

namespace {

const char* const kOption = "--export-stats";
const QString kAllShops = QStringLiteral("all");
const QString kUsage =
    QStringLiteral("用法：Kelvarin --export-stats 文件.csv --days 天数（1-%1）[--shop 店铺ID|%2]")
        .arg(ActivityRecord::kKeepDays)
        .arg(kAllShops);

// Hands back the code it was given, so that a caller can report and leave in one return.
int fail(const QString& text, int code) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return code;
}

// The journals of the shop asked for (every shop's that has one for all, in the shops'
// order) and how the figures name their shops.
struct ChosenJournals {
    QStringList paths;
    StatisticsShops shops;
    QString error;
};

// An unknown id comes back as error text with no paths, so the caller must look at error before it
// opens anything.
ChosenJournals journalsOf(const WorkFolder& folder, const QString& shopId) {
    ChosenJournals chosen;
    const ShopDirectory directory = ShopDirectory::read(folder.root());
    const bool several = directory.shops().size() > 1;
    if (shopId != kAllShops) {
        const Shop* shop = directory.shop(shopId);
        if (!shop) {
            chosen.error =
                QStringLiteral("没有这个店铺：%1（可选：%2）")
                    .arg(shopId, (directory.ids() << kAllShops).join(QStringLiteral("、")));
            return chosen;
        }
        chosen.paths << shop->folder.journalDb();
        if (several)
            chosen.shops.caption = shop->name;
        return chosen;
    }
    for (const Shop& shop : directory.shops()) {
        // A shop that never ran has no record: nothing to add. The first shop's is always
        // read, so that a folder without any record says so.
        if (!shop.isFirst() && !QFileInfo::exists(shop.folder.journalDb()))
            continue;
        chosen.paths << shop.folder.journalDb();
        chosen.shops.merged << shop.name;
    }
    if (several)
        chosen.shops.caption = QStringLiteral("全部店铺");
    // Merged names make sense only for two or more files, where they stand in the same order as
    // paths. With three shops of which only the first has a journal, one path is left and the
    // names go, while the caption still says all shops.
    if (chosen.paths.size() < 2)
        chosen.shops.merged.clear();
    return chosen;
}

int exportStatistics(const QStringList& args, const WorkFolder& folder) {
    QString file;
    QString shopId;
    int days = 0;
    // Starts after the program's name. Each option is taken once and only with a value: in "--days
    // 7 --days 30" the second --days finds days already set, falls through to the last branch and
    // is refused, as is an option at the very end.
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
        } else if (arg == QLatin1String("--shop") && hasValue && shopId.isEmpty()) {
            shopId = args[++i];
        } else {
            return fail(QStringLiteral("无法识别的参数：") + arg + QLatin1Char('\n') + kUsage, 2);
        }
    }
    if (file.isEmpty() || days == 0)
        return fail(kUsage, 2);

    // Every shop unless one is asked for: what the statistics view shows first.
    const ChosenJournals chosen = journalsOf(folder, shopId.isEmpty() ? kAllShops : shopId);
    if (!chosen.error.isEmpty())
        return fail(chosen.error, 2);

    const QString connection = QStringLiteral("statistics-command");
    int code = 0;
    {
        QString error;
        if (!ActivityStatistics::openFiles(chosen.paths, connection, &error)) {
            code = fail(error, 1);
        } else {
            const ActivityStatistics statistics(QSqlDatabase::database(connection), 180,
                                                chosen.shops);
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
    // Done after the block, when the statistics object and its database handle are gone: Qt wants
    // no handle in use when a connection is removed.
    QSqlDatabase::removeDatabase(connection);
    return code;
}

} // namespace

// argc is a reference because QCoreApplication keeps referring to it for as long as it lives.
std::optional<int> runStatisticsCommand(int& argc, char** argv, const WorkFolder& folder) {
    if (!hasCommandOption(argc, argv, kOption))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    return exportStatistics(QCoreApplication::arguments(), folder);
}

} // namespace kelvarin
