#include "rule_matcher.h"

#include "keyword_index.h"
#include "reply.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>
#include <utility>

namespace kelvarin {

bool ruleMatches(const QString& key, const QString& matchType, const QString& message) {
    const bool exact = isExactMatchType(matchType);
    for (const QStringView keyword : ruleKeywords(key)) {
        if (exact ? message == keyword : message.contains(keyword))
            return true;
    }
    return false;
}

namespace {

RuleMatch matchOf(const RuleDictionary::Entry& rule) {
    return RuleMatch{rule.id, rule.key, rule.sort, Reply::ofRule(rule.fields)};
}

// Every rule of the shop tried in priority order, one by one.
std::optional<RuleMatch> scanInPriorityOrder(const RuleDictionary& dictionary,
                                             const ShopScope& scope, const QString& message) {
    for (const RuleDictionary::Entry* rule : dictionary.entriesInPriorityOrder()) {
        if (scope.admits(rule->shop) && ruleMatches(rule->key, rule->fields.matchType, message))
            return matchOf(*rule);
    }
    return std::nullopt;
}

// The entries that answer in the shop; the snapshot itself (no copy) when all of them do.
RuleDictionary::Entries inScope(RuleDictionary::Entries entries, const ShopScope& scope) {
    if (scope.isNone())
        return entries;
    entries.removeIf(
        [&scope](RuleDictionary::Entries::iterator entry) { return !scope.admits(entry->shop); });
    return entries;
}

} // namespace

// What the worker and the matcher share. Besides this the worker reads only its own
// snapshot of the entries, never the matcher or the live dictionary; it hands its index over
// here and tells the matcher's thread through the event loop.
struct RuleMatcher::Builds {
    std::atomic<quint64> latest{0}; // the newest build asked for; older ones are not wanted
    QMutex mutex;
    std::shared_ptr<const KeywordIndex> built; // guarded by mutex
    quint64 builtRevision = 0;
    quint64 builtScopeRevision = 0;
};

RuleMatcher::RuleMatcher(const RuleDictionary& dictionary, QObject* parent)
    : QObject(parent), m_dictionary(dictionary), m_builds(std::make_shared<Builds>()) {
    m_pool.setMaxThreadCount(1);
    connect(&dictionary, &RuleDictionary::changed, this, &RuleMatcher::onDictionaryChanged);
    requestBuild();
}

RuleMatcher::~RuleMatcher() {
    ++m_builds->latest; // a build still waiting is not started
    m_pool.waitForDone();
}

void RuleMatcher::onDictionaryChanged() {
    // A burst of changes (a whole library read in, one row at a time) makes one build, from
    // the event loop once the burst is over.
    if (m_buildScheduled)
        return;
    m_buildScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { requestBuild(); }, Qt::QueuedConnection);
}

void RuleMatcher::setShopScope(const ShopScope& scope) {
    if (scope == m_scope)
        return;
    m_scope = scope;
    ++m_scopeRevision;
    m_requestedRevision.reset();
    requestBuild();
}

void RuleMatcher::requestBuild() {
    m_buildScheduled = false;
    const quint64 revision = m_dictionary.revision();
    if (isIndexCurrent() || m_requestedRevision == revision)
        return;
    m_requestedRevision = revision;
    const quint64 build = ++m_builds->latest;
    m_pool.start([this, builds = m_builds, entries = m_dictionary.snapshot(), scope = m_scope,
                  scopeRevision = m_scopeRevision, build, revision] {
        if (builds->latest != build)
            return; // overtaken by a newer change before it began
        auto index = std::make_shared<const KeywordIndex>(inScope(entries, scope));
        if (builds->latest != build)
            return; // overtaken while it was being built
        {
            QMutexLocker lock(&builds->mutex);
            builds->built = std::move(index);
            builds->builtRevision = revision;
            builds->builtScopeRevision = scopeRevision;
        }
        // The matcher waits for this worker before it goes, so it is still there.
        QMetaObject::invokeMethod(
            this, [this, revision] { adopt(revision); }, Qt::QueuedConnection);
    });
}

void RuleMatcher::adopt(quint64 revision) {
    std::shared_ptr<const KeywordIndex> built;
    {
        QMutexLocker lock(&m_builds->mutex);
        if (!m_builds->built || m_builds->builtRevision != revision)
            return;
        if (m_builds->builtScopeRevision != m_scopeRevision)
            return; // built for a shop scope no longer asked for
        built = std::move(m_builds->built);
    }
    // Rules changed while it was being built: the build for the change replaces it.
    if (revision != m_dictionary.revision())
        return;
    // Freeing the index of a large library takes milliseconds: the worker does it.
    m_pool.start([old = std::exchange(m_index, std::move(built))]() mutable { old.reset(); });
    m_indexRevision = revision;
    m_indexScopeRevision = m_scopeRevision;
    emit indexReady(revision);
}

bool RuleMatcher::isIndexCurrent() const {
    return m_index && m_indexRevision == m_dictionary.revision() &&
           m_indexScopeRevision == m_scopeRevision;
}

std::optional<quint64> RuleMatcher::indexRevision() const {
    return m_index ? std::optional<quint64>(m_indexRevision) : std::nullopt;
}

std::optional<RuleMatch> RuleMatcher::match(const QString& message) {
    if (!isIndexCurrent())
        requestBuild(); // normally under way since the change; this covers a change unseen
    if (!m_index || m_indexScopeRevision != m_scopeRevision) {
        // Until the first index is ready (a moment after start-up, long before the chat page
        // has loaded) the rules are tried one by one: the answer is right at once, and the GUI
        // never waits for a build, which takes a good part of a second for the largest libraries.
        // The same holds while an index for a new shop scope is being built.
        return scanInPriorityOrder(m_dictionary, m_scope, message);
    }
    const int rank = m_index->firstMatchingRank(message);
    if (rank < 0)
        return std::nullopt;
    return matchOf(m_index->ruleAt(rank));
}

bool RuleMatcher::waitForCurrentIndex(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!isIndexCurrent()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        connect(this, &RuleMatcher::indexReady, &loop, &QEventLoop::quit);
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::optional<Reply> RuleMatcher::replyFor(const QString& message) {
    const std::optional<RuleMatch> found = match(message);
    return found ? std::optional<Reply>(found->reply) : std::nullopt;
}

} // namespace kelvarin
