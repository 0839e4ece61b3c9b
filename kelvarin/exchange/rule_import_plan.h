#pragma once

#include "result.h"
#include "rule_sheet.h"
#include "rule_store.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <functional>

namespace kelvarin::exchange {

// One row of a spreadsheet on its way into the library.
struct ImportRow {
    enum Kind {
        New,      // no keyword of it is in use
        Replaces, // a stored rule has the same first keyword
        Overlaps, // a keyword is part of a stored rule's keywords, but no rule to replace
        Invalid,
    };
    int line = 0; // the spreadsheet's row number, the header being row 1
    Kind kind = New;
    Rule rule;
    QStringList problems;     // why the row is invalid
    QVector<qint64> replaces; // ids of the stored rules it replaces
    QString keywordInUse;     // the keyword found in the library
    QString blockingRule;     // Overlaps: the keywords of the stored rule that holds it
};

// Told how far planning is (0-100); answers false to stop it.
using ImportProgress = std::function<bool(int percent)>;

// What an import would do, worked out before anything is written: the rows read from the
// spreadsheet, checked and compared with the library. Applied as one change.
class RuleImportPlan {
public:
    enum class Mode { AddNewOnly, AddAndReplace };

    // rows: the rows with text, header first. pictures: the picture package beside the file
    // (by name). progress, when given, is asked now and then; when it answers false the plan
    // stops with the file error kCancelled.
    // The rows are taken (each row's cells go once it is planned, to keep the peak low).
    static RuleImportPlan build(SheetRows rows, const RuleStore& store, const QDir& workDir,
                                const QMap<QString, QByteArray>& pictures = {},
                                const ImportProgress& progress = {});
    static const QString kCancelled;

    QString fileError() const { return m_fileError; } // the file as a whole cannot be read
    const QVector<ImportRow>& rows() const { return m_rows; }
    int count(ImportRow::Kind kind) const;
    bool canApply() const { return m_fileError.isEmpty() && count(ImportRow::Invalid) == 0; }

    // The rules the mode writes, in the spreadsheet's order.
    int rulesWritten(Mode mode) const;

    // Copies the pictures the written rules need into img/ and stores the rules in one
    // transaction; on failure the library and img/ are left as they were.
    Status apply(RuleStore& store, Mode mode) const;

    // The counts and every invalid or skipped row, one line each, for the merchant.
    QStringList reportLines() const;
    static QString describe(const ImportRow& row);
    // Why an Overlaps row is skipped, naming the stored rule that blocks it.
    static QString overlapReason(const ImportRow& row);

private:
    // What only the file as a whole shows: a keyword given twice in it, a packed picture
    // that is no JPEG.
    void refuseWithinFile();

    QString m_fileError;
    QVector<ImportRow> m_rows;
    QDir m_workDir;
    QMap<QString, QByteArray> m_pictures;
};

} // namespace kelvarin::exchange
