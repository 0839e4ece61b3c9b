#pragma once

#include "rule_tester_panel.h"
#include "settings_store.h"

#include <QDialog>
#include <functional>

class QTabWidget;

namespace kelvarin {

class AiKeyStore;
class GeneralSettingsPage;
class KnowledgeStore;
class RuleLibraryPage;
class RuleStore;
class SmartReplyPage;

// The settings dialog ("系统管理"): the general settings, the rule library and the answers
// beyond keywords.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // settings: the running program's settings, shown when the dialog opens and saved by
    // "保存设置".
    SettingsDialog(SettingsStore& settings, RuleStore& store, QWidget* parent = nullptr);

    // The reply for unmatched messages in force (the away reply in away mode), for the rule
    // tester; the settings' default reply unless set.
    void setDefaultReplyInForce(std::function<QString()> defaultReplyInForce);

    // Where the AI key is kept (the shop's credential store).
    void setAiKeyStore(AiKeyStore* keys);
    // The knowledge base the rule tester shows the answers of.
    void setKnowledge(const KnowledgeStore* knowledge);
    // The shops open now, for keeping a rule for one of them; empty with one shop.
    void setShops(const ShopChoices& shops);

    GeneralSettingsPage* generalPage() const { return m_general; }
    SmartReplyPage* smartReplyPage() const { return m_smart; }
    RuleLibraryPage* rulePage() const { return m_rules; }

signals:
    // The running settings were changed by a save.
    void settingsSaved();

private:
    SettingsStore& m_settings;
    QTabWidget* m_pages = nullptr;
    GeneralSettingsPage* m_general = nullptr;
    RuleLibraryPage* m_rules = nullptr;
    SmartReplyPage* m_smart = nullptr;
    TesterSettings m_tester;
};

} // namespace kelvarin
