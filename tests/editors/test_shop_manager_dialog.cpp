// "店铺管理" driven through its controls: what it writes is what the shop directory reads at
// the next start.

#include "editor_test_support.h"
#include "shop_directory.h"
#include "shop_manager_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Finds a widget by type and object name at any depth under parent. A missing widget ends the
// whole run through qFatal, so callers use the result without a null check.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// QVERIFY2 returns from this helper only: with a disabled button the failure is recorded and no
// click is sent, but the calling test goes on to its next line.
void click(QWidget* parent, const char* name) {
    QPushButton* b = child<QPushButton>(parent, name);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Reads the shop ids in row order from each item's UserRole data, not from its visible text, so a
// rename leaves them unchanged.
QStringList listed(ShopManagerDialog& dialog) {
    QStringList ids;
    auto* list = child<QListWidget>(&dialog, "shopList");
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole).toString();
    return ids;
}

void select(ShopManagerDialog& dialog, const QString& id) {
    auto* list = child<QListWidget>(&dialog, "shopList");
    // An id that is not listed gives indexOf -1, which leaves no current row instead of failing
    // here.
    list->setCurrentRow(int(listed(dialog).indexOf(id)));
}

// Answers the removal question: ticks the deletion box when asked, then deletes or cancels.
void answerRemoval(bool deleteFiles, bool confirm) {
    // The handler runs after this function has returned, once the question is on screen, so both
    // flags are captured by value.
    whenModal<QDialog>([deleteFiles, confirm](QDialog* ask) {
        QCOMPARE(ask->objectName(), QStringLiteral("removeShopDialog"));
        // The box is set before either button is pressed, so the "cancelled" row also shows that
        // Cancel outweighs a ticked deletion box.
        child<QCheckBox>(ask, "deleteFilesBox")->setChecked(deleteFiles);
        auto* box = ask->findChild<QDialogButtonBox*>();
        QTest::mouseClick(box->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
}

} // namespace

class ShopManagerDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Add two shops (one with a chosen id, one made up), rename and recolour one, move it up:
    // the next start reads all of it; a bad id is refused in the dialog's words.
    void addRenameRecolorReorder() {
        QTemporaryDir top;
        ShopManagerDialog dialog(top.path());
        dialog.show();
        // An empty directory still yields the shop "main", and while it stands alone the remove
        // button is disabled.
        QCOMPARE(listed(dialog), QStringList{"main"});
        QVERIFY(!child<QPushButton>(&dialog, "removeButton")->isEnabled());

        auto* name = child<QLineEdit>(&dialog, "nameEdit");
        auto* id = child<QLineEdit>(&dialog, "idEdit");
        name->clear();
        typeText(name, QStringLiteral("二店"));
        typeText(id, "A1");
        child<QComboBox>(&dialog, "colorBox")->setCurrentIndex(2);
        click(&dialog, "addButton");
        QCOMPARE(listed(dialog), (QStringList{"main", "A1"}));

        name->clear();
        typeText(name, QStringLiteral("三店"));
        typeText(id, "main"); // the first shop's id
        click(&dialog, "addButton");
        QVERIFY(!child<QLabel>(&dialog, "messageLabel")->text().isEmpty());
        QCOMPARE(listed(dialog), (QStringList{"main", "A1"}));
        // An empty id field makes the dialog choose the id itself. The refused attempt added no
        // row, so the new shop comes third, at index 2.
        id->clear();
        click(&dialog, "addButton");
        const QStringList three = listed(dialog);
        QCOMPARE(three.size(), 3);
        const QString made = three.at(2);
        QVERIFY(made != "A1");

        select(dialog, made);
        // The new shop is the last row, so it cannot move further down.
        QVERIFY(!child<QPushButton>(&dialog, "downButton")->isEnabled());
        name->clear();
        typeText(name, QStringLiteral("新三店"));
        click(&dialog, "renameButton");
        // The same colour box serves adding and recolouring; here the choice is applied to the
        // selected shop by the recolour button.
        child<QComboBox>(&dialog, "colorBox")->setCurrentIndex(5);
        click(&dialog, "recolorButton");
        click(&dialog, "upButton");
        QCOMPARE(listed(dialog), (QStringList{"main", made, "A1"}));

        // Read afresh from disk while the dialog is still open: each button has to write its
        // change at once, with no closing step to save it.
        const ShopDirectory shops = ShopDirectory::read(top.path());
        QCOMPARE(shops.ids(), (QStringList{"main", made, "A1"}));
        // A1 moved from second to third place but keeps its own name and palette colour 2, so
        // these belong to the id and not to the position.
        QCOMPARE(shops.shop("A1")->name, QStringLiteral("二店"));
        QCOMPARE(shops.shop("A1")->color, ShopDirectory::paletteColor(2));
        QCOMPARE(shops.shop(made)->name, QStringLiteral("新三店"));
        QCOMPARE(shops.shop(made)->color, ShopDirectory::paletteColor(5));
    }

    // The add button goes grey at the limit.
    void addingStopsAtTheLimit() {
        QTemporaryDir top;
        // Starts at 1 because "main" takes one place: with a limit of 4, the folders s1 to s3 and
        // "main" would fill it. A bare folder under shops/ is enough to count as a shop.
        for (int i = 1; i < ShopDirectory::kMaxShops; ++i)
            QDir(top.path()).mkpath(QStringLiteral("shops/s%1").arg(i));
        ShopManagerDialog dialog(top.path());
        QCOMPARE(listed(dialog).size(), ShopDirectory::kMaxShops);
        QVERIFY(!child<QPushButton>(&dialog, "addButton")->isEnabled());
    }

    // The rows vary the deletion box and the final button; remove() works out the expected list
    // and file places from these two flags.
    void remove_data() {
        QTest::addColumn<bool>("deleteFiles");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << true << false;
        QTest::newRow("files kept") << false << true;
        QTest::newRow("files deleted") << true << true;
    }
    void remove() {
        QFETCH(bool, deleteFiles);
        QFETCH(bool, confirm);
        QTemporaryDir top;
        QDir(top.path()).mkpath("shops/b");
        QFile journal(top.filePath("shops/b/journal.db"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("record");
        // Closing flushes the bytes and releases the handle, which on Windows could otherwise
        // block moving or deleting the folder.
        journal.close();
        ShopManagerDialog dialog(top.path());
        dialog.show();
        select(dialog, "b");
        // Must come before the click: the question is modal, so an answer arranged afterwards
        // would come too late.
        answerRemoval(deleteFiles, confirm);
        click(&dialog, "removeButton");

        const QStringList expected = confirm ? QStringList{"main"} : QStringList{"main", "b"};
        QCOMPARE(listed(dialog), expected);
        QCOMPARE(ShopDirectory::read(top.path()).ids(), expected);
        // Both confirmed rows take the journal out of shops/b. It turns up under removed-shops
        // only when confirm is true and deleteFiles is false; after a cancel it stays where it
        // was.
        QCOMPARE(QFile::exists(top.filePath("shops/b/journal.db")), !confirm);
        QCOMPARE(QFile::exists(top.filePath("removed-shops/b/journal.db")),
                 confirm && !deleteFiles);
    }
};

QTEST_MAIN(ShopManagerDialogTest)
#include "test_shop_manager_dialog.moc"
