// Importing the largest rule files an import accepts, each planned and imported into an
// empty library in a fresh process (the bench started again with --import), so that the
// peak memory printed is the import's own:
//  - a CSV of 1,000,000 rules, just under the 64 MB a CSV may have;
//  - a workbook of 500,000 rules (its sheet stays under the 128 MB a part may unpack to);
//  - a CSV of 64 MB of empty lines (read, found empty and refused): what empty lines cost.
//
//   cmake --build build --target bench_rule_import && build/bench/exchange/bench_rule_import
//
// Figures, not a test: nothing here fails on a slow machine.

#include "csv_codec.h"
#include "process_memory.h"
#include "rule_exchange.h"
#include "rule_sheet.h"
#include "rule_store.h"
#include "whole_file.h"
#include "xlsx_reader.h"
#include "xlsx_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kelvarin;
using namespace kelvarin::exchange;

namespace {

constexpr int kCsvRules = 1000000;
constexpr int kXlsxRules = 500000;

SheetTable rulesTable(int count) {
    SheetTable table;
    table.reserve(count + 1);
    table.append(RuleSheet::headers());
    for (int i = 0; i < count; ++i)
        table.append({QStringLiteral("包含"), QStringLiteral("关键词%1").arg(i, 7, 10, QChar(u'0')),
                      QStringLiteral("第%1号今天发").arg(i), QString(), QString(),
                      QString(), QStringLiteral("100")});
    return table;
}

// Child: plan and import path into an empty library; prints
// "planMs importMs rules peakKiB" or "refused peakKiB message".
int importOnce(const QString& path) {
    QTemporaryDir folder;
    RuleStore store(folder.filePath(QStringLiteral("data.db")));
    if (!store.open())
        return 1;
    QElapsedTimer clock;
    clock.start();
    auto plan = RuleExchange::planImport(path, store, QDir(folder.path()));
    const qint64 planMs = clock.elapsed();
    if (!plan) {
        std::printf("refused %lld %s\n", test::peakResidentKb(), qUtf8Printable(plan.error()));
        return 0;
    }
    clock.restart();
    const Status applied = plan->apply(store, RuleImportPlan::Mode::AddNewOnly);
    const qint64 importMs = clock.elapsed();
    if (!applied) {
        std::printf("refused %lld %s\n", test::peakResidentKb(), qUtf8Printable(applied.error()));
        return 0;
    }
    std::printf("%lld %lld %d %lld\n", planMs, importMs, store.count(), test::peakResidentKb());
    return 0;
}

void measure(const QString& label, const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), path});
    child.waitForFinished(-1);
    const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
    const double mb = double(QFileInfo(path).size()) / (1 << 20);
    if (f.value(0) == QLatin1String("refused"))
        std::printf("%-34s %7.1f MB file  refused  peak %6.0f MB  (%s)\n", qUtf8Printable(label),
                    mb, f.value(1).toDouble() / 1024, qUtf8Printable(f.mid(2).join(u' ')));
    else if (f.size() == 4)
        std::printf("%-34s %7.1f MB file  plan %6.1f s  import %6.1f s  %d rules  peak %6.0f MB\n",
                    qUtf8Printable(label), mb, f[0].toDouble() / 1000, f[1].toDouble() / 1000,
                    f[2].toInt(), f[3].toDouble() / 1024);
    else
        std::printf("%-34s failed: %s\n", qUtf8Printable(label),
                    child.readAllStandardError().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--import"))
        return importOnce(args[2]);

    QTemporaryDir files;
    const QString csv = files.filePath(QStringLiteral("rules.csv"));
    const QString xlsx = files.filePath(QStringLiteral("rules.xlsx"));
    const QString blank = files.filePath(QStringLiteral("blank.csv"));
    if (!WholeFile::write(csv, CsvCodec::encode(rulesTable(kCsvRules))) ||
        !XlsxWriter::write(xlsx, rulesTable(kXlsxRules), {RuleSheet::Priority}) ||
        !WholeFile::write(blank, QByteArray(RuleExchange::kMaxCsvBytes, '\n'))) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    std::printf("limits: %lld MB a CSV, %lld MB a workbook part, %d rows, %d columns, "
                "%d characters a cell\n",
                RuleExchange::kMaxCsvBytes >> 20, XlsxReader::kMaxPartBytes >> 20,
                SheetLimits::kMaxRows, SheetLimits::kMaxColumns, SheetLimits::kMaxCellCharacters);
    measure(QStringLiteral("CSV, 1,000,000 rules"), csv);
    measure(QStringLiteral("XLSX, 500,000 rules"), xlsx);
    measure(QStringLiteral("CSV, 64 MB of empty lines"), blank);
    return 0;
}
