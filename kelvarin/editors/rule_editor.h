#pragma once

#include "rule_store.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kelvarin {

// The rule editor ("规则"): creates new rules (stays open for the next one) or changes the
// rule it was opened with (closes after saving). Every save goes through the rule store.
class RuleEditorDialog : public QDialog {
    Q_OBJECT
public:
    // rule: the stored rule to change; nullopt for new rules.
    RuleEditorDialog(RuleStore& store, std::optional<Rule> rule, QWidget* parent = nullptr);

    bool isNewRule() const { return !m_rule; }
    // A new rule for words a buyer wrote: they stand in the keyword field, to be trimmed.
    void prefillKeywords(const QString& words);

public slots:
    void appendKeywordSeparator(); // "#"
    void choosePicture();
    void chooseEmoji();
    void save();

private:
    void buildControls();
    void setTabOrderChain();
    void showRule();
    void refuse(const QString& text);
    QString extraAction() const;
    bool saveChange(Rule rule);
    bool saveNew(Rule rule, const QString& typedKeywords);
    void resetForNextRule();

    RuleStore& m_store;
    const std::optional<Rule> m_rule;

    QLineEdit* m_keywords = nullptr;
    QPushButton* m_separatorButton = nullptr;
    QComboBox* m_matchType = nullptr;
    QLineEdit* m_priority = nullptr;
    QPlainTextEdit* m_replyText = nullptr;
    QLineEdit* m_picture = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QLineEdit* m_emoji = nullptr;
    QPushButton* m_emojiButton = nullptr;
    QGroupBox* m_actionGroup = nullptr;
    QRadioButton* m_plainReply = nullptr;
    QRadioButton* m_replyAndMark = nullptr;
    QRadioButton* m_replyAndTransfer = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace kelvarin
