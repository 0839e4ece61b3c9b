#pragma once

#include "knowledge_entry.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace kelvarin {

class KnowledgeStore;

// The knowledge base page ("知识库"): the entries with a search and a view of the expired ones,
// add, change and remove, the synonym groups, import and export, and a tester that shows which
// entry a buyer's sentence finds, its score and whether it clears the threshold.
class KnowledgePage : public QWidget {
    Q_OBJECT
public:
    KnowledgePage(KnowledgeStore& store, const QString& libraryFolder, QWidget* parent = nullptr);

    // The entries the list shows, in its order.
    QVector<KnowledgeEntry> shownEntries() const { return m_shown; }
    // The tester's verdict for sentence (and goods id), as the page shows it.
    QString testSentence(const QString& sentence, const QString& goodsId = QString());

signals:
    void importFinished(bool ok, const QString& message);

public slots:
    void addEntry();
    // A new entry for a buyer's words: the editor opens with them as its first phrasing.
    void addEntryFor(const QString& words);
    void changeEntry();
    void removeEntry();
    void editSynonyms();
    void importEntries();
    // Reads path off the GUI thread, then stores its entries (after removing every entry when
    // replace is set); importFinished tells how it went, in the words shown to the merchant.
    void importFrom(const QString& path, bool replace);
    void exportEntries();
    void refresh();

private:
    std::optional<KnowledgeEntry> selectedEntry() const;
    void runTester();

    KnowledgeStore& m_store;
    QString m_libraryFolder;
    QVector<KnowledgeEntry> m_shown;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_expiredOnly = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_testSentence = nullptr;
    QLineEdit* m_testGoods = nullptr;
    QLabel* m_testResult = nullptr;
};

} // namespace kelvarin
