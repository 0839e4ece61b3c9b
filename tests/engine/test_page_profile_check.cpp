// What a page profile may hand to the page: selectors the browser takes, patterns that cannot
// run away.

#include "page_profile_check.h"

#include <QTest>

using namespace kelvarin;

// Passes selectors and regular expressions through profilecheck and compares each verdict with the
// row's yes or no. Each test has its own table of rows, and both checks answer with a Status whose
// error text is printed when a verdict is not the expected one. The selector test also ties that
// text to the verdict.
class PageProfileCheckTest : public QObject {
    Q_OBJECT
private slots:
    void selectors_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<bool>("valid");
        // What the page profiles use, and the grammar's corners.
        QTest::newRow("class and attribute") << ".chat-item-box[data-random]" << true;
        QTest::newRow("prefix, quoted") << "li[id^=\"middlePanel_list_\"]" << true;
        QTest::newRow("single quotes, flag") << "a[title='x y' i]" << true;
        QTest::newRow("child and sibling") << ".chicken-item>img + b ~ i" << true;
        QTest::newRow("descendants, list") << "#msgListContainer ul.msg-list, .msg-list" << true;
        QTest::newRow("negation, nth") << "li:not(.cs-item, .x):nth-child(2n+1)" << true;
        QTest::newRow("relative has") << "div:has(> textarea)" << true;
        // The check receives .a\:b, where the backslash makes the colon part of the class name
        // instead of the start of a pseudo-class.
        QTest::newRow("escaped colon") << ".a\\:b" << true;
        QTest::newRow("contenteditable") << "[contenteditable=\"true\"]" << true;
        // The digit comes after a letter, so no escape is needed; a name that begins with one is
        // refused, as .2col shows.
        QTest::newRow("digit id") << "#v2-reply" << true;
        // What querySelector throws on.
        QTest::newRow("brackets") << "[[[" << false;
        QTest::newRow("triple colon") << "a:::b" << false;
        QTest::newRow("unknown pseudo-class") << "a:hovering" << false;
        QTest::newRow("pseudo-element") << "p::before" << false;
        QTest::newRow("open attribute") << "div[data-x" << false;
        QTest::newRow("dangling combinator") << "ul >" << false;
        QTest::newRow("trailing comma") << ".a," << false;
        QTest::newRow("empty") << "  " << false;
        QTest::newRow("bare dot") << "." << false;
        QTest::newRow("class from a digit") << ".2col" << false;
        QTest::newRow("open quote") << "a[title=\"x]" << false;
        QTest::newRow("open negation") << "a:not(.b" << false;
    }
    void selectors() {
        QFETCH(QString, selector);
        QFETCH(bool, valid);
        const Status checked = profilecheck::selector(selector);
        QVERIFY2(checked.ok() == valid, qPrintable(checked.error()));
        QCOMPARE(checked.error().isEmpty(), valid);
    }

    void patterns_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("valid");
        QTest::newRow("countdown") << "(\\d+)\\s*秒后超时" << true;
        // The outer repeat is '?', at most one pass, so the counted repeats inside it cannot
        // multiply.
        QTest::newRow("bounded repeat of a group") << "(\\d{1,3}(?:,\\d{3})?)分" << true;
        QTest::newRow("optional group") << "已等待(\\s*\\d+)?\\s*分钟" << true;
        // Inside a class both parentheses are plain characters and must not be counted as groups.
        QTest::newRow("class with brackets") << "([^)(]+)秒" << true;
        // A run of n digits can be shared out between the two pluses in 2^(n-1) ways. With 30
        // digits and no match at the end, a backtracking engine could try over 500 million of
        // them.
        QTest::newRow("nested plus") << "^(\\d+)+秒后超时$" << false;
        QTest::newRow("nested star") << "((a*)b?)*" << false;
        QTest::newRow("open repeat of a branch") << "((?:a|ab){2,})c" << false;
        // No repeat is nested here, yet the branches overlap: "aaaa" can already be cut in 5 ways.
        QTest::newRow("branch repeated") << "(a|aa)+" << false;
        QTest::newRow("backreference") << "(\\d)\\1" << false;
        QTest::newRow("does not compile") << "(\\d+秒" << false;
        // Compiles, but captures nothing that could be read as the number.
        QTest::newRow("no group to read") << "\\d+秒" << false;
    }
    void patterns() {
        QFETCH(QString, pattern);
        QFETCH(bool, valid);
        const Status checked = profilecheck::pattern(pattern);
        QVERIFY2(checked.ok() == valid, qPrintable(checked.error()));
    }
};

QTEST_GUILESS_MAIN(PageProfileCheckTest)
#include "test_page_profile_check.moc"
