/*
 * Builds the tabbed settings window and links its three pages to one settings store. The
 * constructor creates the pages, and a save on the general or the smart reply page emits
 * settingsSaved and then closes the dialog. What the rule tester needs gathers in m_tester, which
 * the setters change field by field and hand on to the rule page.
 */
#include "settings_dialog.h"

#include "form_style.h"
#include "general_settings_page.h"
#include "rule_library_page.h"
#include "smart_reply_page.h"

#include <QTabWidget>

namespace kelvarin {

SettingsDialog::SettingsDialog(SettingsStore& settings, RuleStore& store, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName("settingsDialog");
    setWindowTitle(QStringLiteral("系统管理"));
    setFont(formFont(13));
    makeFixedDialog(this, 1194, 702);

    m_general = new GeneralSettingsPage(settings);
    m_rules = new RuleLibraryPage(store);
    // The tester gets the address of the store's values, not a copy, so the store must outlive the
    // dialog.
    m_tester.settings = &m_settings.values();
    m_rules->setTesterSettings(m_tester);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pages");
    m_pages->setFont(formFont(15));
    m_pages->setGeometry(0, 0, 1194, 702);
    m_pages->addTab(m_general, QStringLiteral("常规设置"));
    m_pages->addTab(m_rules, QStringLiteral("规则库管理"));
    m_smart = new SmartReplyPage(settings);
    m_pages->addTab(m_smart, QStringLiteral("智能回复"));
    m_pages->setCurrentIndex(0);

    connect(m_general, &GeneralSettingsPage::saved, this, [this] {
        emit settingsSaved();
        accept();
    });
    connect(m_smart, &SmartReplyPage::saved, this, [this] {
        emit settingsSaved();
        accept();
    });
}

void SettingsDialog::setAiKeyStore(AiKeyStore* keys) {
    m_smart->setKeyStore(keys);
}

void SettingsDialog::setDefaultReplyInForce(std::function<QString()> defaultReplyInForce) {
    m_tester.defaultReplyInForce = std::move(defaultReplyInForce);
    // The whole struct is handed over again, so the fields set earlier must stay in m_tester.
    m_rules->setTesterSettings(m_tester);
}

void SettingsDialog::setKnowledge(const KnowledgeStore* knowledge) {
    m_tester.knowledge = knowledge;
    m_rules->setTesterSettings(m_tester);
}

void SettingsDialog::setShops(const ShopChoices& shops) {
    m_tester.shops = shops;
    m_rules->setTesterSettings(m_tester);
}

} // namespace kelvarin
