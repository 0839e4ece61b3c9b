/*
 * Lets a merchant write or change one reply rule, with previews and a tester that follow the form.
 * The constructor builds the form, then the side column that listens to it, then shows the rule
 * and runs the first test. After that a changed field restarts a short timer, and retestNow copies
 * the saved library, adds the form's rule and gives the tester a new matcher. Saving validates
 * before it imports the picture and imports before it writes to the store; a change then closes
 * the dialog, while a new rule leaves it open and cleared for the next.
 */
#include "rule_editor.h"

#include "answer_stages.h"
#include "emoji_field.h"
#include "emoji_picker.h"
#include "form_style.h"
#include "key_filters.h"
#include "message_box.h"
#include "picture_import.h"
#include "reply.h"
#include "reply_guardrails.h"
#include "reply_preview.h"
#include "rule_matcher.h"
#include "rule_pictures.h"
#include "rule_validator.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kNeedKey = QStringLiteral("请输入关键词和选择匹配规则！");
const QString kDone = QStringLiteral("操作成功");
const QString kContains = QStringLiteral("包含");
const QString kDefaultSort = QStringLiteral("100");
const QString kStoredLineBreak = QStringLiteral("\\n");

// The form as the rule list has always known it; the preview and tester stand to its right.
constexpr int kFormWidth = 623;
constexpr int kSideWidth = 312;
constexpr int kHeight = 550;
constexpr int kPreviewSide = 120;
constexpr int kRetestPauseMs = 150;

// The memo's text with its line breaks as the reply script expects them: backslash and "n".
QString replyToStored(const QString& memoText) {
    // Copied first because replace works in place. A line break is one character in the memo and
    // two when stored, so "a", break, "b" grows from three characters to four.
    QString text = memoText;
    return text.replace('\n', kStoredLineBreak);
}

QString replyFromStored(const QString& stored) {
    return withLineBreaks(stored);
}

// The memo's text exactly as typed (no-break spaces kept), lines separated by '\n'.
QString memoText(const QPlainTextEdit* memo) {
    // toPlainText would turn no-break spaces into ordinary ones, hence the raw text. That marks
    // breaks with U+2029 between paragraphs and U+2028 within one, and the loop turns both into
    // '\n'.
    QString text = memo->document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

QLineEdit* placeEdit(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, w, h);
    return edit;
}

QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                         int w, int h) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(formFont(13, true));
    // In a dialog, buttons are auto-default, and Enter in a line edit would press one of them;
    // without this, Enter in the keywords could trigger a button.
    button->setAutoDefault(false);
    button->setGeometry(x, y, w, h);
    return button;
}

// Radios with the same parent exclude one another, so those of one choice must share the group
// passed here.
QRadioButton* placeRadio(QWidget* group, const char* name, const QString& caption, int x, int y) {
    auto* radio = new QRadioButton(caption, group);
    radio->setObjectName(name);
    radio->setFont(formFont(13));
    // Must follow setFont, as the size depends on the font; buildControls later places the shop
    // group by the right edge of a radio.
    radio->adjustSize();
    radio->move(x, y);
    return radio;
}

} // namespace

RuleEditorDialog::RuleEditorDialog(RuleStore& store, std::optional<Rule> rule, QWidget* parent)
    : QDialog(parent), m_store(store), m_rule(std::move(rule)) {
    setObjectName("ruleEditor");
    setWindowTitle(QStringLiteral("规则"));
    setFont(formFont(13));
    makeFixedDialog(this, kFormWidth + kSideWidth, kHeight);
    // The order matters: the side column connects to controls the form must already have, and
    // showRule comes after those connections so that filling the fields also updates warnings and
    // previews. The retest this schedules is replaced by the immediate one at the end.
    buildControls();
    buildSideColumn();
    setTabOrderChain();
    showRule();
    retestNow();
}

RuleEditorDialog::~RuleEditorDialog() = default;

// Places the form at fixed coordinates and connects only the buttons. The fields' change signals
// are connected in buildSideColumn, once the previews, the tester and the timer they drive exist.
void RuleEditorDialog::buildControls() {
    placeLabel(this, QStringLiteral("关键词"), 16, 20, LabelKind::Caption);
    m_keywords = placeEdit(this, "keywords", 70, 17, 539, 27);
    m_separatorButton = placeButton(this, "separatorButton", QStringLiteral("#"), 591, 18, 17, 25);
    placeLabel(this, QStringLiteral("提示：多个关键词用#分割；除小数点之外，不要使用符号！"), 70,
               50, LabelKind::RedHint);
    // Between the hint and the match type: shown while a keyword is too long to be wise.
    m_keywordWarning = placeLabel(this, QString(), 70, 69, LabelKind::RedHint);
    m_keywordWarning->setObjectName("keywordWarning");
    m_keywordWarning->setGeometry(70, 69, 539, 19);
    m_keywordWarning->hide();

    placeLabel(this, QStringLiteral("匹配类型"), 16, 92, LabelKind::Caption);
    m_matchType = new QComboBox(this);
    m_matchType->setObjectName("matchType");
    m_matchType->setEditable(true); // shows a stored type outside the list unchanged
    m_matchType->setInsertPolicy(QComboBox::NoInsert);
    m_matchType->setCompleter(nullptr);
    m_matchType->addItems({kContains, kTypeExact});
    m_matchType->setGeometry(70, 89, 107, 27);
    NoTypingFilter::install(m_matchType->lineEdit());

    placeLabel(this, QStringLiteral("排序值"), 233, 92, LabelKind::Caption);
    m_priority = placeEdit(this, "priority", 286, 89, 43, 27);
    DigitKeyFilter::install(m_priority);
    placeLabel(this, QStringLiteral("（值越大越优先回复，1 - 999之间）"), 335, 92,
               LabelKind::RedHint);

    placeLabel(this, QStringLiteral("回复内容："), 16, 140, LabelKind::Caption);
    // Beside the caption: shown while the reply names a word the platform punishes.
    m_sensitiveWarning = placeLabel(this, QString(), 90, 140, LabelKind::RedHint);
    m_sensitiveWarning->setObjectName("sensitiveWarning");
    m_sensitiveWarning->setGeometry(90, 140, 519, 19);
    m_sensitiveWarning->setTextFormat(Qt::PlainText);
    m_sensitiveWarning->hide();
    m_replyText = new QPlainTextEdit(this);
    m_replyText->setObjectName("replyText");
    m_replyText->setGeometry(16, 165, 593, 188);
    m_replyText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on along the tab order instead of typing a tab into the reply.
    m_replyText->setTabChangesFocus(true);

    placeLabel(this, QStringLiteral("图片地址"), 16, 362, LabelKind::Caption);
    m_picture = placeEdit(this, "picture", 70, 359, 147, 27);
    m_pictureButton =
        placeButton(this, "pictureButton", QStringLiteral("快速选择"), 223, 359, 75, 27);
    placeLabel(this, QStringLiteral("大表情包"), 317, 362, LabelKind::Caption);
    m_emoji = new EmojiField(this);
    m_emoji->setGeometry(375, 359, 147, 27);
    m_emojiButton = placeButton(this, "emojiButton", QStringLiteral("快速选择"), 528, 359, 75, 27);

    m_actionGroup = new QGroupBox(QStringLiteral("附加触发"), this);
    m_actionGroup->setObjectName("actionGroup");
    m_actionGroup->setFont(formFont(13, true));
    m_actionGroup->setGeometry(7, 387, 608, 66);
    m_plainReply = placeRadio(m_actionGroup, "plainReply", QStringLiteral("普通回复"), 9, 32);
    m_replyAndMark =
        placeRadio(m_actionGroup, "replyAndMark", QStringLiteral("普通回复 + 拼多多收藏"), 95, 32);
    m_replyAndTransfer = placeRadio(m_actionGroup, "replyAndTransfer",
                                    QStringLiteral("普通回复 + 会话转移"), 264, 32);

    // Beside the extra actions, while there are several shops: the shop the rule answers in.
    const int shopLeft = m_actionGroup->x() + m_replyAndTransfer->geometry().right() + 24;
    // The left edge follows the real width of the last radio, and the right edge stays at 615,
    // where the full-width action group ends (7 + 608). If the radio's right edge is at 420, the
    // group starts at 7 + 420 + 24 = 451 and is 164 wide, which leaves 146 for the chooser.
    m_shopGroup = new QGroupBox(QStringLiteral("适用店铺"), this);
    m_shopGroup->setObjectName("shopGroup");
    m_shopGroup->setFont(formFont(13, true));
    m_shopGroup->setGeometry(shopLeft, 387, 615 - shopLeft, 66);
    m_shop = new QComboBox(m_shopGroup);
    m_shop->setObjectName("ruleShop");
    m_shop->setFont(formFont(13));
    m_shop->setGeometry(9, 28, m_shopGroup->width() - 18, 27);
    shop_choice::fill(m_shop, {});
    // Hidden until showShopChooser finds that there is something to choose.
    m_shopGroup->hide();

    placeLabel(this, QStringLiteral("说明：如果同时设置了大表情、图片和文字回复，仅大表情有效！"),
               16, 459, LabelKind::RedHint);
    m_saveButton = placeButton(this, "saveButton", QStringLiteral("保存"), 182, 496, 123, 46);
    m_cancelButton = placeButton(this, "cancelButton", QStringLiteral("取消"), 317, 496, 123, 46);

    m_separatorButton->raise(); // over the right end of m_keywords
    connect(m_separatorButton, &QPushButton::clicked, this,
            &RuleEditorDialog::appendKeywordSeparator);
    connect(m_pictureButton, &QPushButton::clicked, this, &RuleEditorDialog::choosePicture);
    connect(m_emojiButton, &QPushButton::clicked, this, &RuleEditorDialog::chooseEmoji);
    connect(m_saveButton, &QPushButton::clicked, this, &RuleEditorDialog::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the previews and the tester to the right of the form, then ties the fields to them.
// Warnings and previews follow at once, while the heavier retest goes through the timer.
void RuleEditorDialog::buildSideColumn() {
    const int x = kFormWidth;
    const int w = kSideWidth - 8;
    auto* previews = new QGroupBox(QStringLiteral("图片与大表情"), this);
    previews->setObjectName("previewGroup");
    previews->setFont(formFont(13, true));
    previews->setGeometry(x, 10, w, 172);
    auto framed = [previews](const char* name, int left) {
        auto* label = new QLabel(previews);
        label->setObjectName(name);
        label->setGeometry(left, 24, kPreviewSide + 20, kPreviewSide + 4);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        label->setTextFormat(Qt::PlainText); // file names and emoji names from the rule
        return label;
    };
    m_picturePreview = framed("picturePreview", 8);
    // Each frame is 140 wide, so the second starts at 8 + 120 + 20 + 8 = 156 and ends at 296, 8
    // short of the group's width of 304.
    m_emojiPreview = framed("emojiPreview", 8 + kPreviewSide + 20 + 8);
    m_pictureNote = new QLabel(previews);
    m_pictureNote->setObjectName("pictureNote");
    m_pictureNote->setFont(formFont(12));
    m_pictureNote->setTextFormat(Qt::PlainText);
    // Starts at 24 + 120 + 8 = 152 and ends at 170, just inside the group's height of 172.
    m_pictureNote->setGeometry(8, 24 + kPreviewSide + 8, w - 16, 18);

    m_tester =
        new RuleTesterPanel(QStringLiteral("规则测试（含本条未保存的修改）"), Qt::Vertical, this);
    // The height comes to 550 - 190 - 8 = 352, which leaves 8 free at the bottom of the dialog.
    m_tester->setGeometry(x, 190, w, kHeight - 190 - 8);
    m_tester->setLibraryFolder(m_store.libraryFolder());
    m_retestTimer = new QTimer(this);
    m_retestTimer->setSingleShot(true);
    m_retestTimer->setInterval(kRetestPauseMs);
    connect(m_retestTimer, &QTimer::timeout, this, &RuleEditorDialog::retestNow);
    // The saved library changes with every save: test against it as it is then.
    connect(&m_store, &RuleStore::rulesChanged, this, &RuleEditorDialog::scheduleRetest);

    connect(m_keywords, &QLineEdit::textChanged, this, &RuleEditorDialog::scheduleRetest);
    connect(m_keywords, &QLineEdit::textChanged, this, &RuleEditorDialog::showKeywordWarning);
    connect(m_matchType, &QComboBox::currentTextChanged, this, &RuleEditorDialog::scheduleRetest);
    connect(m_priority, &QLineEdit::textChanged, this, &RuleEditorDialog::scheduleRetest);
    connect(m_replyText, &QPlainTextEdit::textChanged, this, &RuleEditorDialog::scheduleRetest);
    // Checks the reply at every change against the shop's word lists, or the default ones while no
    // settings have been given. The label only informs; save does not look at it.
    connect(m_replyText, &QPlainTextEdit::textChanged, this, [this] {
        const Settings settings = m_shopSettings ? *m_shopSettings : Settings::defaults();
        const GuardrailVerdict verdict =
            ReplyGuardrails(guardrailListsOf(settings)).checkSensitive(m_replyText->toPlainText());
        m_sensitiveWarning->setText(
            verdict.passes()
                ? QString()
                : QStringLiteral("注意：回复含敏感词“%1”，可能违反平台规则").arg(verdict.word));
        m_sensitiveWarning->setVisible(!verdict.passes());
    });
    connect(m_picture, &QLineEdit::textChanged, this, [this] {
        showPicturePreview();
        scheduleRetest();
    });
    connect(m_emoji, &EmojiField::changed, this, [this] {
        showPicturePreview();
        scheduleRetest();
    });
    // A rule kept for one shop is tested as that shop would answer.
    connect(m_shop, &QComboBox::currentIndexChanged, this, [this] {
        // With no shop chosen the tester keeps the shop it has.
        if (!shop_choice::chosenId(m_shop).isEmpty())
            m_tester->setShop(shop_choice::chosenId(m_shop));
        scheduleRetest();
    });
    // The extra action decides whether pictures and emoji are sent at all, so the note under the
    // previews has to follow it. A switch fires toggled twice, once for the radio going off and
    // once for the one going on, and the timer folds both into one retest.
    for (QRadioButton* radio : {m_plainReply, m_replyAndMark, m_replyAndTransfer})
        connect(radio, &QRadioButton::toggled, this, [this] {
            showPicturePreview();
            scheduleRetest();
        });
    showPicturePreview();
}

// An empty warning text hides the label; otherwise the tooltip lists the long keywords, one a
// line.
void RuleEditorDialog::showKeywordWarning() {
    const QString warning = longKeywordWarning(m_keywords->text().trimmed());
    m_keywordWarning->setText(warning);
    m_keywordWarning->setToolTip(longKeywords(m_keywords->text().trimmed()).join(u'\n'));
    m_keywordWarning->setVisible(!warning.isEmpty());
}

// isVisibleTo asks whether the label would show with the dialog, so the answer is right even
// before the dialog itself is on screen, where isVisible would say false.
QString RuleEditorDialog::sensitiveWarning() const {
    return m_sensitiveWarning->isVisibleTo(this) ? m_sensitiveWarning->text() : QString();
}

QString RuleEditorDialog::keywordWarning() const {
    return m_keywordWarning->isVisibleTo(this) ? m_keywordWarning->text() : QString();
}

void RuleEditorDialog::setTesterSettings(const TesterSettings& settings) {
    m_shopSettings = settings.settings;
    m_shops = settings.shops;
    // The shop passed on is the stored one for an existing rule, and for a new rule the one chosen
    // so far, which is read before the box is refilled. m_shops has to be set by now, as
    // showShopChooser reads it next.
    shop_choice::fill(m_shop, m_shops, m_rule ? m_rule->shop : shop_choice::chosenId(m_shop));
    showShopChooser();
    m_tester->setSettings(settings);
    m_tester->setShop(shop_choice::chosenId(m_shop));
}

// Only with several shops, or for a rule already kept for one, is there a shop to choose.
void RuleEditorDialog::showShopChooser() {
    const bool shown = !m_shops.isEmpty() || !shop_choice::chosenId(m_shop).isEmpty();
    m_shopGroup->setVisible(shown);
    // Makes room for the shop group with a gap of 6, or takes back the full 608. With the shop
    // group at 451 the width is 451 - 7 - 6 = 438.
    m_actionGroup->resize(shown ? m_shopGroup->x() - m_actionGroup->x() - 6 : 608,
                          m_actionGroup->height());
}

// Redraws both previews and the note, since the note depends on picture, emoji and extra action
// together.
void RuleEditorDialog::showPicturePreview() {
    const QString name = m_picture->text().trimmed();
    const QPixmap thumbnail =
        pictureThumbnail(rulePictureFile(m_store.libraryFolder(), name), kPreviewSide);
    // The pixmap goes first and the text second: a QLabel holds one or the other, so a null pixmap
    // set after the text would wipe the words. The emoji preview below keeps the same order.
    m_picturePreview->setPixmap(thumbnail);
    if (thumbnail.isNull())
        m_picturePreview->setText(name.isEmpty() ? QStringLiteral("无图片")
                                                 : QStringLiteral("找不到图片"));
    const QPixmap sticker = stickerThumbnail(m_emoji->index(), kPreviewSide);
    m_emojiPreview->setPixmap(sticker);
    if (sticker.isNull())
        m_emojiPreview->setText(m_emoji->isEmpty() ? QStringLiteral("无大表情")
                                                   : QStringLiteral("无效表情"));
    // Which one the buyer gets: the big emoji before the picture before the text.
    QString note;
    // The first case that fits wins. An extra action together with an emoji and a picture gives
    // only the text-only note; a picture that loads, set alone, gives none.
    if (!extraAction().isEmpty() && (!m_emoji->isEmpty() || !name.isEmpty()))
        note = QStringLiteral("选了附加触发：只发文字，不发图片和表情");
    else if (!m_emoji->isEmpty() && !name.isEmpty())
        note = QStringLiteral("两者都设了：只发大表情");
    else if (!name.isEmpty() && thumbnail.isNull())
        note = QStringLiteral("图片文件不存在时不会发送");
    m_pictureNote->setText(note);
}

// The rule as the tester should see it, built without checking or copying anything: the picture
// stays as typed. Without keywords there is no rule to test, hence nullopt.
std::optional<Rule> RuleEditorDialog::ruleInForm() const {
    const QString keywords = m_keywords->text().trimmed();
    if (keywords.isEmpty())
        return std::nullopt;
    // Starts from the stored rule so that values the form does not show, such as createdAt, are
    // carried along.
    Rule rule = m_rule.value_or(Rule{});
    rule.matchType = m_matchType->currentText();
    rule.keywords = keywords;
    rule.replyText = replyToStored(memoText(m_replyText));
    rule.pictureFile = m_picture->text().trimmed();
    bool whole = false;
    const qint32 priority = m_priority->text().trimmed().toInt(&whole);
    // A half-typed priority must not stop the test, so "" and "12a" count as 0 here, whereas save
    // refuses an empty one.
    rule.priority = whole ? priority : 0;
    rule.emojiIndex = m_emoji->index();
    rule.action = extraAction();
    rule.shop = shop_choice::chosenId(m_shop);
    return rule;
}

// Starting a running timer restarts it, so a burst of keystrokes less than 150 ms apart leads to
// one test, 150 ms after the last.
void RuleEditorDialog::scheduleRetest() {
    m_retestTimer->start();
}

// Rebuilds the test copy of the library and the matcher over it; the saved library is only read.
void RuleEditorDialog::retestNow() {
    // Cancels a pending retest, which would only repeat this one.
    m_retestTimer->stop();
    const std::optional<Rule> rule = ruleInForm();
    // The keywords the rule is stored under, which may differ from those in the form: a rule
    // stored as "运费" and now reading "运费#邮费" passes "运费" here.
    const std::optional<QString> previous =
        m_rule ? std::optional<QString>(m_rule->keywords) : std::nullopt;
    // The tester holds a plain pointer, so it has to let go before the matcher is destroyed, and
    // the matcher goes before the library it was built on is rewritten.
    m_tester->setMatcher(nullptr);
    m_testMatcher.reset();
    // With no rule in the form, the copy is the saved library as it stands, including the stored
    // version of a rule being edited.
    if (rule)
        putUnsavedRule(m_testLibrary, m_store.dictionary(), *rule, previous,
                       m_rule ? m_rule->shop : QString());
    else
        m_testLibrary.replaceAll(m_store.dictionary().snapshot());
    // A fresh matcher: the copy's revision says nothing about what changed.
    m_testMatcher = std::make_unique<RuleMatcher>(m_testLibrary);
    m_tester->setMatcher(m_testMatcher.get());
}

// Each call puts one widget right after the one before it, so the pairs must be linked from front
// to back. Tab leads from the reply straight to the save button, and the picture, emoji and action
// controls come after the buttons.
void RuleEditorDialog::setTabOrderChain() {
    const QList<QWidget*> chain{
        m_keywords,     m_matchType,       m_priority,     m_replyText,        m_saveButton,
        m_cancelButton, m_separatorButton, m_picture,      m_pictureButton,    m_emoji,
        m_emojiButton,  m_plainReply,      m_replyAndMark, m_replyAndTransfer, m_shop};
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    m_keywords->setFocus();
}

// A new rule gets only its defaults, because the other fields are still empty as built. A stored
// one fills the form, and each set field fires the same signals as typing.
void RuleEditorDialog::showRule() {
    if (!m_rule) {
        m_matchType->setCurrentIndex(0);
        m_priority->setText(kDefaultSort);
        m_plainReply->setChecked(true);
        return;
    }
    m_keywords->setText(m_rule->keywords);
    const int listed = m_matchType->findText(m_rule->matchType);
    if (listed >= 0)
        m_matchType->setCurrentIndex(listed);
    // Comes after setCurrentIndex, which writes the item's text into the box. A type outside the
    // list has no index, and this line alone makes it appear.
    m_matchType->setEditText(m_rule->matchType);
    m_priority->setText(QString::number(m_rule->priority));
    m_replyText->setPlainText(replyFromStored(m_rule->replyText));
    m_picture->setText(m_rule->pictureFile);
    m_emoji->showStored(m_rule->emojiIndex);
    shop_choice::select(m_shop, m_rule->shop);
    // Needs the shop selected above: a rule kept for one shop shows the chooser even when no shops
    // have been given.
    showShopChooser();
    // Whatever is neither of the two known actions, the empty one included, shows as a plain
    // reply.
    if (m_rule->action == kActionMark)
        m_replyAndMark->setChecked(true);
    else if (m_rule->action == kActionTransfer)
        m_replyAndTransfer->setChecked(true);
    else
        m_plainReply->setChecked(true);
}

// Adds the separator at the end wherever the cursor stood, and setText leaves the cursor behind
// it.
void RuleEditorDialog::appendKeywordSeparator() {
    m_keywords->setText(m_keywords->text() + '#');
}

void RuleEditorDialog::choosePicture() {
    QFileDialog dialog(this, QStringLiteral("打开"), QString(),
                       QStringLiteral("图片(*.JPG) (*.jpg *.JPG *.jpeg *.JPEG)"));
    dialog.setObjectName("pictureDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    // Cancelling the dialog empties the field. A chosen path is only noted here; the file is
    // copied into img when the rule is saved.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_picture->setText(dialog.selectedFiles().constFirst().trimmed());
    else
        m_picture->clear();
}

// Closing the picker without a choice keeps the present emoji, unlike the picture dialog.
void RuleEditorDialog::chooseEmoji() {
    EmojiPicker picker(QCursor::pos(), this);
    if (picker.exec() == QDialog::Accepted)
        m_emoji->choose(picker.chosenIndex());
}

void RuleEditorDialog::refuse(const QString& text) {
    MessageBox::show(this, kTitle, text, QMessageBox::Warning);
}

// The one place where the radios become a stored value; preview note, test and save all read it,
// so they agree. A plain reply is the empty string.
QString RuleEditorDialog::extraAction() const {
    if (m_replyAndMark->isChecked())
        return kActionMark;
    if (m_replyAndTransfer->isChecked())
        return kActionTransfer;
    return QStringLiteral("");
}

// Each refusal returns before anything is stored and leaves the form as typed.
void RuleEditorDialog::save() {
    const QString keywords = m_keywords->text().trimmed();
    const QString sortText = m_priority->text().trimmed();
    if (keywords.isEmpty() || sortText.isEmpty())
        return refuse(kNeedKey);
    bool whole = false;
    // Text that is no whole number reaches validateRule as 0. toInt itself also returns 0 then, so
    // the priority stored further down is the one that was checked.
    const qint32 priority = sortText.toInt(&whole, 10);
    const QString replyText = replyToStored(memoText(m_replyText));
    // Checked before the picture is imported: a refused rule copies nothing into img.
    const Status valid =
        validateRule({m_matchType->currentText(), replyText, m_picture->text().trimmed(),
                      m_emoji->index(), extraAction()},
                     keywords, whole ? priority : 0);
    if (!valid)
        return refuse(valid.error());

    const PictureImport picture = importPicture(
        m_picture->text().trimmed(), QDir(m_store.libraryFolder()), QDateTime::currentDateTime());
    if (!picture.ok())
        return refuse(picture.error);

    Rule rule = m_rule.value_or(Rule{});
    rule.matchType = m_matchType->currentText();
    rule.keywords = keywords;
    rule.replyText = replyText;
    // The name from the import, not the field: a chosen path has become a time-stamp name in img
    // by now, while a name already there is unchanged.
    rule.pictureFile = picture.name;
    rule.priority = priority;
    rule.emojiIndex = m_emoji->index();
    rule.action = extraAction();
    rule.shop = shop_choice::chosenId(m_shop);
    const bool saved = m_rule ? saveChange(rule) : saveNew(rule, m_keywords->text());
    if (!saved)
        return;
    // A new rule's form has already been cleared by saveNew at this point, and the dialog stays
    // open for the next one.
    MessageBox::show(this, kTitle, kDone, QMessageBox::Information);
    if (m_rule)
        accept();
}

// Returning false keeps the dialog open with the edits in place.
bool RuleEditorDialog::saveChange(Rule rule) {
    QString error;
    if (!m_store.updateRule(rule, &error)) {
        MessageBox::error(this, error);
        return false;
    }
    return true;
}

bool RuleEditorDialog::saveNew(Rule rule, const QString& typedKeywords) {
    QString error;
    // nullopt can mean that no keyword is taken or that the lookup failed; only the error text
    // tells the two apart, so it is checked before the rule is added.
    const std::optional<QString> inUse = m_store.firstKeywordInUse(typedKeywords, &error);
    if (inUse) {
        refuse(QStringLiteral("关键词： ") + *inUse + QStringLiteral(" 已经存在，请修改后重试！"));
        return false;
    }
    if (!error.isEmpty()) {
        MessageBox::error(this, error);
        return false;
    }
    // Set only for a new rule; a change carries the old value over from m_rule.
    rule.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // An id of 0 means that nothing was added.
    if (m_store.addRule(rule, &error) == 0) {
        MessageBox::error(this, error);
        return false;
    }
    // Waits for the store's success, so a failed save loses nothing that was typed.
    resetForNextRule();
    return true;
}

// Every field back to a new rule's, so that nothing of the saved rule slips into the next.
void RuleEditorDialog::resetForNextRule() {
    m_keywords->clear();
    m_matchType->setCurrentIndex(0);
    m_matchType->setEditText(kContains);
    m_priority->setText(kDefaultSort);
    m_replyText->clear();
    m_picture->clear();
    m_emoji->clear();
    m_plainReply->setChecked(true);
    m_keywords->setFocus();
}

// simplified also trims the ends and folds runs of blanks: " 多少钱", two line breaks and "包邮 "
// become "多少钱 包邮".
void RuleEditorDialog::prefillKeywords(const QString& words) {
    // A keyword is one line: the buyer's line breaks become spaces.
    m_keywords->setText(words.simplified().left(m_keywords->maxLength()));
    // Selected as a whole, so that typing replaces the buyer's words at once.
    m_keywords->selectAll();
}

} // namespace kelvarin
