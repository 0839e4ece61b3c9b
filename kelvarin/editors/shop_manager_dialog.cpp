/*
 * Shows the shops of a top folder in a list and applies the merchant's changes to them. A button's
 * slot passes the form's values and the selected id to m_editor, then reload reads the directory
 * again and rebuilds the list, so what is shown is what ShopDirectory::read returned and not what
 * the widgets held. onSelectionChanged copies the selected shop into the form and decides which
 * buttons apply. The first shop can be renamed and recoloured but neither moved nor removed. Where
 * a slot calls both, reload comes before report, because both may write the message label.
 */
#include "shop_manager_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kelvarin {

namespace {

QIcon swatch(const QString& color) {
    QPixmap pixmap(14, 14);
    pixmap.fill(QColor(color));
    return QIcon(pixmap);
}

QPushButton* button(const QString& name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

} // namespace

ShopManagerDialog::ShopManagerDialog(const QString& topFolder, QWidget* parent)
    : QDialog(parent), m_top(topFolder), m_editor(topFolder) {
    setObjectName(QStringLiteral("shopManagerDialog"));
    setWindowTitle(QStringLiteral("店铺管理"));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("shopList"));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setMaxLength(40);
    m_id = new QLineEdit;
    m_id->setObjectName(QStringLiteral("idEdit"));
    m_id->setPlaceholderText(QStringLiteral("可不填，自动生成"));
    m_id->setMaxLength(32);
    // The pattern also accepts an empty text, which leaves the choice of the id to the editor; the
    // limit of 32 characters is kept by setMaxLength, not by the pattern.
    m_id->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), m_id));
    m_color = new QComboBox;
    m_color->setObjectName(QStringLiteral("colorBox"));
    // One palette colour per possible shop. The colour string is stored as item data too, which is
    // what the slots read and onSelectionChanged searches.
    for (int i = 0; i < ShopDirectory::kMaxShops; ++i) {
        const QString color = ShopDirectory::paletteColor(i);
        m_color->addItem(swatch(color), color, color);
    }

    m_add = button(QStringLiteral("addButton"), QStringLiteral("添加店铺"));
    m_rename = button(QStringLiteral("renameButton"), QStringLiteral("改名"));
    m_recolor = button(QStringLiteral("recolorButton"), QStringLiteral("改颜色"));
    m_up = button(QStringLiteral("upButton"), QStringLiteral("上移"));
    m_down = button(QStringLiteral("downButton"), QStringLiteral("下移"));
    m_remove = button(QStringLiteral("removeButton"), QStringLiteral("删除店铺"));
    auto* close = button(QStringLiteral("closeButton"), QStringLiteral("关闭"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("店铺名称"), m_name);
    form->addRow(QStringLiteral("颜色"), m_color);
    form->addRow(QStringLiteral("编号（英文字母和数字）"), m_id);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_add, m_rename, m_recolor, m_up, m_down, m_remove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* side = new QVBoxLayout;
    side->addLayout(form);
    side->addLayout(buttons);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(side);

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setWordWrap(true);
    auto* note = new QLabel(
        QStringLiteral(
            "第一家店铺就是程序所在的文件夹。店铺的改动在下次启动时生效；最多 %1 家店铺。")
            .arg(ShopDirectory::kMaxShops));
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_message);
    layout->addWidget(note);
    resize(640, 420);

    connect(m_list, &QListWidget::currentRowChanged, this, &ShopManagerDialog::onSelectionChanged);
    connect(m_add, &QPushButton::clicked, this, &ShopManagerDialog::addShop);
    connect(m_rename, &QPushButton::clicked, this, &ShopManagerDialog::renameShop);
    connect(m_recolor, &QPushButton::clicked, this, &ShopManagerDialog::recolorShop);
    connect(m_up, &QPushButton::clicked, this, [this] { moveShop(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveShop(1); });
    connect(m_remove, &QPushButton::clicked, this, &ShopManagerDialog::removeShop);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload(ShopDirectory::kFirstShopId);
}

// Reads the shops again and selects selectId; an id that no listed shop has leaves nothing
// selected.
void ShopManagerDialog::reload(const QString& selectId) {
    m_directory = ShopDirectory::read(m_top);
    m_list->clear();
    for (const Shop& shop : m_directory.shops()) {
        auto* item = new QListWidgetItem(swatch(shop.color),
                                         QStringLiteral("%1（%2）").arg(shop.name, shop.id));
        item->setData(Qt::UserRole, shop.id);
        m_list->addItem(item);
        if (shop.id == selectId)
            m_list->setCurrentItem(item);
    }
    // Without problems the label keeps its text, so the caller's report decides what is shown.
    if (!m_directory.problems().isEmpty())
        m_message->setText(m_directory.problems().join(QLatin1Char('\n')));
    m_add->setEnabled(m_directory.shops().size() < ShopDirectory::kMaxShops);
    // setCurrentItem already ran this slot, but on a half-filled list. With three shops and the
    // second selected, row + 1 is 2 and count() was 2 then, which disabled m_down; now count() is
    // 3 and the button is enabled.
    onSelectionChanged();
}

QString ShopManagerDialog::selectedId() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void ShopManagerDialog::onSelectionChanged() {
    const Shop* shop = m_directory.shop(selectedId());
    const int row = m_list->currentRow();
    const bool added = shop && !shop->isFirst();
    m_rename->setEnabled(shop != nullptr);
    m_recolor->setEnabled(shop != nullptr);
    m_remove->setEnabled(added);
    // Row 0 holds the first shop, so row 1 is the highest place an added shop can have. In a list
    // of three, the shop in row 1 can only go down and the one in row 2 can only go up.
    m_up->setEnabled(added && row > 1);
    m_down->setEnabled(added && row + 1 < m_list->count());
    if (!shop)
        return;
    m_name->setText(shop->name);
    // MatchFixedString compares the whole text without regard to case, so #AABBCC finds #aabbcc.
    const int color = m_color->findData(shop->color, Qt::UserRole, Qt::MatchFixedString);
    if (color >= 0) {
        m_color->setCurrentIndex(color);
    } else {
        // A colour outside the palette gets an entry of its own; otherwise the box would go on
        // showing the previous shop's colour, and “改颜色” would save that one.
        m_color->addItem(swatch(shop->color), shop->color, shop->color);
        m_color->setCurrentIndex(m_color->count() - 1);
    }
}

void ShopManagerDialog::report(const Status& status) {
    m_message->setText(status ? QStringLiteral("已保存，下次启动时生效。") : status.error());
}

void ShopManagerDialog::addShop() {
    const Result<QString> added =
        m_editor.add(m_name->text(), m_color->currentData().toString(), m_id->text());
    if (!added) {
        // Returns without a reload so that the typed name and id stay for another try.
        report(Status::failure(added.error()));
        return;
    }
    m_id->clear();
    reload(added.value());
    report(Status());
}

void ShopManagerDialog::renameShop() {
    const QString id = selectedId();
    const Status renamed = m_editor.rename(id, m_name->text());
    // Reloading after a failure too puts the stored name back into the form. A rename leaves the
    // id as it is, so the same shop is selected again.
    reload(id);
    report(renamed);
}

void ShopManagerDialog::recolorShop() {
    const QString id = selectedId();
    const Status recolored = m_editor.recolor(id, m_color->currentData().toString());
    reload(id);
    report(recolored);
}

void ShopManagerDialog::moveShop(int step) {
    const QString id = selectedId();
    QStringList order = m_directory.ids();
    order.removeFirst(); // the first shop always leads
    const int from = int(order.indexOf(id));
    // Positions here are one less than the list rows, as the first shop is left out. With added
    // shops a, b, c, moving c up gives from 2, to 1 and the order a, c, b. The first shop is not
    // found, so from is -1 and nothing moves.
    const int to = from + step;
    if (from < 0 || to < 0 || to >= order.size())
        return;
    order.move(from, to);
    const Status moved = m_editor.setOrder(order);
    reload(id);
    report(moved);
}

std::optional<bool> ShopManagerDialog::askRemoval(const Shop& shop) {
    QDialog ask(this);
    ask.setObjectName(QStringLiteral("removeShopDialog"));
    ask.setWindowTitle(QStringLiteral("删除店铺"));
    auto* text = new QLabel(
        QStringLiteral("从列表中删除店铺“%1”？\n店铺的文件（登录信息、记录、设置）默认保留在 %2 "
                       "文件夹中。")
            .arg(shop.name, ShopEditor::kRemovedFolder));
    text->setWordWrap(true);
    auto* deleteFiles = new QCheckBox(QStringLiteral("同时删除这家店铺的全部文件（无法恢复）"));
    deleteFiles->setObjectName(QStringLiteral("deleteFilesBox"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("删除"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Enter then cancels, so a removal takes a deliberate choice.
    box->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    auto* layout = new QVBoxLayout(&ask);
    layout->addWidget(text);
    layout->addWidget(deleteFiles);
    layout->addWidget(box);
    if (ask.exec() != QDialog::Accepted)
        return std::nullopt;
    return deleteFiles->isChecked();
}

void ShopManagerDialog::removeShop() {
    const Shop* shop = m_directory.shop(selectedId());
    if (!shop || shop->isFirst())
        return;
    // Copied because shop points into m_directory, which reload replaces, and the question below
    // runs its own event loop in between.
    const Shop chosen = *shop;
    const std::optional<bool> deleteFiles = askRemoval(chosen);
    // Tests whether there is an answer, not its value: false means that the shop is removed but
    // its files are kept, and goes on.
    if (!deleteFiles)
        return;
    const Status removed = m_editor.remove(chosen.id, *deleteFiles);
    reload(ShopDirectory::kFirstShopId);
    report(removed);
}

} // namespace kelvarin
