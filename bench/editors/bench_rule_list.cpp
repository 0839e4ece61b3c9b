// Times the rule list and the rule tester over libraries of many rules: opening the list
// (replies of several lines and pictures make rows taller), a search and its clearing, the
// tester's first decision after the library changed (the keyword index is built) and the
// next one, and the editor's tester after a change of the form (library copied, index built).
//
//   bench_rule_list [rules...]        (default 1000 20000 100000; QT_QPA_PLATFORM=offscreen)

#include "kelvarin_resources.h"
#include "rule_editor.h"
#include "rule_library_page.h"
#include "rule_store.h"
#include "rule_tester_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace kelvarin;

namespace {

// n rules: every third reply has two lines, every seventh rule a picture, every eleventh a
// big emoji; priorities 0 to 49.
void fill(RuleStore& store, int n) {
    QSqlDatabase db = store.database();
    db.transaction();
    QSqlQuery q(db);
    q.prepare("insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,sTime) "
              "values('包含',?,?,?,?,?,'','2024-01-01 00:00:00')");
    for (int i = 0; i < n; ++i) {
        q.addBindValue(QStringLiteral("关键词%1").arg(i));
        q.addBindValue(i % 3 == 0 ? QStringLiteral("第一行\\n第二行%1").arg(i)
                                  : QStringLiteral("回复%1").arg(i));
        q.addBindValue(i % 7 == 0 ? QStringLiteral("a.jpg") : QString(""));
        q.addBindValue(i % 50);
        q.addBindValue(i % 11 == 0 ? QStringLiteral("3") : QString(""));
        q.exec();
    }
    db.commit();
    store.reloadDictionary();
}

qint64 timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    QCoreApplication::processEvents();
    return t.elapsed();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    initResources();
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1000, 20000, 100000};

    std::printf("%8s %10s %10s %10s %12s %12s %14s\n", "rules", "open ms", "search ms", "clear ms",
                "tester 1 ms", "tester 2 ms", "editor ms");
    for (const int n : sizes) {
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        if (!store.open())
            return 1;
        fill(store, n);

        std::unique_ptr<RuleLibraryPage> page;
        const qint64 open = timed([&] {
            page = std::make_unique<RuleLibraryPage>(store);
            page->resize(1190, 640);
            page->show();
        });
        auto* search = page->findChild<QLineEdit*>("ruleSearch");
        const qint64 searched = timed([&] { search->setText(QStringLiteral("关键词99")); });
        const qint64 cleared = timed([&] { search->clear(); });
        QLineEdit* sentence = page->tester()->sentenceEdit();
        const qint64 first = timed([&] { sentence->setText(QStringLiteral("请问关键词12345呢")); });
        const qint64 again = timed([&] { sentence->setText(QStringLiteral("请问关键词12346呢")); });

        RuleEditorDialog editor(store, std::nullopt);
        editor.tester()->sentenceEdit()->setText(QStringLiteral("新词来了"));
        editor.findChild<QLineEdit*>("keywords")->setText(QStringLiteral("新词"));
        const qint64 edited = timed([&] { editor.retestNow(); });
        std::printf("%8d %10lld %10lld %10lld %12lld %12lld %14lld\n", n, open, searched, cleared,
                    first, again, edited);
        page.reset();
    }
    return 0;
}
