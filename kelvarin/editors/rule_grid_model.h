#pragma once

#include "rule_store.h"
#include "shop_choice.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>
#include <optional>

namespace kelvarin {

// The rule list's columns over the rule library, in the order the matcher tries the rules:
// fixed titles and widths, the shortened display texts of the text columns, replies with
// their line breaks, the rule's picture and big emoji as pictures, and how often each rule
// answered. A search text shows only the rules whose keywords or reply hold it. A stored
// rule the editor would refuse now (an older editor or a hand-made file let it in) is marked
// "规则无效：…" with the reason, so that the merchant mends it before exporting it.
class RuleGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What a column shows besides its value's text.
    enum class Shows { Text, Reply, Picture, Emoji, Hits };
    struct Column {
        const char* title;
        int width;      // pixels; 0 = present but not shown
        int shownChars; // UTF-16 code units shown; 0 = the whole value
        QVariant (*value)(const Rule&);
        Shows shows = Shows::Text;
    };
    static const QVector<Column>& columns();
    static constexpr int kPictureSide = 32; // the thumbnails of pictures and big emojis
    // Every cell of a marked rule: "规则无效：" and the reason; nothing for a valid rule.
    static constexpr int ProblemRole = Qt::UserRole + 1;

    explicit RuleGridModel(QObject* parent = nullptr);

    void setRules(QVector<Rule> rules);
    // Where the rules' pictures are looked up (the folder of data.db).
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    // Only the rules whose keywords or reply text contain text (any letter case); "" shows all.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_search; }
    // With several shops the list gets a last column "店铺" naming the shop each rule is kept
    // for; without, it has none.
    void setShops(const ShopChoices& shops);
    bool hasShopColumn() const { return !m_shops.isEmpty(); }
    // Only the rules that answer in the shop with this id; "" shows all.
    void setShopFilter(const QString& id);
    const QString& shopFilter() const { return m_shopFilter; }
    // Hits per rule id; until first set the column stays empty, then a rule without an
    // entry shows 0.
    void setHitCounts(QHash<qint64, int> hits);

    // The rule shown in a row (rows count the rules shown).
    const Rule& ruleAt(int row) const { return m_rules.at(m_shown.at(row)); }
    // Every rule of the library, shown or not.
    int libraryCount() const { return m_rules.size(); }
    // "规则无效：" and why the editor would refuse the row's rule, or "" for a valid rule.
    QString problemAt(int row) const { return m_problems.at(m_shown.at(row)); }
    // How many text lines the row's reply has (at least 1).
    int replyLinesAt(int row) const;
    // Whether the row shows a picture or a big emoji.
    bool hasPictureAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The display text of a value in the given column.
    static QString displayText(const Column& column, const QVariant& value);

private:
    QString m_libraryFolder;
    void filter();
    QVariant hitsOf(const Rule& rule) const;
    QVariant shopData(const Rule& rule, int role) const;
    QVariant toolTip(const Column& column, const Rule& rule) const;
    static constexpr int kKeywordColumn = 2;

    QVector<Rule> m_rules;
    QVector<QString> m_problems; // by index into m_rules
    QVector<int> m_shown;        // indexes into m_rules
    QString m_search;
    ShopChoices m_shops;
    QString m_shopFilter;
    std::optional<QHash<qint64, int>> m_hits;
};

} // namespace kelvarin
