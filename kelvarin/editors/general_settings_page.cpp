/*
 * Builds a form from the settings schema, one control for each key marked inDialog, and moves
 * values between the controls and the settings store. build fills m_controls and must run before
 * load; load, valueOf and save then find controls by the address of their schema entry. save
 * checks the values into a copy and hands it over in one replaceAll, so a refused value leaves the
 * store untouched.
 */
#include "general_settings_page.h"

#include "blank_stretch_label.h"
#include "form_style.h"
#include "key_filters.h"
#include "message_box.h"
#include "profile_file.h"
#include "settings_schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("提示");
constexpr int kLabelX = 23;

// Where the system parameters sit: the label's (or check box's) top, and for numbers and
// the combo box the control's box inside the label's blank stretch.
struct Place {
    const char* key;
    int labelY;
    QRect box;
};
// Check boxes use just labelY, so their box stays empty. Text keys have no row, because a grid
// layout places them.
const Place kPlaces[] = {
    {"edCounter", 41, {191, 37, 32, 27}},
    {"cbInput", 74, {}},
    {"cbUnknown", 108, {}},
    {"edTimeOut", 143, {91, 139, 43, 27}},
    {"delayTime", 177, {606, 173, 48, 27}},
    {"cbAutoStart", 210, {}},
    {"cbSound", 243, {}},
    {"cbAutoAdd", 276, {}},
    {"shiftOn", 306, {206, 302, 67, 27}},
    {"cbF8Msg", 340, {}},
};

// build uses the result without testing it, so each key shown in the dialog whose type is not Text
// needs a row in kPlaces.
const Place* placeOf(const SettingKey& key) {
    for (const Place& p : kPlaces)
        if (qstrcmp(p.key, key.key) == 0)
            return &p;
    return nullptr;
}

// Keeps the listed children as wide as the watched page.
class FullWidth : public QObject {
public:
    // The page is the parent of this object and so deletes it; the children are merely pointed to
    // and must live as long as the page does.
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
        // The event is passed on, so the page still handles its own resize.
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

GeneralSettingsPage::GeneralSettingsPage(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("generalSettings");
    // Must come before build: placeGroup takes the groups' width from the page, and the filter
    // that follows later resizes is not installed until build ends.
    resize(1190, 670);
    build();
    load();
}

void GeneralSettingsPage::build() {
    const QFont groupFont = formFont(15, true);
    const QFont fieldFont = formFont(13);

    QGroupBox* replies = placeGroup(this, QStringLiteral("默认回复"), 0, 193, groupFont);
    auto* grid = new QGridLayout(replies);
    grid->setContentsMargins(kLabelX, 30, kLabelX, 12);
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(8);
    int replyRow = 0;
    QGroupBox* system =
        placeGroup(this, QStringLiteral("系统参数设定 【勾选生效】"), 193, 397, groupFont);

    for (const SettingKey& key : settingsSchema()) {
        if (!key.inDialog)
            continue;
        QWidget* control = nullptr;
        if (key.type == SettingKey::Type::Text) {
            auto* label = new QLabel(key.labelText(), replies);
            label->setFont(fieldFont);
            auto* edit = new QLineEdit(replies);
            edit->setFixedHeight(27);
            // What the main program reads back of a text is at most this long.
            edit->setMaxLength(ProfileFile::kMaxValueLength);
            grid->addWidget(label, replyRow, 0);
            grid->addWidget(edit, replyRow, 1);
            ++replyRow;
            control = edit;
        } else if (key.type == SettingKey::Type::Boolean) {
            auto* box = new QCheckBox(key.labelText(), system);
            box->setFont(fieldFont);
            // No layout manages the system group, so the box is sized by hand, after the font that
            // determines its width is set.
            box->adjustSize();
            box->move(kLabelX, placeOf(key)->labelY);
            control = box;
        } else {
            const Place* place = placeOf(key);
            auto* label = new BlankStretchLabel(key.labelText(), system);
            label->setFont(fieldFont);
            label->move(kLabelX, place->labelY);
            // Font and position have to be set first, since the label measures with its font and
            // subtracts its own x. The + 1 turns QRect's inclusive right edge into the first free
            // pixel: a box at 191 that is 32 wide has right() 222, and 223 is passed.
            label->keepBlankAcross(place->box.left(), place->box.right() + 1);
            if (key.type == SettingKey::Type::Integer) {
                auto* edit = new QLineEdit(system);
                DigitKeyFilter::install(edit);
                control = edit;
            } else {
                auto* combo = new QComboBox(system);
                combo->setEditable(true);
                // Pressing Enter on a typed value would otherwise add it to the list.
                combo->setInsertPolicy(QComboBox::NoInsert);
                for (int i = key.minimum; i <= key.maximum; ++i)
                    combo->addItem(QString::number(i));
                control = combo;
            }
            control->setGeometry(place->box);
        }
        control->setFont(fieldFont);
        control->setObjectName(key.key);
        // The map is keyed by address, so settingsSchema() and settingKey() must keep handing out
        // the same lasting objects; a copied SettingKey would find no control.
        m_controls.insert(&key, control);
    }
    grid->setColumnStretch(1, 1);
    // The empty row after the last reply takes the spare height and keeps the replies together at
    // the top.
    grid->setRowStretch(replyRow, 1);
    // Starting with the system is not offered here.
    m_controls.value(settingKey("cbAutoStart"))->setEnabled(false);

    QFont blueFont = formFont(15, true);
    QGroupBox* saveGroup = placeGroup(this, QString(), 590, 81, blueFont);
    auto* save = new QPushButton(QStringLiteral("保存设置"), saveGroup);
    save->setObjectName("saveButton");
    save->setAutoDefault(false);
    save->setFont(blueFont);
    QPalette blue = save->palette();
    blue.setColor(QPalette::ButtonText, Qt::blue);
    save->setPalette(blue);
    save->setGeometry(521, 19, 153, 41);
    connect(save, &QPushButton::clicked, this, &GeneralSettingsPage::save);

    // Created last because it needs the three finished groups. No pointer is kept, as the page
    // owns it.
    new FullWidth(this, {replies, system, saveGroup});
}

void GeneralSettingsPage::load() {
    for (const SettingKey& key : settingsSchema()) {
        if (!key.inDialog)
            continue;
        const QString value = settingText(m_settings.values(), key);
        QWidget* control = m_controls.value(&key);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(value);
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // Anything but "0" counts as ticked, even an empty text, and is written back as "1" by
            // the next save. This includes the disabled cbAutoStart box, which is loaded and saved
            // like the others.
            box->setChecked(value != QLatin1String("0"));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const int listed = combo->findText(value);
            if (listed >= 0)
                combo->setCurrentIndex(listed);
            // Set after the index, because choosing an index replaces the edit text. A value
            // missing from the list is thus still shown as stored.
            combo->setEditText(value);
        }
    }
}

QString GeneralSettingsPage::valueOf(const SettingKey& key) const {
    QWidget* control = m_controls.value(&key);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text().trimmed();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText().trimmed();
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // Reached when the key has no control: the lookup gives null and each cast of null fails.
    return QString();
}

void GeneralSettingsPage::refuse(const QString& message) {
    MessageBox::show(this, kTitle, message, QMessageBox::Warning);
}

// The required fields get a pass of their own, so an empty one late in the schema is reported
// ahead of a bad number near its start. Each refusal returns at once, and the user sees one
// message at a time.
void GeneralSettingsPage::save() {
    // Empty fields first, then each number in the dialog's order.
    for (const SettingKey& key : settingsSchema())
        if (key.inDialog && key.required && valueOf(key).isEmpty())
            return refuse(fillAllRefusal());
    // Starting from the current values keeps the keys that have no control here; replaceAll would
    // otherwise receive a set without them.
    Settings next = m_settings.values();
    for (const SettingKey& key : settingsSchema()) {
        if (!key.inDialog)
            continue;
        if (const Status ok = SettingsStore::check(key, valueOf(key)); !ok)
            return refuse(ok.error());
        // build limits the length of the text fields but not of the number fields or the combo
        // box, so the cut can matter for those. The check above sees the full text.
        setSettingText(next, key, valueOf(key).left(ProfileFile::kMaxValueLength));
    }
    if (const Status saved = m_settings.replaceAll(next); !saved) {
        MessageBox::error(this,
                          QStringLiteral("设置保存失败，config.ini 未改动：%1").arg(saved.error()));
        return;
    }
    MessageBox::show(this, kTitle, QStringLiteral("设置成功"), QMessageBox::Information);
    // Reached only once replaceAll has succeeded, so listeners can read the new values from the
    // store.
    emit saved();
}

} // namespace kelvarin
