/*
 * Moves the rule library between the store and a .csv or .xlsx file, together with its picture
 * package. Export writes the sheet first and then packs the pictures that the rules name and img/
 * holds. Import goes through readSheet, which limits what it opens, then reads a package if one
 * lies beside the sheet, and hands rows and pictures to RuleImportPlan::build. Nothing is stored
 * here: planImport returns a plan for the caller to apply.
 */
#include "rule_exchange.h"

#include "csv_codec.h"
#include "picture_package.h"
#include "rule_store.h"
#include "whole_file.h"
#include "xlsx_reader.h"
#include "xlsx_writer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kelvarin::exchange {

namespace {

bool isXlsx(const QString& path) {
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

bool isCsv(const QString& path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

const QString kUnsupported = QStringLiteral("只支持 .csv 和 .xlsx 文件：%1");

} // namespace

bool RuleExchange::isSupported(const QString& path) {
    return isCsv(path) || isXlsx(path);
}

Result<RuleExchange::ExportResult>
RuleExchange::exportRules(const RuleStore& store, const QString& path, const QDir& workDir) {
    using Failure = Result<ExportResult>;
    if (!isSupported(path))
        return Failure::failure(kUnsupported.arg(path));
    QString error;
    // An empty library is a valid result, so failure is told by the error text and not by the
    // list.
    const QVector<Rule> rules = store.rules(&error);
    if (!error.isEmpty())
        return Failure::failure(error);
    ExportResult result;
    result.rules = rules.size();
    const Status written =
        isXlsx(path) ? XlsxWriter::write(path, RuleSheet::tableOf(rules), {RuleSheet::Priority})
                     : WholeFile::write(path, CsvCodec::encode(RuleSheet::tableOf(rules)));
    if (!written)
        return Failure::failure(written.error());

    const QDir img(workDir.filePath(QStringLiteral("img")));
    QStringList names;
    // Each name ends up once, either in names or in missingPictures, however many rules share it.
    for (const Rule& rule : rules) {
        const QString& name = rule.pictureFile;
        if (name.isEmpty() || names.contains(name) || result.missingPictures.contains(name))
            continue;
        // The name is checked before a path is built from it, so a name with a folder part is
        // listed as missing without looking outside img/.
        if (PicturePackage::isPlainName(name) && QFileInfo(img.filePath(name)).isFile())
            names.append(name);
        else
            result.missingPictures.append(name);
    }
    if (names.isEmpty())
        return result;
    const QString package = PicturePackage::packagePathFor(path);
    if (Status packed = PicturePackage::write(package, img, names); !packed)
        return Failure::failure(packed.error());
    result.pictures = names.size();
    result.packagePath = package;
    return result;
}

Result<SheetRows> RuleExchange::readSheet(const QString& path) {
    using Failure = Result<SheetRows>;
    if (!isSupported(path))
        return Failure::failure(kUnsupported.arg(path));
    const QFileInfo info(path);
    // exists() follows links and is false for a broken one; such a link goes on to the message
    // below that mentions it.
    if (!info.exists() && !info.isSymLink())
        return Failure::failure(QStringLiteral("文件不存在：%1").arg(path));
    if (info.isDir())
        return Failure::failure(QStringLiteral("这是一个文件夹，不是表格文件：%1").arg(path));
    // A pipe or a device never ends or never holds a table; reading one would hang.
    if (!info.isFile())
        return Failure::failure(
            QStringLiteral("这不是普通文件（是设备、管道或失效的链接），无法导入：%1").arg(path));
    if (isXlsx(path))
        return XlsxReader::read(path);
    QFile file(path);
    // An early refusal by the reported size, which saves reading a large file. The bounded read
    // below is what enforces the limit.
    if (file.size() > kMaxCsvBytes)
        return Failure::failure(
            QStringLiteral("文件过大（超过 %1 MB）：%2").arg(kMaxCsvBytes >> 20).arg(path));
    // Cleared first and saved right after the failure, so the reason given belongs to this open
    // and not to an earlier or later call.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int errorNumber = errno;
        return Failure::failure(QStringLiteral("无法读取文件：%1（%2）")
                                    .arg(path, WholeFile::reason(file, errorNumber)));
    }
    // Asks for one byte over the limit: 67108864 bytes pass, and a 67108865th shows that the file
    // is larger, even if it grew after the size was taken.
    QByteArray bytes = file.read(kMaxCsvBytes + 1);
    if (bytes.size() > kMaxCsvBytes)
        return Failure::failure(
            QStringLiteral("文件过大（超过 %1 MB）：%2").arg(kMaxCsvBytes >> 20).arg(path));
    // The bytes go as soon as they are text: the peak is the text and the rows.
    Result<QString> text = CsvCodec::decodeText(bytes);
    bytes = QByteArray();
    if (!text)
        return Failure::failure(text.error());
    return CsvCodec::parse(text.value());
}

Result<RuleImportPlan> RuleExchange::planImport(const QString& path, const RuleStore& store,
                                                const QDir& workDir,
                                                const ImportProgress& progress) {
    using Failure = Result<RuleImportPlan>;
    Result<SheetRows> rows = readSheet(path);
    if (!rows)
        return Failure::failure(rows.error());
    QMap<QString, QByteArray> pictures;
    const QString package = PicturePackage::packagePathFor(path);
    // No package is no error: the rows' pictures are then looked for in img/ alone.
    if (QFileInfo::exists(package)) {
        Result<QMap<QString, QByteArray>> read = PicturePackage::read(package);
        if (!read)
            return Failure::failure(read.error());
        pictures = std::move(read).value();
    }
    // Called once both files are read. An empty progress is skipped, and a false answer cancels.
    if (progress && !progress(0))
        return Failure::failure(RuleImportPlan::kCancelled);
    RuleImportPlan plan =
        RuleImportPlan::build(std::move(rows).value(), store, workDir, pictures, progress);
    // Only cancelling becomes a failure here. Other file errors, such as a missing header column,
    // stay in the returned plan, so callers must look at fileError() too.
    if (plan.fileError() == RuleImportPlan::kCancelled)
        return Failure::failure(RuleImportPlan::kCancelled);
    return plan;
}

} // namespace kelvarin::exchange
