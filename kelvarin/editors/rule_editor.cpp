#include "rule_editor.h"

#include "emoji_picker.h"
#include "form_style.h"
#include "key_filters.h"
#include "message_box.h"
#include "picture_import.h"
#include "reply_token.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kNeedKey = QStringLiteral("请输入关键词和选择匹配规则！");
const QString kNeedReply = QStringLiteral("请输入回复内容、图片或表情任意之一！");
const QString kSortRange = QStringLiteral("请输入一个有效值在 1 - 999 之间！");
const QString kDone = QStringLiteral("操作成功");
const QString kContains = QStringLiteral("包含");
const QString kDefaultSort = QStringLiteral("100");
const QString kStoredLineBreak = QStringLiteral("\\n");

const QString kUpdate = QStringLiteral("UPDATE rules SET sType=?,sKey=?,sReply=?,sReplyImg=?,"
                                       "sort=?,bigEmm=?,sAction=? WHERE id=?");
const QString kInsert = QStringLiteral("Insert into rules(sType,sKey,sReply,sReplyImg,sort,"
                                       "bigEmm,sAction,sTime) values(?,?,?,?,?,?,?,?)");
const QString kKeyInUse = QStringLiteral("select * from rules where sKey LIKE '%'||?||'%'");

// A value bound as the SQL string literal would have stored it: empty text, never NULL.
QVariant literal(const QString& text) {
    return QVariant(text.isNull() ? QStringLiteral("") : text);
}

// The memo's text with its line breaks as the reply script expects them: backslash and "n".
QString replyToStored(const QString& memoText) {
    QString text = memoText;
    return text.replace('\n', kStoredLineBreak);
}

QString replyFromStored(const QString& stored) {
    QString text = stored;
    return text.replace(kStoredLineBreak, QStringLiteral("\n"));
}

// The memo's text exactly as typed (no-break spaces kept), lines separated by '\n'.
QString memoText(const QPlainTextEdit* memo) {
    QString text = memo->document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

QLineEdit* placeEdit(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, w, h);
    return edit;
}

QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                         int w, int h) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(formFont(13, true));
    button->setAutoDefault(false);
    button->setGeometry(x, y, w, h);
    return button;
}

QRadioButton* placeRadio(QWidget* group, const char* name, const QString& caption, int x, int y) {
    auto* radio = new QRadioButton(caption, group);
    radio->setObjectName(name);
    radio->setFont(formFont(13));
    radio->adjustSize();
    radio->move(x, y);
    return radio;
}

} // namespace

TruleSeting::TruleSeting(TDataModule1& data, RuleDictionary& dictionary, QWidget* parent)
    : QDialog(parent), m_data(data), m_dictionary(dictionary), m_request(ruleEditRequest()) {
    setObjectName("TruleSeting");
    setWindowTitle(QStringLiteral("规则"));
    setFont(formFont(13));
    makeFixedDialog(this, 623, 550);
    buildControls();
    setTabOrderChain();
    FormCreate();
}

void TruleSeting::buildControls() {
    placeLabel(this, QStringLiteral("关键词"), 16, 20, LabelKind::Caption);
    edKey = placeEdit(this, "edKey", 70, 17, 539, 27);
    Button1 = placeButton(this, "Button1", QStringLiteral("#"), 591, 18, 17, 25);
    placeLabel(this, QStringLiteral("提示：多个关键词用#分割；除小数点之外，不要使用符号！"), 70,
               50, LabelKind::RedHint);

    placeLabel(this, QStringLiteral("匹配类型"), 16, 92, LabelKind::Caption);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true); // shows a stored type outside the list unchanged
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->addItems({kContains, kTypeExact});
    ComboBox1->setGeometry(70, 89, 107, 27);
    NoTypingFilter::install(ComboBox1->lineEdit());

    placeLabel(this, QStringLiteral("排序值"), 233, 92, LabelKind::Caption);
    edSort = placeEdit(this, "edSort", 286, 89, 43, 27);
    DigitKeyFilter::install(edSort);
    placeLabel(this, QStringLiteral("（值越大越优先回复，1 - 999之间）"), 335, 92,
               LabelKind::RedHint);

    placeLabel(this, QStringLiteral("回复内容："), 16, 140, LabelKind::Caption);
    replyMemo = new QPlainTextEdit(this);
    replyMemo->setObjectName("replyMemo");
    replyMemo->setGeometry(16, 165, 593, 188);
    replyMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    replyMemo->setTabChangesFocus(true);

    placeLabel(this, QStringLiteral("图片地址"), 16, 362, LabelKind::Caption);
    edImg = placeEdit(this, "edImg", 70, 359, 147, 27);
    Button2 = placeButton(this, "Button2", QStringLiteral("快速选择"), 223, 359, 75, 27);
    placeLabel(this, QStringLiteral("大表情包"), 317, 362, LabelKind::Caption);
    edEmm = placeEdit(this, "edEmm", 375, 359, 147, 27);
    Button3 = placeButton(this, "Button3", QStringLiteral("快速选择"), 528, 359, 75, 27);

    GroupBox1 = new QGroupBox(QStringLiteral("附加触发"), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFont(formFont(13, true));
    GroupBox1->setGeometry(7, 387, 608, 66);
    RadioButton1 = placeRadio(GroupBox1, "RadioButton1", QStringLiteral("普通回复"), 9, 32);
    RadioButton2 =
        placeRadio(GroupBox1, "RadioButton2", QStringLiteral("普通回复 + 拼多多收藏"), 95, 32);
    RadioButton3 =
        placeRadio(GroupBox1, "RadioButton3", QStringLiteral("普通回复 + 会话转移"), 264, 32);

    placeLabel(this, QStringLiteral("说明：如果同时设置了大表情、图片和文字回复，仅大表情有效！"),
               16, 459, LabelKind::RedHint);
    btnSave = placeButton(this, "btnSave", QStringLiteral("保存"), 182, 496, 123, 46);
    btnCancel = placeButton(this, "btnCancel", QStringLiteral("取消"), 317, 496, 123, 46);

    Button1->raise(); // over the right end of edKey
    connect(Button1, &QPushButton::clicked, this, &TruleSeting::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TruleSeting::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TruleSeting::Button3Click);
    connect(btnSave, &QPushButton::clicked, this, &TruleSeting::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TruleSeting::btnCancelClick);
}

void TruleSeting::setTabOrderChain() {
    const QList<QWidget*> chain{edKey,     ComboBox1,    edSort,       replyMemo,   btnSave,
                                btnCancel, Button1,      edImg,        Button2,     edEmm,
                                Button3,   RadioButton1, RadioButton2, RadioButton3};
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    edKey->setFocus();
}

void TruleSeting::FormCreate() {
    if (m_request.isNewRule()) {
        ComboBox1->setCurrentIndex(0);
        edSort->setText(kDefaultSort);
        RadioButton1->setChecked(true);
        return;
    }
    edKey->setText(m_request.sKey);
    const int listed = ComboBox1->findText(m_request.sType);
    if (listed >= 0)
        ComboBox1->setCurrentIndex(listed);
    ComboBox1->setEditText(m_request.sType);
    edSort->setText(m_request.sort);
    replyMemo->setPlainText(replyFromStored(m_request.sReply));
    edImg->setText(m_request.sReplyImg);
    edEmm->setText(m_request.bigEmm);
    if (m_request.sAction == kActionMark)
        RadioButton2->setChecked(true);
    else if (m_request.sAction == kActionTransfer)
        RadioButton3->setChecked(true);
    else
        RadioButton1->setChecked(true);
}

void TruleSeting::done(int result) {
    ruleEditRequest().freeValue();
    QDialog::done(result);
}

void TruleSeting::Button1Click() {
    edKey->setText(edKey->text() + '#');
}

void TruleSeting::Button2Click() {
    QFileDialog dialog(this, QStringLiteral("打开"), QString(),
                       QStringLiteral("图片(*.JPG) (*.jpg *.JPG *.jpeg *.JPEG)"));
    dialog.setObjectName("pictureDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edImg->setText(dialog.selectedFiles().constFirst().trimmed());
    else
        edImg->clear();
}

void TruleSeting::Button3Click() {
    point = QCursor::pos();
    TemmF picker(point, this);
    if (picker.exec() == QDialog::Accepted)
        edEmm->setText(picker.chosenIndex());
}

void TruleSeting::btnCancelClick() {
    reject();
}

void TruleSeting::refuse(const QString& text) {
    MessageBox::show(this, kTitle, text, QMessageBox::Warning);
}

QString TruleSeting::extraAction() const {
    if (RadioButton2->isChecked())
        return kActionMark;
    if (RadioButton3->isChecked())
        return kActionTransfer;
    return QStringLiteral("");
}

void TruleSeting::btnSaveClick() {
    const QString key = edKey->text().trimmed();
    const QString sortText = edSort->text().trimmed();
    if (key.isEmpty() || sortText.isEmpty())
        return refuse(kNeedKey);
    const QString memo = memoText(replyMemo);
    if (memo.trimmed().isEmpty() && edImg->text().trimmed().isEmpty() &&
        edEmm->text().trimmed().isEmpty())
        return refuse(kNeedReply);
    bool whole = false;
    const qint32 sort = sortText.toInt(&whole, 10);
    if (!whole || sort < 1 || sort > 999)
        return refuse(kSortRange);

    const PictureImport picture =
        importPicture(edImg->text().trimmed(), QDir::current(), QDateTime::currentDateTime());
    if (!picture.ok())
        return refuse(picture.error);

    const RuleFields fields{ComboBox1->currentText(), replyToStored(memo), picture.name,
                            edEmm->text().trimmed(), extraAction()};
    const bool saved = m_request.isNewRule() ? saveNew(edKey->text(), key, sortText, sort, fields)
                                             : saveChange(key, sortText, sort, fields);
    if (!saved)
        return;
    MessageBox::show(this, kTitle, kDone, QMessageBox::Information);
    if (!m_request.isNewRule())
        accept();
}

bool TruleSeting::saveChange(const QString& key, const QString& sortText, qint32 sort,
                             const RuleFields& fields) {
    RuleQuery& query = m_data.FDQuery1();
    QString error;
    if (!query.exec(kUpdate,
                    {literal(fields.sType), literal(key), literal(fields.sReply),
                     literal(fields.sReplyImg), literal(sortText), literal(fields.bigEmm),
                     literal(fields.sAction), literal(m_request.id)},
                    &error)) {
        MessageBox::error(this, error);
        return false;
    }
    // The table holds the change: the dictionary follows it at once.
    m_dictionary.remove(m_request.sKey);
    m_dictionary.insertOrReplace(key, RuleDictionary::joinValue(fields), sort,
                                 m_request.id.toLongLong());
    if (!query.open(RuleQuery::kAllBySortDesc, {}, &error))
        MessageBox::error(this, error);
    return true;
}

bool TruleSeting::saveNew(const QString& typedKey, const QString& key, const QString& sortText,
                          qint32 sort, const RuleFields& fields) {
    RuleQuery& query = m_data.FDQuery1();
    QString error;
    const std::optional<QString> inUse = checkKeys(typedKey, &error);
    if (inUse || !error.isEmpty()) {
        QString reopenError;
        if (!query.open(RuleQuery::kAll, {}, &reopenError) && error.isEmpty())
            error = reopenError;
        if (inUse)
            refuse(QStringLiteral("关键词： ") + *inUse +
                   QStringLiteral(" 已经存在，请修改后重试！"));
        else
            MessageBox::error(this, error);
        return false;
    }
    QVariant id;
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!query.exec(kInsert,
                    {literal(fields.sType), literal(key), literal(fields.sReply),
                     literal(fields.sReplyImg), literal(sortText), literal(fields.bigEmm),
                     literal(fields.sAction), literal(now)},
                    &error, &id)) {
        MessageBox::error(this, error);
        query.open(RuleQuery::kAll);
        return false;
    }
    m_dictionary.insertOrReplace(key, RuleDictionary::joinValue(fields), sort, id.toLongLong());
    if (!query.open(RuleQuery::kAll, {}, &error))
        MessageBox::error(this, error);
    resetForNextRule();
    return true;
}

void TruleSeting::resetForNextRule() {
    edKey->clear();
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setEditText(kContains);
    edSort->setText(kDefaultSort);
    replyMemo->clear();
    edImg->clear();
    edKey->setFocus();
}

std::optional<QString> TruleSeting::isAlredyIn(const QString& str) {
    return checkKeys(str, nullptr);
}

std::optional<QString> TruleSeting::checkKeys(const QString& str, QString* error) {
    const QStringList parts =
        str.contains('#') ? str.split('#', Qt::KeepEmptyParts) : QStringList{str};
    RuleQuery& query = m_data.FDQuery1();
    for (const QString& part : parts) {
        if (!query.open(kKeyInUse, {literal(part)}, error))
            return std::nullopt;
        if (query.recordCount() > 0)
            return part;
    }
    return std::nullopt;
}

} // namespace kelvarin
