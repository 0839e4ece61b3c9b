#pragma once

#include "settings_store.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kelvarin {

class AiClient;
class AiKeyStore;

// The page "智能回复": the knowledge base's switch and threshold, the AI model (switch, mode,
// hours, service, address, model, key, instructions, time-out, daily cap) with a connection
// test, the hand-off triggers and the merchant's own sensitive words. Saved through the
// settings store; the key only through the credential store, never into config.ini.
class SmartReplyPage : public QWidget {
    Q_OBJECT
public:
    explicit SmartReplyPage(SettingsStore& settings, QWidget* parent = nullptr);

    // Where the key is kept; without one the key field is disabled.
    void setKeyStore(AiKeyStore* keys);

public slots:
    void save();           // "保存设置"
    void testConnection(); // "测试连接"

signals:
    void saved();
    void connectionTested(bool ok, const QString& message);

private:
    void load();
    void onProviderChanged();
    QString providerId() const;

    SettingsStore& m_settings;
    QPointer<AiKeyStore> m_keys;
    AiClient* m_tester = nullptr;
    QCheckBox* m_knowledgeEnabled;
    QSpinBox* m_threshold;
    QCheckBox* m_aiEnabled;
    QComboBox* m_mode;
    QLineEdit* m_hours;
    QComboBox* m_provider;
    QLineEdit* m_baseUrl;
    QLineEdit* m_model;
    QLineEdit* m_key;
    QLabel* m_keyNote;
    QPushButton* m_test;
    QLabel* m_testResult;
    QSpinBox* m_timeout;
    QSpinBox* m_dailyCap;
    QPlainTextEdit* m_instructions;
    QLineEdit* m_handOffWords;
    QSpinBox* m_handOffCount;
    QLineEdit* m_handOffText;
    QCheckBox* m_handOffTransfer;
    QPlainTextEdit* m_sensitiveWords;
};

} // namespace kelvarin
