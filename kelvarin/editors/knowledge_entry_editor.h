#pragma once

#include "knowledge_entry.h"

#include <QDialog>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kelvarin {

class KnowledgeStore;
class ReplyGuardrails;

// The editor of one knowledge entry ("知识"): its phrasings (one a line), the answer sent word
// for word, an optional picture from img, the goods it is for, its stage and the last day it
// holds. New entries and changes both go through the knowledge store; a refused entry keeps the
// dialog open with the reason shown.
class KnowledgeEntryEditor : public QDialog {
    Q_OBJECT
public:
    // entry: the stored entry to change; nullopt for a new one.
    KnowledgeEntryEditor(KnowledgeStore& store, const QString& libraryFolder,
                         std::optional<KnowledgeEntry> entry, QWidget* parent = nullptr);
    ~KnowledgeEntryEditor() override;

    // A new entry for words a buyer wrote: they stand as its first phrasing.
    void prefillQuestion(const QString& words);
    // The entry as the form holds it (the picture as typed).
    KnowledgeEntry formEntry() const;
    // The warning under the answer (a sensitive word), or "".
    QString answerWarning() const;
    // The id the last save stored; 0 before.
    qint64 savedId() const { return m_savedId; }

public slots:
    void choosePicture();
    void save();

private:
    void showEntry(const KnowledgeEntry& entry);
    void checkAnswer();

    KnowledgeStore& m_store;
    QString m_libraryFolder;
    std::optional<KnowledgeEntry> m_entry;
    std::unique_ptr<ReplyGuardrails> m_guardrails;
    qint64 m_savedId = 0;
    QPlainTextEdit* m_questions = nullptr;
    QPlainTextEdit* m_answer = nullptr;
    QLabel* m_answerWarning = nullptr;
    QLineEdit* m_picture = nullptr;
    QLineEdit* m_goods = nullptr;
    QComboBox* m_stage = nullptr;
    QCheckBox* m_hasEnd = nullptr;
    QDateEdit* m_validUntil = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace kelvarin
