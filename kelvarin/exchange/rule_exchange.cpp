#include "rule_exchange.h"

#include "csv_codec.h"
#include "picture_package.h"
#include "rule_store.h"
#include "xlsx_reader.h"
#include "xlsx_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool RuleExchange::exportRules(const RuleStore& store, const QString& path, const QDir& workDir,
                               ExportResult* result, QString* errorText) {
    if (!isSupported(path)) {
        *errorText = kUnsupported.arg(path);
        return false;
    }
    QString error;
    const QVector<Rule> rules = store.rules(&error);
    if (!error.isEmpty()) {
        *errorText = error;
        return false;
    }
    *result = ExportResult();
    result->rules = rules.size();
    const SheetTable table = RuleSheet::tableOf(rules);
    if (isXlsx(path)) {
        if (!XlsxWriter::write(path, table, {RuleSheet::Priority}, errorText))
            return false;
    } else {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(CsvCodec::encode(table)) < 0 ||
            !file.commit()) {
            *errorText = QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString());
            return false;
        }
    }

    const QDir img(workDir.filePath(QStringLiteral("img")));
    QStringList names;
    for (const Rule& rule : rules) {
        const QString& name = rule.pictureFile;
        if (name.isEmpty() || names.contains(name) || result->missingPictures.contains(name))
            continue;
        if (PicturePackage::isPlainName(name) && QFileInfo(img.filePath(name)).isFile())
            names.append(name);
        else
            result->missingPictures.append(name);
    }
    if (names.isEmpty())
        return true;
    const QString package = PicturePackage::packagePathFor(path);
    if (!PicturePackage::write(package, img, names, errorText))
        return false;
    result->pictures = names.size();
    result->packagePath = package;
    return true;
}

bool RuleExchange::planImport(const QString& path, const RuleStore& store, const QDir& workDir,
                              RuleImportPlan* plan, QString* errorText) {
    if (!isSupported(path)) {
        *errorText = kUnsupported.arg(path);
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        *errorText = QStringLiteral("文件不存在：%1").arg(path);
        return false;
    }
    SheetTable table;
    if (isXlsx(path)) {
        if (!XlsxReader::read(path, &table, errorText))
            return false;
    } else {
        QFile file(path);
        if (file.size() > kMaxCsvBytes) {
            *errorText =
                QStringLiteral("文件过大（超过 %1 MB）：%2").arg(kMaxCsvBytes >> 20).arg(path);
            return false;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            *errorText = QStringLiteral("无法读取文件：%1（%2）").arg(path, file.errorString());
            return false;
        }
        table = CsvCodec::decode(file.read(kMaxCsvBytes));
    }
    QMap<QString, QByteArray> pictures;
    const QString package = PicturePackage::packagePathFor(path);
    if (QFileInfo::exists(package) && !PicturePackage::read(package, &pictures, errorText))
        return false;
    *plan = RuleImportPlan::build(table, store, workDir, pictures);
    return true;
}

} // namespace kelvarin::exchange
