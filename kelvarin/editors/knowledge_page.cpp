/*
 * Builds the knowledge base page and keeps its table in step with the store. No command patches
 * table rows itself: editing, removal and import go to the store, and its knowledgeChanged signal
 * leads back to refresh, which also runs when the search or the expired filter changes. refresh
 * fills m_shown and the table in the same order, so a table row is an index into m_shown, and that
 * is how change and remove find their entry. The tester asks the store directly and so ignores the
 * search and the filter. An import reads its file on a worker thread and comes back to the GUI
 * thread before it touches the store.
 */
#include "knowledge_page.h"

#include "form_style.h"
#include "knowledge_entry_editor.h"
#include "knowledge_exchange.h"
#include "knowledge_store.h"
#include "message_box.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("知识库");
const QColor kExpiredColor(0xc0, 0x39, 0x2b);

// An empty search lets every entry through. Answers and phrasings are compared without regard to
// case, goods ids with it. The phrasings are joined with a line break so that a search cannot
// match across two of them: "ab" and "cd" are not found by "bc".
bool matchesSearch(const KnowledgeEntry& e, const QString& search) {
    if (search.isEmpty())
        return true;
    return e.answer.contains(search, Qt::CaseInsensitive) ||
           e.questions.join(QLatin1Char('\n')).contains(search, Qt::CaseInsensitive) ||
           e.goodsIds.contains(search);
}

} // namespace

KnowledgePage::KnowledgePage(KnowledgeStore& store, const QString& libraryFolder, QWidget* parent)
    : QWidget(parent), m_store(store), m_libraryFolder(libraryFolder) {
    setObjectName("knowledgePage");
    setWindowTitle(kTitle);
    setFont(formFont(13));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    bar->setObjectName("knowledgeCommands");
    bar->setMovable(false);
    // One row for each toolbar command, holding its object name, its caption and the slot it runs;
    // the loop below turns each row into an action, so a new command needs only a new row.
    struct Command {
        const char* name;
        QString caption;
        void (KnowledgePage::*handler)();
    };
    const Command commands[] = {
        {"addButton", QStringLiteral("添加"), &KnowledgePage::addEntry},
        {"changeButton", QStringLiteral("修改"), &KnowledgePage::changeEntry},
        {"removeButton", QStringLiteral("删除"), &KnowledgePage::removeEntry},
        {"synonymsButton", QStringLiteral("同义词"), &KnowledgePage::editSynonyms},
        {"importButton", QStringLiteral("导入"), &KnowledgePage::importEntries},
        {"exportButton", QStringLiteral("导出"), &KnowledgePage::exportEntries},
    };
    for (const Command& c : commands) {
        QAction* action = bar->addAction(c.caption, this, c.handler);
        action->setObjectName(QString::fromLatin1(c.name));
    }
    // An empty widget that takes the spare width and so pushes the filter and the search to the
    // right end of the bar.
    auto* gap = new QWidget(bar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(gap);
    m_expiredOnly = new QCheckBox(QStringLiteral("只看已过期"), bar);
    m_expiredOnly->setObjectName("expiredOnly");
    bar->addWidget(m_expiredOnly);
    m_search = new QLineEdit(bar);
    m_search->setObjectName("knowledgeSearch");
    m_search->setPlaceholderText(QStringLiteral("搜索问法、答案或商品ID"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    bar->addWidget(m_search);
    layout->addWidget(bar);

    m_summary = new QLabel(this);
    m_summary->setObjectName("knowledgeSummary");
    layout->addWidget(m_summary);

    // Column count, headers and, in refresh, the cell texts all come from KnowledgeExchange, so a
    // column added there appears here too.
    m_table = new QTableWidget(0, exchange::KnowledgeExchange::ColumnCount, this);
    m_table->setObjectName("knowledgeTable");
    m_table->setHorizontalHeaderLabels(exchange::KnowledgeExchange::headers());
    // With cell editing off, a double click is free to open the entry editor instead of an editor
    // inside the cell.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(false);
    // Indexed by column in the loop below, so it needs at least ColumnCount values; a new column
    // needs a width here.
    const int widths[] = {220, 320, 90, 90, 50, 170};
    for (int c = 0; c < exchange::KnowledgeExchange::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths[c]);
    // Must follow the call that makes all columns Interactive, which would otherwise undo it. The
    // answer column then takes whatever width the others leave, whatever the array says.
    m_table->horizontalHeader()->setSectionResizeMode(exchange::KnowledgeExchange::Answer,
                                                      QHeaderView::Stretch);
    layout->addWidget(m_table, 1);
    // The signal's row and column are dropped; changeEntry goes by the table's current row, which
    // the click has just set.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &KnowledgePage::changeEntry);

    auto* tester = new QGroupBox(QStringLiteral("知识测试（按已保存的知识库）"), this);
    auto* testerLayout = new QVBoxLayout(tester);
    auto* inputRow = new QHBoxLayout;
    m_testSentence = new QLineEdit(tester);
    m_testSentence->setObjectName("testSentence");
    m_testSentence->setPlaceholderText(QStringLiteral("输入买家的一句话"));
    m_testGoods = new QLineEdit(tester);
    m_testGoods->setObjectName("testGoods");
    m_testGoods->setPlaceholderText(QStringLiteral("商品ID（可不填）"));
    m_testGoods->setFixedWidth(140);
    auto* run = new QPushButton(QStringLiteral("测试"), tester);
    inputRow->addWidget(m_testSentence, 1);
    inputRow->addWidget(m_testGoods);
    inputRow->addWidget(run);
    testerLayout->addLayout(inputRow);
    m_testResult = new QLabel(tester);
    m_testResult->setObjectName("testResult");
    m_testResult->setWordWrap(true);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The verdict of runTester has three lines, so room for three is kept from the start and the
    // table above does not jump at the first test. A long answer wraps and may still need more.
    m_testResult->setMinimumHeight(3 * m_testResult->fontMetrics().lineSpacing() + 8);
    testerLayout->addWidget(m_testResult);
    layout->addWidget(tester);
    connect(run, &QPushButton::clicked, this, &KnowledgePage::runTester);
    connect(m_testSentence, &QLineEdit::returnPressed, this, &KnowledgePage::runTester);

    // These signals share one slot, and the first fill comes last, since refresh reads the filter,
    // the search, the summary and the table, which must all exist by then.
    connect(m_search, &QLineEdit::textChanged, this, &KnowledgePage::refresh);
    connect(m_expiredOnly, &QCheckBox::toggled, this, &KnowledgePage::refresh);
    connect(&m_store, &KnowledgeStore::knowledgeChanged, this, &KnowledgePage::refresh);
    refresh();
}

// Rebuilds the list from the store rather than updating it row by row. When the store fails, only
// the summary changes: m_shown and the table keep their former contents and still agree with each
// other.
void KnowledgePage::refresh() {
    // Taken once, so that the filter, the count and the red marks use the same day even if
    // midnight passes during the fill.
    const QDate today = QDate::currentDate();
    const Result<QVector<KnowledgeEntry>> all =
        m_expiredOnly->isChecked() ? m_store.expiredEntries(today) : m_store.entries();
    if (!all) {
        m_summary->setText(all.error());
        return;
    }
    const QString search = m_search->text().trimmed();
    m_shown.clear();
    int expired = 0;
    for (const KnowledgeEntry& e : all.value()) {
        // Counted before the search is applied, so the number covers all entries read. With 10
        // entries, 3 of them expired and 4 matching the search, the summary gives 10 in all, 4
        // shown and 3 expired.
        if (e.isExpiredOn(today))
            ++expired;
        if (matchesSearch(e, search))
            m_shown.append(e);
    }
    // Shrinking the count deletes the surplus rows with their items; in the rows that stay,
    // setItem takes ownership of the new item and deletes the old one.
    m_table->setRowCount(m_shown.size());
    for (int r = 0; r < m_shown.size(); ++r) {
        const KnowledgeEntry& e = m_shown[r];
        // A copy for display: the words for "all goods" and "expired" added below reach only the
        // table, not the entry in m_shown.
        QStringList cells = exchange::KnowledgeExchange::cellsOf(e);
        if (e.goodsIds.isEmpty())
            cells[exchange::KnowledgeExchange::Goods] = QStringLiteral("全部商品");
        const bool isExpired = e.isExpiredOn(today);
        if (isExpired)
            cells[exchange::KnowledgeExchange::ValidUntil] += QStringLiteral("（已过期）");
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (isExpired)
                item->setForeground(kExpiredColor);
            m_table->setItem(r, c, item);
        }
    }
    // Comes after the cells are filled, because the heights depend on how the texts wrap.
    m_table->resizeRowsToContents();
    // In the expired view the count is of all expired entries, whether or not the search shows
    // them.
    if (m_expiredOnly->isChecked()) {
        m_summary->setText(
            QStringLiteral("已过期 %1 条：过期的知识不会用于回复，请更新有效期或删除。")
                .arg(all.value().size()));
    } else {
        m_summary->setText(
            QStringLiteral("共 %1 条知识，显示 %2 条").arg(all.value().size()).arg(m_shown.size()) +
            (expired ? QStringLiteral("；其中 %1 条已过期（红色），不会用于回复").arg(expired)
                     : QString()));
    }
}

// Returns a copy, so the entry stays valid when a store change rebuilds m_shown while an editor or
// a question is open. With no current row the index is -1 and the answer is nullopt.
std::optional<KnowledgeEntry> KnowledgePage::selectedEntry() const {
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_shown.size())
        return std::nullopt;
    return m_shown[row];
}

// What exec returns is of no interest: the editor writes to the store itself, and the list follows
// through knowledgeChanged.
void KnowledgePage::addEntry() {
    KnowledgeEntryEditor editor(m_store, m_libraryFolder, std::nullopt, this);
    editor.exec();
}

void KnowledgePage::addEntryFor(const QString& words) {
    KnowledgeEntryEditor editor(m_store, m_libraryFolder, std::nullopt, this);
    // Has to come before exec, which does not return until the editor is closed.
    editor.prefillQuestion(words);
    editor.exec();
}

void KnowledgePage::changeEntry() {
    const std::optional<KnowledgeEntry> e = selectedEntry();
    if (!e)
        return MessageBox::show(this, kTitle, QStringLiteral("请先选择一条知识。"));
    KnowledgeEntryEditor editor(m_store, m_libraryFolder, e, this);
    editor.exec();
}

void KnowledgePage::removeEntry() {
    const std::optional<KnowledgeEntry> e = selectedEntry();
    if (!e)
        return MessageBox::show(this, kTitle, QStringLiteral("请先选择一条知识。"));
    // Only an explicit OK removes. The question quotes the first phrasing, and value(0) gives an
    // empty string for an entry without one.
    if (MessageBox::question(this, kTitle,
                             QStringLiteral("确定删除这条知识吗？\n%1").arg(e->questions.value(0)),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (const Status s = m_store.removeEntry(e->id); !s)
        MessageBox::error(this, s.error());
}

// Edits a plain text copy of the groups, one a line; the store is written only after the dialog
// was accepted.
void KnowledgePage::editSynonyms() {
    QDialog dialog(this);
    dialog.setObjectName("synonymsDialog");
    dialog.setWindowTitle(QStringLiteral("同义词"));
    dialog.resize(420, 480);
    auto* layout = new QVBoxLayout(&dialog);
    auto* hint = new QLabel(QStringLiteral("每行一组，词之间用“/”分隔，例如：运费/邮费/包邮。\n"
                                           "买家的话和问法中的同组词视为同一个词。"),
                            &dialog);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* groups = new QPlainTextEdit(&dialog);
    groups->setObjectName("synonymGroups");
    groups->setPlainText(m_store.synonymGroups().join(QLatin1Char('\n')));
    layout->addWidget(groups, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("恢复内置"), QDialogButtonBox::ResetRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A button with the reset role triggers neither accepted nor rejected, so it is caught here by
    // its role. It only refills the text box: the built-in groups reach the store with Save, and
    // Cancel still drops them. Capturing locals by reference works because exec returns before
    // they go out of scope.
    connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton* b) {
        if (buttons->buttonRole(b) == QDialogButtonBox::ResetRole)
            groups->setPlainText(KnowledgeText::builtInSynonymGroups().join(QLatin1Char('\n')));
    });
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Blank lines are dropped, so "a/b", an empty line and "c/d" give two groups; an emptied box
    // gives an empty list.
    if (const Status s = m_store.setSynonymGroups(
            groups->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        !s)
        MessageBox::error(this, s.error());
}

// Goes through the page's own fields and runTester, so the text returned is the one on screen, and
// the sentence and goods id stay in the fields afterwards.
QString KnowledgePage::testSentence(const QString& sentence, const QString& goodsId) {
    m_testSentence->setText(sentence);
    m_testGoods->setText(goodsId);
    runTester();
    return m_testResult->text();
}

void KnowledgePage::runTester() {
    const QString sentence = m_testSentence->text().trimmed();
    if (sentence.isEmpty()) {
        m_testResult->setText(QStringLiteral("请输入买家的一句话"));
        return;
    }
    // Only the best hit is asked for, because the verdict concerns a single answer.
    const QVector<KnowledgeHit> hits = m_store.rank(sentence, m_testGoods->text().trimmed(), 1);
    if (hits.isEmpty()) {
        m_testResult->setText(QStringLiteral("没有相关的知识，将交给后续环节（AI 或默认回复）"));
        return;
    }
    const KnowledgeHit& hit = hits.first();
    // A score equal to the threshold clears it. The comparison uses the full values while the text
    // shows two decimals: 0.598 against 0.6 reads as 0.60 and 0.60, yet does not clear.
    const bool clears = hit.score >= m_store.threshold();
    // When the hit names no matched phrasing, the entry's first one stands in for it.
    m_testResult->setText(
        QStringLiteral("最接近：%1\n得分 %2（阈值 %3）：%4\n答案：%5")
            .arg(hit.matchedQuestion.isEmpty() ? hit.entry.questions.value(0) : hit.matchedQuestion)
            .arg(hit.score, 0, 'f', 2)
            .arg(m_store.threshold(), 0, 'f', 2)
            .arg(clears ? QStringLiteral("达到阈值，会原样发送这条答案")
                        : QStringLiteral("未达阈值，不会用这条回复"))
            .arg(hit.entry.answer));
}

// Hands over the store and not m_shown, so the search and the expired filter have no effect on
// what is exported. An empty path means the file dialog was cancelled.
void KnowledgePage::exportEntries() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出知识库"), QStringLiteral("知识库.xlsx"),
        QStringLiteral("Excel 表格 (*.xlsx);;CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    const Result<int> written = exchange::KnowledgeExchange::exportEntries(m_store, path);
    if (!written)
        return MessageBox::error(this, written.error());
    MessageBox::show(this, kTitle,
                     QStringLiteral("已导出 %1 条知识到：%2").arg(written.value()).arg(path),
                     QMessageBox::Information);
}

void KnowledgePage::importEntries() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入知识库"), QString(),
                                                      QStringLiteral("表格文件 (*.xlsx *.csv)"));
    if (path.isEmpty())
        return;
    // Yes replaces, No appends, and Cancel leaves before the file is read.
    const QMessageBox::StandardButton choice = MessageBox::question(
        this, kTitle,
        QStringLiteral("导入前是否清空现有的知识？\n选“是”替换全部，选“否”追加到现有知识之后。"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (choice == QMessageBox::Cancel)
        return;
    importFrom(path, choice == QMessageBox::Yes);
}

// Returns as soon as the reader is started; the outcome comes later through importFinished. The
// result is shared by the worker and the finishing lambda, so it outlives this call and, if the
// page goes away early, lasts until the worker is done with it.
void KnowledgePage::importFrom(const QString& path, bool replace) {
    // The file is read and checked off the GUI thread; the store is written here, in one
    // transaction, once the whole file has passed.
    auto result = std::make_shared<Result<QVector<KnowledgeEntry>>>(
        Result<QVector<KnowledgeEntry>>::failure(QString()));
    // The path is captured by value because this function has returned by the time the file is
    // read. The worker touches neither widgets nor the store.
    QThread* reader = QThread::create(
        [path, result] { *result = exchange::KnowledgeExchange::readEntries(path); });
    // The null button text leaves out a cancel button, and the range 0 to 0 shows a busy bar, as
    // the length of the work is unknown.
    auto* progress =
        new QProgressDialog(QStringLiteral("正在读取 %1 …").arg(path), QString(), 0, 0, this);
    progress->setWindowTitle(kTitle);
    progress->setWindowModality(Qt::WindowModal);
    // A file read within 300 ms brings up no dialog, which would only flash.
    progress->setMinimumDuration(300);
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    // Having the page as context makes this run on the GUI thread and drops it if the page is
    // destroyed first.
    connect(reader, &QThread::finished, this, [this, progress, result, replace] {
        progress->deleteLater();
        QString failure;
        if (!*result)
            failure = result->error();
        else if (const Status s = m_store.importEntries(result->value(), replace); !s)
            failure = s.error();
        // A file that cannot be read and a store that refuses end here alike. The box puts a
        // prefix before the reason; the signal carries the reason alone.
        if (!failure.isEmpty()) {
            MessageBox::error(this, QStringLiteral("导入失败：") + failure);
            emit importFinished(false, failure);
            return;
        }
        const QString done = QStringLiteral("已导入 %1 条知识。").arg(result->value().size());
        MessageBox::show(this, kTitle, done, QMessageBox::Information);
        emit importFinished(true, done);
    });
    // Started after the connections, so a quick read cannot finish unnoticed.
    reader->start(QThread::LowPriority);
}

} // namespace kelvarin
