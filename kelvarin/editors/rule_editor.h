#pragma once

#include "rule_store.h"
#include "rule_tester_panel.h"

#include <QDialog>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kelvarin {

class EmojiField;
class RuleMatcher;

// The rule editor ("规则"): creates new rules (stays open for the next one, every field
// cleared) or changes the rule it was opened with (closes after saving). Every save goes
// through the rule store; a rule that could not be carried out as entered is refused.
// Beside the form: the rule's picture and big emoji, and the rule tester over the library
// with this rule as it stands in the form, not yet saved.
class RuleEditorDialog : public QDialog {
    Q_OBJECT
public:
    // rule: the stored rule to change; nullopt for new rules.
    RuleEditorDialog(RuleStore& store, std::optional<Rule> rule, QWidget* parent = nullptr);
    ~RuleEditorDialog() override;

    bool isNewRule() const { return !m_rule; }
    // A new rule for words a buyer wrote: they stand in the keyword field, to be trimmed.
    void prefillKeywords(const QString& words);
    void setTesterSettings(const TesterSettings& settings);
    RuleTesterPanel* tester() const { return m_tester; }
    // The shop the rule is kept for ("全部店铺": every shop); shown while there are several.
    QComboBox* shopChooser() const { return m_shop; }
    // Decides the tester again now instead of after the short pause that follows typing.
    void retestNow();
    // The warning shown under the keywords (a keyword longer than 20 characters), or "".
    QString keywordWarning() const;
    // The warning shown while the reply names a sensitive word (empty: none).
    QString sensitiveWarning() const;

public slots:
    void appendKeywordSeparator(); // "#"
    void choosePicture();
    void chooseEmoji();
    void save();

private:
    void buildControls();
    void buildSideColumn();
    void setTabOrderChain();
    void showRule();
    void refuse(const QString& text);
    QString extraAction() const;
    bool saveChange(Rule rule);
    bool saveNew(Rule rule, const QString& typedKeywords);
    void resetForNextRule();
    void showPicturePreview();
    void showKeywordWarning();
    void showShopChooser();
    // The rule as the form holds it, for the tester; nullopt without a keyword.
    std::optional<Rule> ruleInForm() const;
    void scheduleRetest();

    RuleStore& m_store;
    const std::optional<Rule> m_rule;

    QLineEdit* m_keywords = nullptr;
    QPushButton* m_separatorButton = nullptr;
    QLabel* m_keywordWarning = nullptr;
    QLabel* m_sensitiveWarning = nullptr;
    const Settings* m_shopSettings = nullptr; // for the merchant's own sensitive words
    QComboBox* m_matchType = nullptr;
    QLineEdit* m_priority = nullptr;
    QPlainTextEdit* m_replyText = nullptr;
    QLineEdit* m_picture = nullptr;
    QPushButton* m_pictureButton = nullptr;
    EmojiField* m_emoji = nullptr;
    QPushButton* m_emojiButton = nullptr;
    QGroupBox* m_actionGroup = nullptr;
    QRadioButton* m_plainReply = nullptr;
    QRadioButton* m_replyAndMark = nullptr;
    QRadioButton* m_replyAndTransfer = nullptr;
    QGroupBox* m_shopGroup = nullptr;
    QComboBox* m_shop = nullptr;
    ShopChoices m_shops;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    QLabel* m_picturePreview = nullptr;
    QLabel* m_pictureNote = nullptr;
    QLabel* m_emojiPreview = nullptr;
    RuleTesterPanel* m_tester = nullptr;
    QTimer* m_retestTimer = nullptr;
    // The library with the form's rule, and the matcher over it; made anew on each change.
    RuleDictionary m_testLibrary;
    std::unique_ptr<RuleMatcher> m_testMatcher;
};

} // namespace kelvarin
