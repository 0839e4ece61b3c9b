/*
 * Works out which answer stage would reply to one sentence given on the command line, and prints
 * the decision as indented JSON on stdout. The entry point claims the command line only when the
 * option is present; the arguments are then parsed, the folder checked, and the rules, knowledge
 * base and settings loaded before anything is decided. The decision runs a rule preview first and
 * feeds its result to the stage preview, whose choice picks the fields that are printed. An AI
 * request is made only with --with-ai and only if the stages ask for one. Failures go to stderr,
 * with exit code 2 for bad arguments and 1 for a folder or store that cannot be used.
 */
#include "explain_command.h"
#include "command_option.h"

#include "ai_client.h"
#include "ai_key_store.h"
#include "ai_providers.h"
#include "answer_stages.h"
#include "knowledge_store.h"
#include "reply.h"
#include "reply_guardrails.h"
#include "reply_preview.h"
#include "rule_matcher.h"
#include "rule_store.h"
#include "settings_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>

namespace kelvarin {

namespace {

const char* const kOption = "--explain";
const QString kUsage =
    QStringLiteral("用法：Kelvarin --explain \"买家的话\" [--goods 商品ID] [--with-ai]");

// Hands code back so that a caller can report and leave in one return statement. The text is
// converted to the local 8-bit encoding for the console, unlike the JSON, which is written as
// UTF-8.
int fail(const QString& text, int code) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return code;
}

// An empty list gives an empty reply, since value(0) does not fail. With several texts,
// "alternatives" repeats the first one too, so it holds the complete choice.
void putReply(QJsonObject& out, const QStringList& texts) {
    out.insert("reply", texts.value(0));
    if (texts.size() > 1) // one of them is sent, at random
        out.insert("alternatives", QJsonArray::fromStringList(texts));
}

// Asks the AI once, waiting for its answer: the command line has nothing else to do meanwhile.
AiResult askAi(const Settings& settings, const AiPromptInput& input) {
    const AiProvider provider = aiProvider(settings.aiProvider);
    AiClient client;
    AiClientSettings limits = client.settings();
    // A blank address or model in the settings falls back to the provider's own.
    limits.baseUrl =
        settings.aiBaseUrl.trimmed().isEmpty() ? provider.baseUrl : settings.aiBaseUrl.trimmed();
    limits.model =
        settings.aiModel.trimmed().isEmpty() ? provider.defaultModel : settings.aiModel.trimmed();
    limits.needsKey = provider.needsKey;
    // Kept between 1 and 120 seconds, then turned into milliseconds: 0 gives 1000, 300 gives
    // 120000.
    limits.timeoutMs = qBound(1, settings.aiTimeoutSeconds, 120) * 1000;
    limits.attempts = 1;
    client.setSettings(limits);
    QEventLoop loop;
    if (provider.needsKey) {
        AiKeyStore keys;
        // Connected before load() so that the signal is not missed. quit() ends only a loop that
        // is already running, so this wait relies on the key arriving after exec() has begun.
        QObject::connect(&keys, &AiKeyStore::keyLoaded, &loop,
                         [&](const QString&, const QString& key) {
                             client.setApiKey(key);
                             loop.quit();
                         });
        keys.load(provider.id);
        loop.exec();
    }
    AiResult result;
    // The handler writes to locals by reference, which holds because exec() keeps this function on
    // the stack until the answer is in. The failure text stays empty when there is an answer, and
    // explain() relies on that.
    QObject::connect(&client, &AiClient::answered, &loop, [&](quint64, const AiOutcome& outcome) {
        result.answer = outcome.answer;
        if (!outcome.answer)
            result.failure = aiFailureText(outcome.failure);
        result.requests = outcome.requests;
        result.tokens = outcome.promptTokens + outcome.completionTokens;
        result.elapsedMs = outcome.elapsedMs;
        loop.quit();
    });
    client.ask(input);
    loop.exec();
    return result;
}

// settings is a copy, so switching the AI on below affects this run only.
QJsonObject explain(const QString& sentence, const QString& goodsId, Settings settings,
                    RuleMatcher& matcher, const KnowledgeStore& knowledge, bool withAi) {
    QJsonObject out{{"sentence", sentence}};
    if (!goodsId.isEmpty())
        out.insert("goods", goodsId);
    const QString defaultReplyInForce =
        settings.awayMode ? settings.awayReply : settings.defaultReply;
    const ReplyPreview preview = previewReply(sentence, settings, matcher, defaultReplyInForce);
    out.insert("heard", preview.heard);
    if (withAi) // asked for: the AI answers as if switched on
        settings.aiEnabled = true;

    // input keeps pointers to settings and knowledge and is used again after the AI has answered,
    // so both must outlive it. The stages read the preview's heard text, not the raw sentence.
    AnswerStages::Input input;
    input.settings = &settings;
    input.knowledge = &knowledge;
    input.text = preview.heard;
    input.goodsId = goodsId;
    if (preview.decision.basis == DispatchDecision::Basis::Rule)
        input.rule = preview.decision.rule;
    input.defaultReply = defaultReply(defaultReplyInForce);
    input.now = QDateTime::currentDateTime();
    const StagesPreview stages = previewStages(input);
    QJsonArray every;
    for (const StagePreview& stage : stages.stages) {
        QJsonObject o{{"stage", stageCode(stage.stage)},
                      {"answers", stage.answers},
                      {"detail", stage.detail}};
        if (!stage.reply.isEmpty())
            o.insert("reply", stage.reply);
        // A negative score means there is none to show; 0 is still printed.
        if (stage.score >= 0)
            o.insert("score", stage.score);
        every.append(o);
    }
    out.insert("stages", every);
    // What the shared intents read the sentence as: why an entry may answer in other words.
    if (const KnowledgeStore::SharedIntent intent = knowledge.askedIntent(preview.heard);
        !intent.name.isEmpty())
        out.insert("intent", QJsonObject{{"name", intent.name}, {"closeness", intent.closeness}});

    StageChoice choice = stages.choice;
    // afterAi() may settle on another stage, for instance when the request failed, so choice is
    // replaced before the switch reads it. Without --with-ai the report ends here with an empty
    // reply.
    if (choice.asksAi) {
        if (withAi) {
            const AiResult result = askAi(settings, choice.aiInput);
            choice = AnswerStages().afterAi(choice, result, input);
            QJsonObject ai{
                {"requests", result.requests}, {"tokens", result.tokens}, {"ms", result.elapsedMs}};
            if (!result.failure.isEmpty())
                ai.insert("failure", result.failure);
            if (result.answer)
                ai.insert("said", result.answer->reply);
            out.insert("ai", ai);
        } else {
            out.insert("stage", "ai");
            out.insert("reason", QStringLiteral("未调用 AI：加 --with-ai 可询问 AI"));
            out.insert("reply", QString());
            return out;
        }
    }
    out.insert("stage", stageCode(choice.stage));
    out.insert("reason", choice.why);
    switch (choice.stage) {
    case AnswerStage::HandOff: {
        // The check is repeated only to name the word. A hand-off with another cause passes it and
        // prints no trigger.
        const GuardrailVerdict trigger =
            ReplyGuardrails(guardrailListsOf(settings)).checkHandOff(input.text);
        if (!trigger.passes())
            out.insert("trigger", trigger.word);
        // The merchant takes over after this text, if any.
        out.insert("reply", choice.reply.boxText());
        break;
    }
    case AnswerStage::Rule: {
        const RuleMatch& rule = *choice.rule;
        out.insert(
            "rule",
            QJsonObject{{"id", rule.id}, {"keywords", rule.keywords}, {"priority", rule.priority}});
        // The texts, picture, emoji and action come from the preview, which is also where
        // input.rule was taken from.
        putReply(out, preview.output.texts);
        if (!preview.output.pictureFile.isEmpty())
            out.insert("picture", preview.output.pictureFile);
        if (!preview.output.emojiIndex.isEmpty())
            out.insert("emoji", preview.output.emojiIndex);
        if (!preview.output.action.isEmpty())
            out.insert("action", preview.output.action);
        break;
    }
    case AnswerStage::Knowledge: {
        const KnowledgeHit& hit = *choice.knowledge;
        out.insert("entry",
                   QJsonObject{{"id", hit.entry.id},
                               {"question", hit.matchedQuestion},
                               {"questions", QJsonArray::fromStringList(hit.entry.questions)}});
        out.insert("score", hit.score);
        // The percentage is limited to 1 to 100 and printed as a fraction: 75 becomes 0.75, 0
        // becomes 0.01.
        out.insert("threshold", qBound(1, settings.knowledgeThreshold, 100) / 100.0);
        out.insert("reply", hit.entry.answer);
        if (!hit.entry.picture.isEmpty())
            out.insert("picture", hit.entry.picture);
        break;
    }
    case AnswerStage::Ai:
        out.insert("reply", choice.reply.boxText());
        if (choice.suggestOnly)
            out.insert("suggestOnly", true);
        break;
    case AnswerStage::Default:
        if (settings.stopWhenUnmatched) {
            // Unmatched messages are left to the merchant in this folder.
            out.insert("leftToMerchant", true);
            out.insert("reply", QString());
        } else {
            putReply(out, defaultReplyAlternatives(defaultReplyInForce));
        }
        break;
    }
    return out;
}

int runExplain(const QStringList& args, const WorkFolder& folder) {
    std::optional<QString> sentence;
    QString goodsId;
    bool withAi = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // An option that is repeated, or that comes last without its value, falls through to the
        // usage error. The value is taken as it stands, even if it looks like an option.
        if (arg == QLatin1String(kOption) && hasValue && !sentence)
            sentence = args[++i];
        else if (arg == QLatin1String("--goods") && hasValue && goodsId.isEmpty())
            goodsId = args[++i].trimmed();
        else if (arg == QLatin1String("--with-ai"))
            withAi = true;
        else
            return fail(QStringLiteral("无法识别的参数：") + arg + QLatin1Char('\n') + kUsage, 2);
    }
    if (!sentence || sentence->trimmed().isEmpty())
        return fail(kUsage, 2);

    const QFileInfo root(folder.root());
    // On Unix a folder needs the execute permission before the files in it can be reached.
    if (!root.isDir() || !root.isReadable() || !root.isExecutable())
        return fail(QStringLiteral("无法读取文件夹：") + QDir::toNativeSeparators(folder.root()),
                    1);
    const QFileInfo library(folder.dataDb());
    if (!library.isFile())
        return fail(QStringLiteral("文件夹中没有规则库 data.db：") +
                        QDir::toNativeSeparators(library.absolutePath()),
                    1);
    if (!library.isReadable())
        return fail(QStringLiteral("无法读取规则库：") + QDir::toNativeSeparators(folder.dataDb()),
                    1);

    RuleStore rules(folder.dataDb());
    QString error;
    if (!rules.open(&error))
        return fail(QStringLiteral("无法读取规则库：") + error, 1);
    KnowledgeStore knowledge(folder.dataDb());
    if (const Status opened = knowledge.open(); !opened)
        return fail(QStringLiteral("无法读取知识库：") + opened.error(), 1);
    const SettingsStore settings(folder.configIni());

    RuleMatcher matcher(rules.dictionary());
    // The sentence must not be matched before the index covers the loaded rules, so a timeout ends
    // the command instead of printing a misleading result.
    if (!matcher.waitForCurrentIndex())
        return fail(QStringLiteral("规则索引建立超时。"), 1);

    const QJsonObject out =
        explain(*sentence, goodsId, settings.values(), matcher, knowledge, withAi);
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

} // namespace

std::optional<int> runExplainCommand(int& argc, char** argv, const WorkFolder& folder) {
    // Tested before the application object is created: main() makes its own QApplication when this
    // returns nullopt, and only one may exist at a time. argc is a reference because Qt keeps
    // referring to it.
    if (!hasCommandOption(argc, argv, kOption))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    return runExplain(QCoreApplication::arguments(), folder);
}

} // namespace kelvarin
