#pragma once

#include "result.h"
#include "rule_import_plan.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace kelvarin {
class RuleStore;
}

namespace kelvarin::exchange {

// The rule library to and from a file, the format by the file's extension (.csv, .xlsx).
// Pictures travel in the package beside the file (PicturePackage::packagePathFor): written
// when rules use pictures that exist in img/, read when it is there.
class RuleExchange {
public:
    struct ExportResult {
        int rules = 0;
        int pictures = 0;
        QString packagePath;         // empty when no package was written
        QStringList missingPictures; // named by rules but not in img/
    };

    static bool isSupported(const QString& path);

    // Writes the file (and the package) whole, or fails with the system's reason.
    static Result<ExportResult> exportRules(const RuleStore& store, const QString& path,
                                            const QDir& workDir);

    // Reads the whole file: its rows, or why it is refused (not there, not a plain file,
    // too large, a parse error naming the row).
    static Result<SheetRows> readSheet(const QString& path);

    // Reads the file (and its picture package) and plans the import; fails when the file or
    // the package cannot be read or is refused.
    static Result<RuleImportPlan> planImport(const QString& path, const RuleStore& store,
                                             const QDir& workDir,
                                             const ImportProgress& progress = {});

    static constexpr qint64 kMaxCsvBytes = qint64(64) << 20;
};

} // namespace kelvarin::exchange
