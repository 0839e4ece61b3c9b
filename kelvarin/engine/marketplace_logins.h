#pragma once

#include <QString>
#include <QVector>

namespace kelvarin {

// A shop's hold came or went: held by another shop logged in to the same marketplace shop
// (heldBy names it), or free again (heldBy empty).
struct LoginHold {
    QString shop;
    QString heldBy;
    QString marketplaceName; // the shop both are logged in to (empty when released)
};

// Which marketplace shop each of our shops is logged in to, as its workbench names it. Two
// shops logged in to the same one would answer the same buyers twice: the one that showed
// the name first keeps answering, every later one is held until it shows another name.
class MarketplaceLogins {
public:
    // shop now shows name (empty: none read); the holds this changes.
    QVector<LoginHold> read(const QString& shop, const QString& name);
    // The shop that holds shop (empty: it is free).
    QString heldBy(const QString& shop) const;

private:
    struct Login {
        QString shop;
        QString name;
        quint64 since = 0; // when this name was first read, in reads
    };
    QString holderOf(const Login& login) const;

    QVector<Login> m_logins;
    QVector<LoginHold> m_holds; // the shops held now
    quint64 m_reads = 0;
};

} // namespace kelvarin
