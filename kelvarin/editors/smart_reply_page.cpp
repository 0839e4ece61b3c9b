/*
 * Edits the settings for answers beyond keyword rules: the knowledge base, the AI service, the
 * hand-off to a person and the sensitive words. load copies the store's values into the widgets,
 * and save builds a new Settings from them and writes it in one step. The API key takes a separate
 * path: it goes to the AiKeyStore under the service's id and is not shown again. onProviderChanged
 * keeps the key field and the placeholders in step with the chosen service. testConnection tries
 * the values as typed, without saving them, through a client of its own.
 */
#include "smart_reply_page.h"

#include "ai_client.h"
#include "ai_key_store.h"
#include "ai_providers.h"
#include "answer_stages.h"
#include "message_box.h"
#include "profile_file.h"
#include "reply_guardrails.h"
#include "settings_schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("智能回复");

QSpinBox* spin(const char* name, int low, int high, const QString& suffix = QString()) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setSuffix(suffix);
    return box;
}

template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

SmartReplyPage::SmartReplyPage(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings),
      m_knowledgeEnabled(
          named(new QCheckBox(QStringLiteral("用知识库回答规则之外的问题")), "knowledgeEnabled")),
      m_threshold(spin("knowledgeThreshold", 1, 100, QStringLiteral(" %"))),
      m_aiEnabled(
          named(new QCheckBox(QStringLiteral("启用 AI 回复（需要网络和 AI 服务）")), "aiEnabled")),
      m_mode(named(new QComboBox, "aiMode")), m_hours(named(new QLineEdit, "aiHours")),
      m_provider(named(new QComboBox, "aiProvider")), m_baseUrl(named(new QLineEdit, "aiBaseUrl")),
      m_model(named(new QLineEdit, "aiModel")), m_key(named(new QLineEdit, "aiKey")),
      m_keyNote(named(new QLabel, "aiKeyNote")),
      m_test(named(new QPushButton(QStringLiteral("测试连接")), "aiTest")),
      m_testResult(named(new QLabel, "aiTestResult")),
      m_timeout(spin("aiTimeout", 1, 120, QStringLiteral(" 秒"))),
      m_dailyCap(spin("aiDailyCap", 0, 100000)),
      m_instructions(named(new QPlainTextEdit, "aiInstructions")),
      m_handOffWords(named(new QLineEdit, "handOffWords")),
      m_handOffCount(spin("handOffCount", 0, 20)),
      m_handOffText(named(new QLineEdit, "handOffText")),
      m_handOffTransfer(
          named(new QCheckBox(QStringLiteral("转人工时转移会话（按“会话转移为第几位客服”）")),
                "handOffTransfer")),
      m_sensitiveWords(named(new QPlainTextEdit, "sensitiveWords")) {
    // The index is the value kept in aiMode, and save tests for 2, so the order of these entries
    // must not change.
    m_mode->addItems({QStringLiteral("自动发送"), QStringLiteral("仅建议（填入输入框，由您发送）"),
                      QStringLiteral("仅在设定时段自动发送")});
    // The id is stored as item data; load finds the entry by it and providerId reads it back.
    for (const AiProvider& provider : aiProviders())
        m_provider->addItem(provider.name, provider.id);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("留空则不改动已保存的密钥"));
    m_hours->setPlaceholderText(QStringLiteral("09:00-22:00"));
    // A spin box shows this text at its minimum. Both ranges start at 0, so 0 calls a day reads
    // “不限” and 0 unanswered messages reads “不转”.
    m_dailyCap->setSpecialValueText(QStringLiteral("不限"));
    m_handOffCount->setSpecialValueText(QStringLiteral("不转"));
    // The text comes from the client, so any markup in it is shown as plain characters instead of
    // being rendered.
    m_testResult->setTextFormat(Qt::PlainText);
    m_testResult->setWordWrap(true);
    m_keyNote->setTextFormat(Qt::PlainText);
    m_keyNote->setWordWrap(true);
    m_instructions->setMaximumHeight(70);
    m_sensitiveWords->setMaximumHeight(50);
    m_sensitiveWords->setPlaceholderText(QStringLiteral("用逗号或换行分隔，例如：私聊,加群"));

    auto* knowledge = new QGroupBox(QStringLiteral("知识库"));
    auto* knowledgeForm = new QFormLayout(knowledge);
    knowledgeForm->addRow(m_knowledgeEnabled);
    knowledgeForm->addRow(QStringLiteral("匹配度达到"), m_threshold);

    auto* ai = new QGroupBox(QStringLiteral("AI 回复"));
    auto* aiForm = new QFormLayout(ai);
    aiForm->addRow(m_aiEnabled);
    aiForm->addRow(QStringLiteral("回复方式"), m_mode);
    aiForm->addRow(QStringLiteral("时段"), m_hours);
    aiForm->addRow(QStringLiteral("AI 服务"), m_provider);
    aiForm->addRow(QStringLiteral("接口地址"), m_baseUrl);
    aiForm->addRow(QStringLiteral("模型"), m_model);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_key, 1);
    keyRow->addWidget(m_test);
    aiForm->addRow(QStringLiteral("API 密钥"), keyRow);
    aiForm->addRow(QString(), m_keyNote);
    aiForm->addRow(QString(), m_testResult);
    aiForm->addRow(QStringLiteral("超时"), m_timeout);
    aiForm->addRow(QStringLiteral("每日最多调用"), m_dailyCap);
    aiForm->addRow(QStringLiteral("店铺说明"), m_instructions);

    auto* handOff = new QGroupBox(QStringLiteral("转人工与敏感词"));
    auto* handOffForm = new QFormLayout(handOff);
    handOffForm->addRow(QStringLiteral("转人工关键词"), m_handOffWords);
    handOffForm->addRow(QStringLiteral("连续未解答几条后转人工"), m_handOffCount);
    handOffForm->addRow(QStringLiteral("转人工时发送"), m_handOffText);
    handOffForm->addRow(m_handOffTransfer);
    auto* builtIn = new QLabel(QStringLiteral("内置敏感词：") +
                               GuardrailLists::builtInSensitiveWords().join(QStringLiteral("、")));
    builtIn->setTextFormat(Qt::PlainText);
    builtIn->setWordWrap(true);
    handOffForm->addRow(builtIn);
    handOffForm->addRow(QStringLiteral("自定义敏感词"), m_sensitiveWords);

    auto* saveButton = named(new QPushButton(QStringLiteral("保存设置")), "save");
    auto* left = new QVBoxLayout;
    left->addWidget(knowledge);
    left->addWidget(handOff);
    left->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(ai, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(columns, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(saveButton);
    page->addLayout(bar);

    connect(saveButton, &QPushButton::clicked, this, &SmartReplyPage::save);
    connect(m_test, &QPushButton::clicked, this, &SmartReplyPage::testConnection);
    connect(m_provider, &QComboBox::currentIndexChanged, this, &SmartReplyPage::onProviderChanged);
    load();
}

// The constructor has already set up the key field through load, so it is set up again now that
// the store is known. Passing nullptr disables the field.
void SmartReplyPage::setKeyStore(AiKeyStore* keys) {
    m_keys = keys;
    onProviderChanged();
}

QString SmartReplyPage::providerId() const {
    return m_provider->currentData().toString();
}

void SmartReplyPage::load() {
    const Settings& s = m_settings.values();
    m_knowledgeEnabled->setChecked(s.knowledgeEnabled);
    m_threshold->setValue(s.knowledgeThreshold);
    m_aiEnabled->setChecked(s.aiEnabled);
    // Keeps a stored mode that is out of range on an existing entry: 7 becomes 2 and -1 becomes 0.
    m_mode->setCurrentIndex(qBound(0, s.aiMode, 2));
    m_hours->setText(s.aiHours);
    // findData gives -1 for an id that is not in the box, and qMax turns that into the first
    // entry.
    m_provider->setCurrentIndex(qMax(0, m_provider->findData(aiProvider(s.aiProvider).id)));
    m_baseUrl->setText(s.aiBaseUrl);
    m_model->setText(s.aiModel);
    m_timeout->setValue(s.aiTimeoutSeconds);
    m_dailyCap->setValue(s.aiDailyCap);
    m_instructions->setPlainText(s.aiInstructions);
    m_handOffWords->setText(s.handOffWords);
    m_handOffCount->setValue(s.handOffUnansweredInRow);
    m_handOffText->setText(s.handOffText);
    m_handOffTransfer->setChecked(s.handOffTransfer);
    m_sensitiveWords->setPlainText(s.extraSensitiveWords);
    // Needed although the box has its own connection: setCurrentIndex sends no signal when the
    // index stays the same, for example when the first service is already selected.
    onProviderChanged();
}

void SmartReplyPage::onProviderChanged() {
    const AiProvider provider = aiProvider(providerId());
    m_baseUrl->setPlaceholderText(provider.baseUrl);
    m_model->setPlaceholderText(provider.defaultModel);
    // A key can be typed only if the service needs one and there is a store to keep it; save
    // relies on isEnabled for this.
    m_key->setEnabled(provider.needsKey && m_keys);
    // A key typed for one service must not be tested with, or saved under the id of, another.
    m_key->clear();
    if (!provider.needsKey)
        m_keyNote->setText(QStringLiteral("此服务不需要密钥。"));
    else if (!m_keys)
        m_keyNote->setText(QStringLiteral("密钥无处保存：请从主窗口打开设置。"));
    else if (m_keys->isSessionOnly())
        m_keyNote->setText(AiKeyStore::sessionOnlyMessage());
    else
        m_keyNote->setText(QStringLiteral("密钥保存在系统凭据存储中，不写入任何文件。"));
}

void SmartReplyPage::save() {
    QTime from;
    QTime to;
    // The hours are checked only in the timed mode, index 2; in the other modes they are saved as
    // typed, apart from outer spaces.
    if (m_mode->currentIndex() == 2 && !parseHours(m_hours->text(), &from, &to)) {
        MessageBox::show(this, kTitle, QStringLiteral("时段请写成“09:00-22:00”的样子。"),
                         QMessageBox::Warning);
        return;
    }
    // Starts from the current values so that settings this page has no widget for are kept.
    Settings next = m_settings.values();
    next.knowledgeEnabled = m_knowledgeEnabled->isChecked();
    next.knowledgeThreshold = m_threshold->value();
    next.aiEnabled = m_aiEnabled->isChecked();
    next.aiMode = m_mode->currentIndex();
    next.aiHours = m_hours->text().trimmed();
    next.aiProvider = providerId();
    next.aiBaseUrl = m_baseUrl->text().trimmed().left(ProfileFile::kMaxValueLength);
    next.aiModel = m_model->text().trimmed().left(ProfileFile::kMaxValueLength);
    next.aiTimeoutSeconds = m_timeout->value();
    next.aiDailyCap = m_dailyCap->value();
    // Line breaks do not survive config.ini: the instructions are kept on one line.
    next.aiInstructions =
        m_instructions->toPlainText().simplified().left(ProfileFile::kMaxValueLength);
    next.handOffWords = m_handOffWords->text().trimmed().left(ProfileFile::kMaxValueLength);
    next.handOffUnansweredInRow = m_handOffCount->value();
    next.handOffText = m_handOffText->text().trimmed().left(ProfileFile::kMaxValueLength);
    next.handOffTransfer = m_handOffTransfer->isChecked();
    QString extra = m_sensitiveWords->toPlainText();
    // Puts the words on one line, with commas in place of line breaks: 私聊 and 加群 on two lines
    // become “私聊,加群”.
    extra.replace(QLatin1Char('\n'), QLatin1Char(','));
    next.extraSensitiveWords = extra.trimmed().left(ProfileFile::kMaxValueLength);
    // On failure the page returns before the key is stored and before saved is emitted, so
    // SettingsDialog stays open with the entries as typed.
    if (const Status saved = m_settings.replaceAll(next); !saved) {
        MessageBox::error(this,
                          QStringLiteral("设置保存失败，config.ini 未改动：%1").arg(saved.error()));
        return;
    }
    // The key goes to the credential store only, and only when one was typed.
    if (m_keys && m_key->isEnabled() && !m_key->text().isEmpty())
        m_keys->save(providerId(), m_key->text());
    // Keeps the key from staying in the field, where a second save would store it again.
    m_key->clear();
    MessageBox::show(this, kTitle, QStringLiteral("设置成功"), QMessageBox::Information);
    // Emitted last, since SettingsDialog closes on it.
    emit saved();
}

void SmartReplyPage::testConnection() {
    const AiProvider provider = aiProvider(providerId());
    AiClientSettings limits;
    // An empty field stands for the service's default, the same one shown as its placeholder.
    limits.baseUrl =
        m_baseUrl->text().trimmed().isEmpty() ? provider.baseUrl : m_baseUrl->text().trimmed();
    limits.model =
        m_model->text().trimmed().isEmpty() ? provider.defaultModel : m_model->text().trimmed();
    limits.needsKey = provider.needsKey;
    limits.listsModels = provider.listsModels;
    // The box counts seconds, the client milliseconds: 30 becomes 30000.
    limits.timeoutMs = m_timeout->value() * 1000;
    limits.attempts = 1;
    // Ends an earlier test: deleting the client also drops its connections, including the one that
    // waits for a stored key.
    delete m_tester;
    m_tester = new AiClient(this);
    m_tester->setSettings(limits);
    m_test->setEnabled(false);
    m_testResult->setText(QStringLiteral("正在测试…"));
    AiClient* tester = m_tester;
    connect(tester, &AiClient::connectionTested, this,
            [this, tester](bool ok, const QString& text) {
                // A result from a client that has since been replaced must not enable the button
                // or overwrite the newer text.
                if (tester != m_tester)
                    return;
                m_test->setEnabled(true);
                m_testResult->setText(
                    (ok ? QStringLiteral("连接成功：") : QStringLiteral("连接失败：")) + text);
                emit connectionTested(ok, text);
            });
    // The key typed now, else the one kept for this service.
    if (!provider.needsKey || !m_key->text().isEmpty() || !m_keys) {
        // Also reached when there is no store to ask; with nothing typed, the test then runs with
        // an empty key.
        tester->setApiKey(m_key->text());
        tester->testConnection();
        return;
    }
    connect(
        m_keys, &AiKeyStore::keyLoaded, tester,
        [tester, id = provider.id](const QString& account, const QString& key) {
            if (account != id)
                return;
            tester->setApiKey(key);
            tester->testConnection();
        },
        Qt::SingleShotConnection);
    // Called after the connection is made, so that a key delivered during the call itself is not
    // missed.
    m_keys->load(provider.id);
}

} // namespace kelvarin
