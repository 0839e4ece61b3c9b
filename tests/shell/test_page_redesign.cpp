// Kelvarin on a redesigned chat workbench (every class and id renamed, the buyers' uid in
// other attributes, a contenteditable reply box), in strict mode: followed by a page profile
// written for it, without a new program; without that profile, named at once and nothing sent.

#include "kelvarin_resources.h"
#include "status_texts.h"
#include "today_run.h"

#include <QApplication>
#include <QRegularExpression>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// A selector of today's page as the redesign names it: "v2-" before every class, id and
// buyer attribute.
QString redesigned(QString selector) {
    static const QRegularExpression names(QStringLiteral("([.#])(-?[_a-zA-Z][\\w-]*)"));
    selector.replace(names, QStringLiteral("\\1v2-\\2"));
    for (const char* name : {"data-random", "currentuid", "middlePanel_list_"})
        selector.replace(QLatin1String(name), QStringLiteral("v2-") + QLatin1String(name));
    return selector;
}

QJsonArray redesigned(const QJsonArray& selectors) {
    QJsonArray out;
    for (const QJsonValue& s : selectors)
        out.append(redesigned(s.toString()));
    return out;
}

// The built-in profile, today's shape rewritten for the redesign: what a merchant ships as
// page-profile.json once the page has changed.
QByteArray redesignProfile() {
    QFile file(QStringLiteral(":/scripts/page-profile.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject shapes = root.value("shapes").toObject();
    QJsonObject today = shapes.value("today").toObject();
    today.insert("detect", redesigned(today.value("detect").toArray()));
    QJsonObject roles = today.value("roles").toObject();
    for (auto it = roles.begin(); it != roles.end(); ++it)
        it.value() = redesigned(it.value().toArray());
    today.insert("roles", roles);
    today.insert(
        "attributes",
        QJsonObject{
            {"rowUid", QJsonObject{{"name", "v2-data-random"}, {"pattern", "^([^-]+)"}}},
            {"openUid", QJsonObject{{"name", "v2-currentuid"}}},
            {"messageId", QJsonObject{{"name", "id"}, {"pattern", "^v2-middlePanel_list_(.+)$"}}}});
    today.insert("replyBoxKind", "contenteditable");
    shapes.insert("today", today);
    root.insert("shapes", shapes);
    return QJsonDocument(root).toJson();
}

QJsonObject redesignScenario(int buyers, const QJsonArray& keepIds = {}) {
    QJsonArray list;
    for (int i = 0; i < buyers; ++i)
        list.append(buyer(QStringLiteral("买家%1").arg(i), QString::number(500000001 + i), 170 - i,
                          {text(i % 2 ? "在吗" : "价格多少？")}));
    return QJsonObject{{"name", "redesign"},   {"shape", "today"},
                       {"layout", "redesign"}, {"replyBoxKind", "contenteditable"},
                       {"keepIds", keepIds},   {"titleCount", true},
                       {"strict", true},       {"readAfter", 300},
                       {"open", "买家0"},      {"buyers", list}};
}

} // namespace

class PageRedesignTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    // Thirteen buyers wait on a page the profile does not know: the page is named changed
    // within ten seconds, the merchant called once, nothing sent; also when the redesign kept
    // the reply box's old id (which once sent the page to the older layout's reader).
    void unknownRedesignIsNamedAndNothingSent_data() {
        QTest::addColumn<QJsonArray>("keepIds");
        QTest::newRow("everything renamed") << QJsonArray();
        QTest::newRow("old reply box id kept") << QJsonArray{"replyTextarea"};
    }
    void unknownRedesignIsNamedAndNothingSent() {
        QFETCH(QJsonArray, keepIds);
        TodayRun run(redesignScenario(13, keepIds), QByteArray());
        QSignalSpy called(run.fixture.window.get(), &MainWindow::merchantCalled);
        QVERIFY(run.start());
        QTRY_COMPARE_WITH_TIMEOUT(called.count(), 1, 10000);
        if (!keepIds.isEmpty()) // the page is the one the case means
            QVERIFY(evaluate(run.chat, "!!document.getElementById('replyTextarea')").toBool());
        QVERIFY2(run.fixture.window->session()->status().kind == ShopStatus::PageChanged,
                 qPrintable(run.fixture.window->session()->status().caption()));
        QTest::qWait(1500);
        QCOMPARE(called.count(), 1);
        QCOMPARE(entries(run.log(), "text").size(), 0);
        QCOMPARE(entries(run.log(), "untrusted").size(), 0);
    }

    // The same redesign with a page-profile.json written for it: every buyer answered once,
    // by real input, through the contenteditable box.
    void redesignFollowedByItsProfile() {
        const QByteArray profile = redesignProfile();
        QVERIFY(!profile.isEmpty());
        TodayRun run(redesignScenario(6), QByteArray(), profile);
        QVERIFY(run.start());
        QVERIFY2(run.fixture.window->session()->status().kind != ShopStatus::PageProfileInvalid,
                 qPrintable(run.fixture.window->session()->status().caption()));
        QTRY_COMPARE_WITH_TIMEOUT(entries(run.log(), "text").size(), 6, 60000);
        QTest::qWait(1500); // anything sent twice would show up now
        const auto texts = entries(run.log(), "text");
        for (int i = 0; i < 6; ++i)
            QCOMPARE(textOf(texts, QString::number(500000001 + i)),
                     i % 2 ? QStringLiteral("默认回复") : QStringLiteral("十元\n包邮"));
        QCOMPARE(entries(run.log(), "untrusted").size(), 0);
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    PageRedesignTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_page_redesign.moc"
