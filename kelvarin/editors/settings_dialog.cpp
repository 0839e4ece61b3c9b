#include "settings_dialog.h"

#include "blank_stretch_label.h"
#include "form_style.h"
#include "key_filters.h"
#include "message_box.h"
#include "profile_file.h"
#include "rule_edit_request.h"
#include "rule_editor.h"
#include "rule_grid_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kReply = QStringLiteral("REPLY");
const QString kSystem = QStringLiteral("SYSTEM");

enum class Kind { Text, Digits, Check, Combo };

// One control of the page "常规设置" and the config.ini key it edits. Reply texts sit in the
// first group, one row each; the system parameters in the second, at their places.
struct Field {
    Kind kind;
    const char* control;
    const char* label; // for a check box its caption
    const char* section;
    const char* key;
    const char* dialogDefault;
    QRect box;  // edits and the combo box; for check boxes only the top matters
    int labelY; // the label's (or check box's) top
};

const Field kReplyFields[] = {
    {Kind::Text,
     "edDefaultS",
     "【1】当未匹配到规则库信息时，回复",
     "REPLY",
     "edDefault",
     "你好亲",
     {},
     0},
    {Kind::Text,
     "edImgS",
     "【2】当遇到卡片、图片信息时，回复",
     "REPLY",
     "edImg",
     "图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~",
     {},
     0},
    {Kind::Text,
     "edUnknownS",
     "【3】可能遇到程序未知的内容时，回复",
     "REPLY",
     "edUnknown",
     "亲可以用文字描述一下吗？这条信息我没接收到",
     {},
     0},
    {Kind::Text,
     "edNotNowS",
     "【4】离开模式开启后，回复",
     "REPLY",
     "edNotNow",
     "亲，我临时开，稍后我留言给您谢谢支持！",
     {},
     0},
};

const Field kSystemFields[] = {
    {Kind::Digits,
     "edCounterS",
     "【1】软件检测信息时间，每          秒检测一次（时间越短回复越快，4 - 300之间）；",
     "SYSTEM",
     "edCounter",
     "5",
     {191, 37, 32, 27},
     41},
    {Kind::Check,
     "cbInputS",
     "【2】当输入框有内容时，机器人停止回复；",
     "SYSTEM",
     "cbInput",
     "0",
     {},
     74},
    {Kind::Check,
     "cbUnknownS",
     "【3】当遇到未匹配信息时，机器人停止回复；",
     "SYSTEM",
     "cbUnknown",
     "0",
     {},
     108},
    {Kind::Digits,
     "edTimeOutS",
     "【4】低于               秒后，强行自动回复（说明：1、范围[0 - 300]秒；2、不开启请输入0）",
     "SYSTEM",
     "edTimeOut",
     "120",
     {91, 139, 43, 27},
     143},
    {Kind::Digits,
     "eddelaySpeedS",
     "【5】如果不能回复，设置该数值[50 - 1000]之间，机器越慢，设置相对大点【一般情况下不要修改】",
     "SYSTEM",
     "delayTime",
     "350",
     {606, 173, 48, 27},
     177},
    {Kind::Check, "cbAutoStartS", "【6】开机自动启动软件；", "SYSTEM", "cbAutoStart", "0", {}, 210},
    {Kind::Check, "cbSound", "【7】开启新消息声音；", "SYSTEM", "cbSound", "1", {}, 243},
    {Kind::Check,
     "cbAutoAdd",
     "【8】当客户提交修改地址时，自动修改；",
     "SYSTEM",
     "cbAutoAdd",
     "1",
     {},
     276},
    {Kind::Combo,
     "ComboBox1",
     "【9】会话转移为第几位客服？",
     "SYSTEM",
     "shiftOn",
     "1",
     {206, 302, 67, 27},
     306},
    {Kind::Check,
     "cbF8Msg",
     "【10】当出现系统推荐信息F8时，优先发送系统推荐；",
     "SYSTEM",
     "cbF8Msg",
     "0",
     {},
     340},
};

constexpr int kLabelX = 23;

QVector<const Field*> allFields() {
    QVector<const Field*> fields;
    for (const Field& f : kReplyFields)
        fields.append(&f);
    for (const Field& f : kSystemFields)
        fields.append(&f);
    return fields;
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Keeps the listed children as wide as the watched page.
class FullWidth : public QObject {
public:
    FullWidth(QWidget* page, QVector<QWidget*> children)
        : QObject(page), m_children(std::move(children)) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const int width = static_cast<QWidget*>(watched)->width();
            for (QWidget* child : m_children)
                child->resize(width, child->height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QVector<QWidget*> m_children;
};

QGroupBox* placeGroup(QWidget* page, const QString& title, int y, int height, const QFont& font) {
    auto* group = new QGroupBox(title, page);
    group->setFont(font);
    group->setGeometry(0, y, page->width(), height);
    return group;
}

} // namespace

Tsetting::Tsetting(Settings& settings, const QString& configPath, TDataModule1& data,
                   RuleDictionary& dictionary, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_configPath(configPath), m_data(data),
      m_dictionary(dictionary) {
    setObjectName("Tsetting");
    setWindowTitle(QStringLiteral("系统管理"));
    setFont(formFont(13));
    makeFixedDialog(this, 1194, 702);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setFont(formFont(15));
    PageControl1->setGeometry(0, 0, 1194, 702);
    PageControl1->addTab(buildSettingsPage(), QStringLiteral("常规设置"));
    PageControl1->addTab(buildRulesPage(), QStringLiteral("规则库管理"));
    PageControl1->setCurrentIndex(0);

    FormCreate();
}

QWidget* Tsetting::buildSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet1");
    page->resize(1190, 670);
    const QFont groupFont = formFont(15, true);
    const QFont fieldFont = formFont(13);

    QGroupBox* replies = placeGroup(page, QStringLiteral("默认回复"), 0, 193, groupFont);
    auto* grid = new QGridLayout(replies);
    grid->setContentsMargins(kLabelX, 30, kLabelX, 12);
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(8);
    for (int row = 0; row < int(std::size(kReplyFields)); ++row) {
        const Field& f = kReplyFields[row];
        auto* label = new QLabel(text(f.label), replies);
        label->setFont(fieldFont);
        auto* edit = new QLineEdit(replies);
        edit->setObjectName(f.control);
        edit->setFont(fieldFont);
        edit->setFixedHeight(27);
        // What the main program reads back of a text is at most this long.
        edit->setMaxLength(ProfileFile::kMaxValueLength);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        m_fieldControls.append(edit);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(std::size(kReplyFields), 1);

    QGroupBox* system =
        placeGroup(page, QStringLiteral("系统参数设定 【勾选生效】"), 193, 397, groupFont);
    for (const Field& f : kSystemFields) {
        QWidget* control = nullptr;
        if (f.kind == Kind::Check) {
            auto* box = new QCheckBox(text(f.label), system);
            box->setFont(fieldFont);
            box->adjustSize();
            box->move(kLabelX, f.labelY);
            control = box;
        } else {
            auto* label = new BlankStretchLabel(text(f.label), system);
            label->setFont(fieldFont);
            label->move(kLabelX, f.labelY);
            label->keepBlankAcross(f.box.left(), f.box.right() + 1);
            if (f.kind == Kind::Digits) {
                auto* edit = new QLineEdit(system);
                DigitKeyFilter::install(edit);
                control = edit;
            } else {
                auto* combo = new QComboBox(system);
                combo->setEditable(true);
                combo->setInsertPolicy(QComboBox::NoInsert);
                for (int i = 1; i <= 15; ++i)
                    combo->addItem(QString::number(i));
                control = combo;
            }
            control->setFont(fieldFont);
            control->setGeometry(f.box);
        }
        control->setObjectName(f.control);
        m_fieldControls.append(control);
    }
    system->findChild<QCheckBox*>("cbAutoStartS")->setEnabled(false);

    QFont blueFont = formFont(15, true);
    QGroupBox* saveGroup = placeGroup(page, QString(), 590, 81, blueFont);
    auto* save = new QPushButton(QStringLiteral("保存设置"), saveGroup);
    save->setObjectName("Button2");
    save->setAutoDefault(false);
    save->setFont(blueFont);
    QPalette blue = save->palette();
    blue.setColor(QPalette::ButtonText, Qt::blue);
    save->setPalette(blue);
    save->setGeometry(521, 19, 153, 41);
    connect(save, &QPushButton::clicked, this, &Tsetting::Button2Click);

    new FullWidth(page, {replies, system, saveGroup});
    return page;
}

QWidget* Tsetting::buildRulesPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet2");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(page);
    bar->setObjectName("ToolBar1");
    bar->setFixedHeight(58);
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    struct Command {
        const char* name;
        const char* caption;
        const char* picture;
        void (Tsetting::*handler)();
    };
    const Command commands[] = {
        {"tbAdd", "       添  加       ", ":/rulelist/add.png", &Tsetting::tbAddClick},
        {"tbChange", "       修  改       ", ":/rulelist/change.png", &Tsetting::tbChangeClick},
        {"tbDel", "       删  除      ", ":/rulelist/delete.png", &Tsetting::tbDelClick},
        {"tbDelAll", "     清空所有     ", ":/rulelist/deleteall.png", &Tsetting::tbDelAllClick},
    };
    for (const Command& c : commands) {
        auto* button = new QToolButton(bar);
        button->setObjectName(c.name);
        button->setText(text(c.caption));
        button->setIcon(QIcon(text(c.picture)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFont(formFont(13));
        button->setFixedSize(99, 56);
        bar->addWidget(button);
        connect(button, &QToolButton::clicked, this, c.handler);
    }
    layout->addWidget(bar);

    DBGrid1 = new QTableView(page);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setFont(formFont(13));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(24);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->horizontalHeader()->setMinimumSectionSize(20);
    DBGrid1->setWordWrap(false);
    DBGrid1->setTextElideMode(Qt::ElideNone); // cells are cut, never marked
    m_grid = new RuleGridModel(m_data.FDQuery1().model(), this);
    DBGrid1->setModel(m_grid);
    applyColumnWidths();
    connect(m_grid, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        keepCurrentRow();
    });
    connect(m_grid, &QAbstractItemModel::rowsInserted, this, &Tsetting::keepCurrentRow);
    connect(DBGrid1, &QTableView::doubleClicked, this, &Tsetting::DBGrid1DblClick);
    keepCurrentRow();
    layout->addWidget(DBGrid1, 1);
    return page;
}

void Tsetting::applyColumnWidths() {
    const auto& columns = RuleGridModel::columns();
    for (int i = 0; i < columns.size(); ++i) {
        DBGrid1->setColumnHidden(i, columns[i].width == 0);
        if (columns[i].width > 0)
            DBGrid1->setColumnWidth(i, columns[i].width);
    }
}

void Tsetting::keepCurrentRow() {
    if (!DBGrid1->currentIndex().isValid() && m_grid->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_grid->index(0, 1));
}

int Tsetting::currentRow() const {
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void Tsetting::FormCreate() {
    const ProfileFile file(m_configPath);
    const QVector<const Field*> fields = allFields();
    for (int i = 0; i < fields.size(); ++i) {
        const Field& f = *fields[i];
        const QString section = text(f.section), key = text(f.key), def = text(f.dialogDefault);
        QWidget* control = m_fieldControls[i];
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(file.readString(section, key, def));
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(file.readBool(section, key, def != "0"));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const QString value = file.readString(section, key, def);
            const int listed = combo->findText(value);
            if (listed >= 0)
                combo->setCurrentIndex(listed);
            combo->setEditText(value);
        }
    }
    m_autoStartLoaded = findChild<QCheckBox*>("cbAutoStartS")->isChecked();
}

void Tsetting::refuse(const QString& message) {
    MessageBox::show(this, kTitle, message, QMessageBox::Warning);
}

void Tsetting::Button2Click() {
    auto trimmed = [this](const char* name) {
        return findChild<QLineEdit*>(name)->text().trimmed();
    };
    for (const char* required : {"edDefaultS", "edImgS", "edUnknownS", "edCounterS"})
        if (trimmed(required).isEmpty())
            return refuse(QStringLiteral("请填写全部选项！"));
    // A text that is no whole number gets its field's range message.
    auto within = [&](const char* name, int low, int high) {
        bool whole = false;
        const int value = trimmed(name).toInt(&whole, 10);
        return whole && value >= low && value <= high;
    };
    if (!within("edCounterS", 4, 300))
        return refuse(QStringLiteral("时间间隔有效时间为 4 - 300秒之间！"));
    if (!within("eddelaySpeedS", 50, 1000))
        return refuse(
            QStringLiteral("请输入一个 50 - 1000之间的数值，机器越快可以输入的数值相对小些！"));

    // Re-read, so that whatever else the file holds is kept.
    ProfileFile file(m_configPath);
    const QVector<const Field*> fields = allFields();
    for (int i = 0; i < fields.size(); ++i) {
        const Field& f = *fields[i];
        const QString section = text(f.section), key = text(f.key);
        QWidget* control = m_fieldControls[i];
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            file.writeString(section, key, edit->text().trimmed());
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            file.writeString(section, key, combo->currentText().trimmed());
        else if (auto* box = qobject_cast<QCheckBox*>(control))
            file.writeBool(section, key, box->isEnabled() ? box->isChecked() : m_autoStartLoaded);
    }
    QString error;
    if (!file.save(&error)) {
        MessageBox::error(this, QStringLiteral("设置保存失败，config.ini 未改动：%1").arg(error));
        return;
    }
    m_settings.edDefault = trimmed("edDefaultS");
    m_settings.edImg = trimmed("edImgS");
    m_settings.edUnknown = trimmed("edUnknownS");
    m_settings.edNotNow = trimmed("edNotNowS");
    MessageBox::show(this, kTitle, QStringLiteral("设置成功"), QMessageBox::Information);
    accept();
}

void Tsetting::openEditor() {
    TruleSeting editor(m_data, m_dictionary, this);
    editor.exec();
}

void Tsetting::tbAddClick() {
    ruleEditRequest().id = RuleEditRequest::kNewRuleId;
    openEditor();
}

void Tsetting::tbChangeClick() {
    if (m_data.FDQuery1().recordCount() <= 0)
        return refuse(QStringLiteral("无可修改的数据！"));
    const int row = currentRow();
    RuleEditRequest& request = ruleEditRequest();
    auto stored = [&](const char* field) {
        const QVariant v = m_grid->storedValue(row, field);
        return v.isNull() ? QString() : v.toString();
    };
    request.id = stored("id");
    if (request.isNewRule())
        return refuse(QStringLiteral("请选中要修改的行！"));
    request.sType = stored("sType");
    request.sKey = stored("sKey");
    request.sReply = stored("sReply");
    request.sort = stored("sort");
    request.sReplyImg = stored("sReplyImg");
    request.bigEmm = stored("bigEmm");
    request.sAction = stored("sAction");
    openEditor();
}

void Tsetting::DBGrid1DblClick() {
    tbChangeClick();
}

void Tsetting::reopen(int row) {
    QString error;
    if (!m_data.FDQuery1().reopen(&error))
        return MessageBox::error(this, error);
    const int count = m_grid->rowCount();
    if (count > 0)
        DBGrid1->setCurrentIndex(m_grid->index(qBound(0, row, count - 1), 1));
}

void Tsetting::tbDelClick() {
    RuleQuery& query = m_data.FDQuery1();
    if (query.recordCount() <= 0)
        return refuse(QStringLiteral("无可删除数据！"));
    if (MessageBox::question(this, QStringLiteral("是否删除"),
                             QStringLiteral("确定要删除该条规则？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    const int row = currentRow();
    const QVariant id = m_grid->storedValue(row, "id");
    const QVariant key = m_grid->storedValue(row, "sKey");
    QString error;
    const bool deleted = query.exec(QStringLiteral("DELETE FROM rules WHERE id=?"), {id}, &error);
    if (deleted)
        m_dictionary.remove(key.isNull() ? QString() : key.toString());
    else
        MessageBox::error(this, error);
    reopen(row);
}

void Tsetting::tbDelAllClick() {
    RuleQuery& query = m_data.FDQuery1();
    if (query.recordCount() <= 0)
        return refuse(QStringLiteral("无可删除数据！"));
    if (MessageBox::question(this, QStringLiteral("全部删除"),
                             QStringLiteral("确定要清空全部规则？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    QString error;
    const int row = currentRow();
    if (!query.exec(QStringLiteral("DELETE FROM rules"), {}, &error)) {
        MessageBox::error(this, error);
        return reopen(row);
    }
    // Deleted rules stop answering at once.
    m_dictionary.clear();
}

} // namespace kelvarin
