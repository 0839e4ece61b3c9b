/*
 * A dialog that loads an optional knowledge entry into a form and turns the form back into an
 * entry. showEntry and formEntry mirror each other, so a field added to one needs its counterpart
 * in the other. save runs formEntry, the store's check, the picture import and then the update or
 * insert, and accepts the dialog once they have succeeded; a failure is shown in m_problem and the
 * dialog stays open. Whether m_entry holds a value decides between update and insert.
 */
#include "knowledge_entry_editor.h"

#include "form_style.h"
#include "knowledge_store.h"
#include "picture_import.h"
#include "reply_guardrails.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvarin {

namespace {
// Stands for an empty stage in the combo box. formEntry recognises it by its text, so no real
// stage may have this name.
const QString kAllStages = QStringLiteral("不限");
} // namespace

KnowledgeEntryEditor::KnowledgeEntryEditor(KnowledgeStore& store, const QString& libraryFolder,
                                           std::optional<KnowledgeEntry> entry, QWidget* parent)
    : QDialog(parent), m_store(store), m_libraryFolder(libraryFolder), m_entry(std::move(entry)),
      m_guardrails(std::make_unique<ReplyGuardrails>()) {
    setObjectName("knowledgeEntryEditor");
    // Tests the member, because the entry parameter has been moved from by now.
    setWindowTitle(m_entry ? QStringLiteral("修改知识") : QStringLiteral("添加知识"));
    setFont(formFont(13));
    resize(560, 560);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_questions = new QPlainTextEdit(this);
    m_questions->setObjectName("knowledgeQuestions");
    m_questions->setPlaceholderText(QStringLiteral("买家可能的问法，每行一种，例如：\n多久发货\n"
                                                   "什么时候发货"));
    form->addRow(QStringLiteral("问法："), m_questions);

    m_answer = new QPlainTextEdit(this);
    m_answer->setObjectName("knowledgeAnswer");
    m_answer->setPlaceholderText(QStringLiteral("命中后原样发给买家"));
    form->addRow(QStringLiteral("答案："), m_answer);
    m_answerWarning = new QLabel(this);
    m_answerWarning->setObjectName("knowledgeAnswerWarning");
    m_answerWarning->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_answerWarning->setWordWrap(true);
    m_answerWarning->hide();
    form->addRow(QString(), m_answerWarning);
    // Connected before showEntry runs, so a loaded answer is checked as soon as the dialog is
    // built.
    connect(m_answer, &QPlainTextEdit::textChanged, this, &KnowledgeEntryEditor::checkAnswer);

    auto* pictureRow = new QHBoxLayout;
    m_picture = new QLineEdit(this);
    m_picture->setObjectName("knowledgePicture");
    m_picture->setPlaceholderText(QStringLiteral("可不填；img 文件夹中的图片"));
    auto* choose = new QPushButton(QStringLiteral("选择图片…"), this);
    connect(choose, &QPushButton::clicked, this, &KnowledgeEntryEditor::choosePicture);
    pictureRow->addWidget(m_picture, 1);
    pictureRow->addWidget(choose);
    form->addRow(QStringLiteral("图片："), pictureRow);

    m_goods = new QLineEdit(this);
    m_goods->setObjectName("knowledgeGoods");
    m_goods->setPlaceholderText(QStringLiteral("多个用逗号分隔；留空表示所有商品"));
    form->addRow(QStringLiteral("商品ID："), m_goods);

    m_stage = new QComboBox(this);
    m_stage->setObjectName("knowledgeStage");
    m_stage->addItem(kAllStages);
    m_stage->addItems(knowledgeStages());
    form->addRow(QStringLiteral("阶段："), m_stage);

    auto* endRow = new QHBoxLayout;
    m_hasEnd = new QCheckBox(QStringLiteral("有效期至"), this);
    m_hasEnd->setObjectName("knowledgeHasEnd");
    m_validUntil = new QDateEdit(QDate::currentDate().addMonths(1), this);
    m_validUntil->setObjectName("knowledgeValidUntil");
    m_validUntil->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_validUntil->setCalendarPopup(true);
    // Disabled by hand because the check box starts unticked and toggled fires only on a change.
    m_validUntil->setEnabled(false);
    connect(m_hasEnd, &QCheckBox::toggled, m_validUntil, &QDateEdit::setEnabled);
    endRow->addWidget(m_hasEnd);
    endRow->addWidget(m_validUntil);
    endRow->addStretch();
    form->addRow(QStringLiteral("有效期："), endRow);

    m_problem = new QLabel(this);
    m_problem->setObjectName("knowledgeProblem");
    m_problem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole)
        ->setObjectName("saveButton");
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &KnowledgeEntryEditor::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Comes last, since showEntry writes to widgets created throughout the constructor.
    if (m_entry)
        showEntry(*m_entry);
}

// Defined here, where ReplyGuardrails is a complete type, as the deletion of m_guardrails
// requires.
KnowledgeEntryEditor::~KnowledgeEntryEditor() = default;

void KnowledgeEntryEditor::showEntry(const KnowledgeEntry& entry) {
    m_questions->setPlainText(entry.questions.join(QLatin1Char('\n')));
    m_answer->setPlainText(entry.answer);
    m_picture->setText(entry.picture);
    m_goods->setText(entry.goodsIds.join(QLatin1Char(',')));
    m_stage->setCurrentText(entry.stage.isEmpty() ? kAllStages : entry.stage);
    // Ticking the box also enables the date through toggled. An entry without an end date leaves
    // the field at its default of one month ahead, ready for use if the box is ticked later.
    m_hasEnd->setChecked(entry.validUntil.isValid());
    if (entry.validUntil.isValid())
        m_validUntil->setDate(entry.validUntil);
}

void KnowledgeEntryEditor::prefillQuestion(const QString& words) {
    QStringList lines = m_questions->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // simplified() turns line breaks into spaces, so the words stay one question: "a\nb" becomes
    // "a b". If they are blank, the empty line this adds is dropped by formEntry.
    lines.prepend(words.simplified());
    m_questions->setPlainText(lines.join(QLatin1Char('\n')));
}

KnowledgeEntry KnowledgeEntryEditor::formEntry() const {
    // Starting from the loaded entry keeps what the form does not show, such as the id that save
    // reports after an update. The lists are cleared before refilling because << appends to them.
    KnowledgeEntry e = m_entry.value_or(KnowledgeEntry{});
    e.questions.clear();
    for (const QString& line : m_questions->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            e.questions << line.trimmed();
    }
    e.answer = m_answer->toPlainText().trimmed();
    e.picture = m_picture->text().trimmed();
    e.goodsIds.clear();
    // Typed with either comma.
    const QString goods = m_goods->text().replace(QChar(0xFF0C), QLatin1Char(','));
    for (const QString& g : goods.split(QLatin1Char(','))) {
        if (!g.trimmed().isEmpty())
            e.goodsIds << g.trimmed();
    }
    e.stage = m_stage->currentText() == kAllStages ? QString() : m_stage->currentText();
    // An invalid date means no end, which is also how showEntry reads it.
    e.validUntil = m_hasEnd->isChecked() ? m_validUntil->date() : QDate();
    return e;
}

QString KnowledgeEntryEditor::answerWarning() const {
    return m_answerWarning->text();
}

// Runs on each change of the answer and merely warns: save does not look at the result, so an
// answer with a flagged word can still be stored.
void KnowledgeEntryEditor::checkAnswer() {
    const GuardrailVerdict verdict = m_guardrails->checkSensitive(m_answer->toPlainText());
    const QString warning =
        verdict.passes()
            ? QString()
            : QStringLiteral("注意：答案含敏感词“%1”，可能被平台判为引导站外交易，建议修改。")
                  .arg(verdict.word);
    // The label is hidden when there is nothing to say, and answerWarning() then returns an empty
    // string.
    m_answerWarning->setText(warning);
    m_answerWarning->setVisible(!warning.isEmpty());
}

void KnowledgeEntryEditor::choosePicture() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择图片"), QDir(m_libraryFolder).filePath(QStringLiteral("img")),
        QStringLiteral("图片(*.JPG) (*.jpg *.JPG *.jpeg *.JPEG)"));
    // Cancelling returns an empty name and keeps the present picture. A chosen file stays in the
    // field as a full path until save imports it.
    if (!file.isEmpty())
        m_picture->setText(file.trimmed());
}

void KnowledgeEntryEditor::save() {
    KnowledgeEntry entry = formEntry();
    // Checked before the picture is taken into img: a refused entry copies nothing.
    if (const QString problem = KnowledgeStore::problemWith(entry); !problem.isEmpty()) {
        m_problem->setText(problem);
        return;
    }
    // Whatever the field holds goes through the import, be it a chosen path or the name loaded
    // from an existing entry.
    const PictureImport picture =
        importPicture(entry.picture, QDir(m_libraryFolder), QDateTime::currentDateTime());
    if (!picture.ok()) {
        m_problem->setText(picture.error);
        return;
    }
    // The store must receive the name the import returned, not the path typed or chosen, so this
    // precedes both store calls.
    entry.picture = picture.name;
    if (m_entry) {
        if (const Status s = m_store.updateEntry(entry); !s) {
            m_problem->setText(s.error());
            return;
        }
        // Set only after the store has accepted the entry, so a failed attempt leaves m_savedId as
        // it was.
        m_savedId = entry.id;
    } else {
        // A new entry gets its id from the store, so the id comes from the result and not from the
        // entry built here.
        const Result<qint64> id = m_store.addEntry(entry);
        if (!id) {
            m_problem->setText(id.error());
            return;
        }
        m_savedId = id.value();
    }
    accept();
}

} // namespace kelvarin
