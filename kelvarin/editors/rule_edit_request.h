#pragma once

#include <QString>

namespace kelvarin {

// What the rule list asks the rule editor to open: the stored values of one row, or
// id "0" for a new rule. One per process; the editor reads it when created and resets
// it with freeValue() when it closes.
struct RuleEditRequest {
    static inline const QString kNewRuleId = QStringLiteral("0");

    QString id = kNewRuleId;
    QString sType = QStringLiteral("包含");
    QString sKey;
    QString sReply; // line breaks in stored form (backslash and "n")
    QString sort = QStringLiteral("100");
    QString sReplyImg;
    QString bigEmm;
    QString sAction;

    bool isNewRule() const { return id == kNewRuleId; }
    // Back to a new-rule request; bigEmm and sAction are left as they are.
    void freeValue();
};

// The process-wide request.
RuleEditRequest& ruleEditRequest();

} // namespace kelvarin
