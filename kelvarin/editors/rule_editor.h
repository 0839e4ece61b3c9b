#pragma once

#include "rule_dictionary.h"
#include "rule_edit_request.h"
#include "rule_store.h"

#include <QDialog>
#include <QPoint>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kelvarin {

// The rule editor ("规则"): creates a new rule (request id "0"; stays open for the next one)
// or changes the requested row (closes after saving). Every save writes the table through
// the rule query and updates the rule dictionary in the same step.
class TruleSeting : public QDialog {
    Q_OBJECT
public:
    // Opens what ruleEditRequest() asks for.
    TruleSeting(TDataModule1& data, RuleDictionary& dictionary, QWidget* parent = nullptr);

    // The mouse position when the emoji button was pressed; the picker places itself by it.
    QPoint point;

    // The first "#"-separated part of the keyword text (as typed) that some stored sKey
    // contains, "" for an empty part; nullopt when no part is in use. Leaves the rule query
    // holding the last look-up's rows.
    std::optional<QString> isAlredyIn(const QString& str);

public slots:
    void Button1Click(); // "#"
    void Button2Click(); // choose a picture
    void Button3Click(); // choose a big emoji
    void btnSaveClick();
    void btnCancelClick();

protected:
    void done(int result) override; // every way of closing resets the request

private:
    void buildControls();
    void setTabOrderChain();
    void FormCreate();
    void refuse(const QString& text);
    QString extraAction() const;
    bool saveChange(const QString& key, const QString& sortText, qint32 sort,
                    const RuleFields& fields);
    bool saveNew(const QString& typedKey, const QString& key, const QString& sortText, qint32 sort,
                 const RuleFields& fields);
    void resetForNextRule();
    // isAlredyIn, telling a failed look-up (error set) from a free keyword.
    std::optional<QString> checkKeys(const QString& str, QString* error);

    TDataModule1& m_data;
    RuleDictionary& m_dictionary;
    const RuleEditRequest m_request; // as it stood when the editor opened

    QLineEdit* edKey = nullptr;
    QPushButton* Button1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* edSort = nullptr;
    QPlainTextEdit* replyMemo = nullptr;
    QLineEdit* edImg = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* edEmm = nullptr;
    QPushButton* Button3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace kelvarin
