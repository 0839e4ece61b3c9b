#pragma once

#include "reply.h"
#include "rule_dictionary.h"
#include "shop_scope.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace kelvarin {

class KeywordIndex;

// The rule that answers a message: which row it is and the reply it gives.
struct RuleMatch {
    qint64 id = 0;
    QString keywords; // the key, "#"-joined
    qint32 priority = 0;
    Reply reply;
};

// Finds the highest-priority rule whose keyword matches a buyer's message.
// Contains rules match when a keyword occurs in the message, exact rules when the
// message equals a keyword; keys hold one keyword or several joined by "#"
// (an empty part is no keyword).
//
// Matching runs on the thread the matcher lives on (the GUI thread), through an index over
// the keywords. The index is built on a worker thread whenever the dictionary changes, from
// a snapshot of its entries; the index in use answers until the new one is ready, and a
// build overtaken by a newer change is thrown away.
class RuleMatcher : public QObject {
    Q_OBJECT
public:
    explicit RuleMatcher(const RuleDictionary& dictionary, QObject* parent = nullptr);
    // Waits for a build under way to end.
    ~RuleMatcher() override;

    // Answers with the rules of one shop only (shop_scope.h); the index is built again.
    void setShopScope(const ShopScope& scope);
    const ShopScope& shopScope() const { return m_scope; }

    // The first matching rule in priority order, if any.
    std::optional<RuleMatch> match(const QString& message);
    // The reply of the first matching rule, if any.
    std::optional<Reply> replyFor(const QString& message);

    // Whether the index in use was built from the dictionary as it is now.
    bool isIndexCurrent() const;
    // Runs the event loop until the index is current (a program that answers once, from the
    // whole library); false after timeoutMs.
    bool waitForCurrentIndex(int timeoutMs = 60000);
    // The dictionary revision the index in use was built from; none before the first.
    std::optional<quint64> indexRevision() const;

signals:
    // A newly built index is in use.
    void indexReady(quint64 revision);

private:
    struct Builds;

    void onDictionaryChanged();
    // Starts a build of the dictionary as it is now, unless one is already under way for it.
    void requestBuild();
    // Takes the index built from revision, if the dictionary has not changed since.
    void adopt(quint64 revision);

    const RuleDictionary& m_dictionary;
    ShopScope m_scope;
    quint64 m_scopeRevision = 0; // raised by every change of scope
    std::shared_ptr<const KeywordIndex> m_index;
    quint64 m_indexRevision = 0;
    quint64 m_indexScopeRevision = 0;
    bool m_buildScheduled = false;
    std::optional<quint64> m_requestedRevision;
    std::shared_ptr<Builds> m_builds;
    QThreadPool m_pool; // one worker: builds run one after another
};

// Whether one dictionary entry matches the message.
bool ruleMatches(const QString& key, const QString& matchType, const QString& message);

} // namespace kelvarin
