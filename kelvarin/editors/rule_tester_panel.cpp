/*
 * Shows how a typed sentence would be answered: which rule or default applies, what would be sent,
 * and what each answering stage says. Everything goes through retest(), which runs on each change
 * of the sentence, the shop, the settings or the matcher. It fills the labels from previewReply()
 * first and from the stage preview after that, then hides the lines left empty. Without a sentence
 * or a matcher the panel shows a prompt instead. The matcher is borrowed, and its shop scope is
 * changed here to follow the chosen shop.
 */
#include "rule_tester_panel.h"

#include "answer_stages.h"
#include "form_style.h"
#include "reply.h"
#include "rule_matcher.h"
#include "rule_pictures.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvarin {

namespace {

using Basis = DispatchDecision::Basis;
using Kind = ReplyOutput::Kind;

constexpr int kPictureSide = 96;

// Plain text, because these labels show typed sentences and rule keywords, in which a “<” must not
// be read as markup.
QLabel* wrappedLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(formFont(13));
    return label;
}

} // namespace

RuleTesterPanel::RuleTesterPanel(const QString& title, Qt::Orientation orientation, QWidget* parent)
    : QGroupBox(title, parent) {
    setObjectName("ruleTester");
    setFont(formFont(13, true));

    m_sentence = new QLineEdit(this);
    m_sentence->setObjectName("testSentence");
    m_sentence->setFont(formFont(13));
    m_sentence->setPlaceholderText(QStringLiteral("输入买家可能说的话，看看会怎样回复"));
    m_sentence->setClearButtonEnabled(true);
    m_shop = new QComboBox(this);
    m_shop->setObjectName("testShop");
    m_shop->setFont(formFont(13));
    m_shop->setToolTip(QStringLiteral("测试哪个店铺的规则"));
    // Filled before its signal is connected, so no retest() runs on a half-built panel.
    shop_choice::fill(m_shop, {});
    m_shop->hide();
    m_verdict = wrappedLabel(this, "testVerdict");
    m_verdict->setFont(formFont(13, true));
    m_heard = wrappedLabel(this, "testHeard");
    m_heard->setStyleSheet(QStringLiteral("color: #666666;"));
    m_stages = wrappedLabel(this, "testStages");
    m_stages->setStyleSheet(QStringLiteral("color: #335577;"));
    // One line per stage: more than the panel has room for beside the reply, so it scrolls.
    m_stagesArea = new QScrollArea(this);
    m_stagesArea->setObjectName("testStagesArea");
    m_stagesArea->setFrameShape(QFrame::NoFrame);
    m_stagesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label follows the width of the area and wraps there. Without this it would keep its own
    // size, and with the horizontal bar off long lines would be cut.
    m_stagesArea->setWidgetResizable(true);
    m_stagesArea->setWidget(m_stages);
    m_stagesArea->setMinimumHeight(3 * m_stages->fontMetrics().lineSpacing() + 4);
    m_action = wrappedLabel(this, "testAction");
    m_action->setStyleSheet(QStringLiteral("color: #b05000;"));
    m_reply = new QPlainTextEdit(this);
    m_reply->setObjectName("testReply");
    m_reply->setFont(formFont(13));
    m_reply->setReadOnly(true);
    // The reply takes the focus on a click, so its text can be selected and copied, but the Tab
    // key passes it by.
    m_reply->setFocusPolicy(Qt::ClickFocus);
    m_reply->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_picture = new QLabel(this);
    m_picture->setObjectName("testPicture");
    // A fixed size keeps the layout still whatever shape the thumbnail has; one of 96 by 48 is
    // centred in the 100 by 100 label.
    m_picture->setFixedSize(kPictureSide + 4, kPictureSide + 4);
    m_picture->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setSpacing(4);
    // Upright, the parts are stacked and the reply takes the spare height. Across, the words share
    // a column on the left and the reply takes the spare width.
    if (orientation == Qt::Vertical) {
        grid->addWidget(m_sentence, 0, 0, 1, 1);
        grid->addWidget(m_shop, 0, 1, 1, 1);
        grid->addWidget(m_verdict, 1, 0, 1, 2);
        grid->addWidget(m_heard, 2, 0, 1, 2);
        grid->addWidget(m_reply, 3, 0, 1, 2);
        grid->addWidget(m_picture, 4, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(m_action, 5, 0, 1, 2);
        grid->addWidget(m_stagesArea, 6, 0, 1, 2);
        grid->setRowStretch(3, 1);
    } else {
        auto* words = new QWidget(this);
        auto* column = new QVBoxLayout(words);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* asked = new QHBoxLayout;
        asked->addWidget(m_sentence, 1);
        asked->addWidget(m_shop);
        column->addLayout(asked);
        column->addWidget(m_verdict);
        column->addWidget(m_heard);
        column->addWidget(m_action);
        column->addWidget(m_stagesArea, 1);
        // With a fixed width a long verdict wraps instead of pushing the reply aside.
        words->setFixedWidth(420);
        grid->addWidget(words, 0, 0);
        grid->addWidget(m_reply, 0, 1);
        grid->addWidget(m_picture, 0, 2, Qt::AlignTop);
        grid->setColumnStretch(1, 1);
    }
    connect(m_sentence, &QLineEdit::textChanged, this, &RuleTesterPanel::retest);
    connect(m_shop, &QComboBox::currentIndexChanged, this, &RuleTesterPanel::retest);
    retest();
}

void RuleTesterPanel::setSettings(const TesterSettings& settings) {
    m_settings = settings;
    shop_choice::fill(m_shop, settings.shops, shop_choice::chosenId(m_shop));
    m_shop->setVisible(!settings.shops.isEmpty());
    // Needed even when the shop stays the same, since the other settings may have changed.
    retest();
}

// No retest() here: a change of the chosen shop brings one through the combo box's signal.
void RuleTesterPanel::setShop(const QString& id) {
    shop_choice::select(m_shop, id);
}

// Null is allowed and brings back the prompt. The owner must keep the matcher alive for as long as
// the panel may test with it.
void RuleTesterPanel::setMatcher(RuleMatcher* matcher) {
    m_matcher = matcher;
    retest();
}

// Falls back to the panel's own defaults, so the other methods need no null test. The reference
// should not be kept across setSettings().
const Settings& RuleTesterPanel::settings() const {
    return m_settings.settings ? *m_settings.settings : m_defaults;
}

void RuleTesterPanel::retest() {
    const QString sentence = m_sentence->text();
    // Trimming serves this test only; the preview gets the sentence as typed. The old preview is
    // dropped together with the labels, so the two agree.
    if (sentence.trimmed().isEmpty() || !m_matcher) {
        m_preview.reset();
        m_verdict->setText(QStringLiteral("在上面输入一句话，这里显示由哪条规则回复、回复什么"));
        m_heard->clear();
        m_reply->clear();
        m_picture->clear();
        m_action->clear();
        m_stages->clear();
        hideEmptyLines();
        return;
    }
    // The tester's matcher is asked for the chosen shop only, as that shop's matcher would be.
    const ShopScope scope = shop_choice::scopeOf(m_settings.shops, shop_choice::chosenId(m_shop));
    // Skipped when the scope is the same, as this runs on every keystroke and the shop seldom
    // changes.
    if (!(m_matcher->shopScope() == scope))
        m_matcher->setShopScope(scope);
    // The callback is asked at each test, so its answer may differ from one test to the next.
    // Without it the text in the settings counts.
    const QString defaultReply =
        m_settings.defaultReplyInForce ? m_settings.defaultReplyInForce() : settings().defaultReply;
    // Comes before the stages, which take the heard text and the matched rule from this preview.
    m_preview = previewReply(sentence, settings(), *m_matcher, defaultReply);
    showPreview(*m_preview);
    showStages(*m_preview, defaultReply);
    hideEmptyLines();
}

void RuleTesterPanel::showStages(const ReplyPreview& preview, const QString& defaultReplyText) {
    AnswerStages::Input input;
    input.settings = &settings();
    input.knowledge = m_settings.knowledge;
    input.text = preview.heard;
    // The rule is handed on only when it decided the answer; otherwise the rule field keeps its
    // initial value.
    if (preview.decision.basis == Basis::Rule)
        input.rule = preview.decision.rule;
    input.defaultReply = defaultReply(defaultReplyText);
    input.now = QDateTime::currentDateTime();
    const StagesPreview stages = previewStages(input);
    // The keys must match what stageCode() returns. A code that is not listed gives an empty name,
    // so a new stage needs an entry here.
    static const QHash<QString, QString> names{
        {QStringLiteral("handoff"), QStringLiteral("转人工")},
        {QStringLiteral("rule"), QStringLiteral("规则")},
        {QStringLiteral("knowledge"), QStringLiteral("知识库")},
        {QStringLiteral("ai"), QStringLiteral("AI")},
        {QStringLiteral("default"), QStringLiteral("默认回复")},
    };
    QStringList lines;
    for (const StagePreview& stage : stages.stages) {
        QString line = names.value(stageCode(stage.stage)) + QStringLiteral("：") + stage.detail;
        // A negative score means there is none to show: -1 adds nothing, 0 adds 0% and 0.876 adds
        // 88%.
        if (stage.score >= 0)
            line += QStringLiteral("（匹配度 %1%）").arg(qRound(stage.score * 100));
        // A rule's reply is left out because the reply box already shows it. Other replies are cut
        // to 60 characters to keep the list short.
        if (stage.answers && !stage.reply.isEmpty() && stage.stage != AnswerStage::Rule)
            line += QStringLiteral(" → ") + withLineBreaks(stage.reply).left(60);
        lines << line;
    }
    lines << QStringLiteral("由“%1”回答").arg(names.value(stageCode(stages.choice.stage)));
    m_stages->setText(lines.join(QLatin1Char('\n')));
}

QString RuleTesterPanel::verdictOf(const ReplyPreview& preview) const {
    const DispatchDecision& d = preview.decision;
    switch (d.basis) {
    case Basis::Rule:
        // The rule pointer is tested on its own, so a decision without one shows an empty keyword
        // and 0.
        return QStringLiteral("命中规则：关键词“%1”，排序值 %2")
            .arg(d.rule ? d.rule->keywords : QString())
            .arg(d.rule ? d.rule->priority : 0);
    case Basis::DefaultReply:
        return QStringLiteral("没有规则匹配，发送默认回复");
    case Basis::StopUnmatched: {
        QString text = QStringLiteral("没有规则匹配，不回复（已设置“遇到未匹配信息时停止回复”）");
        // A value of 30 adds that the default reply still goes out when 30 seconds are left; 0
        // leaves this part off.
        if (settings().forceReplyBelowSeconds > 0)
            text += QStringLiteral("；买家等到只剩 %1 秒时，仍会发送默认回复")
                        .arg(settings().forceReplyBelowSeconds);
        return text;
    }
    default:
        return QStringLiteral("不回复");
    }
}

// Lines with nothing to say take no room.
void RuleTesterPanel::hideEmptyLines() {
    // Decided by content, so this has to run after the labels are filled.
    m_heard->setVisible(!m_heard->text().isEmpty());
    m_action->setVisible(!m_action->text().isEmpty());
    m_stagesArea->setVisible(!m_stages->text().isEmpty());
    m_picture->setVisible(!m_picture->pixmap().isNull());
}

void RuleTesterPanel::showPreview(const ReplyPreview& preview) {
    m_verdict->setText(verdictOf(preview));
    // Tells the user when matching used other text than was typed: “a b” heard as “ab” is
    // explained, “ab” heard as “ab” is not.
    if (preview.heard == m_sentence->text())
        m_heard->clear();
    else if (preview.heard.isEmpty())
        m_heard->setText(QStringLiteral("去掉标点和空格后什么也不剩，按空消息匹配"));
    else
        m_heard->setText(QStringLiteral("去掉标点和空格后按“%1”匹配").arg(preview.heard));
    showOutput(preview);
}

void RuleTesterPanel::showOutput(const ReplyPreview& preview) {
    const ReplyOutput& out = preview.output;
    // Cleared first because several paths below return early without setting them; a picture from
    // the sentence before would otherwise stay.
    m_picture->clear();
    m_action->clear();
    if (preview.decision.action != DispatchDecision::Action::Reply) {
        m_reply->setPlainText(QStringLiteral("（不发送任何内容）"));
        return;
    }
    switch (out.kind) {
    case Kind::Nothing:
        m_reply->setPlainText(QStringLiteral("动作“%1”无法执行，不发送任何内容（回复内容是否以 # "
                                             "开头或结尾？）")
                                  .arg(preview.decision.reply.actionWord));
        return;
    case Kind::Picture: {
        // A file that is not found gives an empty path, and that gives a null thumbnail, so the
        // one null test below covers both a missing and an unreadable picture. A null pixmap also
        // makes hideEmptyLines() hide the label.
        const QPixmap thumbnail =
            pictureThumbnail(rulePictureFile(m_libraryFolder, out.pictureFile), kPictureSide);
        m_picture->setPixmap(thumbnail);
        m_reply->setPlainText(
            thumbnail.isNull()
                ? QStringLiteral("图片“%1”找不到或打不开，不会发送").arg(out.pictureFile)
                : QStringLiteral("发送图片（如图）：%1").arg(out.pictureFile));
        return;
    }
    case Kind::Emoji: {
        const QPixmap sticker = stickerThumbnail(out.emojiIndex, kPictureSide);
        m_picture->setPixmap(sticker);
        m_reply->setPlainText(
            sticker.isNull()
                ? QStringLiteral("大表情“%1”在表情面板里没有，不会发送").arg(out.emojiIndex)
                : QStringLiteral("发送大表情（如图）"));
        return;
    }
    // Text is the one kind that goes on past the switch; the other three have returned with their
    // own message.
    case Kind::Text:
        break;
    }
    QStringList texts;
    for (const QString& text : out.texts)
        texts << (text.isEmpty() ? QStringLiteral("（空白消息）") : text);
    // Several texts are shown together, parted by a line, because just one of them would be sent.
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    m_reply->setPlainText(texts.size() > 1 ? QStringLiteral("（随机发送其中一条）\n") +
                                                 texts.join(QStringLiteral("\n—— 或 ——\n"))
                                           : texts.value(0));
    // Reached by text replies only, so an extra action is described just for them. Any other
    // action leaves the line empty, and it is then hidden.
    if (out.action == kActionMark)
        m_action->setText(QStringLiteral("附加动作：先收藏（标记）这个会话，再发送文字"));
    else if (out.action == kActionTransfer)
        m_action->setText(QStringLiteral("附加动作：发送文字后把会话转移给第 %1 位客服")
                              .arg(settings().transferAgent));
}

} // namespace kelvarin
