#pragma once

#include "shop_directory.h"
#include "shop_editor.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvarin {

// "店铺管理": the shops of the top folder — add, rename, recolour, reorder, remove. Every
// change is written at once; the running shops take it at the next start.
class ShopManagerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShopManagerDialog(const QString& topFolder, QWidget* parent = nullptr);

private:
    void reload(const QString& selectId = QString());
    QString selectedId() const;
    void onSelectionChanged();
    void addShop();
    void renameShop();
    void recolorShop();
    void moveShop(int step);
    void removeShop();
    // Asks before removing; nullopt when the merchant cancels, else whether to delete files.
    std::optional<bool> askRemoval(const Shop& shop);
    void report(const Status& status);

    QString m_top;
    ShopEditor m_editor;
    ShopDirectory m_directory;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_id = nullptr;
    QComboBox* m_color = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_recolor = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace kelvarin
