#pragma once

#include "reply_preview.h"
#include "settings.h"
#include "shop_choice.h"

#include <QGroupBox>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace kelvarin {

class KnowledgeStore;

class RuleMatcher;

// The settings the rule tester decides with: the running program's, and the reply for
// unmatched messages in force (the away reply while away mode is on).
struct TesterSettings {
    const Settings* settings = nullptr;           // nullptr: the program defaults
    std::function<QString()> defaultReplyInForce; // empty: the settings' default reply
    const KnowledgeStore* knowledge = nullptr;    // the shop's knowledge base; nullptr: none
    ShopChoices shops = {};                       // the shops rules may be kept for
};

// The rule tester: the merchant types what a buyer might write and sees at once which rule
// answers (its keywords and priority) and what goes out — the text with its line breaks,
// the picture, the big emoji, the extra action — or the default reply, or that nothing is
// sent. The decision is the dispatcher's own (previewReply), against the rules of the
// matcher it is given.
class RuleTesterPanel : public QGroupBox {
    Q_OBJECT
public:
    RuleTesterPanel(const QString& title, Qt::Orientation orientation, QWidget* parent = nullptr);

    void setSettings(const TesterSettings& settings);
    // The rules to test against (not owned); nullptr: none.
    void setMatcher(RuleMatcher* matcher);
    // Where the rules' pictures are looked up (the folder of data.db).
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    // Decides again for the sentence typed, after the rules or the settings changed.
    void retest();

    QLineEdit* sentenceEdit() const { return m_sentence; }
    // The shop whose rules answer ("" for every rule); shown while there are several shops.
    QComboBox* shopChooser() const { return m_shop; }
    void setShop(const QString& id);
    // The latest decision shown; nullopt while no sentence is typed.
    const std::optional<ReplyPreview>& preview() const { return m_preview; }

private:
    QString m_libraryFolder;
    void showPreview(const ReplyPreview& preview);
    void hideEmptyLines();
    QString verdictOf(const ReplyPreview& preview) const;
    void showOutput(const ReplyPreview& preview);
    void showStages(const ReplyPreview& preview, const QString& defaultReply);
    const Settings& settings() const;

    TesterSettings m_settings;
    Settings m_defaults = Settings::defaults();
    RuleMatcher* m_matcher = nullptr;
    std::optional<ReplyPreview> m_preview;

    QLineEdit* m_sentence = nullptr;
    QComboBox* m_shop = nullptr;
    QLabel* m_verdict = nullptr;
    QLabel* m_heard = nullptr;
    QPlainTextEdit* m_reply = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_action = nullptr;
    QLabel* m_stages = nullptr; // every stage's answer, in the order they are asked
    QScrollArea* m_stagesArea = nullptr;
};

} // namespace kelvarin
